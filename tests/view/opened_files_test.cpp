// How the opened files are named: the title and the progress dialog give the first file and how
// many more, the status bar how many of them could not be read.
#include "view/opened_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/view/gui_test_support.h"

namespace skerrivel::testing {
namespace {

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
    EXPECT_EQ(OpenedFilesTitle(c.files), c.title);
    EXPECT_EQ(OpenedFilesName(c.files), c.name);
  }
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
    EXPECT_EQ(FailedFilesNote(c.failed, c.files), c.note);
  }
}

}  // namespace
}  // namespace skerrivel::testing
