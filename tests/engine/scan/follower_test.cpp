// Following files as they grow: rows and counts as text arrives, the open record held back, files
// renamed, truncated, deleted and re-created, several files, and a writer on another thread.
#include "engine/scan/follower.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/kit/compress.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder.h"
#include "tests/os/denied_permission.h"

namespace skerrivel {
namespace {

using testing::AppendBytes;
using testing::DifferingRows;
using testing::MakeRule;
using testing::RowList;
using testing::Rows;
using testing::Scan;
using testing::ScratchFolder;

namespace fs = std::filesystem;

void Append(const fs::path& path, std::string_view bytes) {
  ASSERT_TRUE(AppendBytes(path, bytes)) << path;
}

std::vector<FollowEventKind> Kinds(const FollowStep& step) {
  std::vector<FollowEventKind> kinds;
  for (const FollowEvent& event : step.events)
    kinds.push_back(event.kind);
  return kinds;
}

using Kind = FollowEventKind;

// A table built for the rule and conditions, a follower on the given files into it.
class FollowerTest : public ::testing::Test {
 protected:
  void Start(std::vector<FollowedFile> files) {
    table_ = ResultTable(TableColumns(rule_, conditions_, CodePage()));
    follower_ =
        std::make_unique<Follower>(std::move(files), rule_, conditions_, CodePage(), table_);
  }
  void StartOne(const fs::path& path) { Start({FollowedFile{path.string(), 0}}); }
  RowList Expected(const std::string& text) const { return Rows(Scan(rule_, text, conditions_)); }

  ScratchFolder folder_;
  fs::path log_ = folder_.path() / "app.log";
  Rule rule_ = MakeRule({{"host=", " "}, {"status=", "\n"}});
  SearchConditions conditions_;
  ResultTable table_;
  std::unique_ptr<Follower> follower_;
};

// Whatever pieces the writer writes, every step shows exactly the records a later record has
// started, rows never change once shown, and the end of following gives the pick-up's rows.
TEST_F(FollowerTest, RowsAppearAsRecordsCompleteWhateverThePieces) {
  const std::string text =
      "boot\nhost=web1 status=200\nhost=web2 status=500\nnoise host=db status=404\n"
      "host=web1 status=\nhost=x status=301 trailing\n";
  for (const std::size_t piece : {1, 2, 3, 7, 16, 1000}) {
    SCOPED_TRACE(piece);
    folder_.Write("app.log", "");
    table_ = ResultTable();
    StartOne(log_);
    RowList shown;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      Append(log_, text.substr(at, piece));
      const FollowStep step = follower_->Step();
      EXPECT_TRUE(step.events.empty());
      const RowList now = Rows(table_);
      // Rows only ever join at the end.
      ASSERT_GE(now.size(), shown.size());
      EXPECT_EQ(DifferingRows(shown, RowList(now.begin(), now.begin() + shown.size())), "");
      // The record open at the end (started by the last "host=") is never shown.
      const std::string written = text.substr(0, at + piece);
      const std::size_t lastStart = written.rfind("host=");
      const RowList complete =
          lastStart == std::string::npos ? RowList{} : Expected(written.substr(0, lastStart));
      EXPECT_LE(now.size(), complete.size()) << written;
      // A record whose successor has been written well past its start is shown.
      std::size_t surelySeen = lastStart;
      while (surelySeen != std::string::npos && surelySeen + 16 > written.size())
        surelySeen = surelySeen == 0 ? std::string::npos : written.rfind("host=", surelySeen - 1);
      if (surelySeen != std::string::npos) {
        EXPECT_GE(now.size(), Expected(written.substr(0, surelySeen)).size()) << written;
      }
      shown = now;
    }
    follower_->Finish();
    EXPECT_EQ(DifferingRows(Expected(text), Rows(table_)), "");
  }
}

TEST_F(FollowerTest, OpenRecordIsShownOnlyWhenTheNextStartsOrFollowingEnds) {
  folder_.Write("app.log", "host=a status=200\nhost=b sta");
  StartOne(log_);
  follower_->Step();
  EXPECT_EQ(DifferingRows({{"a", "200"}}, Rows(table_)), "");
  // b's line is complete, but nothing says its record is.
  Append(log_, "tus=500\n");
  follower_->Step();
  EXPECT_EQ(DifferingRows({{"a", "200"}}, Rows(table_)), "");
  Append(log_, "host=c status=404\n");
  follower_->Step();
  EXPECT_EQ(DifferingRows({{"a", "200"}, {"b", "500"}}, Rows(table_)), "");
  // A value still being written when it is followed is never cut short.
  Append(log_, "host=d status=3");
  follower_->Step();
  Append(log_, "01\n");
  follower_->Step();
  EXPECT_EQ(DifferingRows({{"a", "200"}, {"b", "500"}, {"c", "404"}}, Rows(table_)), "");
  const FollowStep last = follower_->Finish();
  EXPECT_EQ(DifferingRows({{"a", "200"}, {"b", "500"}, {"c", "404"}, {"d", "301"}}, Rows(table_)),
            "");
  EXPECT_EQ(last.bytesRead, 0u);
  // Finished: nothing more is read.
  Append(log_, "host=e status=1\nhost=f status=1\n");
  EXPECT_EQ(follower_->Step().bytesRead, 0u);
  EXPECT_EQ(table_.RowCount(), 4u);
}

// Records that begin at line starts end where their line does, once no value is open there: each
// step shows every record whose line has ended, whatever the pieces, and the end of following (or
// a truncation) adds none of them again.
TEST_F(FollowerTest, RecordsAtLineStartsAreShownWhenTheirLineEnds) {
  rule_ = MakeRule({{"", " "}, {"status=", "\n"}});
  rule_.keys[KeyIndex{0}].beginsAtLineStart = true;
  const std::string text =
      "10:00 status=200\n10:01 status=500\nnoise line\n10:02 status=\n10:03 status=404 x\n";
  for (const std::size_t piece : {1, 2, 3, 7, 16, 1000}) {
    SCOPED_TRACE(piece);
    folder_.Write("app.log", "");
    table_ = ResultTable();
    StartOne(log_);
    for (std::size_t at = 0; at < text.size(); at += piece) {
      Append(log_, text.substr(at, piece));
      follower_->Step();
      const std::string written = text.substr(0, at + piece);
      const std::string ended = written.substr(0, written.rfind('\n') + 1);
      EXPECT_EQ(DifferingRows(Expected(ended), Rows(table_)), "") << written;
    }
    follower_->Finish();
    EXPECT_EQ(DifferingRows(Expected(text), Rows(table_)), "");
  }
  // Key 1's value still open at the line's end takes the next line too: its record waits.
  folder_.Write("app.log", "10:00 status=200\n10:01\n");
  table_ = ResultTable();
  StartOne(log_);
  follower_->Step();
  EXPECT_EQ(DifferingRows({{"10:00", "200"}}, Rows(table_)), "");
  Append(log_, "more status=1\n");
  follower_->Step();
  EXPECT_EQ(DifferingRows({{"10:00", "200"}, {"10:01\nmore", "1"}}, Rows(table_)), "");
  // Shown records are not shown again when their text ends.
  fs::resize_file(log_, 0);
  EXPECT_EQ(Kinds(follower_->Step()), std::vector{Kind::kTruncated});
  follower_->Finish();
  EXPECT_EQ(DifferingRows({{"10:00", "200"}, {"10:01\nmore", "1"}}, Rows(table_)), "");
  // Counted at once, and once.
  conditions_.group[KeyIndex{1}] = 1;
  folder_.Write("app.log", "10:00 status=200\n10:01 status=200\n10:02 status=500\n");
  StartOne(log_);
  follower_->Step();
  EXPECT_EQ(DifferingRows({{"200", "2"}, {"500", "1"}}, Rows(table_)), "");
  // A line begun at one step and ended at the next: the step says it counted a record.
  Append(log_, "10:03 sta");
  EXPECT_EQ(follower_->Step().recordsEndedEarly, 0u);
  Append(log_, "tus=200\n");
  const FollowStep ended = follower_->Step();
  EXPECT_EQ(ended.recordsFound, 0u);
  EXPECT_EQ(ended.recordsEndedEarly, 1u);
  EXPECT_EQ(DifferingRows({{"200", "3"}, {"500", "1"}}, Rows(table_)), "");
  follower_->Finish();
  EXPECT_EQ(DifferingRows({{"200", "3"}, {"500", "1"}}, Rows(table_)), "");
}

// Where key 1 has a begin string, a record lasts until the next one starts, and a key found again
// meanwhile adds to its value: a record waits while a key is missing and while a found key's
// value may still grow, and is shown at once when every shown value is full.
TEST_F(FollowerTest, RecordWaitsWhileTextToComeMayChangeItsValues) {
  folder_.Write("app.log", "host=a -\n");
  StartOne(log_);
  follower_->Step();
  EXPECT_EQ(table_.RowCount(), 0u);
  Append(log_, "status=200\n");
  follower_->Step();
  EXPECT_EQ(table_.RowCount(), 0u);
  Append(log_, "status=7\n");
  follower_->Step();
  EXPECT_EQ(table_.RowCount(), 0u);
  const std::string full(120, 'x');
  Append(log_, "host=" + full + " status=" + full + "\n");
  follower_->Step();
  const std::string shown(kValueMax, 'x');
  EXPECT_EQ(DifferingRows({{"a", "2007"}, {shown, shown}}, Rows(table_)), "");
  Append(log_, "status=1\n");
  follower_->Step();
  follower_->Finish();
  const std::string text =
      "host=a -\nstatus=200\nstatus=7\nhost=" + full + " status=" + full + "\nstatus=1\n";
  EXPECT_EQ(DifferingRows(Expected(text), Rows(table_)), "");
  EXPECT_EQ(table_.RowCount(), 2u);
}

TEST_F(FollowerTest, GroupCountsGrowAndNewGroupsJoin) {
  conditions_.group[KeyIndex{1}] = 1;
  conditions_.minGroup = "3";  // not applied while following: counts still grow past it
  folder_.Write("app.log", "host=a status=200\nhost=b status=500\n");
  StartOne(log_);
  follower_->Step();
  EXPECT_EQ(DifferingRows({{"200", "1"}}, Rows(table_)), "");
  Append(log_, "host=c status=200\nhost=d status=404\nhost=e status=500\nhost=f status=200\n");
  follower_->Step();
  EXPECT_EQ(DifferingRows({{"200", "2"}, {"500", "2"}, {"404", "1"}}, Rows(table_)), "");
  follower_->Finish();
  EXPECT_EQ(DifferingRows({{"200", "3"}, {"500", "2"}, {"404", "1"}}, Rows(table_)), "");
}

TEST_F(FollowerTest, FiltersByTheConditions) {
  conditions_.Value(KeyIndex{1}, ConditionSlot{0}) = "500";
  folder_.Write("app.log", "host=a status=200\nhost=b status=500\nhost=c status=500\n");
  StartOne(log_);
  const FollowStep step = follower_->Finish();
  EXPECT_EQ(DifferingRows({{"b", "500"}, {"c", "500"}}, Rows(table_)), "");
  EXPECT_EQ(step.recordsFound, 3u);
}

// A file read from where a pick-up stopped: only what came after is scanned.
TEST_F(FollowerTest, StartsWhereThePickUpStopped) {
  const std::string picked = "host=a status=200\n";
  folder_.Write("app.log", picked + "host=b status=500\n");
  Start({FollowedFile{log_.string(), picked.size()}});
  follower_->Finish();
  EXPECT_EQ(DifferingRows({{"b", "500"}}, Rows(table_)), "");
}

// Records that begin at line starts: a follower that starts where the pick-up stopped at a line's
// end takes the next line as a record; one that starts inside a line leaves the rest of that
// line to the record it belongs to.
TEST_F(FollowerTest, StartsWhereThePickUpStoppedWithRecordsAtLineStarts) {
  rule_ = MakeRule({{"", " "}, {"status=", "\n"}});
  rule_.keys[KeyIndex{0}].beginsAtLineStart = true;
  const std::string picked = "10:00 status=200\n";
  folder_.Write("app.log", picked + "10:01 status=500\n10:02 status=404\n");
  Start({FollowedFile{log_.string(), picked.size()}});
  follower_->Finish();
  EXPECT_EQ(DifferingRows({{"10:01", "500"}, {"10:02", "404"}}, Rows(table_)), "");
  table_ = ResultTable();
  Start({FollowedFile{log_.string(), picked.size() + 3}});
  follower_->Finish();
  EXPECT_EQ(DifferingRows({{"10:02", "404"}}, Rows(table_)), "");
}

// A follower that goes on where another stopped reads only what came after (counted in text
// bytes, after a byte-order mark); a compressed file is not read from the middle of its bytes.
TEST_F(FollowerTest, GoesOnWhereAnEarlierFollowerStopped) {
  for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
    SCOPED_TRACE(mark.size());
    const std::string first = "host=a status=1\nhost=b st";
    folder_.Write("app.log", mark + first);
    StartOne(log_);
    follower_->Step();
    Append(log_, "atus=2\n");
    follower_->Finish();
    EXPECT_EQ(DifferingRows({{"a", "1"}, {"b", "2"}}, Rows(table_)), "");
    const std::vector<FollowedFile> positions = follower_->Positions();
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].from, first.size() + 7);
    Append(log_, "host=c status=3\nhost=d status=4\n");
    Start(positions);
    follower_->Finish();
    EXPECT_EQ(DifferingRows({{"c", "3"}, {"d", "4"}}, Rows(table_)), "");
  }
  folder_.Write("app.log", testing::Compressed(Compression::kGzip, "host=a status=1\n"));
  Start({FollowedFile{log_.string(), 5}});
  EXPECT_EQ(Kinds(follower_->Step()), std::vector{Kind::kNotFollowed});
  follower_->Finish();
  EXPECT_EQ(table_.RowCount(), 0u);
}

// Renamed and replaced (logrotate), truncated in place (copytruncate), cut shorter, deleted and
// made again: the rows so far stay, the new text is read from its start, the record open when the
// old text ended ends with it, and the event says what happened.
TEST_F(FollowerTest, RotationTruncationAndRecreation) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& log);
    Kind event;
    RowList added;  // by the step that sees the change, after the rows before it
  };
  const Case cases[] = {
      {"renamed and re-created",
       [](const fs::path& log) {
         fs::rename(log, fs::path(log) += ".1");
         // Its writer still appends to it before it reopens the log.
         Append(fs::path(log) += ".1", "host=late status=1\n");
         Append(log, "host=new status=2\n");
       },
       Kind::kReplaced,
       {{"open", "7"}, {"late", "1"}}},
      {"copied and truncated",
       [](const fs::path& log) {
         fs::copy_file(log, fs::path(log) += ".1");
         fs::resize_file(log, 0);
         Append(log, "host=new status=2\n");
       },
       Kind::kTruncated,
       {{"open", "7"}}},
      // What came after the last read is in the copy only.
      {"copied with more and truncated",
       [](const fs::path& log) {
         Append(log, "host=late status=1\n");
         fs::copy_file(log, fs::path(log) += ".1");
         fs::resize_file(log, 0);
         Append(log, "host=new status=2\n");
       },
       Kind::kTruncated,
       {{"open", "7"}, {"late", "1"}}},
      {"truncated and written past where it was read before the step",
       [](const fs::path& log) {
         fs::resize_file(log, 0);
         // Longer than the text read, so its size alone does not tell.
         Append(log, std::string(60, '-') + "\nhost=new status=2\n");
       },
       Kind::kTruncated,
       {{"open", "7"}}},
      {"cut shorter",
       [](const fs::path& log) {
         fs::resize_file(log, 18);
         Append(log, "host=new status=2\n");
       },
       Kind::kTruncated,
       {{"open", "7"}, {"a", "200"}}},
      {"deleted and re-created",
       [](const fs::path& log) {
         fs::remove(log);
         Append(log, "host=new status=2\n");
       },
       Kind::kReplaced,
       {{"open", "7"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const fs::path log = folder.path() / "app.log";
    folder.Write("app.log", "host=a status=200\nhost=b status=500\nhost=open status=7\n");
    table_ = ResultTable();
    StartOne(log);
    follower_->Step();
    RowList expected = {{"a", "200"}, {"b", "500"}};
    ASSERT_EQ(DifferingRows(expected, Rows(table_)), "");
    c.change(log);
    EXPECT_EQ(Kinds(follower_->Step()), std::vector{c.event});
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(DifferingRows(expected, Rows(table_)), "");
    Append(log, "host=next status=3\n");
    follower_->Step();
    expected.push_back({"new", "2"});
    EXPECT_EQ(DifferingRows(expected, Rows(table_)), "");
    follower_->Finish();
    expected.push_back({"next", "3"});
    EXPECT_EQ(DifferingRows(expected, Rows(table_)), "");
  }
}

// A service told to open its log afresh once it was renamed away and re-created writes a little
// more to the old one first: the old file is read on, its rows first, until its writer closes it.
TEST_F(FollowerTest, RenamedFileIsReadOnUntilItsWriterClosesIt) {
  folder_.Write("app.log", "");
  StartOne(log_);
  const int writer = ::open(log_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const auto write = [writer](std::string_view line) {
    ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  write("host=a status=1\nhost=b status=2\n");
  follower_->Step();
  ASSERT_EQ(DifferingRows({{"a", "1"}}, Rows(table_)), "");
  fs::rename(log_, fs::path(log_) += ".1");
  Append(log_, "host=new status=9\nhost=new2 status=8\n");
  EXPECT_EQ(Kinds(follower_->Step()), std::vector{Kind::kReplaced});
  write("host=c status=3\n");
  follower_->Step();
  write("host=d status=4\n");
  ::close(writer);
  EXPECT_TRUE(follower_->Step().events.empty());
  // Each file's records as they complete, the old one's open at its writer's close included.
  EXPECT_EQ(
      DifferingRows({{"a", "1"}, {"new", "9"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}, Rows(table_)),
      "");
  follower_->Finish();
  EXPECT_EQ(
      DifferingRows({{"a", "1"}, {"new", "9"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"new2", "8"}},
                    Rows(table_)),
      "");
}

// A file of a few bytes without a line break is read although its first bytes are too few to
// tell a compressed file by (and one whose bytes might still begin one, once its text ends): its
// record ends with its text, whether following ends, or the file is replaced, truncated or deleted.
TEST_F(FollowerTest, TinyFileWithoutALineBreakIsRead) {
  rule_ = MakeRule({{"h", "\n"}});
  struct Change {
    const char* name;
    void (*change)(const fs::path& log);
    std::vector<Kind> events;
    // The step that sees the change shows the old record, and the new text's: its only key's
    // value has ended, and no text to come can change it.
    bool endsAtOnce;
    std::string newText;  // what the path holds afterwards
  };
  const Change changes[] = {
      {"following ends", [](const fs::path&) {}, {}, false, ""},
      {"renamed and re-created",
       [](const fs::path& log) {
         fs::rename(log, fs::path(log) += ".1");
         Append(log, "hnew\n");
       },
       {Kind::kReplaced},
       true,
       "hnew\n"},
      {"truncated and written again",
       [](const fs::path& log) {
         fs::resize_file(log, 0);
         Append(log, "hnew\n");
       },
       {Kind::kTruncated},
       true,
       "hnew\n"},
      {"truncated",
       [](const fs::path& log) { fs::resize_file(log, 0); },
       {Kind::kTruncated},
       true,
       ""},
      {"deleted", [](const fs::path& log) { fs::remove(log); }, {Kind::kVanished}, false, ""},
  };
  // Told at once to be plain text; the start of a bzip2 signature until its text ends.
  for (const std::string text : {"h=1", "BZh9"}) {
    for (const Change& c : changes) {
      SCOPED_TRACE(text + ": " + c.name);
      ScratchFolder folder;
      const fs::path log = folder.path() / "app.log";
      folder.Write("app.log", text);
      table_ = ResultTable();
      StartOne(log);
      follower_->Step();
      EXPECT_EQ(table_.RowCount(), 0u);  // its record may go on
      c.change(log);
      EXPECT_EQ(Kinds(follower_->Step()), c.events);
      RowList expected = Expected(text);
      ASSERT_EQ(expected.size(), 1u);
      const RowList added = Expected(c.newText);
      expected.insert(expected.end(), added.begin(), added.end());
      EXPECT_EQ(DifferingRows(c.endsAtOnce ? expected : RowList{}, Rows(table_)), "");
      follower_->Finish();
      EXPECT_EQ(DifferingRows(expected, Rows(table_)), "");
    }
  }
}

TEST_F(FollowerTest, VanishedFileIsWaitedFor) {
  folder_.Write("app.log", "host=a status=200\n");
  Start({{log_.string(), 0}, {(folder_.path() / "later.log").string(), 0}});
  EXPECT_EQ(Kinds(follower_->Step()), std::vector{Kind::kVanished});
  fs::remove(log_);
  EXPECT_EQ(Kinds(follower_->Step()), std::vector{Kind::kVanished});
  EXPECT_TRUE(follower_->Step().events.empty());  // said once
  Append(folder_.path() / "later.log", "host=b status=1\nhost=c status=2\n");
  EXPECT_EQ(Kinds(follower_->Step()), std::vector{Kind::kReplaced});
  EXPECT_EQ(DifferingRows({{"b", "1"}}, Rows(table_)), "");
  // The deleted file's open record ends when a new file takes its name.
  Append(log_, "host=d status=3\n");
  EXPECT_EQ(Kinds(follower_->Step()), std::vector{Kind::kReplaced});
  EXPECT_EQ(DifferingRows({{"b", "1"}, {"a", "200"}}, Rows(table_)), "");
  follower_->Finish();
  EXPECT_EQ(DifferingRows({{"b", "1"}, {"a", "200"}, {"d", "3"}, {"c", "2"}}, Rows(table_)), "");
}

// A record never spans two files; rows come in the order their records completed.
TEST_F(FollowerTest, SeveralFilesEachATextOfItsOwn) {
  const fs::path other = folder_.path() / "other.log";
  folder_.Write("app.log", "host=a status=1\nhost=a2 sta");
  folder_.Write("other.log", "tus=9\nhost=b status=2\n");
  Start({{log_.string(), 0}, {other.string(), 0}});
  follower_->Step();
  EXPECT_EQ(DifferingRows({{"a", "1"}}, Rows(table_)), "");
  Append(other, "host=c status=3\n");
  Append(log_, "tus=4\n");
  follower_->Finish();
  EXPECT_EQ(DifferingRows({{"a", "1"}, {"b", "2"}, {"a2", "4"}, {"c", "3"}}, Rows(table_)), "");
}

std::string Utf16Le(std::string_view ascii) {
  std::string wide = "\xFF\xFE";
  for (const char c : ascii)
    wide += std::string{c, '\0'};
  return wide;
}

// A compressed or UTF-16 file there when following begins is read whole once, as a pick-up reads
// it, and not followed: what is appended to it is not read, nor a compressed file that replaces it
// (a rotated log compressed: its text was read already); plain text that replaces it is followed.
TEST_F(FollowerTest, CompressedAndUtf16FilesAreReadOnceButNotFollowed) {
  const fs::path wide = folder_.path() / "wide.log";
  folder_.Write("app.log",
                testing::Compressed(Compression::kGzip, "host=z status=1\nhost=z2 status=2"));
  folder_.Write("wide.log", Utf16Le("host=w status=3\n"));
  folder_.Write("marked.log", "\xEF\xBB\xBFhost=m status=1\n");
  Start({{log_.string(), 0}, {wide.string(), 0}, {(folder_.path() / "marked.log").string(), 0}});
  const FollowStep step = follower_->Step();
  ASSERT_EQ(Kinds(step), (std::vector{Kind::kNotFollowed, Kind::kNotFollowed}));
  EXPECT_EQ(step.events[0].path, log_.string());
  EXPECT_TRUE(step.events[0].compressed);
  EXPECT_TRUE(step.events[0].readWhole);
  EXPECT_FALSE(step.events[1].compressed);
  EXPECT_TRUE(step.events[1].readWhole);
  const RowList read = {{"z", "1"}, {"z2", "2"}, {"w", "3"}};
  EXPECT_EQ(DifferingRows(read, Rows(table_)), "");
  Append(wide, Utf16Le("host=x status=9\nhost=y status=9\n").substr(2));
  EXPECT_TRUE(follower_->Step().events.empty());
  fs::remove(log_);
  folder_.Write("app.log", testing::Compressed(Compression::kGzip, "host=r status=5\n"));
  const FollowStep rotated = follower_->Step();
  ASSERT_EQ(Kinds(rotated), (std::vector{Kind::kReplaced, Kind::kNotFollowed}));
  EXPECT_FALSE(rotated.events[1].readWhole);
  EXPECT_EQ(DifferingRows(read, Rows(table_)), "");
  // Replaced by plain text, the path is followed again.
  fs::remove(log_);
  Append(log_, "host=p status=2\n");
  EXPECT_EQ(Kinds(follower_->Step()), std::vector{Kind::kReplaced});
  follower_->Finish();
  RowList all = read;
  all.insert(all.end(), {{"p", "2"}, {"m", "1"}});
  EXPECT_EQ(DifferingRows(all, Rows(table_)), "");
}

// A damaged compressed file gives its rows up to the damage, and is named with what is wrong.
TEST_F(FollowerTest, DamagedCompressedFileGivesItsRowsUpToTheDamage) {
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "host=h" + std::to_string(i) + " status=200\n";
  std::string zipped = testing::Compressed(Compression::kGzip, text);
  zipped.resize(zipped.size() * 3 / 4);
  folder_.Write("app.log", zipped);
  StartOne(log_);
  const FollowStep step = follower_->Step();
  ASSERT_EQ(Kinds(step), std::vector{Kind::kFailed});
  EXPECT_TRUE(step.events[0].error);
  EXPECT_EQ(step.events[0].error.path, log_.string());
  const RowList rows = Rows(table_);
  EXPECT_GT(rows.size(), 0u);
  EXPECT_LT(rows.size(), 2000u);
  // The rows before the last, which the damage may have cut, are the text's.
  const RowList all = Expected(text);
  ASSERT_LE(rows.size(), all.size());
  const auto whole = std::ssize(rows) - 1;
  EXPECT_EQ(DifferingRows(RowList(all.begin(), all.begin() + whole),
                          RowList(rows.begin(), rows.begin() + whole)),
            "");
}

// A file that cannot be followed is named with its cause once, and waited on to be replaced.
TEST_F(FollowerTest, FileThatCannotBeReadIsReportedOnce) {
  for (const testing::DenialWay way : testing::DenialWays()) {
    SCOPED_TRACE(testing::NameOf(way));
    const ScratchFolder folder(folder_.path());
    const fs::path fifo = folder.path() / "fifo.log";
    const fs::path log = folder.path() / "app.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    folder.Write("app.log", "host=a status=1\n");
    table_ = ResultTable();
    const testing::DeniedPermission denied(way, {.unreadable = {log.string()}}, log,
                                           fs::perms::none);
    Start({{fifo.string(), 0}, {log.string(), 0}});
    const FollowStep step = follower_->Step();
    ASSERT_EQ(Kinds(step), (std::vector{Kind::kFailed, Kind::kFailed}));
    EXPECT_EQ(step.events[0].error.kind, FileErrorKind::kNotRegularFile);
    EXPECT_EQ(step.events[0].error.path, fifo.string());
    EXPECT_EQ(step.events[1].error.kind, FileErrorKind::kAccessDenied);
    EXPECT_EQ(step.events[1].error.path, log.string());
    EXPECT_TRUE(follower_->Step().events.empty());
    // Replaced by a plain file, the path is followed from its start.
    fs::remove(fifo);
    Append(fifo, "host=f status=2\n");
    EXPECT_EQ(Kinds(follower_->Step()), std::vector{Kind::kReplaced});
    follower_->Finish();
    EXPECT_EQ(DifferingRows({{"f", "2"}}, Rows(table_)), "");
  }
}

// Under a descriptor limit far below the files followed, every file is followed all the same:
// written to, renamed away and re-created, truncated, each as if it were the only one.
TEST_F(FollowerTest, MoreFilesThanDescriptorsAreAllFollowed) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  limit.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  struct Restore {
    rlimit saved;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &saved); }
  } restore{saved};
  constexpr int kFiles = 300;
  std::vector<FollowedFile> files;
  for (int i = 0; i < kFiles; ++i)
    files.push_back(
        {folder_.Write("f" + std::to_string(i), "host=" + std::to_string(i) + " status=0\n")
             .string(),
         0});
  conditions_.group[KeyIndex{1}] = 1;
  Start(files);
  ASSERT_TRUE(follower_->Step().events.empty());
  for (int round = 1; round <= 3; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      const fs::path path = files[i].path;
      if (round == 2 && i % 3 == 0) {
        // Renamed away while its descriptor may be closed; a new file takes the name.
        fs::rename(path, fs::path(path) += ".1");
        Append(fs::path(path) += ".1", "host=x status=1\n");
      }
      if (round == 3 && i % 5 == 0)
        fs::resize_file(path, 0);
      Append(path, "host=" + std::to_string(i) + " status=" + std::to_string(round) + "\n");
    }
    const FollowStep step = follower_->Step();
    for (const FollowEvent& event : step.events)
      EXPECT_NE(event.kind, Kind::kFailed) << event.path << ": " << event.error.errnoValue;
  }
  follower_->Finish();
  // Each file's four records, and the one written to each renamed file before its new one.
  RowList expected;
  const int renamed = (kFiles + 2) / 3;
  for (int status = 0; status <= 3; ++status)
    expected.push_back(
        {std::to_string(status), std::to_string(kFiles + (status == 1 ? renamed : 0))});
  EXPECT_EQ(DifferingRows(expected, Rows(table_)), "");
}

// A writer on another thread: the follower, waiting on the file's changes, sees every record.
TEST_F(FollowerTest, KeepsUpWithAWriterThread) {
  folder_.Write("app.log", "");
  conditions_.group[KeyIndex{1}] = 1;
  StartOne(log_);
  ASSERT_FALSE(follower_->polling());
  constexpr int kRecords = 20000;
  std::thread writer([this] {
    const int fd = ::open(log_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    for (int i = 0; i < kRecords; ++i) {
      const std::string line =
          "host=h" + std::to_string(i % 7) + " status=" + std::to_string(200 + i % 3) + "\n";
      if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        break;
    }
    // The record that completes the last one.
    const std::string end = "host=end status=0\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, end.data(), end.size());
    ::close(fd);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::uint64_t counted = 0;
  while (counted < kRecords && std::chrono::steady_clock::now() < deadline) {
    follower_->Wait(std::chrono::milliseconds(500));
    while (follower_->Step().morePending) {
    }
    counted = 0;
    for (std::size_t row = 0; row < table_.RowCount(); ++row)
      counted += table_.Count(row);
  }
  writer.join();
  EXPECT_EQ(counted, static_cast<std::uint64_t>(kRecords));
  EXPECT_EQ(DifferingRows({{"200", "6667"}, {"201", "6667"}, {"202", "6666"}}, Rows(table_)), "");
}

// Stopped at once, a finish reads nothing more and completes no record (where reading stopped may
// be mid-value); a file with bytes left unread is named, one read to its end is not.
TEST_F(FollowerTest, StopAtOnceLeavesTheRestUnreadAndSaysWhose) {
  const fs::path other = folder_.path() / "other.log";
  folder_.Write("app.log", "host=a status=1\nhost=b status=2\n");
  folder_.Write("other.log", "host=c status=3\nhost=d status=4\n");
  Start({{log_.string(), 0}, {other.string(), 0}});
  follower_->Step();
  ASSERT_EQ(DifferingRows({{"a", "1"}, {"c", "3"}}, Rows(table_)), "");
  Append(log_, "host=e status=5\n");
  follower_->StopAtOnce();
  EXPECT_TRUE(follower_->Wait(std::chrono::seconds(10)));  // woken
  const FollowStep last = follower_->Finish();
  ASSERT_EQ(Kinds(last), std::vector{Kind::kLeftUnread});
  EXPECT_EQ(last.events[0].path, log_.string());
  EXPECT_EQ(last.bytesRead, 0u);
  EXPECT_EQ(DifferingRows({{"a", "1"}, {"c", "3"}}, Rows(table_)), "");
}

TEST_F(FollowerTest, WakeEndsAWaitFromAnotherThread) {
  folder_.Write("app.log", "");
  StartOne(log_);
  // A wake sent before the wait is not lost.
  follower_->Wake();
  EXPECT_TRUE(follower_->Wait(std::chrono::seconds(10)));
  std::thread waker([this] { follower_->Wake(); });
  EXPECT_TRUE(follower_->Wait(std::chrono::seconds(10)));
  waker.join();
  // Nothing changes, nobody wakes it: the wait times out.
  EXPECT_FALSE(follower_->Wait(std::chrono::milliseconds(20)));
}

}  // namespace
}  // namespace skerrivel
