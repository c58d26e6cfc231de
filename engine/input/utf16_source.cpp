// UTF-16 units to UTF-8 by hand (to tell broken UTF-16 from what the code page lacks), then to
// the code page.
#include "engine/input/utf16_source.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace skerrivel {
namespace {

// UTF-16 bytes read at a time.
constexpr std::size_t kUnitBytes = std::size_t{128} << 10;
// At most what is left of one read for the next: three bytes of a surrogate pair.
constexpr std::size_t kKeptBytes = 4;

void AppendUtf8(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

Utf16Source::Utf16Source(std::unique_ptr<ByteSource> units, bool bigEndian, CodePageId codePage,
                         std::string name)
    : units_(std::move(units)),
      bigEndian_(bigEndian),
      codePage_(codePage),
      name_(std::move(name)),
      raw_(std::make_unique_for_overwrite<char[]>(kKeptBytes + kUnitBytes)) {}

ReadOutcome Utf16Source::Read(char* buffer, std::size_t size) {
  while (convertedOffset_ == converted_.size() && !ended_) {
    if (FileError error = ConvertMore())
      return {0, std::move(error)};
  }
  const std::size_t n = std::min(size, converted_.size() - convertedOffset_);
  std::memcpy(buffer, converted_.data() + convertedOffset_, n);
  convertedOffset_ += n;
  return {n, {}};
}

std::optional<std::uint64_t> Utf16Source::ProgressPosition() const {
  return units_->ProgressPosition().value_or(unitsRead_.load(std::memory_order_relaxed));
}

FileError Utf16Source::Damage() const {
  // Compressed units cut short leave an odd byte or half a pair behind: the cut is the fault.
  if (FileError cut = units_->Damage())
    return cut;
  return damage_;
}

FileError Utf16Source::ConvertMore() {
  converted_.clear();
  convertedOffset_ = 0;
  ReadOutcome read = units_->Read(raw_.get() + rawKept_, kUnitBytes);
  if (read.error)
    return std::move(read.error);
  const std::size_t size = rawKept_ + read.bytes;
  unitsRead_.fetch_add(read.bytes, std::memory_order_relaxed);
  const bool last = read.bytes == 0;
  const auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(raw_[i + k]); };
    return bigEndian_ ? (byte(0) << 8 | byte(1)) : (byte(1) << 8 | byte(0));
  };
  std::string utf8;
  utf8.reserve(size * 3 / 2);
  bool broken = false;
  std::size_t i = 0;
  for (; i + 2 <= size; i += 2) {
    const std::uint32_t u = unit(i);
    if (u < 0xD800 || u > 0xDFFF) {
      AppendUtf8(u, utf8);
      continue;
    }
    if (u >= 0xDC00) {
      broken = true;  // a low half with no high half before it
      break;
    }
    if (i + 4 > size) {
      broken = last;  // else its low half comes with the next read
      break;
    }
    const std::uint32_t low = unit(i + 2);
    if (low < 0xDC00 || low > 0xDFFF) {
      broken = true;
      break;
    }
    AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), utf8);
    i += 2;
  }
  rawKept_ = size - i;
  std::memmove(raw_.get(), raw_.get() + i, rawKept_);
  broken = broken || (last && rawKept_ > 0);  // an odd byte at the end
  // Broken UTF-16 ends the text: the units before it are its last.
  if (broken)
    damage_ = FileError{FileErrorKind::kInvalidUtf16, 0, name_};
  ended_ = last || broken;
  if (codePage_.id() == CodePageId::kUtf8) {
    converted_ = std::move(utf8);
    return {};
  }
  // A character the code page lacks is the first fault when it comes before a broken unit,
  // wherever the reads happen to split the text.
  std::optional<std::string> converted = codePage_.FromUtf8(utf8);
  if (!converted)
    return FileError{FileErrorKind::kUnrepresentable, 0, name_};
  converted_ = std::move(*converted);
  return {};
}

}  // namespace skerrivel
