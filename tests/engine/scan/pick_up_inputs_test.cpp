// Several inputs into one table: rows as if each file were picked up after the other, a report per
// input, failing inputs among good ones, progress over all of them and cancel.
#include "engine/scan/pick_up_inputs.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <thread>

#include "engine/input/input_decoding.h"
#include "tests/kit/compress.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder.h"
#include "tests/kit/threads.h"
#include "tests/os/denied_permission.h"

namespace skerrivel {
namespace {

using testing::DifferingRows;
using testing::MakeRule;
using testing::MemorySource;
using testing::RowList;
using testing::Rows;
using testing::Scan;
using testing::ScratchFolder;

using Keys = std::vector<std::pair<std::string, std::string>>;

// The rows of each piece picked up on its own, one after the other.
RowList EachPieceInTurn(const Rule& rule, const std::vector<std::string>& pieces) {
  // Scanning each piece alone closes any open value at the end of that piece, so nothing carries
  // over into the next. This gives the rows that a run over all the pieces is compared with.
  RowList rows;
  for (const std::string& piece : pieces) {
    const RowList own = Rows(Scan(rule, piece));
    rows.insert(rows.end(), own.begin(), own.end());
  }
  return rows;
}

// Ungrouped rows grouped on all their cells, in order of first appearance, with the count last;
// groups counting fewer than minGroup records left out.
RowList Grouped(const RowList& records, std::uint64_t minGroup = 0) {
  // groups and counts run in parallel, and where maps a record's cells to its index in both. The
  // map alone would lose the order of first appearance, because it sorts its keys.
  RowList groups;
  std::vector<std::uint64_t> counts;
  std::map<std::vector<std::string>, std::size_t> where;
  for (const std::vector<std::string>& record : records) {
    // groups.size() is read before the push below, so a new record gets the index it is about to
    // take. For a record already met, try_emplace leaves the old index in place. Records x, y, x
    // thus use indexes 0, 1, 0 and end with counts 2 and 1.
    const auto [at, added] = where.try_emplace(record, groups.size());
    if (added) {
      groups.push_back(record);
      counts.push_back(0);
    }
    ++counts[at->second];
  }
  RowList rows;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Groups are left out only here, after all records are counted, since an early group may still
    // reach the minimum at the last record. The default of 0 keeps every group.
    if (counts[g] < minGroup)
      continue;
    rows.push_back(groups[g]);
    rows.back().push_back(std::to_string(counts[g]));
  }
  return rows;
}

// The columns follow from the rule and the conditions, so the table must be built from the same
// two that are then passed to PickUpInputs.
ResultTable EmptyTable(const Rule& rule, const SearchConditions& conditions) {
  ResultTable table(TableColumns(rule, conditions, CodePage()));
  return table;
}

// One text layout over several files: pieces are the files' contents in input order, and keys are
// pairs of begin and end string.
struct SplitCase {
  const char* name;
  Keys keys;
  std::vector<std::string> pieces;
  RowList rows;  // each piece's records in turn, written out so that the oracle is checked too
};

std::vector<SplitCase> SplitCases() {
  const Keys ab = {{"A=", ";"}, {"B=", ";"}};
  // A piece boundary ends every open record and value. In the first case "B=" at the end of piece
  // one leaves an empty value, giving 3 and an empty cell. The "4;" that opens piece two belongs
  // to no key, so it makes no row. In the third case the lone "A" opens nothing, and "=3;B=4;" has
  // no first key, so its 4 stands in a row with an empty first cell.
  return {
      {"SplitInsideARecord", ab, {"A=1;B=2;A=3;B=", "4;A=5;"}, {{"1", "2"}, {"3", ""}, {"5", ""}}},
      {"SplitAtARecordStart", ab, {"A=1;B=2;", "A=3;B=4;"}, {{"1", "2"}, {"3", "4"}}},
      {"SplitInsideABeginString", ab, {"A=1;B=2;A", "=3;B=4;"}, {{"1", "2"}, {"", "4"}}},
      {"EmptyFileBetween", ab, {"A=1;", "", "A=1;"}, {{"1", ""}, {"1", ""}}},
      {"FileWithoutKeyOne", ab, {"A=1;", "B=9;B=8;", "A=1;"}, {{"1", ""}, {"", "98"}, {"1", ""}}},
      {"LastLineWithoutLineBreak",
       {{"k=", "\n"}},
       {"k=a\nk=b", "k=a\n", "k=b"},
       {{"a"}, {"b"}, {"a"}, {"b"}}},
      {"ValueRunningToTheEndOfEachFile", {{"k=", ""}}, {"k=ab", "k=ab", "x"}, {{"ab"}, {"ab"}}},
      {"OnlyEmptyFiles", ab, {"", ""}, {}},
  };
}

// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// Each case runs twelve times: ungrouped, grouped, and grouped with a minimum of 2, each with one
// and two threads, and each with sized sources and with streams.
TEST_P(SplitTest, RowsAreEachFilesRecordsInTurn) {
  const SplitCase& c = GetParam();
  const Rule rule = MakeRule(c.keys);
  // The hand-written rows are checked against single scans first. If these two disagree, comparing
  // the runs below with either of them would prove nothing, so the test stops here.
  ASSERT_EQ(DifferingRows(c.rows, EachPieceInTurn(rule, c.pieces)), "");
  for (const bool grouping : {false, true}) {
    for (const std::string minGroup : {"", "2"}) {
      // Grouped adds the count column, and only grouped rows have a count to hold against a
      // minimum, so the ungrouped setting runs once with no minimum.
      if (!grouping && !minGroup.empty())
        continue;
      SearchConditions conditions;
      // Every key is grouped on, so that a group is a whole row, which is how Grouped forms its
      // groups.
      for (const KeyIndex k : kKeyIndexes)
        conditions.group[k] = grouping && !c.keys[0].first.empty() ? 1 : 0;
      conditions.minGroup = minGroup;
      // The number 2 here must agree with the string "2" in minGroup. For two equal rows of 1 and
      // an empty cell, the minimum leaves one row counting 2; for two different rows it leaves
      // none.
      const RowList expected = grouping ? Grouped(c.rows, minGroup.empty() ? 0 : 2) : c.rows;
      for (const unsigned threads : {1u, 2u}) {
        // Small reads put chunk boundaries everywhere; a source without positioned readers is
        // read as a stream is.
        for (const bool stream : {false, true}) {
          std::vector<MemorySource> sources;
          for (const std::string& piece : c.pieces)
            sources.push_back(MemorySource::Over(
                piece, {.readSizes = {3}, .sizeHint = !stream, .positionedReaders = !stream}));
          // The inputs hold pointers into sources, so they are built only once that vector is
          // full. A push_back after taking an address could move the elements and leave the
          // pointer dangling.
          std::vector<PickUpInput> inputs;
          for (std::size_t i = 0; i < sources.size(); ++i)
            inputs.push_back({"piece" + std::to_string(i), &sources[i]});
          ResultTable table = EmptyTable(rule, conditions);
          const PickUpInputsOutcome outcome =
              PickUpInputs(inputs, {.threads = threads}, rule, conditions, CodePage(), table);
          SCOPED_TRACE(::testing::Message() << "grouping " << grouping << " minGroup '" << minGroup
                                            << "' threads " << threads << " stream " << stream);
          ASSERT_EQ(outcome.status, RunStatus::kDone);
          EXPECT_EQ(outcome.failedCount, 0u);
          EXPECT_EQ(DifferingRows(expected, Rows(table)), "");
        }
      }
    }
  }
}

// The case name becomes part of the test name, so it must be unique within the list and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(PickUpInputs, SplitTest, ::testing::ValuesIn(SplitCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// A run over files in a scratch folder, some of which fail.
class FailingInputsTest : public ::testing::Test {
 protected:
  const Rule rule_ = MakeRule({{"A=", ";"}});
  ScratchFolder folder_;

  std::string Good(const std::string& name, const std::string& text) {
    return folder_.Write(name, text).string();
  }
  // The inputs carry only a path here, so opening the files, and failing to, is part of the run.
  // The table passed in is replaced by an empty one with fitting columns, so callers may hand over
  // a default-constructed table or reuse one from an earlier run.
  PickUpInputsOutcome Run(const std::vector<std::string>& paths, ResultTable& table,
                          const SearchConditions& conditions = {}) {
    std::vector<PickUpInput> inputs;
    for (const std::string& path : paths)
      inputs.push_back({path});
    table = EmptyTable(rule_, conditions);
    return PickUpInputs(inputs, {}, rule_, conditions, CodePage(), table);
  }
};

TEST_F(FailingInputsTest, FailedFilesAreReportedByNameAndTheOthersCount) {
  const std::string first = Good("first.log", "A=1;A=2;");
  const std::string missing = (folder_.path() / "missing.log").string();
  // The scratch folder itself serves as an input that exists but cannot be read as a file. It is
  // reported as access denied, unlike the missing file.
  const std::string folder = folder_.path().string();
  const std::string last = Good("last.log", "A=3;");
  ResultTable table;
  const PickUpInputsOutcome outcome = Run({first, missing, folder, last}, table);
  ASSERT_EQ(outcome.status, RunStatus::kDone);
  EXPECT_EQ(Rows(table), (RowList{{"1"}, {"2"}, {"3"}}));
  EXPECT_EQ(outcome.failedCount, 2u);
  // This has to be an assertion that stops the test, since the lines below index into the reports.
  ASSERT_EQ(outcome.inputs.size(), 4u);
  EXPECT_FALSE(outcome.inputs[0].error);
  EXPECT_EQ(outcome.inputs[1].error.kind, FileErrorKind::kNotFound);
  EXPECT_EQ(outcome.inputs[1].error.path, missing);
  EXPECT_EQ(outcome.inputs[2].error.kind, FileErrorKind::kAccessDenied);
  EXPECT_EQ(outcome.inputs[2].error.path, folder);
  EXPECT_FALSE(outcome.inputs[3].error);
  // Reports keep the order of the inputs and carry the path for failed and good ones alike.
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(outcome.inputs[i].path, std::vector<std::string>({first, missing, folder, last})[i]);
  // 8 bytes from first.log and 4 from last.log; the two failed inputs add nothing.
  EXPECT_EQ(outcome.bytesRead, 12u);
  EXPECT_TRUE(outcome.textLoaded);
}

TEST_F(FailingInputsTest, UnreadableFileFailsAlone) {
  for (const testing::DenialWay way : testing::DenialWays()) {
    SCOPED_TRACE(testing::NameOf(way));
    // Both files are written before the denial is set up, and denied stays in scope across the
    // run, so the file is unreadable exactly while it is being picked up.
    const std::string locked = Good("locked.log", "A=9;");
    const std::string good = Good("good.log", "A=1;");
    ResultTable table;
    const testing::DeniedPermission denied(way, {.unreadable = {locked}}, locked,
                                           std::filesystem::perms::none);
    // The same good file stands on both sides of the locked one, so its row appears twice. This
    // also shows that a path may be given more than once.
    const PickUpInputsOutcome outcome = Run({good, locked, good}, table);
    ASSERT_EQ(outcome.status, RunStatus::kDone);
    EXPECT_EQ(Rows(table), (RowList{{"1"}, {"1"}}));
    EXPECT_EQ(outcome.failedCount, 1u);
    ASSERT_EQ(outcome.inputs.size(), 3u);
    EXPECT_FALSE(outcome.inputs[0].error);
    EXPECT_EQ(outcome.inputs[1].error.kind, FileErrorKind::kAccessDenied);
    EXPECT_EQ(outcome.inputs[1].error.path, locked);
    EXPECT_FALSE(outcome.inputs[2].error);
  }
}

TEST_F(FailingInputsTest, EveryInputFailingIsAFileErrorNamingTheFirst) {
  const std::string missing = (folder_.path() / "missing.log").string();
  ResultTable table;
  const PickUpInputsOutcome outcome = Run({missing, folder_.path().string()}, table);
  // One good input is enough for kDone, as the tests above show. Only when none could be read does
  // the run itself fail, and its error is that of the first input in order: not found, rather than
  // the folder's access denied.
  EXPECT_EQ(outcome.status, RunStatus::kFileError);
  EXPECT_EQ(outcome.error.kind, FileErrorKind::kNotFound);
  EXPECT_EQ(outcome.error.path, missing);
  EXPECT_EQ(outcome.failedCount, 2u);
  EXPECT_EQ(table.RowCount(), 0u);
  EXPECT_FALSE(outcome.textLoaded);
}

TEST_F(FailingInputsTest, AReadFailureDropsThatInputsRowsOnly) {
  const std::string text = "A=1;A=2;A=3;";
  for (const bool grouping : {false, true}) {
    SearchConditions conditions;
    conditions.group[KeyIndex{0}] = grouping ? 1 : 0;
    // The broken source fails after its first record was read.
    MemorySource good = MemorySource::Over(text);
    // With reads of 4 bytes the first one delivers exactly "A=1;", and the failure at 5 strikes in
    // the second record. There is therefore a finished row that has to be taken back.
    MemorySource broken = MemorySource::Over(
        text, {.readSizes = {4}, .failAt = 5, .failErrno = EIO, .name = "broken.log"});
    MemorySource again = MemorySource::Over(text);
    ResultTable table = EmptyTable(rule_, conditions);
    const PickUpInputsOutcome outcome =
        PickUpInputs({{"good.log", &good}, {"broken.log", &broken}, {"again.log", &again}}, {},
                     rule_, conditions, CodePage(), table);
    ASSERT_EQ(outcome.status, RunStatus::kDone);
    EXPECT_EQ(outcome.failedCount, 1u);
    EXPECT_EQ(outcome.inputs[1].error.kind, FileErrorKind::kReadError);
    // A row left over from the broken source would show here: grouped, the value 1 would count 3
    // instead of 2; ungrouped, there would be a seventh row between the two runs of three.
    const RowList expected = grouping ? RowList{{"1", "2"}, {"2", "2"}, {"3", "2"}}
                                      : RowList{{"1"}, {"2"}, {"3"}, {"1"}, {"2"}, {"3"}};
    EXPECT_EQ(Rows(table), expected);
  }
}

// ASCII text as UTF-16 with its byte-order mark.
std::string AsciiUtf16(const std::string& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // The braces build a string from a list of two characters, so the zero byte is kept; a string
  // literal would end at it. "A" becomes 00 41 in big-endian order and 41 00 in little-endian
  // order.
  for (const char c : text)
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

// A damaged file among good ones, in every format: its rows up to the damage count, and its
// report names the file and what is wrong, as gzip -dc and its kin read such a file.
TEST_F(FailingInputsTest, DamagedInputsCountTheirRowsUpToTheDamage) {
  const std::string text = "A=3;A=4;A=5;";
  // Only bytes from the end are dropped, few enough to leave the compressed text itself whole. A
  // gzip trailer is 8 bytes long, for instance, so cutting 4 still lets all three records be
  // decoded.
  const auto cutBy = [&](Compression format, std::size_t bytes) {
    const std::string whole = testing::Compressed(format, text);
    return whole.substr(0, whole.size() - bytes);
  };
  // The expected outcome of one damaged file: the kind of damage reported and the rows read before
  // it.
  struct Case {
    const char* name;
    std::string bytes;
    FileErrorKind kind;
    RowList rows;  // of the damaged file
  };
  const RowList all = {{"3"}, {"4"}, {"5"}};
  // After gzip's 10-byte header, a byte of FF announces the reserved block type, so no text comes
  // out. In the last case D8 3D is the first half of a surrogate pair, but the "A" after it is not
  // a second half, so reading stops after 4. The substr(2) there removes the second byte-order
  // mark.
  const std::vector<Case> cases = {
      {"gzip cut in its trailer", cutBy(Compression::kGzip, 4), FileErrorKind::kCutShort, all},
      {"zstd cut in its checksum", cutBy(Compression::kZstd, 2), FileErrorKind::kCutShort, all},
      {"xz cut in its footer", cutBy(Compression::kXz, 4), FileErrorKind::kCutShort, all},
      {"bzip2 cut in its end", cutBy(Compression::kBzip2, 2), FileErrorKind::kCutShort, all},
      {"gzip with junk after it", testing::Compressed(Compression::kGzip, text) + "trailing junk\n",
       FileErrorKind::kCorrupt, all},
      {"gzip damaged from its first block",
       testing::Compressed(Compression::kGzip, text).substr(0, 10) + std::string(20, '\xFF'),
       FileErrorKind::kCorrupt,
       {}},
      {"UTF-16LE with a stray byte at its end", AsciiUtf16(text, false) + "A",
       FileErrorKind::kInvalidUtf16, all},
      {"UTF-16BE with half a surrogate pair in it",
       AsciiUtf16("A=3;A=4;", true) + "\xD8\x3D" + AsciiUtf16("A=5;", true).substr(2),
       FileErrorKind::kInvalidUtf16,
       {{"3"}, {"4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file has the same name in every case, so the name gives no hint of the compression or
    // encoding.
    const std::string damaged = folder_.Write("damaged.log", c.bytes).string();
    const std::string first = Good("first.log", "A=1;A=2;");
    ResultTable table;
    // The good file before and after the damaged one shows that the kept rows stand in input order
    // and that the run goes on past the damage.
    const PickUpInputsOutcome outcome = Run({first, damaged, first}, table);
    ASSERT_EQ(outcome.status, RunStatus::kDone);
    RowList expected = {{"1"}, {"2"}};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    expected.insert(expected.end(), {{"1"}, {"2"}});
    EXPECT_EQ(Rows(table), expected);
    // Damage and failure are kept apart: a damaged input leaves error empty, fills damage and
    // counts in damagedCount, while a failed input gives no rows at all.
    EXPECT_EQ(outcome.failedCount, 0u);
    EXPECT_EQ(outcome.damagedCount, 1u);
    ASSERT_EQ(outcome.inputs.size(), 3u);
    EXPECT_FALSE(outcome.inputs[1].error) << FileErrorMessage(outcome.inputs[1].error);
    EXPECT_EQ(outcome.inputs[1].damage.kind, c.kind) << FileErrorMessage(outcome.inputs[1].damage);
    EXPECT_EQ(outcome.inputs[1].damage.path, damaged);
    EXPECT_FALSE(outcome.inputs[0].damage);
    EXPECT_FALSE(outcome.inputs[2].damage);

    // Alone, it is no failure of the run: its rows show.
    const PickUpInputsOutcome alone = Run({damaged}, table);
    EXPECT_EQ(alone.status, RunStatus::kDone);
    EXPECT_EQ(Rows(table), c.rows);
    EXPECT_EQ(alone.damagedCount, 1u);
  }
}

TEST(PickUpInputs, ReportsCountRecordsBeforeTheConditionsAndKeepTheFirstBytes) {
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", ";"}});
  SearchConditions conditions;
  // The condition is on the second key, so only records whose B holds "keep" become rows.
  conditions.Value(KeyIndex{1}, ConditionSlot{0}) = "keep";
  std::string big;
  // The text grows in whole pieces of 22 bytes with two records each, and ends at least 100 bytes
  // past the kept length, so that firstBytes has something to cut off.
  while (big.size() < kFirstBytesKept + 100)
    big += "A=1;B=drop;A=2;B=keep;";
  const std::string noKeyOne = "x B=keep;";
  MemorySource first = MemorySource::Over(big, {.readSizes = {1000}});
  MemorySource second = MemorySource::Over(noKeyOne);
  MemorySource third = MemorySource::Over("");
  ResultTable table = EmptyTable(rule, conditions);
  const PickUpInputsOutcome outcome =
      PickUpInputs({{"big.log", &first}, {"other.log", &second}, {"empty.log", &third}},
                   {.threads = 1}, rule, conditions, CodePage(), table);
  ASSERT_EQ(outcome.status, RunStatus::kDone);
  ASSERT_EQ(outcome.inputs.size(), 3u);
  // The division is exact because big is a whole number of pieces. Three pieces would be 66 bytes
  // and give 6 records, of which 3 pass the condition.
  const std::uint64_t records = big.size() / 22 * 2;
  EXPECT_EQ(outcome.inputs[0].recordsFound, records);
  EXPECT_EQ(outcome.inputs[0].bytesRead, big.size());
  EXPECT_EQ(outcome.inputs[0].firstBytes, big.substr(0, kFirstBytesKept));
  // Text before the first begin string of key 1 can make a row, as it does here, but it is not
  // counted as a record found.
  EXPECT_EQ(outcome.inputs[1].recordsFound, 0u);
  EXPECT_EQ(outcome.inputs[1].firstBytes, noKeyOne);
  EXPECT_EQ(outcome.inputs[2].firstBytes, "");
  EXPECT_EQ(outcome.inputs[2].bytesRead, 0u);
  EXPECT_EQ(outcome.recordsFound, records);
  EXPECT_EQ(outcome.bytesRead, big.size() + noKeyOne.size());
  // Half the first file's records, and the record before key 1 in the second.
  EXPECT_EQ(table.RowCount(), records / 2 + 1);
}

TEST(PickUpInputs, ProgressRunsOverAllInputsAndIsUnknownWithAStream) {
  const Rule rule = MakeRule({{"A=", ";"}});
  const std::string text = "A=1;A=2;";
  for (const bool withStream : {false, true}) {
    MemorySource first = MemorySource::Over(text, {.readSizes = {2}});
    // One input of unknown size makes the total unknown for the whole run, even though the first
    // input's size is known.
    MemorySource second = MemorySource::Over(
        text, {.readSizes = {2}, .sizeHint = !withStream, .positionedReaders = !withStream});
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> calls;
    ResultTable table = EmptyTable(rule, {});
    const PickUpInputsOutcome outcome =
        PickUpInputs({{"a", &first}, {"b", &second}}, {}, rule, {}, CodePage(), table,
                     [&calls](std::uint64_t done, std::optional<std::uint64_t> total) {
                       calls.emplace_back(done, total);
                       return true;
                     });
    ASSERT_EQ(outcome.status, RunStatus::kDone);
    ASSERT_FALSE(calls.empty());
    // The count of bytes done runs on from one input to the next and never falls back, ending at
    // 16 for two texts of 8 bytes. That end is the same when the total is unknown.
    std::uint64_t last = 0;
    for (const auto& [done, total] : calls) {
      EXPECT_GE(done, last);
      last = done;
      if (withStream) {
        EXPECT_FALSE(total);
      } else {
        ASSERT_TRUE(total);
        EXPECT_EQ(*total, 2 * text.size());
      }
    }
    EXPECT_EQ(last, 2 * text.size());
  }
}

// A compressed input's progress counts its compressed bytes, as its size does: never ahead of what
// the decoder has read, so that the whole is not reached while most of the text is still to come.
TEST(PickUpInputs, ProgressOfACompressedInputCountsTheCompressedBytes) {
  const std::string text = testing::NumberedRecords(150000);
  const std::string input = testing::Compressed(Compression::kZstd, text);
  // The text must be much larger than its compressed form. Otherwise progress counted in text
  // bytes would stay close to the compressed size and the checks below could not tell the two
  // apart.
  ASSERT_LT(4 * input.size(), text.size());
  auto raw = std::make_unique<MemorySource>(input, testing::MemorySourceOptions{
                                                       .readSizes = {4096},
                                                       .positionedReaders = false,
                                                   });
  OpenedSource opened = DecodeInput(std::move(raw), "p.zst", CodePageId::kShiftJis);
  ASSERT_TRUE(opened.source);
  // The callback asks the same source that the run is reading. The reference points into opened,
  // which must therefore outlive the run.
  ByteSource& source = *opened.source;
  std::uint64_t last = 0;
  ResultTable table = EmptyTable(testing::NumberedRecordsRule(), {});
  const PickUpInputsOutcome outcome =
      PickUpInputs({{"p.zst", &source}}, {}, testing::NumberedRecordsRule(), {}, CodePage(), table,
                   [&](std::uint64_t done, std::optional<std::uint64_t> total) {
                     // An empty total fails this too, since an empty optional is unequal to any
                     // number.
                     EXPECT_EQ(total, input.size());
                     EXPECT_LE(done, source.ProgressPosition().value_or(0));
                     last = done;
                     return true;
                   });
  ASSERT_EQ(outcome.status, RunStatus::kDone);
  EXPECT_EQ(table.RowCount(), 150000u);
  EXPECT_EQ(last, input.size());
}

using testing::ThreadCount;

TEST(PickUpInputs, CancelAtAnyCallLeavesNoRowsAndNoThreads) {
  const Rule rule = MakeRule({{"A=", ";"}});
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "A=" + std::to_string(i % 7) + ";";
  for (const auto& [grouping, threads] :
       {std::pair(false, 1u), std::pair(true, 1u), std::pair(false, 2u), std::pair(true, 2u)}) {
    SearchConditions conditions;
    conditions.group[KeyIndex{0}] = grouping ? 1 : 0;
    // Each value appears at least 28 times in every source, so a minimum of 2 still leaves rows
    // for the run that goes through.
    conditions.minGroup = grouping ? "2" : "";
    // Cancels at each call in turn until a run makes fewer calls than that and goes through.
    std::size_t calls = 0;
    for (std::size_t cancelAt = 0;; ++cancelAt) {
      std::vector<MemorySource> sources;
      for (int i = 0; i < 4; ++i)
        sources.push_back(MemorySource::Over(text, {.readSizes = {16}}));
      std::vector<PickUpInput> inputs;
      for (MemorySource& source : sources)
        inputs.push_back({"in", &source});
      // Counted afresh before each run, so that threads the process already has do not matter.
      const std::size_t threadsBefore = ThreadCount();
      std::size_t call = 0;
      bool said = false;
      ResultTable table = EmptyTable(rule, conditions);
      const PickUpInputsOutcome outcome =
          PickUpInputs(inputs, {.threads = threads}, rule, conditions, CodePage(), table,
                       [&](std::uint64_t, std::optional<std::uint64_t>) {
                         EXPECT_FALSE(said) << "asked again after a cancel";
                         // Calls count from 0, so cancelAt 0 cancels at the very first call.
                         // Returning false is what asks for the cancel.
                         said = call++ == cancelAt;
                         return !said;
                       });
      EXPECT_EQ(testing::ThreadCountOnceDownTo(threadsBefore), threadsBefore);
      // The run ended before reaching call number cancelAt, so every call has had its turn. This
      // break is the only way out of the loop apart from a failed assertion.
      if (!said) {
        ASSERT_EQ(outcome.status, RunStatus::kDone);
        EXPECT_GT(table.RowCount(), 0u);
        calls = call;
        break;
      }
      SCOPED_TRACE(::testing::Message() << "grouping " << grouping << " threads " << threads
                                        << " cancel at " << cancelAt);
      EXPECT_EQ(outcome.status, RunStatus::kCancelled);
      // Rows of inputs already finished when the cancel came are dropped as well.
      EXPECT_EQ(table.RowCount(), 0u);
      // Text was read before the first call: Redisplay may run the cancelled run again.
      EXPECT_TRUE(outcome.textLoaded);
    }
    // With two threads the other thread may scan most inputs, so only one thread's calls are
    // certain to reach every stage.
    if (threads == 1) {
      EXPECT_GT(calls, 4u);
    }
  }
}

// Descriptors open in this process.
std::size_t OpenDescriptors() {
  // Walking the folder opens a descriptor of its own, which is listed too, so the result is one
  // higher than the number open before and after the call.
  std::size_t open = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++open;
  return open;
}

TEST(PickUpInputs, ManySmallFilesKeepFewDescriptorsAndThreads) {
  const Rule rule = MakeRule({{"A=", ";"}});
  ScratchFolder folder;
  std::vector<PickUpInput> inputs;
  RowList expected;
  // One record per file, numbered in input order, so a lost, doubled or misplaced file shows up as
  // a differing row.
  for (int i = 0; i < 400; ++i) {
    inputs.push_back({folder.Write("f" + std::to_string(i), "A=" + std::to_string(i) + ";")});
    expected.push_back({std::to_string(i)});
  }
  // Room for a few more descriptors than are open now: a run that opened every file at once, or
  // kept them open, would find no more.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  // Only the soft limit is lowered. The hard limit is copied from the old values, so the process
  // may raise the soft one again afterwards without special rights.
  rlimit tight = old;
  tight.rlim_cur = OpenDescriptors() + 16;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const std::size_t threadsBefore = ThreadCount();
  std::size_t mostThreads = 0;
  ResultTable table = EmptyTable(rule, {});
  const PickUpInputsOutcome outcome =
      PickUpInputs(inputs, {.open = {}, .threads = 2}, rule, {}, CodePage(), table,
                   [&](std::uint64_t, std::optional<std::uint64_t>) {
                     // Sampled during the run, since the threads are expected to be gone once it
                     // returns.
                     mostThreads = std::max(mostThreads, ThreadCount());
                     return true;
                   });
  ::setrlimit(RLIMIT_NOFILE, &old);
  // The old limit is back before this assertion, which may leave the test; otherwise later tests
  // in the process would run under the tight one.
  ASSERT_EQ(outcome.status, RunStatus::kDone);
  EXPECT_EQ(outcome.failedCount, 0u);
  EXPECT_EQ(DifferingRows(expected, Rows(table)), "");
  // The calling thread is one of the two allowed, so 400 inputs may add only a single thread.
  EXPECT_LE(mostThreads, threadsBefore + 1);
}

}  // namespace
}  // namespace skerrivel
