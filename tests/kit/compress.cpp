// One-shot compression through isa-l, libzstd, liblzma and libbz2.
#include "tests/kit/compress.h"

#include <bzlib.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
// ZSTD_writeSkippableFrame is among the library's advanced functions.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace skerrivel::testing {
namespace {

// Compresses texts held in memory: each library gets the whole input and an output string sized up
// front, which is then cut to the bytes written. Compressed picks one of the four plain helpers by
// format. GzipWithHeader and ZstdWithWindow run a helper first and then rewrite header bytes of
// its finished output, after checking that the header has the layout they count on. A failed
// compression call becomes a std::runtime_error, and the calls share no state.
std::string Gzip(std::string_view text) {
  // Room for incompressible text plus the header, trailer and block overheads.
  std::string out(text.size() + text.size() / 8 + 1024, '\0');
  isal_zstream stream;
  isal_deflate_init(&stream);
  // Level 1 works in a buffer the caller supplies, so this one has to live until isal_deflate has
  // returned.
  std::vector<std::uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
  stream.level = 1;
  stream.level_buf = levelBuffer.data();
  stream.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
  stream.gzip_flag = IGZIP_GZIP;
  // The whole text goes in with one call, so the stream is marked as ended at once; without this
  // the trailer would not be written.
  stream.end_of_stream = 1;
  stream.flush = NO_FLUSH;
  stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<std::uint32_t>(text.size());
  stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  stream.avail_out = static_cast<std::uint32_t>(out.size());
  // COMP_OK alone is not enough: it is also returned when the output space runs out with data
  // still pending. Only ZSTATE_END shows that the trailer is out.
  if (isal_deflate(&stream) != COMP_OK || stream.internal_state.state != ZSTATE_END)
    throw std::runtime_error("gzip compression failed");
  out.resize(stream.total_out);
  return out;
}

// The window the blocks of ZstdWithWindow are compressed for: 1 MiB.
constexpr int kZstdBlocksWindowLog = 20;

// windowLog 0: the library's choice for the level and the text's size.
std::string Zstd(std::string_view text, bool contentSize = true, int windowLog = 0) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, contentSize ? 1 : 0);
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
  const std::size_t size =
      ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  // Freed before the error check, so that the throw below leaks no context.
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(size) != 0)
    throw std::runtime_error("zstd compression failed");
  out.resize(size);
  return out;
}

std::string Xz(std::string_view text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  // The encoder takes size as its start position in out and moves it on, so it must begin at 0 and
  // ends as the stream's length.
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(
          1, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
          text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
    throw std::runtime_error("xz compression failed");
  out.resize(size);
  return out;
}

std::string Bzip2(std::string_view text) {
  // bzip2 asks for room for the text plus one percent and 600 bytes: 1000 bytes of text give 1610.
  // The call reads size as the capacity and overwrites it with the compressed length.
  unsigned size = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
  std::string out(size, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()), 1, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2 compression failed");
  out.resize(size);
  return out;
}

// Lowest byte first: 0x1234 with bytes 2 appends 0x34, then 0x12. Higher bytes are dropped
// silently, and bytes must not exceed 4, the width of value.
void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string Compressed(Compression format, std::string_view text) {
  switch (format) {
    case Compression::kGzip:
      return Gzip(text);
    case Compression::kZstd:
      return Zstd(text);
    case Compression::kXz:
      return Xz(text);
    case Compression::kBzip2:
      return Bzip2(text);
    case Compression::kNone:
      break;
  }
  return std::string(text);
}

std::string XzInBlocks(std::string_view text, std::size_t blockBytes) {
  // Zeroed options leave the timeout at 0, so lzma_code blocks until the stream is finished or the
  // output is full.
  lzma_mt options{};
  options.threads = 2;
  options.block_size = blockBytes;
  options.preset = 1;
  options.check = LZMA_CHECK_CRC64;
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_encoder_mt(&stream, &options) != LZMA_OK)
    throw std::runtime_error("xz compression failed");
  // The bound is meant for a single-call encode, so each block gets 64 bytes more for its own
  // header and index entry. 1000 bytes in blocks of 300 count as 1000 / 300 + 1 = 4 blocks, 256
  // bytes more. blockBytes must not be 0.
  std::string out(lzma_stream_buffer_bound(text.size()) + (text.size() / blockBytes + 1) * 64,
                  '\0');
  stream.next_in = reinterpret_cast<const std::uint8_t*>(text.data());
  stream.avail_in = text.size();
  stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  stream.avail_out = out.size();
  const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
  out.resize(out.size() - stream.avail_out);
  // Ends the worker threads and frees the encoder before the status can throw.
  lzma_end(&stream);
  if (status != LZMA_STREAM_END)
    throw std::runtime_error("xz compression failed");
  return out;
}

// The optional fields go in the order the gzip format fixes: extra, name, comment, header CRC. The
// deflate data and trailer are reused as they are, since the trailer's checksum and length cover
// only the text.
std::string GzipWithHeader(std::string_view text, const GzipHeaderFields& fields) {
  const std::string plain = Gzip(text);
  // isa-l writes the bare ten bytes: no flags, no fields.
  if (plain.size() < 18 || plain[3] != 0)
    throw std::runtime_error("unexpected gzip header");
  std::string header = plain.substr(0, 10);
  unsigned flags = 0;
  if (!fields.extra.empty()) {
    if (fields.extra.size() > 0xFFFF)
      throw std::runtime_error("FEXTRA holds at most 65,535 bytes");
    flags |= 0x04;
    AppendLittleEndian(header, static_cast<std::uint32_t>(fields.extra.size()), 2);
    header += fields.extra;
  }
  if (!fields.name.empty()) {
    flags |= 0x08;
    header += fields.name + '\0';
  }
  if (!fields.comment.empty()) {
    flags |= 0x10;
    header += fields.comment + '\0';
  }
  if (fields.headerCrc)
    flags |= 0x02;
  // The flags must be in place before the CRC is taken, because it covers every header byte in
  // front of it, this one included.
  header[3] = static_cast<char>(flags);
  if (fields.headerCrc) {
    const std::uint32_t crc =
        crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(header.data()), header.size());
    AppendLittleEndian(header, crc & 0xFFFF, 2);
  }
  return header + plain.substr(10);
}

std::string ZstdWithWindow(std::string_view text, int windowLog) {
  if (windowLog < kZstdBlocksWindowLog)
    throw std::runtime_error("a window smaller than the blocks'");
  std::string frame = Zstd(text, /*contentSize=*/false, kZstdBlocksWindowLog);
  // Without a content size the header is: magic, descriptor, then the window byte (exponent in
  // the high five bits, windowLog - 10; no mantissa), unless the frame is a single segment.
  const auto descriptor = static_cast<unsigned char>(frame.at(4));
  // The mask covers the content size, single segment and dictionary id bits. With all of them
  // clear, byte 5 is the window byte; the checksum bit, 0x04, is set by Zstd and passes.
  if ((descriptor & 0xE3) != 0)
    throw std::runtime_error("unexpected zstd frame header");
  // For windowLog 27 the byte is 17 << 3 = 0x88. The frame's checksum is taken over the text, so
  // it still holds after this change.
  frame[5] = static_cast<char>((windowLog - 10) << 3);
  return frame;
}

std::string ZstdSkippableFrame(std::string_view content, unsigned variant) {
  // Eight bytes for the magic number and the content length, four each.
  std::string out(content.size() + 8, '\0');
  const std::size_t size =
      ZSTD_writeSkippableFrame(out.data(), out.size(), content.data(), content.size(), variant);
  if (ZSTD_isError(size) != 0)
    throw std::runtime_error("zstd skippable frame failed");
  out.resize(size);
  return out;
}

std::string AsPzstdWrites(std::string_view zstdFrame) {
  std::string size;
  // The size takes four bytes, so the skippable frame in front is always 12 bytes long.
  AppendLittleEndian(size, static_cast<std::uint32_t>(zstdFrame.size()), 4);
  return ZstdSkippableFrame(size) + std::string(zstdFrame);
}

}  // namespace skerrivel::testing
