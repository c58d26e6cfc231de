// How the opened files are named: the title and the progress dialog give the first file and how
// many more, the status bar how many of them could not be read and which the rule could not read.
#include "view/opened_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "os/file_error.h"
#include "tests/view/gui_test_support.h"

namespace skerrivel::testing {
namespace {

// Checks, table by table, the texts that describe a set of opened files: window title, short name,
// count of failures and encoding warning. The functions tested get all their input as arguments,
// so no file is opened and the paths need not exist. Where several files are involved, one is
// named and the rest are counted, so the order of the list decides which name appears.
TEST(OpenedFilesTest, TitleNamesTheFirstFileAndHowManyMore) {
  const struct {
    std::vector<std::string> files;
    QString title;
    QString name;
  } cases[] = {
      {{"/var/log/app.log"}, "Skerrivel - /var/log/app.log", "app.log"},
      {{"/var/log/app.log.1", "/var/log/app.log"},
       "Skerrivel - /var/log/app.log.1 ほか 1 ファイル",
       "app.log.1 ほか 1 ファイル"},
      {{"/a/1", "/a/2", "/a/3", "/a/4", "/a/5", "/a/6", "/a/7", "/a/8", "/a/9", "/a/10", "/a/11"},
       "Skerrivel - /a/1 ほか 10 ファイル",
       "1 ほか 10 ファイル"},
      {{"/日本語/ログ.txt", "/x"},
       "Skerrivel - /日本語/ログ.txt ほか 1 ファイル",
       "ログ.txt ほか 1 ファイル"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    // The title keeps the whole path and the name only its last part. Both count the files after
    // the first, so 11 files give 10 more.
    EXPECT_EQ(OpenedFilesTitle(c.files), c.title);
    EXPECT_EQ(OpenedFilesName(c.files), c.name);
  }
}

TEST(OpenedFilesTest, AFolderTitleNamesTheFolderAndHowManyFiles) {
  EXPECT_EQ(OpenedFolderTitle("/var/log/app", 3), "Skerrivel - /var/log/app (3 ファイル)");
  EXPECT_EQ(OpenedFolderTitle("/日本語/ログ", 1), "Skerrivel - /日本語/ログ (1 ファイル)");
}

TEST(OpenedFilesTest, FailedFilesNoteCountsThemOnlyWhenSomeFailed) {
  const struct {
    std::size_t failed;
    std::size_t files;
    QString note;
  } cases[] = {
      {0, 1, ""},
      {0, 5, ""},
      {1, 1, "1 ファイル中 1 ファイルを読み込めませんでした"},
      {2, 1000, "1000 ファイル中 2 ファイルを読み込めませんでした"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note.toStdString());
    // The arguments are failed, then files, but the text puts the total first: 2 and 1000 read
    // "1000 ... 2". That case would expose a swap, which 1 and 1 cannot.
    EXPECT_EQ(FailedFilesNote(c.failed, c.files), c.note);
  }
}

TEST(OpenedFilesTest, EncodingWarningNoteNamesTheFirstWarnedFileAndHowManyMore) {
  // 日本語のログ in UTF-8: valid Shift_JIS as it happens, not valid EUC-JP.
  const std::string utf8 = "日本語のログ\n";
  const auto report = [](std::string path, std::uint64_t records, std::string firstBytes,
                         FileError error = {}) {
    InputReport input;
    input.path = std::move(path);
    input.error = std::move(error);
    input.recordsFound = records;
    input.firstBytes = std::move(firstBytes);
    return input;
  };
  std::string utf16;  // the same lines in UTF-16LE without a byte-order mark
  for (const char c : std::string("id:1,\nid:2,\nid:3,\n"))
    utf16 += std::string{c, '\0'};
  const InputReport fine = report("fine.log", 2, "id:1,\n");
  const InputReport noKey = report("/logs/ログ.txt", 0, utf8);
  const InputReport asciiNoKey = report("b.log", 0, "nothing\n");
  const InputReport empty = report("empty.log", 0, "");
  // A file that could not be read has its own message, never this one.
  const InputReport failed =
      report("gone.log", 0, utf8, FileError{FileErrorKind::kNotFound, ENOENT, "gone.log"});
  // Where the code page is chosen follows an encoding the rule could be set to.
  const QString whereToChoose = "ルールの文字コードは 編集 > 設定 > 文字コード で選べます。";
  const QString noKeyText =
      "/logs/ログ.txt にはキー 1 の検索開始文字列が見つかりません。文字コードは UTF-8 "
      "のようです。" +
      whereToChoose;
  const struct {
    const char* name;
    std::vector<InputReport> inputs;
    CodePageId codePage;
    QString note;
  } cases[] = {
      {"NoneWarned", {fine, empty, failed}, CodePageId::kShiftJis, ""},
      {"OneWarned", {fine, noKey}, CodePageId::kShiftJis, noKeyText},
      {"AFailedFileIsPassedOver", {failed, noKey}, CodePageId::kShiftJis, noKeyText},
      {"SeveralWarned",
       {noKey, fine, asciiNoKey, noKey},
       CodePageId::kShiftJis,
       noKeyText + "ほか 2 ファイルにも警告があります。"},
      {"InvalidBytesFirst",
       {fine, noKey, asciiNoKey},
       CodePageId::kEucJp,
       "/logs/ログ.txt には EUC-JP で読めないバイトがあります。文字コードは UTF-8 のようです。" +
           whereToChoose + "ほか 1 ファイルにも警告があります。"},
      // No code page of the rule reads UTF-16 without a byte-order mark: nothing to choose.
      {"NoCodePageReadsIt",
       {report("wide.log", 0, utf16)},
       CodePageId::kShiftJis,
       "wide.log にはキー 1 の検索開始文字列が見つかりません。文字コードは UTF-16LE のようです。"},
      {"TheRulesOwnCodePageIsNotNamed",
       {noKey},
       CodePageId::kUtf8,
       "/logs/ログ.txt にはキー 1 の検索開始文字列が見つかりません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodingWarningNote(c.inputs, CodePage(c.codePage)), c.note);
  }
}

// The warning box names each file that failed or was read only up to a damage, in the order read;
// the status bar the first damaged file and how many more there are.
TEST(OpenedFilesTest, FailedAndDamagedFilesAreEachNamed) {
  const auto report = [](std::string path, FileError error, FileError damage) {
    InputReport input;
    input.path = std::move(path);
    input.error = std::move(error);
    input.damage = std::move(damage);
    return input;
  };
  const InputReport fine = report("fine.log", {}, {});
  const InputReport gone = report("gone.log", {FileErrorKind::kNotFound, ENOENT, "gone.log"}, {});
  const InputReport cut = report("cut.gz", {}, {FileErrorKind::kCutShort, 0, "cut.gz"});
  const InputReport wide = report("wide.txt", {}, {FileErrorKind::kInvalidUtf16, 0, "wide.txt"});
  // The platform's out-of-memory message names no file: among several, the line says whose.
  const InputReport large = report("large.zst", {FileErrorKind::kOutOfMemory, 0, "large.zst"}, {});
  const QString cutText = "cut.gz は途中で切れているため、そこまでを読み込みました。";
  const QString wideText =
      "wide.txt は途中から UTF-16 として正しくないため、その前までを読み込みました。";
  const struct {
    const char* name;
    std::vector<InputReport> inputs;
    QString message;
    QString note;
  } cases[] = {
      {"NoneWrong", {fine, fine}, "", ""},
      {"OneDamaged", {fine, cut}, cutText, cutText},
      {"FailedAndDamagedInTheOrderRead",
       {wide, gone, fine, cut},
       wideText + "\ngone.log が見つかりませんでした。\n" + cutText,
       wideText + "ほか 1 ファイルも途中までしか読み込めませんでした。"},
      {"OutOfMemoryNamesTheFile",
       {fine, large},
       "large.zst を読み込むためのメモリが不足しています。",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailedFilesMessage(c.inputs), c.message);
    EXPECT_EQ(DamagedFilesNote(c.inputs), c.note);
  }
}

}  // namespace
}  // namespace skerrivel::testing
