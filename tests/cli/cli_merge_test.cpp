// skerrivel-cli --partial and --merge: the partials of any split of the inputs merge to the bytes
// of one run over all of them, and every partial that cannot be summed is refused by name.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "engine/input/decompressor.h"
#include "tests/cli/cli_fixture.h"
#include "tests/kit/compress.h"

namespace skerrivel::cli::test {
namespace {

// Shift_JIS records of a user and an action, each value ending at LF.
constexpr std::string_view kUserRule =
    "[RULE]\nKEY1=user:\nKEY1_LIST=3\nKEY2=act:\nKEY2_LIST=3\nCSV1=1\nCSV2=1\n";
// 表示 in Shift_JIS (its first character's second byte is a backslash) and in UTF-16LE.
constexpr std::string_view kHyojiSjis = "\x95\x5C\x8E\xA6";
// The UTF-16 code units U+8868 and U+793A, low byte first. None of the four bytes is zero, so a
// string_view made from the literal has its full length.
constexpr std::string_view kHyojiUtf16 = "\x68\x88\x3A\x79";

// ASCII as UTF-16LE with a byte-order mark, where each "#" stands for 表示.
std::string Utf16(std::string_view ascii) {
  // The bytes FF FE are the little-endian byte-order mark, put once before the text.
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    if (c == '#') {
      out += kHyojiUtf16;
    } else {
      out += c;
      // The high byte of an ASCII unit is zero. It is appended as a char, because a zero inside a
      // string literal would end the text there: "u" becomes 75 00.
      out += '\0';
    }
  }
  return out;
}

// Works on its own copy, so a "#" stands for the same two characters here as in Utf16, and the
// same source text can be compared in both encodings.
std::string Sjis(std::string text) {
  // Each search starts again from the front. That ends because none of the bytes put in is itself
  // a "#" (0x23).
  for (std::size_t at; (at = text.find('#')) != std::string::npos;)
    text.replace(at, 1, kHyojiSjis);
  return text;
}

// Fixture with six small inputs that differ in encoding, compression and how they begin or end,
// and a helper that turns any choice of them into a partial. The tests pick inputs by their index
// in files_, so the order of the list in SetUp is part of what they expect.
class CliMergeTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    WriteBytes(ini_, kUserRule);
    std::filesystem::create_directory(folder() / "empty");
    // The inputs share groups on purpose, so that merging has counts to add up. alice with login
    // is in a.txt, c.gz and d.txt and totals 3; the "#" user is in a.txt as Shift_JIS and in
    // b.utf16 as UTF-16 and totals 2, which holds only if both are brought to one encoding. Adding
    // or moving an entry changes the indexes and the totals the tests spell out.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", Sjis("user:alice\nact:login\nuser:#\nact:read\n")},
        {"b.utf16", Utf16("user:bob\nact:login\nuser:#\nact:read\n")},
        {"c.gz", testing::Compressed(Compression::kGzip,
                                     "user:\xB6\xC5\nact:read\nuser:alice\nact:login\n")},
        // The file's end ends its last record, and its value.
        {"d.txt", "user:alice\nact:login\nuser:bob\nact:read"},
        {"e.txt", ""},
        // Text before the first record start is a record of its own, without key 1.
        {"f.txt", "act:x\nuser:bob\nact:login\n"},
    };
    for (const auto& [name, bytes] : files) {
      WriteBytes(folder() / name, bytes);
      // Paths are added in list order, so files_[0] is a.txt and files_[5] is f.txt.
      files_.push_back((folder() / name).string());
    }
  }

  // A folder SetUp creates and puts nothing into; it stands for "no input files".
  std::string Empty() const { return (folder() / "empty").string(); }

  // The partial of a run over paths (an empty folder for none), in a file of its own.
  std::string Partial(const std::vector<std::string>& paths, const std::string& name) const {
    const std::string out = (folder() / name).string();
    std::vector<std::string> args = {"--group", "1", "--group", "2", "--partial", "-o", out};
    args.insert(args.end(), paths.begin(), paths.end());
    // Without any FILE the run would take standard input, so an empty choice is given as the empty
    // folder, which yields a partial without groups.
    if (paths.empty())
      args.push_back(Empty());
    const RunResult result = RunCli(args);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a string.
    EXPECT_EQ(result.exitCode, kExitOk) << result.err;
    return out;
  }

  std::vector<std::string> files_;
};

// For each split, makes one partial per part, then compares the merge of those partials with a
// single run over the same files in the same order. Six splits with five option sets give cases 0
// to 29, the numbers shown when one fails.
TEST_F(CliMergeTest, MergedPartialsOfAnySplitAreOneRunOverAll) {
  using Split = std::vector<std::vector<int>>;
  // The parts are indexes into files_: everything in one partial, one file each, empty parts at
  // the start, middle and end, two halves, a changed order, and one part with nothing in it. The
  // changed order matters because groups are written in the order they first appear, so
  // {5,3},{2},{1,0} must match a run over 5, 3, 2, 1, 0.
  const Split splits[] = {
      {{0, 1, 2, 3, 4, 5}},   {{0}, {1}, {2}, {3}, {4}, {5}}, {{}, {0, 1}, {}, {2, 3, 4, 5}, {}},
      {{0, 1, 2}, {3, 4, 5}}, {{5, 3}, {2}, {1, 0}},          {{}},
  };
  const std::vector<std::vector<std::string>> outputOptions = {
      {},
      {"--min-group", "2"},
      {"--sort", "3:desc"},
      {"--min-group", "2", "--sort", "1"},
      {"--header", "--format", "tsv", "--output-encoding", "utf-8"},
  };
  int caseNumber = 0;
  for (const Split& split : splits) {
    std::vector<std::string> all;
    std::vector<std::string> partials;
    for (const std::vector<int>& part : split) {
      std::vector<std::string> paths;
      for (const int i : part)
        paths.push_back(files_[static_cast<std::size_t>(i)]);
      all.insert(all.end(), paths.begin(), paths.end());
      // The name takes the count before the push, so the parts are part0, part1 and so on. The
      // names start again with every split and the files are written over, which works because all
      // merges of a split run before the next split begins.
      partials.push_back(Partial(paths, "part" + std::to_string(partials.size())));
    }
    // The last split names no file at all; the single run then needs the empty folder too, or it
    // would read standard input.
    if (all.empty())
      all.push_back(Empty());
    for (const std::vector<std::string>& options : outputOptions) {
      SCOPED_TRACE("case " + std::to_string(caseNumber++));
      // The same grouping that Partial uses. The two runs can only be compared while these agree.
      std::vector<std::string> single = {"--group", "1", "--group", "2"};
      single.insert(single.end(), options.begin(), options.end());
      single.insert(single.end(), all.begin(), all.end());
      const RunResult expected = RunCli(single);
      ASSERT_EQ(expected.exitCode, kExitOk) << expected.err;

      std::vector<std::string> merge = {"--merge"};
      merge.insert(merge.end(), partials.begin(), partials.end());
      // The output options go to the merge and not to the partials, since --partial refuses
      // --min-group, --sort and --header.
      merge.insert(merge.end(), options.begin(), options.end());
      const RunResult merged = RunBare(merge);
      EXPECT_EQ(merged.exitCode, kExitOk) << merged.err;
      EXPECT_EQ(merged.err, "");
      EXPECT_EQ(merged.out, expected.out);
    }
  }
  // The single run over all six, for a look at what the cases compare.
  EXPECT_EQ(RunCli({"--group", "1", "--group", "2", files_[0], files_[1], files_[2], files_[3],
                    files_[4], files_[5]})
                .out,
            Sjis("1,\"alice\",\"login\",\"3\",\"\",\"\"\r\n"
                 "2,\"#\",\"read\",\"2\",\"\",\"\"\r\n"
                 "3,\"bob\",\"login\",\"2\",\"\",\"\"\r\n"
                 "4,\"\xB6\xC5\",\"read\",\"1\",\"\",\"\"\r\n"
                 "5,\"bob\",\"read\",\"1\",\"\",\"\"\r\n"
                 "6,\"\",\"x\",\"1\",\"\",\"\"\r\n"));
}

TEST_F(CliMergeTest, SumsTakenInStagesAndFromStandardInput) {
  // first, second and third together cover every input but the empty e.txt, in the order of the
  // single run they are compared with.
  const std::string first = Partial({files_[0], files_[1]}, "first");
  const std::string second = Partial({files_[2]}, "second");
  const std::string third = Partial({files_[3], files_[5]}, "third");
  const RunResult expected = RunCli({"--group", "1", "--group", "2", "--sort", "3:desc", files_[0],
                                     files_[1], files_[2], files_[3], files_[5]});

  // The sum is not written over one of the partials it reads.
  const RunResult over = RunBare({"--merge", "-o", second, first, second});
  // second is merged again below, so the refusal has to leave its bytes as they were.
  EXPECT_EQ(over.exitCode, kExitUsage);
  EXPECT_EQ(over.err,
            UsageError("-o " + second + ": the report cannot be written over the input file"));
  const std::string staged = (folder() / "staged").string();
  // A merge that itself writes a partial. Summing that with third must give the same report as one
  // run over all the files.
  const RunResult stage = RunBare({"--merge", "--partial", "-o", staged, first, second});
  ASSERT_EQ(stage.exitCode, kExitOk) << stage.err;
  EXPECT_EQ(RunBare({"--merge", "--sort", "3:desc", staged, third}).out, expected.out);
  // Standard input holding two partials one after the other, as parallel writes them.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Written from a thread, because a pipe holds a limited amount: writing everything before the
  // run starts to read could block for good.
  std::thread writer = WriteAndClose(fds[1], ReadBytes(first) + ReadBytes(second));
  const RunResult piped = RunBare({"--merge", "--sort", "3:desc", "-", third}, fds[0]);
  ::close(fds[0]);
  // Joined only after the read end is closed. If the run stopped early, a writer blocked on a full
  // pipe then gets an error, SIGPIPE being ignored, instead of keeping this join waiting.
  writer.join();
  EXPECT_EQ(piped.exitCode, kExitOk) << piped.err;
  EXPECT_EQ(piped.out, expected.out);
  // The staged partial names every source it was summed from.
  const std::string text = ReadBytes(staged);
  // The size is taken from the file on disk, 40 bytes for a.txt, and not from the partial.
  const std::string bytes = std::to_string(ReadBytes(files_[0]).size());
  EXPECT_NE(text.find("file \"" + files_[0] + "\" " + bytes + " 2\n"), std::string::npos) << text;
  // c.gz came in through second, so this shows that sources of the later operand are carried along
  // as well.
  EXPECT_NE(text.find("file \"" + files_[2] + "\""), std::string::npos) << text;
}

TEST_F(CliMergeTest, UnreadFilesAreNamedAtHomeAndTheRestIsMerged) {
  const std::string missing = (folder() / "missing.log").string();
  const std::string out = (folder() / "host.partial").string();
  // One of the two files does not exist. The run reports a file error but still writes the
  // partial, which the merge below needs.
  const RunResult made =
      RunCli({"--group", "1", "--group", "2", "--partial", "-o", out, files_[0], missing});
  EXPECT_EQ(made.exitCode, kExitFileError);
  EXPECT_EQ(made.err, "skerrivel-cli: " + missing +
                          ": No such file or directory\nskerrivel-cli: 1 of 2 files could not be "
                          "read\n");
  const RunResult merged = RunBare({"--merge", out, Partial({files_[3]}, "other")});
  EXPECT_EQ(merged.exitCode, kExitFileError);
  // The host name depends on the machine, so the message is checked in two pieces, before and
  // after it.
  EXPECT_NE(merged.err.find("skerrivel-cli: " + out + ": host "), std::string::npos) << merged.err;
  EXPECT_NE(merged.err.find(": " + missing + ": could not be read: No such file or directory\n"),
            std::string::npos)
      << merged.err;
  EXPECT_EQ(merged.out, RunCli({"--group", "1", "--group", "2", files_[0], files_[3]}).out);
  // A file read only up to a damage: its rows count, and the rest is named as not read.
  const std::string gz =
      testing::Compressed(Compression::kGzip, "user:zoe\nact:x\nuser:yan\nact:y\n");
  // A gzip stream ends with an 8-byte trailer, so dropping 12 bytes also takes the last 4 bytes of
  // the compressed data.
  WriteBytes(folder() / "cut.gz", gz.substr(0, gz.size() - 12));
  const std::string cut = (folder() / "cut.gz").string();
  const RunResult damaged =
      RunCli({"--group", "1", "--group", "2", "--partial", "-o", out, files_[0], cut});
  EXPECT_EQ(damaged.exitCode, kExitFileError) << damaged.err;
  const std::string partial = ReadBytes(out);
  // The damaged file is listed twice: as a file whose records count and as one not read to its
  // end.
  EXPECT_NE(partial.find("file \"" + cut + "\" "), std::string::npos) << partial;
  EXPECT_NE(partial.find("unread \"" + cut + "\" "), std::string::npos) << partial;
  const RunResult mergedDamaged = RunBare({"--merge", out});
  EXPECT_EQ(mergedDamaged.exitCode, kExitFileError);
  EXPECT_NE(mergedDamaged.err.find(": " + cut + ": could not be read: "), std::string::npos)
      << mergedDamaged.err;
  EXPECT_EQ(mergedDamaged.out, RunCli({"--group", "1", "--group", "2", files_[0], cut}).out);
  // A host none of whose files could be read still says so.
  const RunResult none = RunCli({"--group", "1", "--partial", "-o", out, missing});
  EXPECT_EQ(none.exitCode, kExitFileError);
  // No group could be counted here, yet the partial is written and names the missing file, so a
  // later merge can report it.
  EXPECT_NE(ReadBytes(out).find("unread \"" + missing + "\""), std::string::npos);
}

// Standard error is compared whole, so each refusal must be the only message. In particular
// nothing may be said about "x" or "y", which these cases use as mere placeholder operands.
TEST_F(CliMergeTest, OptionsThatDoNotFitAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {{"--partial", "x"},
       "--partial needs --group: a partial report holds groups and their counts"},
      {{"--partial", "--group", "1", "--min-group", "2", "x"},
       "--partial writes every group in the order it first appeared: --min-group and --sort are "
       "for the --merge that sums the partials"},
      {{"--partial", "--group", "1", "--sort", "1", "x"},
       "--partial writes every group in the order it first appeared: --min-group and --sort are "
       "for the --merge that sums the partials"},
      {{"--partial", "--group", "1", "--header", "x"},
       "--partial writes a partial report: --header, --format and --output-encoding are for "
       "reports"},
      {{"--partial", "--group", "1", "--follow", "x"},
       "--follow does not go with --partial, --merge or --compare"},
      {{"--merge"}, "--merge needs PARTIAL files (- for standard input)"},
      {{"--merge", "--group", "1", "x"},
       "--merge takes the rule, the conditions and the groups from the partial reports: --ini, "
       "--no-ini, --key, --end, --code-page, --eq, --ne and --group do not go with it"},
      {{"--merge", "--recursive", "x"},
       "--merge takes PARTIAL files by name: --recursive and --files-from are for FILEs read "
       "with the rule"},
      {{"--merge", "--compare", "x", "y"}, "--merge and --compare exclude each other"},
      {{"--compare", "x"}, "--compare needs two operands, A and B: partial reports or FILEs"},
      {{"--compare", "--sort", "1", "x", "y"},
       "--compare writes every group: --min-group and --sort do not go with it (--by-difference "
       "sorts)"},
      {{"--compare", "--format", "json-lines", "x", "y"},
       "--compare writes csv or tsv, in the rule's code page or utf-8"},
      {{"--compare", "--partial", "x", "y"}, "--compare writes no partial report"},
      {{"--by-difference", "x"}, "--by-difference is for --compare"},
      {{"--null", "x"}, "--null is for --files-from"},
      {{"--files-from", "-", "-"}, "--files-from - and FILE - both want standard input"},
      {{"--print-rule", "--partial"},
       "--print-rule takes only --ini, --no-ini, --key, --end and --code-page"},
  };
  for (const Case& c : cases) {
    const RunResult result = RunBare(c.args);
    EXPECT_EQ(result.exitCode, kExitUsage) << c.reason;
    EXPECT_EQ(result.err, UsageError(c.reason));
    EXPECT_EQ(result.out, "");
  }
  // Set only after the loop, whose cases expect the English messages.
  LocaleEnvironment japanese("ja_JP.UTF-8");
  EXPECT_EQ(
      RunBare({"--partial", "x"}).err,
      "skerrivel-cli: --partial には --group が必要です: 部分レポートはグループと件数を持ちます\n"
      "詳しくは 'skerrivel-cli --help' を見てください。\n");
}

// Merges one good partial with a second operand that is wrong in one way each time, and expects a
// message that names that operand and no report at all.
TEST_F(CliMergeTest, PartialsThatCannotBeSummedAreRefusedByName) {
  const std::string good = Partial({files_[0]}, "good");
  const std::string text = ReadBytes(good);
  const auto written = [&](const std::string& name, const std::string& bytes) {
    WriteBytes(folder() / name, bytes);
    return (folder() / name).string();
  };
  // Makes a real partial of the same input as good, but with other options, so that only the rule,
  // condition, grouping or code page differs.
  const auto made = [&](const std::string& name, std::vector<std::string> args) {
    const std::string out = (folder() / name).string();
    args.insert(args.end(), {"--partial", "-o", out, files_[0]});
    // Lets a file error pass as well as success, since a run that ends with one still leaves a
    // partial.
    EXPECT_LE(RunCli(args).exitCode, kExitFileError);
    return out;
  };
  const std::string endString = made("end", {"--group", "1", "--group", "2", "--end", "2=text:;"});
  const std::string condition =
      made("condition", {"--group", "1", "--group", "2", "--ne", "2=read"});
  const std::string grouped = made("grouped", {"--group", "1"});
  const std::string utf8 = made("utf8", {"--group", "1", "--group", "2", "--code-page", "65001"});
  const std::string log = files_[0];
  // The first line, "skerrivel-partial 1" with its line end, is 20 characters long; it is swapped
  // for one naming version 2 and the rest is kept.
  const std::string version = written("version", "skerrivel-partial 2\n" + text.substr(20));
  const std::size_t valueAt = text.find("\"login\"");
  // Both values are 7 characters long with their quotes, so the line count stays the same and only
  // the content no longer fits the checksum.
  const std::string changed =
      written("changed", text.substr(0, valueAt) + "\"logon\"" + text.substr(valueAt + 7));
  // Searches from the back, so that an earlier "end " in the text is not taken for the last line.
  const std::string cut = written("cut", text.substr(0, text.rfind("end ")));
  const std::string missing = (folder() / "no.partial").string();
  struct Case {
    std::string operand;
    std::string message;
  };
  // In these messages "here" is the refused operand and "there" is good, because good comes first
  // on the command line. For the first case that is the ";" given with --end against the line feed
  // of the rule.
  const Case cases[] = {
      {endString, endString + ": made by another rule or conditions than " + good +
                      ": key 2 \"act:\" \";\" here, key 2 \"act:\" \"\\x0A\" there"},
      {condition, condition + ": made by another rule or conditions than " + good +
                      ": condition 2 != \"read\" here, condition 2 = there"},
      {grouped, grouped + ": made by another rule or conditions than " + good +
                    ": grouped 1 here, grouped 1 2 there"},
      {utf8, utf8 + ": made by another rule or conditions than " + good +
                 ": code-page 65001 here, code-page 932 there"},
      {log, log + ": not a partial report (it does not begin with \"skerrivel-partial\")"},
      {version, version + ": a partial report of format version 2; this skerrivel-cli reads "
                          "version 1"},
      {changed, changed + ": damaged: the checksum on line 19 does not match the lines before it"},
      {cut, cut + ": damaged: it ends at line 19, before its end line"},
      {missing, missing + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const RunResult result = RunBare({"--merge", good, c.operand});
    EXPECT_EQ(result.exitCode, kExitFileError) << c.operand;
    EXPECT_EQ(result.err, "skerrivel-cli: " + c.message + "\n");
    // good is readable by itself, but its groups must not be written when another operand is
    // refused.
    EXPECT_EQ(result.out, "");
  }
  LocaleEnvironment japanese("ja_JP.UTF-8");
  EXPECT_EQ(
      RunBare({"--merge", good, changed}).err,
      "skerrivel-cli: " + changed + ": 壊れています: 19 行目のチェックサムが内容と合いません\n");
  EXPECT_EQ(RunBare({"--merge", good, grouped}).err,
            "skerrivel-cli: " + grouped + ": " + good +
                " とはルールか条件が違います: こちらは grouped 1、" + good + " は grouped 1 2\n");
}

// Each file holds one user named after it, so the order of the groups in the report shows the
// order in which the files were read, and a file read twice or left out would show too.
TEST_F(CliMergeTest, FoldersAndFileListsNameTheFilesRead) {
  namespace fs = std::filesystem;
  fs::create_directories(folder() / "logs" / "older");
  // Writes a file and then sets its times. The order matters, because writing sets the
  // modification time to now. The seconds are small made-up values; only how they compare counts.
  const auto file = [&](const fs::path& path, std::string_view bytes, long seconds) {
    WriteBytes(path, bytes);
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    EXPECT_EQ(::utimes(path.c_str(), times), 0);
    return path.string();
  };
  // b.log and 0.log get the same time on purpose, so that the name has to decide between them.
  const std::string b = file(folder() / "logs" / "b.log", "user:b\nact:x\n", 200);
  const std::string a = file(folder() / "logs" / "a.log", "user:a\nact:x\n", 300);
  const std::string tie = file(folder() / "logs" / "0.log", "user:tie\nact:x\n", 200);
  const std::string deep = file(folder() / "logs" / "older" / "d.log", "user:d\nact:x\n", 100);
  const std::string logs = (folder() / "logs").string();
  // Runs with grouping on key 1 and returns the users in report order, each followed by a space.
  const auto users = [&](std::vector<std::string> args) {
    std::vector<std::string> all = {"--group", "1"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult result = RunCli(all);
    EXPECT_EQ(result.exitCode, kExitOk) << result.err;
    std::string names;
    // Takes the first quoted value of each row and then jumps to the row's end, so the count and
    // the empty columns are passed over: 1,"tie","1" gives "tie ". This relies on the names
    // holding no quotes.
    for (std::size_t at = 0; (at = result.out.find(",\"", at)) != std::string::npos;) {
      const std::size_t end = result.out.find('"', at + 2);
      names += result.out.substr(at + 2, end - at - 2) + " ";
      at = result.out.find("\r\n", end);
    }
    return names;
  };
  // Oldest first, equal times by name; the folder's place among the FILEs kept.
  EXPECT_EQ(users({logs}), "tie b a ");
  EXPECT_EQ(users({"--recursive", logs}), "d tie b a ");
  // a.log is named and is also in the folder. It keeps its first place and is not read again.
  EXPECT_EQ(users({a, logs}), "a tie b ");
  // The blank line between the two names is skipped, and a folder in a list is expanded like one
  // on the command line.
  const std::string list = file(folder() / "list", a + "\n\n" + logs + "\n", 0);
  EXPECT_EQ(users({"--files-from", list}), "a tie b ");
  // A FILE on the command line is read before the names of the list, although it is given after
  // the option here.
  EXPECT_EQ(users({"--files-from", list, deep}), "d a tie b ");
  // Each zero byte is added as a char and so counts in the string's length. The result is "b d "
  // although d.log is older: names in a list keep their order, and only the content of a folder is
  // sorted by time.
  const std::string nulList = file(folder() / "nul-list", b + '\0' + deep + '\0', 0);
  EXPECT_EQ(users({"--null", "--files-from", nulList}), "b d ");
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer = WriteAndClose(fds[1], deep + "\n" + b + "\n");
  const RunResult piped = RunCli({"--group", "1", "--files-from", "-"}, fds[0]);
  ::close(fds[0]);
  writer.join();
  EXPECT_EQ(piped.out, "1,\"d\",\"1\",\"\",\"\",\"\"\r\n2,\"b\",\"1\",\"\",\"\",\"\"\r\n");
  // An empty folder is no file, not standard input.
  EXPECT_EQ(RunCli({Empty()}, fds[0]).out, "");
  // A list that cannot be opened ends the run with the file-error status, and its own name is the
  // one reported.
  const RunResult noList = RunCli({"--files-from", (folder() / "no-list").string()});
  EXPECT_EQ(noList.exitCode, kExitFileError);
  EXPECT_EQ(noList.err,
            "skerrivel-cli: " + (folder() / "no-list").string() + ": No such file or directory\n");
}

}  // namespace
}  // namespace skerrivel::cli::test
