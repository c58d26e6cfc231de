// The batch command's message texts in English and Japanese.
#include "cli/cli_messages.h"

#include <cerrno>
#include <cstring>

namespace skerrivel::cli {
namespace {

// A Japanese wording of the common reasons; the system's own text follows it.
std::string JapaneseReason(const FileError& error) {
  // Only the default case looks at this: a listed errno value gets the same wording whether
  // reading or writing failed.
  const bool writing = error.kind == FileErrorKind::kWriteError;
  switch (error.errnoValue) {
    case ENOENT:
      return "見つかりません";
    case EACCES:
    case EPERM:
      return "アクセスが拒否されました";
    case EISDIR:
      return "フォルダーです";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return "無効なパスです";
    case EROFS:
      return "読み取り専用です";
    case ENOSPC:
    case EDQUOT:
      return "ディスクがいっぱいです";
    case EFBIG:
      return "ファイルが大きすぎます";
    case ENOMEM:
      return "メモリが不足しています";
    default:
      return writing ? "書き込めません" : "読み込めません";
  }
}

}  // namespace

// A non-zero errnoValue decides the text and kind then only picks the Japanese fallback wording;
// with errnoValue 0 the kind alone tells the cause.
std::string Messages::FileFailure(const FileError& error) const {
  // An error without a path gives the bare reason, with no stray ": " before it.
  const std::string prefix = error.path.empty() ? std::string() : error.path + ": ";
  if (error.errnoValue == 0) {
    // Failures found by the program itself, not by a system call.
    switch (error.kind) {
      case FileErrorKind::kOutOfMemory:
        return prefix + Pick("out of memory", "メモリが不足しています");
      case FileErrorKind::kNotRegularFile:
        return prefix + Pick("not a regular file", "通常のファイルではありません");
      // A damaged text is read up to the damage.
      case FileErrorKind::kCorrupt:
        return prefix + Pick("damaged; read up to the damage",
                             "途中から壊れています (その前までを読み込みました)");
      case FileErrorKind::kCutShort:
        return prefix + Pick("cut short; read up to where it ends",
                             "途中で切れています (そこまでを読み込みました)");
      case FileErrorKind::kInvalidUtf16:
        return prefix + Pick("not valid UTF-16; read up to the fault",
                             "途中から UTF-16 として正しくありません (その前までを読み込みました)");
      case FileErrorKind::kTooLarge:
        return prefix + Pick("too large for a settings file (over 64 MiB)",
                             "設定ファイルとしては大きすぎます (64 MiB 超)");
      case FileErrorKind::kUnrepresentable:
        return prefix + Pick("holds a character the code page cannot represent",
                             "設定された文字コードで表せない文字が含まれています");
      // Any other kind that comes without an errno value, kWriteError included, ends here, so the
      // wording has to cover both reading and writing.
      default:
        return prefix + Pick("could not be read or written", "読み書きできません");
    }
  }
  // Copied into a string at once, since a later strerror call may overwrite the buffer it returns.
  const std::string system = std::strerror(error.errnoValue);
  if (japanese_)
    return prefix + JapaneseReason(error) + " (" + system + ")";
  return prefix + system;
}

// Each language has its whole sentence because the order differs: for 2 failed of 5 named, English
// puts the 2 first and Japanese the 5.
std::string Messages::FilesNotRead(std::size_t failed, std::size_t named) const {
  const std::string f = std::to_string(failed);
  const std::string n = std::to_string(named);
  return Pick(f + " of " + n + " files could not be read",
              n + " 個のファイルのうち " + f + " 個を読み込めませんでした");
}

// Row 0 stands for the header, so data rows count from 1. When following, RowStream adds the rows
// already written to a non-zero row only: row 3 after 100 written rows is reported as row 103,
// while a header stays 0.
std::string Messages::Unwritable(std::size_t row, const std::string& utf8,
                                 const std::string& encoding) const {
  const std::string number = std::to_string(row);
  const std::string where =
      row == 0 ? Pick("the header", "見出し行") : Pick("row " + number, number + " 行目");
  // Place, quoted value and reason come in the same order in both languages, so only the outer
  // pieces are picked by language.
  return where + ": \"" + utf8 + "\" " +
         Pick("cannot be written in " + encoding, "は " + encoding + " で書けません");
}

std::string Messages::HelpHint() const {
  return Pick("Try 'skerrivel-cli --help' for more information.",
              "詳しくは 'skerrivel-cli --help' を見てください。");
}

}  // namespace skerrivel::cli
