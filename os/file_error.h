// What went wrong with a file, and the message the user reads for it: the one shape every layer
// gives a file failure in, so it lives at the bottom, in the program's own namespace.
#pragma once

#include <string>

namespace skerrivel {

enum class FileErrorKind {
  kNone,
  kNotFound,          // "%1 が見つかりませんでした。"
  kBadPath,           // "%1 には無効なパスが含まれています。"
  kAccessDenied,      // "%1 へのアクセスは拒否されました。" (also a folder)
  kSharingViolation,  // "%1 へのアクセス中に共有違反が発生しました。"
  kNotRegularFile,    // a FIFO, socket or device where only a file will do
  kOutOfMemory,       // "メモリが不足しています。"
  kDiskFull,
  kReadError,
  kWriteError,
  kCorrupt,          // a compressed file that is damaged
  kCutShort,         // a compressed file that ends in the middle of its data
  kInvalidUtf16,     // UTF-16 with an odd byte count or half a surrogate pair
  kUnrepresentable,  // a character the rule's code page has no bytes for
  kTooLarge,         // a settings file larger than any settings file is
};

struct FileError {
  FileErrorKind kind = FileErrorKind::kNone;
  int errnoValue = 0;
  std::string path;  // as the user named it (file system bytes)

  // true when something went wrong.
  explicit operator bool() const { return kind != FileErrorKind::kNone; }
};

// Classifies an errno value from opening, reading or writing path.
FileError FileErrorFromErrno(int errnoValue, std::string path, bool writing);
// The message shown for the error, in UTF-8, naming the file.
std::string FileErrorMessage(const FileError& error);

}  // namespace skerrivel
