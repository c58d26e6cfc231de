// Every reader and writer of files goes through the system module: with calls interrupted and
// moving a few bytes at a time, each still reads and writes every byte, and a failed write is
// reported with its cause while the old file stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "engine/input/byte_source.h"
#include "engine/report/csv_report.h"
#include "os/atomic_file.h"
#include "os/output_file.h"
#include "settings/profile_file.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder_test.h"
#include "tests/os/scripted_calls.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

// Interruption alone, short transfers alone, then both at once, where a retry must go on from the
// byte reached and not from the start.
const std::vector<testing::CallScript> kHardCalls = {
    {.interrupt = true}, {.mostBytes = 3}, {.interrupt = true, .mostBytes = 2}};

// 5039 bytes: 32 before the run of x, 5000 of x and 7 after it. That is more than the 4096 of
// ReadAll's buffer, so one read can never give the whole text, and at 3 bytes a call it takes 1680
// calls.
const std::string kText = "K=alpha;K=beta;K=gamma\r\nK=delta;" + std::string(5000, 'x') + ";K=end;";

// Reads a source to its end; "error" on a failed read.
std::string ReadAll(ByteSource& source) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    // A read may give fewer bytes than the buffer holds without being at the end; only zero bytes
    // end the loop.
    const ReadOutcome read = source.Read(buffer, sizeof buffer);
    // Tested before the byte count, so that a failed read that gave no bytes is not taken for the
    // end of the text.
    if (read.error)
      return "error";
    if (read.bytes == 0)
      return bytes;
    bytes.append(buffer, read.bytes);
  }
}

class EveryFileUser : public testing::ScratchFolderTest {
 protected:
  // One object serves the whole test; Follow gives it the next script, and Follow({}) ends the
  // hard calls for the steps that only prepare or check.
  testing::ScriptedCalls calls_;
};

TEST_F(EveryFileUser, ReadersGetEveryByte) {
  const fs::path file = folder() / "text.log";
  WriteBytes(file, kText);
  const fs::path ini = folder() / "kep.ini";
  // The file is 313 bytes, so at 3 bytes a call it takes at least 105 reads. The limit of 1000
  // given to ReadString leaves room for all 300 letters of the value.
  WriteBytes(ini, "[RULE]\nKEY1=" + std::string(300, 'k') + "\n");
  struct Reader {
    const char* name;
    std::function<std::string()> read;
    std::string expected;
  };
  const std::vector<Reader> readers = {
      {"file source",
       [&] {
         const auto source = OpenFileSource(file.string(), {}).source;
         return source ? ReadAll(*source) : "open failed";
       },
       kText},
      {"reader from an offset",
       [&] {
         const auto source = OpenFileSource(file.string(), {}).source;
         // Offset 10 lies inside the second match: "K=alpha;" takes bytes 0 to 7 and "K=" bytes 8
         // and 9, so the text read must begin with "beta;".
         return source ? ReadAll(*source->ReaderFrom(10)) : "open failed";
       },
       kText.substr(10)},
      {"descriptor source",
       [&] {
         const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
         // The source is a temporary that lives to the end of this statement, so the descriptor is
         // closed only after it, by the test that opened it.
         const std::string bytes = ReadAll(*DescriptorSource(fd, "-"));
         ::close(fd);
         return bytes;
       },
       kText},
      {"settings file", [&] { return ProfileFile(ini).ReadString("RULE", "KEY1", "", 1000); },
       std::string(300, 'k')},
  };
  for (const testing::CallScript& script : kHardCalls) {
    for (const Reader& reader : readers) {
      calls_.Follow(script);
      EXPECT_EQ(reader.read(), reader.expected)
          << reader.name << ", interrupt " << script.interrupt << ", at most " << script.mostBytes;
      if (script.interrupt) {
        // The right text alone would also come from a reader that never met the script; an
        // interruption counted shows that this one did.
        EXPECT_GT(calls_.interrupted(), 0) << reader.name;
      }
    }
  }
}

TEST_F(EveryFileUser, WritersWriteEveryByteAndReportFailures) {
  const ResultTable table = testing::Scan(testing::MakeRule({{"K=", ";"}}), kText);
  // The expected report is put together in memory, line by line from the same table, so both CSV
  // writers are compared with bytes that never went through a file.
  const std::string report = [&] {
    std::string csv;
    for (std::size_t r = 0; r < table.RowCount(); ++r)
      AppendCsvLine(csv, table, r, {});
    return csv;
  }();
  struct Writer {
    const char* name;
    // Writes its bytes to target; the errno or status it gives, 0 when it says it succeeded.
    std::function<int(const fs::path& target)> write;
    std::string bytes;
  };
  const std::vector<Writer> writers = {
      {"atomic file",
       [](const fs::path& target) {
         AtomicFile file(target);
         // Each step runs only when the one before gave no error, so the first cause is returned,
         // and after a failed write Commit is never called.
         FileError error = file.Open();
         if (!error)
           error = file.Write(kText);
         if (!error)
           error = file.Commit();
         return error.errnoValue;
       },
       kText},
      {"output file written in place",
       [this](const fs::path& target) {
         // A second name makes the output file write in place rather than replace.
         std::error_code ignored;
         // The target must be there already for a second name to be made, which is why the loop
         // below writes it before each run.
         fs::create_hard_link(target, folder() / "second name", ignored);
         OutputFile file(target);
         FileError error = file.Open();
         if (!error)
           error = file.Write(kText);
         // Commit is called even after a failed write, but the earlier error is the one returned.
         const FileError committed = file.Commit();
         // Left in place, the second name would also give the writers after this one a target with
         // two names.
         fs::remove(folder() / "second name", ignored);
         return (error ? error : committed).errnoValue;
       },
       kText},
      {"CSV report",
       [&](const fs::path& target) {
         const RunOutcome outcome = WriteCsvReport(table, {}, target);
         return outcome.status == RunStatus::kDone ? 0 : outcome.error.errnoValue;
       },
       report},
      {"CSV report to a descriptor",
       [&](const fs::path& target) {
         // There is no O_CREAT, so the target must exist. O_TRUNC empties it before the first
         // write, so its old text is gone whatever the writes do.
         const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
         const RunOutcome outcome = WriteCsvReportToDescriptor(table, {}, fd, "-");
         ::close(fd);
         return outcome.status == RunStatus::kDone ? 0 : outcome.error.errnoValue;
       },
       report},
      {"batch command's text",
       [](const fs::path& target) {
         const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
         std::ostringstream err;
         const int exit = cli::Run({"--version"}, cli::Streams{0, fd, &err, false, false});
         ::close(fd);
         // An exit status carries no errno. A file error is given as ENOSPC, the one errno the
         // loop below scripts, and any other failure as -1, which matches neither expectation.
         return exit == cli::kExitOk ? 0 : exit == cli::kExitFileError ? ENOSPC : -1;
       },
       std::string()},
      {"settings file",
       [](const fs::path& target) {
         // The first 20 characters are "K=alpha;K=beta;K=gam". They stop short of the line break
         // in kText, so the value stays on one line of the file.
         return ProfileFile(target).WriteString("RULE", "KEY1", kText.substr(0, 20)).errnoValue;
       },
       "[RULE]\nKEY1=" + kText.substr(0, 20) + "\n"},
  };
  const fs::path target = folder() / "out";
  for (const Writer& writer : writers) {
    for (const testing::CallScript& script : kHardCalls) {
      SCOPED_TRACE(::testing::Message() << writer.name << ", interrupt " << script.interrupt
                                        << ", at most " << script.mostBytes);
      WriteBytes(target, "");
      calls_.Follow(script);
      ASSERT_EQ(writer.write(target), 0);
      // Under a script that only shortens transfers nothing is interrupted, so there the plain
      // count of calls must do as the proof.
      EXPECT_GT(script.interrupt ? calls_.interrupted() : calls_.calls(), 0) << "through the seam";
      calls_.Follow({});
      // Empty bytes mark the writer whose exact text is not set down here; only the program's name
      // at the start of the version text is looked for.
      if (writer.bytes.empty()) {
        EXPECT_NE(ReadBytes(target).find("skerrivel-cli "), std::string::npos);
      } else {
        EXPECT_EQ(ReadBytes(target), writer.bytes);
      }
    }
    SCOPED_TRACE(writer.name);
    WriteBytes(target, "old");
    calls_.Follow({.writeErrno = ENOSPC});
    EXPECT_EQ(writer.write(target), ENOSPC);
    calls_.Follow({});
    // The writers named here write into the target itself, so "old" cannot be expected to survive.
    // The choice goes by words in the names above: renaming a writer can move it in or out of this
    // check.
    if (std::string(writer.name).find("in place") == std::string::npos &&
        std::string(writer.name).find("descriptor") == std::string::npos &&
        std::string(writer.name).find("command") == std::string::npos) {
      EXPECT_EQ(ReadBytes(target), "old") << "a replaced file survives a failed write";
    }
  }
}

}  // namespace
}  // namespace skerrivel
