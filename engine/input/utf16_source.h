// A UTF-16 text read as bytes of the rule's code page, converted as it is read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/input/byte_source.h"
#include "engine/text/code_page.h"

namespace skerrivel {

class Utf16Source : public ByteSource {
 public:
  // units: the UTF-16 text after its byte-order mark. Errors name name.
  Utf16Source(std::unique_ptr<ByteSource> units, bool bigEndian, CodePageId codePage,
              std::string name);

  ReadOutcome Read(char* buffer, std::size_t size) override;
  // The UTF-16 size: progress counts the bytes read from it.
  std::optional<std::uint64_t> SizeHint() const override { return units_->SizeHint(); }
  std::optional<std::uint64_t> ProgressPosition() const override;
  // Broken UTF-16 (an odd byte at the end, half a surrogate pair): the text is the units before
  // it. A character the code page lacks is an error of the read instead.
  FileError Damage() const override;

 private:
  // Reads and converts the next piece into converted_, up to a broken unit; an error, or none
  // (also at the end).
  FileError ConvertMore();

  std::unique_ptr<ByteSource> units_;
  bool bigEndian_;
  CodePage codePage_;
  std::string name_;
  // UTF-16 bytes read; the first rawKept_ are left from the last read (an odd byte, a high half).
  std::unique_ptr<char[]> raw_;
  std::size_t rawKept_ = 0;
  std::string converted_;  // converted bytes not yet handed out, from convertedOffset_
  std::size_t convertedOffset_ = 0;
  std::atomic<std::uint64_t> unitsRead_{0};
  bool ended_ = false;
  FileError damage_;
};

}  // namespace skerrivel
