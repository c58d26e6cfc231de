// errno values turned into the messages the user reads.
#include "os/file_error.h"

#include <cerrno>
#include <cstring>

namespace skerrivel {

// The writing flag only picks the fallback kind; an errno listed in the switch gets the same kind
// for reads and writes. Zero is not treated as success: it would come out as a read or write
// error, so callers test for it first, as AtomicFile::Failure does.
FileError FileErrorFromErrno(int errnoValue, std::string path, bool writing) {
  FileErrorKind kind = writing ? FileErrorKind::kWriteError : FileErrorKind::kReadError;
  switch (errnoValue) {
    case ENOENT:
      kind = FileErrorKind::kNotFound;
      break;
    case ENAMETOOLONG:
    case ENOTDIR:
    // AtomicFile::OpenTemporary also gives EINVAL for a target that resolves to a descriptor, so
    // that case is reported as a bad path.
    case EINVAL:
    case ELOOP:
      kind = FileErrorKind::kBadPath;
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      kind = FileErrorKind::kAccessDenied;
      break;
    case ETXTBSY:
    // A second AtomicFile::Open while the first is still active lands here through EBUSY.
    case EBUSY:
    case EWOULDBLOCK:
      kind = FileErrorKind::kSharingViolation;
      break;
    case ENOMEM:
      kind = FileErrorKind::kOutOfMemory;
      break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      kind = FileErrorKind::kDiskFull;
      break;
    case ENXIO:
    case ENODEV:
      kind = FileErrorKind::kNotRegularFile;
      break;
    // The fallback stands, e.g. EIO from WriteAll with writing true stays kWriteError.
    default:
      break;
  }
  // The errno is kept beside the kind because the generic read and write messages print its text.
  return FileError{kind, errnoValue, std::move(path)};
}

std::string FileErrorMessage(const FileError& error) {
  const std::string& name = error.path;
  switch (error.kind) {
    case FileErrorKind::kNone:
      return {};
    case FileErrorKind::kNotFound:
      return name + " が見つかりませんでした。";
    case FileErrorKind::kBadPath:
      return name + " には無効なパスが含まれています。";
    case FileErrorKind::kAccessDenied:
      return name + " へのアクセスは拒否されました。";
    case FileErrorKind::kSharingViolation:
      return name + " へのアクセス中に共有違反が発生しました。";
    case FileErrorKind::kNotRegularFile:
      return name + " は通常のファイルではないため開けません。";
    case FileErrorKind::kOutOfMemory:
      return "メモリが不足しています。";
    case FileErrorKind::kDiskFull:
      return name + " の書き込み中にディスクがいっぱいになりました。";
    case FileErrorKind::kReadError:
      // This kind gathers every errno without a case of its own, so the system's text is added to
      // tell them apart.
      return name + " の読み込み中にエラーが発生しました。(" + std::strerror(error.errnoValue) +
             ")";
    case FileErrorKind::kWriteError:
      return name + " の書き込み中にエラーが発生しました。(" + std::strerror(error.errnoValue) +
             ")";
    // A damaged text is read up to the damage.
    case FileErrorKind::kCorrupt:
      return name + " は途中から壊れているため、その前までを読み込みました。";
    case FileErrorKind::kCutShort:
      return name + " は途中で切れているため、そこまでを読み込みました。";
    case FileErrorKind::kInvalidUtf16:
      return name + " は途中から UTF-16 として正しくないため、その前までを読み込みました。";
    case FileErrorKind::kUnrepresentable:
      return name + " には設定された文字コードで表せない文字が含まれています。";
    case FileErrorKind::kTooLarge:
      return name + " は設定ファイルとしては大きすぎるため読み込めません。";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, compilers can
  // warn when a new kind lacks a message.
  return {};
}

}  // namespace skerrivel
