// Members decoded in pieces, and bzip2 blocks, on several threads: the same text and the same
// damage as one decoder gives alone, whatever the members, the damage and the reads; pieces
// really decoded apart; a decoder dropped in the middle leaves no thread behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/bzip2_bits.h"
#include "engine/input/decompressor.h"
#include "engine/input/decompressor_formats.h"
#include "engine/input/piece_decompressor.h"
#include "tests/kit/compress.h"
#include "tests/kit/scan.h"
#include "tests/kit/threads.h"

namespace skerrivel {
namespace {

using testing::NumberedRecords;

// Small pieces, so that small texts make many of them.
constexpr PieceSizes kSmallPieces{.bytes = 4096, .bytesMost = 64 << 10, .textMost = 1 << 20};

// What a decoder gives when fed as the decompressing source feeds it: the input in reads of at
// most step bytes behind what it left, the text into buffers of outBytes.
struct Decoded {
  std::string text;
  Decompressor::Result end = Decompressor::Result::kProgress;  // kEnd, or the damage
};

Decoded Feed(Decompressor& decoder, const std::string& input, std::size_t step,
             std::size_t outBytes = 100000) {
  Decoded decoded;
  std::string held;  // read, not yet consumed
  std::size_t read = 0;
  std::string out(outBytes, '\0');
  for (;;) {
    if (held.empty() || read < input.size()) {
      const std::size_t n = std::min(step, input.size() - read);
      held.append(input, read, n);
      read += n;
    }
    const bool ends = read == input.size();
    const char* in = held.data();
    char* o = out.data();
    const Decompressor::Result result =
        decoder.Decode(in, held.data() + held.size(), o, out.data() + out.size(), ends);
    const auto used = static_cast<std::size_t>(in - held.data());
    decoded.text.append(out.data(), static_cast<std::size_t>(o - out.data()));
    held.erase(0, used);
    if (result != Decompressor::Result::kProgress) {
      decoded.end = result;
      return decoded;
    }
    if (used == 0 && o == out.data() && ends) {
      decoded.end = Decompressor::Result::kCutShort;
      return decoded;
    }
  }
}

// The decoders made for pieces, and on how many threads.
std::mutex madeMutex;
std::set<std::thread::id> madeOn;
template <std::unique_ptr<Decompressor> (*kMake)()>
std::unique_ptr<Decompressor> CountedMake() {
  {
    std::lock_guard lock(madeMutex);
    madeOn.insert(std::this_thread::get_id());
  }
  return kMake();
}

struct Format {
  const char* name;
  Compression compression;
  std::unique_ptr<Decompressor> (*makeOne)();
  std::unique_ptr<Decompressor> (*countedMake)();
  std::unique_ptr<MemberStarts> (*makeStarts)();
};

const Format kFormats[] = {
    {"gzip", Compression::kGzip, MakeGzipDecompressor, CountedMake<MakeGzipDecompressor>,
     MakeGzipMemberStarts},
    {"zstd", Compression::kZstd, MakeZstdDecompressor, CountedMake<MakeZstdDecompressor>,
     MakeZstdFrameStarts},
};

// Members of a few kilobytes each, as split logs and pzstd make them.
std::string Members(const Format& format, const std::vector<std::string>& texts) {
  std::string input;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string member = testing::Compressed(format.compression, texts[i]);
    if (format.compression == Compression::kZstd) {
      // pzstd's skippable frame in front of each; a skippable frame of other content between
      // some.
      input += testing::AsPzstdWrites(member);
      if (i % 3 == 1)
        input += testing::ZstdSkippableFrame("meta data", 3);
    } else {
      // gzip's own fields, as gzip and its kin write them.
      input += i % 2 == 0 ? member
                          : testing::GzipWithHeader(texts[i], {.name = "part" + std::to_string(i),
                                                               .comment = "rotated"});
    }
  }
  return input;
}

std::vector<std::string> Texts(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i)
    texts.push_back(i == 5 ? std::string()
                           : NumberedRecords(800 + 300 * (i % 4), std::to_string(i)));
  return texts;
}

Decoded Alone(const Format& format, const std::string& input) {
  const std::unique_ptr<Decompressor> decoder = format.makeOne();
  return Feed(*decoder, input, 65536);
}

Decoded InPieces(const Format& format, const std::string& input, std::size_t step,
                 PieceSizes sizes = kSmallPieces) {
  const std::unique_ptr<Decompressor> decoder =
      MakePieceDecompressor(format.countedMake, format.makeStarts(), 4, sizes);
  return Feed(*decoder, input, step);
}

TEST(PieceDecoding, WholeMembersGiveTheTextInOrderFromSeveralThreads) {
  const std::vector<std::string> texts = Texts(40);
  std::string all;
  for (const std::string& text : texts)
    all += text;
  for (const Format& format : kFormats) {
    const std::string input = Members(format, texts);
    for (const std::size_t step : {std::size_t{7}, std::size_t{4096}, std::size_t{300000}}) {
      {
        std::lock_guard lock(madeMutex);
        madeOn.clear();
      }
      const Decoded decoded = InPieces(format, input, step);
      EXPECT_EQ(decoded.end, Decompressor::Result::kEnd) << format.name << " step " << step;
      EXPECT_TRUE(decoded.text == all)
          << format.name << " step " << step << ": " << decoded.text.size() << " bytes";
      std::lock_guard lock(madeMutex);
      // Pieces decoded by the crew, not by the reader (this thread).
      EXPECT_TRUE(std::ranges::any_of(
          madeOn, [](std::thread::id id) { return id != std::this_thread::get_id(); }))
          << format.name << " step " << step;
    }
  }
}

// A member larger than a piece may be, between small ones: the reader decodes it itself, as it
// comes, and takes the pieces again after it. A member of larger text than a piece may hold,
// likewise.
TEST(PieceDecoding, MembersTooLargeForAPieceAreDecodedAsTheyCome) {
  std::vector<std::string> texts = Texts(12);
  // Random letters hardly compress: far more than 64 KB compressed.
  std::mt19937 random(7);
  std::string noise;
  for (int i = 0; i < 200000; ++i)
    noise += static_cast<char>('a' + random() % 26);
  texts[3] = noise;
  texts[8] = std::string(3 << 20, 'z');  // 3 MB of text, a few bytes compressed
  std::string all;
  for (const std::string& text : texts)
    all += text;
  for (const Format& format : kFormats) {
    const Decoded decoded = InPieces(format, Members(format, texts), 65536);
    EXPECT_EQ(decoded.end, Decompressor::Result::kEnd) << format.name;
    EXPECT_TRUE(decoded.text == all) << format.name << ": " << decoded.text.size() << " bytes";
  }
}

// A gzip member's magic and a plausible header inside deflate data (stored blocks keep the
// text's bytes as they are): found as a start, and the piece cut there proves not whole; the
// text is the member's all the same.
TEST(PieceDecoding, FalseGzipStartInsideDeflateDataIsNotTaken) {
  const Format& gzip = kFormats[0];
  std::mt19937 random(11);
  std::string noise;
  for (int i = 0; i < 60000; ++i)
    noise += static_cast<char>(random());
  const std::string fakeHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  const std::string text = noise + fakeHeader + noise.substr(0, 30000) + fakeHeader + noise;
  const std::vector<std::string> texts = {NumberedRecords(500, "a"), text,
                                          NumberedRecords(500, "b")};
  const std::string input = Members(gzip, texts);
  // The false starts are seen.
  std::vector<std::uint64_t> starts;
  gzip.makeStarts()->Look(input, 0, starts);
  ASSERT_GE(starts.size(), 5u);  // three members and two false starts
  const Decoded decoded = InPieces(gzip, input, 5000);
  EXPECT_EQ(decoded.end, Decompressor::Result::kEnd);
  EXPECT_TRUE(decoded.text == texts[0] + texts[1] + texts[2]) << decoded.text.size();
}

// Damage in a middle member, a cut anywhere, junk after the last: the text up to the damage and
// the damage, as one decoder alone gives them, however the reads split the input.
TEST(PieceDecoding, DamageEndsTheTextAsOneDecoderEndsIt) {
  const std::vector<std::string> texts = Texts(30);
  for (const Format& format : kFormats) {
    const std::string whole = Members(format, texts);
    struct Case {
      std::string name;
      std::string input;
    };
    std::vector<Case> cases;
    for (const std::size_t at : {whole.size() / 3, whole.size() / 2, whole.size() * 4 / 5}) {
      std::string changed = whole;
      changed[at] ^= 0x21;
      cases.push_back({"changed at " + std::to_string(at), changed});
      cases.push_back({"cut at " + std::to_string(at), whole.substr(0, at)});
    }
    cases.push_back({"junk after the last", whole + "trailing junk\n"});
    cases.push_back({"half a member after the last", whole + whole.substr(0, 3000)});
    for (const Case& c : cases) {
      const Decoded alone = Alone(format, c.input);
      ASSERT_NE(alone.end, Decompressor::Result::kEnd) << format.name << ", " << c.name;
      for (const std::size_t step : {std::size_t{1000}, std::size_t{65536}}) {
        const Decoded pieces = InPieces(format, c.input, step);
        EXPECT_EQ(pieces.end, alone.end) << format.name << ", " << c.name << ", step " << step;
        EXPECT_TRUE(pieces.text == alone.text)
            << format.name << ", " << c.name << ", step " << step << ": " << pieces.text.size()
            << " bytes against " << alone.text.size();
      }
    }
  }
}

// zstd alone: the text before a damaged block is the same whatever size the output buffers are
// (text held back by a call whose output filled up goes out before the next block is read).
TEST(PieceDecoding, ZstdTextBeforeDamageDoesNotHangOnTheOutputBuffers) {
  const std::string text = NumberedRecords(60000);
  std::string input = testing::Compressed(Compression::kZstd, text);
  input[input.size() * 3 / 5] ^= 0x21;
  std::optional<Decoded> first;
  for (const std::size_t outBytes : {std::size_t{100000}, std::size_t{4096}, std::size_t{65537},
                                     std::size_t{131072}, std::size_t{1} << 20}) {
    const std::unique_ptr<Decompressor> decoder = MakeZstdDecompressor();
    const Decoded decoded = Feed(*decoder, input, 65536, outBytes);
    EXPECT_EQ(decoded.end, Decompressor::Result::kCorrupt) << outBytes;
    if (first) {
      EXPECT_TRUE(decoded.text == first->text)
          << "output buffers of " << outBytes << ": " << decoded.text.size() << " bytes against "
          << first->text.size();
    } else {
      first = decoded;
    }
  }
}

// A decoder dropped while its pieces are being decoded ends its threads with it.
TEST(PieceDecoding, DroppedDecoderLeavesNoThreads) {
  const std::size_t threadsBefore = testing::ThreadCount();
  for (const Format& format : kFormats) {
    const std::string input = Members(format, Texts(60));
    const std::unique_ptr<Decompressor> decoder =
        MakePieceDecompressor(format.makeOne, format.makeStarts(), 4, kSmallPieces);
    const char* in = input.data();
    std::string out(1000, '\0');
    // The first member's text, then the first bytes of the pieces after it: under way.
    for (int i = 0; i < 100 && testing::ThreadCount() == threadsBefore; ++i) {
      char* o = out.data();
      ASSERT_EQ(decoder->Decode(in, input.data() + input.size(), o, out.data() + out.size(), true),
                Decompressor::Result::kProgress);
    }
    EXPECT_GT(testing::ThreadCount(), threadsBefore) << format.name;
  }
  EXPECT_EQ(testing::ThreadCountOnceDownTo(threadsBefore), threadsBefore);
}

// bzip2 blocks, found at any bit, decoded on several threads.
Decoded InBlocks(const std::string& input, std::size_t step) {
  const std::unique_ptr<Decompressor> decoder = MakeBzip2BlockDecompressor(4);
  return Feed(*decoder, input, step);
}

Decoded Bzip2Alone(const std::string& input) {
  const std::unique_ptr<Decompressor> decoder = MakeBzip2Decompressor();
  return Feed(*decoder, input, 65536);
}

// Streams of many blocks (100 kB each here), several streams one after the other, an empty one
// among them: the text in order.
TEST(Bzip2Blocks, BlocksOfSeveralStreamsGiveTheTextInOrder) {
  const std::string first = NumberedRecords(40000, "a");
  const std::string second = NumberedRecords(25000, "b");
  const std::string input = testing::Compressed(Compression::kBzip2, first) +
                            testing::Compressed(Compression::kBzip2, "") +
                            testing::Compressed(Compression::kBzip2, second);
  for (const std::size_t step : {std::size_t{1000}, std::size_t{65536}, std::size_t{1} << 20}) {
    const Decoded decoded = InBlocks(input, step);
    EXPECT_EQ(decoded.end, Decompressor::Result::kEnd) << "step " << step;
    EXPECT_TRUE(decoded.text == first + second)
        << "step " << step << ": " << decoded.text.size() << " bytes";
  }
}

// A block damaged anywhere (the blocks start at other bits of their bytes), a stream end's CRC
// changed, a cut anywhere, junk or half a stream after the last: the text up to the damage and
// the damage as libbz2 alone gives them, the decoder alone being led to the damaged block.
TEST(Bzip2Blocks, DamageEndsTheTextAsOneDecoderEndsIt) {
  const std::string text = NumberedRecords(40000);
  const std::string whole = testing::Compressed(Compression::kBzip2, text) +
                            testing::Compressed(Compression::kBzip2, NumberedRecords(9000, "b"));
  struct Case {
    std::string name;
    std::string input;
  };
  std::vector<Case> cases;
  for (const std::size_t at : {whole.size() / 5, whole.size() / 3, whole.size() / 2,
                               whole.size() * 2 / 3, whole.size() - 40}) {
    std::string changed = whole;
    changed[at] ^= 0x10;
    cases.push_back({"changed at " + std::to_string(at), changed});
    cases.push_back({"cut at " + std::to_string(at), whole.substr(0, at)});
  }
  // The first stream's end: its CRC's last bytes, just before the second stream's header.
  const std::size_t secondStart = whole.find("BZh1", 4);
  ASSERT_NE(secondStart, std::string::npos);
  std::string badCrc = whole;
  badCrc[secondStart - 2] ^= 0x01;
  cases.push_back({"a stream end's CRC changed", badCrc});
  cases.push_back({"junk after the last", whole + "trailing junk\n"});
  cases.push_back({"half a stream after the last", whole + whole.substr(0, 5000)});
  for (const Case& c : cases) {
    const Decoded alone = Bzip2Alone(c.input);
    ASSERT_NE(alone.end, Decompressor::Result::kEnd) << c.name;
    for (const std::size_t step : {std::size_t{4096}, std::size_t{65536}}) {
      const Decoded blocks = InBlocks(c.input, step);
      EXPECT_EQ(blocks.end, alone.end) << c.name << ", step " << step;
      EXPECT_TRUE(blocks.text == alone.text)
          << c.name << ", step " << step << ": " << blocks.text.size() << " bytes against "
          << alone.text.size();
    }
  }
}

// The magics found at every bit of a byte, and only there.
TEST(Bzip2Blocks, MagicsAreFoundAtAnyBit) {
  const std::string stream = testing::Compressed(Compression::kBzip2, NumberedRecords(20000));
  std::vector<internal::Bzip2Magic> inPlace;
  internal::Bzip2MagicFinder().Look(stream, inPlace);
  ASSERT_GE(inPlace.size(), 3u);
  EXPECT_EQ(inPlace.front().bit, 32u);
  EXPECT_TRUE(inPlace.back().streamEnd);
  for (unsigned shift = 1; shift < 8; ++shift) {
    // The stream moved on by shift bits, read in pieces of odd sizes.
    std::string moved(stream.size() + 1, '\0');
    for (std::size_t i = 0; i < stream.size(); ++i) {
      const auto byte = static_cast<unsigned char>(stream[i]);
      moved[i] = static_cast<char>(static_cast<unsigned char>(moved[i]) | byte >> shift);
      moved[i + 1] = static_cast<char>(byte << (8 - shift));
    }
    internal::Bzip2MagicFinder finder;
    std::vector<internal::Bzip2Magic> found;
    for (std::size_t at = 0; at < moved.size(); at += 777)
      finder.Look(std::string_view(moved).substr(at, 777), found);
    ASSERT_EQ(found.size(), inPlace.size()) << "shift " << shift;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].bit, inPlace[i].bit + shift) << "shift " << shift;
      EXPECT_EQ(found[i].streamEnd, inPlace[i].streamEnd) << "shift " << shift;
    }
  }
}

TEST(Bzip2Blocks, DroppedDecoderLeavesNoThreads) {
  const std::size_t threadsBefore = testing::ThreadCount();
  {
    const std::string input = testing::Compressed(Compression::kBzip2, NumberedRecords(100000));
    const std::unique_ptr<Decompressor> decoder = MakeBzip2BlockDecompressor(4);
    const char* in = input.data();
    std::string out(1000, '\0');
    char* o = out.data();
    ASSERT_EQ(decoder->Decode(in, input.data() + input.size(), o, out.data() + out.size(), true),
              Decompressor::Result::kProgress);
    EXPECT_GT(testing::ThreadCount(), threadsBefore);
  }
  EXPECT_EQ(testing::ThreadCountOnceDownTo(threadsBefore), threadsBefore);
}

}  // namespace
}  // namespace skerrivel
