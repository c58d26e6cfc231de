// The first bytes of each open file, for whether following can read what is appended to it.
#include "view/growing_files.h"

#include <fcntl.h>

#include "engine/input/decompressor.h"
#include "engine/input/input_decoding.h"
#include "os/file_io.h"
#include "view/file_names.h"

namespace skerrivel {
namespace {

QString CompressionName(Compression compression) {
  switch (compression) {
    case Compression::kGzip:
      return QStringLiteral("gzip");
    case Compression::kZstd:
      return QStringLiteral("zstd");
    case Compression::kXz:
      return QStringLiteral("xz");
    case Compression::kBzip2:
      return QStringLiteral("bzip2");
    case Compression::kNone:
      break;
  }
  return {};
}

}  // namespace

std::optional<QString> WhyNotFollowable(const std::string& path) {
  // O_NONBLOCK: a FIFO put in a file's place must not hold the window.
  const os::Opened file = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.error != 0)
    return std::nullopt;
  char head[kCompressionSignatureBytes];
  std::size_t got = 0;
  while (got < sizeof head) {
    const os::ReadResult read = os::ReadSome(file.descriptor.get(), head + got, sizeof head - got);
    if (read.error != 0 || read.bytes == 0)
      break;
    got += read.bytes;
  }
  const std::string_view first(head, got);
  if (const Compression compression = DetectCompression(first); compression != Compression::kNone)
    return QStringLiteral("%1 で圧縮されている").arg(CompressionName(compression));
  if (!StoredTextStart(first))
    return QStringLiteral("UTF-16 の");
  return std::nullopt;
}

QString NotFollowedMessage(const std::string& path, const QString& why) {
  return QStringLiteral("%1 は %2ため追跡できません").arg(FromFileSystemPath(path), why);
}

}  // namespace skerrivel
