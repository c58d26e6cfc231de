// Telling the compressed formats apart by their first bytes.
#include "engine/input/decompressor.h"

#include <algorithm>

#include "engine/core/usable_cores.h"
#include "engine/input/decompressor_formats.h"

namespace skerrivel {
namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// Whether bytes, shorter than prefix, are how prefix begins.
bool Begins(std::string_view bytes, std::string_view prefix) {
  return bytes.size() < prefix.size() && prefix.starts_with(bytes);
}

}  // namespace

Compression DetectCompression(std::string_view firstBytes) {
  using namespace std::string_view_literals;
  // gzip: its magic and the deflate method, the only one it defines.
  if (StartsWith(firstBytes, "\x1f\x8b\x08"sv))
    return Compression::kGzip;
  if (StartsWith(firstBytes, "\x28\xb5\x2f\xfd"sv))
    return Compression::kZstd;
  // A zstd skippable frame: sixteen magic numbers, 0x184D2A50 to 0x184D2A5F, little-endian.
  if (firstBytes.size() >= 4 && (static_cast<unsigned char>(firstBytes[0]) & 0xF0) == 0x50 &&
      firstBytes.substr(1, 3) == "\x2a\x4d\x18"sv)
    return Compression::kZstd;
  if (StartsWith(firstBytes,
                 "\xfd"
                 "7zXZ\x00"sv))
    return Compression::kXz;
  // bzip2: "BZh", the block size, then a block's or the stream end's magic, so that a text that
  // merely begins with "BZh1" stays a text.
  if (firstBytes.size() >= 10 && StartsWith(firstBytes, "BZh"sv) && firstBytes[3] >= '1' &&
      firstBytes[3] <= '9') {
    const std::string_view marker = firstBytes.substr(4, 6);
    if (marker == "\x31\x41\x59\x26\x53\x59"sv || marker == "\x17\x72\x45\x38\x50\x90"sv)
      return Compression::kBzip2;
  }
  return Compression::kNone;
}

bool MayBeginCompressionSignature(std::string_view firstBytes) {
  using namespace std::string_view_literals;
  if (Begins(firstBytes, "\x1f\x8b\x08"sv) || Begins(firstBytes, "\x28\xb5\x2f\xfd"sv) ||
      Begins(firstBytes,
             "\xfd"
             "7zXZ\x00"sv))
    return true;
  // A zstd skippable frame's magic, whichever of the sixteen.
  if (!firstBytes.empty() && firstBytes.size() < 4 &&
      (static_cast<unsigned char>(firstBytes[0]) & 0xF0) == 0x50 &&
      "\x2a\x4d\x18"sv.starts_with(firstBytes.substr(1)))
    return true;
  if (firstBytes.size() >= kCompressionSignatureBytes)
    return false;
  if (firstBytes.size() <= 3)
    return Begins(firstBytes, "BZh1"sv);
  if (!StartsWith(firstBytes, "BZh"sv) || firstBytes[3] < '1' || firstBytes[3] > '9')
    return false;
  const std::string_view marker = firstBytes.substr(4);
  return Begins(marker, "\x31\x41\x59\x26\x53\x59"sv) ||
         Begins(marker, "\x17\x72\x45\x38\x50\x90"sv);
}

std::unique_ptr<Decompressor> MakeDecompressor(Compression format) {
  // The cores this process may use, each a thread decoding bzip2 blocks (far slower to decode
  // than to scan: the reader that hands them out and the scan mostly wait). gzip and zstd decode
  // about as fast as the text is scanned: two cores are left to the reader and the scan.
  const unsigned threads = std::min(UsableCores(), 64u);
  const unsigned pieceThreads = threads > 3 ? threads - 2 : 1;
  switch (format) {
    case Compression::kGzip:
      if (pieceThreads > 1)
        return MakePieceDecompressor(MakeGzipDecompressor, MakeGzipMemberStarts(), pieceThreads);
      return MakeGzipDecompressor();
    case Compression::kZstd:
      if (pieceThreads > 1)
        return MakePieceDecompressor(MakeZstdDecompressor, MakeZstdFrameStarts(), pieceThreads);
      return MakeZstdDecompressor();
    case Compression::kXz:
      return MakeXzDecompressor();
    case Compression::kBzip2:
      if (threads > 1)
        return MakeBzip2BlockDecompressor(threads);
      return MakeBzip2Decompressor();
    case Compression::kNone:
      break;
  }
  return nullptr;
}

}  // namespace skerrivel
