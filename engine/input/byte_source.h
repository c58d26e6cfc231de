// Where the pick-up reads its text from: a file, standard input, or a test's reader.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/text/code_page.h"
#include "os/file_error.h"

namespace skerrivel {

// What one read gave: how many bytes (0 at the end of the text), or why it failed.
struct ReadOutcome {
  std::size_t bytes = 0;
  FileError error;
};

// The next bytes of a source, left where the source keeps them: [data, data + bytes), preceded in
// memory by the text's own bytes before them (as many as the room asked for, or the whole text
// before them where it is shorter), which are not to be written: a reader that carries the last
// bytes of what it read before finds them there already. Valid until the next call on the source.
struct LentBytes {
  char* data = nullptr;
  std::size_t bytes = 0;  // 0 at the end of the text
  FileError error;
};

// How far a text decoded while it is read has come: its bytes so far, and whether it has ended.
struct DecodedSoFar {
  std::uint64_t bytes = 0;
  bool ended = false;
};

// Read in order, once. Used by one thread at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to size bytes of buffer.
  virtual ReadOutcome Read(char* buffer, std::size_t size) = 0;
  // The next bytes without a copy, from a source that holds them in memory of its own (a decoder's
  // buffers), preceded by room bytes of the text before them (LentBytes); nullopt where it cannot
  // (most sources), and the bytes are to be read. Either way of reading may follow the other.
  virtual std::optional<LentBytes> Lend(std::size_t /*room*/) { return std::nullopt; }
  // The expected total, for progress; nullopt for streams.
  virtual std::optional<std::uint64_t> SizeHint() const = 0;
  // Another, independent reader of the same text from offset on, so that parts of a large text
  // can be read at once; nullptr when the source cannot be read out of order (streams).
  // It must not outlive this source. Called from other threads while this source is read.
  virtual std::unique_ptr<ByteSource> ReaderFrom(std::uint64_t /*offset*/) const { return nullptr; }
  // How far reading has got, in the units of SizeHint(), where those are not the bytes read (a
  // compressed file's size counts compressed bytes); nullopt where they are. May be called from
  // any thread.
  virtual std::optional<std::uint64_t> ProgressPosition() const { return std::nullopt; }
  // Once a read has given the end of the text: why it ended before the input did, when it did (a
  // damaged or cut-short compressed file, broken UTF-16). The text is then the bytes before the
  // damage, as the formats' own tools give them; none when the text is whole.
  virtual FileError Damage() const { return {}; }

  // For a text decoded while it is read, whose size is known only once it ends, and whose readers
  // from an offset (ReaderFrom) read it as the decoder gets there: how far it has come, once that
  // is past offset or the text has ended, or when wait is over. nullopt for any other text. May be
  // called from any thread.
  virtual std::optional<DecodedSoFar> DecodedTo(std::uint64_t /*offset*/,
                                                std::chrono::milliseconds /*wait*/) const {
    return std::nullopt;
  }
  // For such a text read in parts at once: lets its decoder get aheadBytes past the reader
  // furthest behind (the decoded text is kept until every reader is past it, so this bounds the
  // memory held), and, with ownReadsEnded, tells it that this source itself is read no further
  // (reads after that give the end of the text), so that it holds nothing back.
  virtual void ShareDecodedText(std::uint64_t /*aheadBytes*/, bool /*ownReadsEnded*/) {}
};

struct OpenFileOptions {
  // Refuse FIFOs, sockets and devices (the window does; the batch command reads streams). When
  // false, opening a FIFO waits for its writer.
  bool regularFilesOnly = true;
  // What a UTF-16 text is converted into (the rule's code page).
  CodePageId codePage = CodePageId::kShiftJis;
  // true: the bytes as stored, never decompressed or converted (the settings file).
  bool storedBytes = false;
};

// An opened source, or why it could not be opened (source is then null).
struct OpenedSource {
  std::unique_ptr<ByteSource> source;
  FileError error;
};

// Opens path for reading (POSIX open/fstat/read, 64-bit sizes) as plain text: its first bytes tell
// whether it is compressed (gzip, zstd, xz, bzip2) or marked as UTF-8 or UTF-16, never its name.
// A folder is refused with the access-denied error; "-" is not special here.
OpenedSource OpenFileSource(const std::string& path, const OpenFileOptions& options);
// Reads an already open descriptor (standard input, a pipe) as plain text, told by its first bytes
// as OpenFileSource tells a file's; does not close it. A failure to read those bytes comes back
// from the first Read.
std::unique_ptr<ByteSource> DescriptorSource(int fd, std::string displayName,
                                             CodePageId codePage = CodePageId::kShiftJis);

}  // namespace skerrivel
