// Reading an input as plain text whatever it came as: compressed, with a byte-order mark, or in
// UTF-16.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/input/byte_source.h"
#include "engine/text/code_page.h"

namespace skerrivel {

// The source that reads raw (read from its start) as plain text in codePage, decided by its first
// bytes: decompressed (gzip, zstd, xz, bzip2), then a UTF-8 byte-order mark skipped, or UTF-16
// with a byte-order mark converted. A plain text comes back as raw itself. Errors name name; a
// failure to read the first bytes is returned.
OpenedSource DecodeInput(std::unique_ptr<ByteSource> raw, const std::string& name,
                         CodePageId codePage);

// Where the text starts in a file read as stored, told by its first bytes (head: at least
// kCompressionSignatureBytes of them, or the whole text): after a UTF-8 byte-order mark, else at
// 0; nullopt when the file must be decoded instead (compressed, UTF-16).
std::optional<std::size_t> StoredTextStart(std::string_view head);
// Whether head (the whole of a file's first bytes so far) tells StoredTextStart's answer already:
// false while a compression signature or byte-order mark may still begin with it.
bool TellsStoredTextStart(std::string_view head);

// A source whose every read fails with error: for an input whose failure can only be told when it
// is read.
std::unique_ptr<ByteSource> FailingSource(FileError error);

}  // namespace skerrivel
