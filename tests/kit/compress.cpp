// One-shot compression through isa-l, libzstd, liblzma and libbz2.
#include "tests/kit/compress.h"

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <zstd.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace skerrivel::testing {
namespace {

std::string Gzip(std::string_view text) {
  // Room for incompressible text plus the header, trailer and block overheads.
  std::string out(text.size() + text.size() / 8 + 1024, '\0');
  isal_zstream stream;
  isal_deflate_init(&stream);
  std::vector<std::uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
  stream.level = 1;
  stream.level_buf = levelBuffer.data();
  stream.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
  stream.gzip_flag = IGZIP_GZIP;
  stream.end_of_stream = 1;
  stream.flush = NO_FLUSH;
  stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<std::uint32_t>(text.size());
  stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  stream.avail_out = static_cast<std::uint32_t>(out.size());
  if (isal_deflate(&stream) != COMP_OK || stream.internal_state.state != ZSTATE_END)
    throw std::runtime_error("gzip compression failed");
  out.resize(stream.total_out);
  return out;
}

std::string Zstd(std::string_view text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  const std::size_t size =
      ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(size) != 0)
    throw std::runtime_error("zstd compression failed");
  out.resize(size);
  return out;
}

std::string Xz(std::string_view text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(
          1, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
          text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
    throw std::runtime_error("xz compression failed");
  out.resize(size);
  return out;
}

std::string Bzip2(std::string_view text) {
  unsigned size = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
  std::string out(size, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()), 1, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2 compression failed");
  out.resize(size);
  return out;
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
  lzma_mt options{};
  options.threads = 2;
  options.block_size = blockBytes;
  options.preset = 1;
  options.check = LZMA_CHECK_CRC64;
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_encoder_mt(&stream, &options) != LZMA_OK)
    throw std::runtime_error("xz compression failed");
  std::string out(lzma_stream_buffer_bound(text.size()) + (text.size() / blockBytes + 1) * 64,
                  '\0');
  stream.next_in = reinterpret_cast<const std::uint8_t*>(text.data());
  stream.avail_in = text.size();
  stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  stream.avail_out = out.size();
  const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
  out.resize(out.size() - stream.avail_out);
  lzma_end(&stream);
  if (status != LZMA_STREAM_END)
    throw std::runtime_error("xz compression failed");
  return out;
}

}  // namespace skerrivel::testing
