// Files that fail, shrink, grow, vanish or are not files at all while a pick-up reads them: the
// run completes on what it read or reports the error with no rows, never a mix of two versions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/byte_source.h"
#include "engine/scan/pick_up.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder_test.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;
using testing::NumberedRecords;
using testing::NumberedRecordsRule;
using testing::ScanResult;
using testing::ScanSource;

// Reads of at most step bytes; after failAt bytes it fails with failErrno, or, with failErrno 0,
// ends early as a file cut short would. No readers from an offset until a test allows them.
testing::MemorySource FaultySource(std::string text, std::size_t step, std::size_t failAt,
                                   int failErrno) {
  return testing::MemorySource(
      std::move(text),
      {.readSizes = {step}, .positionedReaders = false, .failAt = failAt, .failErrno = failErrno});
}

void AllowReaders(testing::MemorySource& source, std::vector<std::uint64_t> brokenStarts) {
  source.options().positionedReaders = true;
  source.options().brokenReaderStarts = std::move(brokenStarts);
}

ScanResult ScanText(const std::string& text, const SearchConditions& conditions = {}) {
  testing::MemorySource whole = FaultySource(text, text.size() + 1, text.size(), 0);
  return ScanSource(whole, NumberedRecordsRule(), conditions);
}

TEST(ReadFault, ErrorMidRunGivesTheErrorAndNoRows) {
  const std::string text = NumberedRecords(2000);
  SearchConditions grouped;
  grouped.group[KeyIndex{1}] = 1;
  for (const SearchConditions& conditions : {SearchConditions{}, grouped}) {
    // Small reads, so that many rows exist by the time the read fails.
    testing::MemorySource source = FaultySource(text, 512, text.size() / 2, EIO);
    const ScanResult run = ScanSource(source, NumberedRecordsRule(), conditions);
    EXPECT_EQ(run.outcome.status, RunStatus::kFileError);
    EXPECT_EQ(run.outcome.error.kind, FileErrorKind::kReadError);
    EXPECT_EQ(run.outcome.error.errnoValue, EIO);
    EXPECT_EQ(run.outcome.error.path, "text.log");
    EXPECT_FALSE(run.outcome.textLoaded);
    EXPECT_EQ(run.table.RowCount(), 0u);
    // The columns stay, so the list can be filled again by the next run.
    EXPECT_EQ(run.table.columns().ColumnCount(),
              ScanText(text, conditions).table.columns().ColumnCount());
  }
}

// Parts of the text scanned at once: an error every reader meets is the run's error; one that
// only a part's own reader meets after that part's rows were joined on costs a second scan of
// that part, not the run.
TEST(ReadFault, PartsScannedAtOnceGiveTheErrorOrTheRowsOfOnePass) {
  const std::string text = NumberedRecords(2000);
  const std::vector<std::uint64_t> cuts = {text.size() / 4, text.size() / 2 - 100,
                                           text.size() * 3 / 4};
  SearchConditions grouped;
  grouped.group[KeyIndex{1}] = 1;
  for (const SearchConditions& conditions : {SearchConditions{}, grouped}) {
    for (const bool everyReaderFails : {true, false}) {
      testing::MemorySource source =
          FaultySource(text, 512, everyReaderFails ? text.size() / 2 : SIZE_MAX, EIO);
      AllowReaders(source, everyReaderFails ? std::vector<std::uint64_t>{} : cuts);
      ScanResult run;
      run.table = ResultTable(TableColumns(NumberedRecordsRule(), conditions, CodePage()));
      run.outcome = ScanRecordsInParts(source, NumberedRecordsRule(), conditions, CodePage(),
                                       run.table, cuts, static_cast<unsigned>(cuts.size() + 1));
      if (everyReaderFails) {
        EXPECT_EQ(run.outcome.status, RunStatus::kFileError);
        EXPECT_EQ(run.outcome.error.errnoValue, EIO);
        EXPECT_EQ(run.outcome.error.path, "text.log");
        EXPECT_EQ(run.table.RowCount(), 0u);
      } else {
        EXPECT_EQ(run.outcome.status, RunStatus::kDone);
        EXPECT_EQ(run.outcome.bytesRead, text.size());
        EXPECT_EQ(testing::DifferingRows(ScanText(text, conditions).table, run.table), "");
      }
    }
  }
}

// Memory running out while the text is scanned (here while it is read) is reported like a file
// error, with no rows, instead of ending the program; in one pass and in parts.
TEST(ReadFault, MemoryShortageGivesTheErrorAndNoRows) {
  class ShortOfMemorySource : public testing::MemorySource {
   public:
    explicit ShortOfMemorySource(std::string text)
        : MemorySource(std::move(text), {.readSizes = {512}, .positionedReaders = false}) {}
    ReadOutcome Read(char* buffer, std::size_t size) override {
      if (++reads_ == 5)
        throw std::bad_alloc();
      return MemorySource::Read(buffer, size);
    }

   private:
    int reads_ = 0;
  };
  const std::string text = NumberedRecords(2000);
  for (const bool inParts : {false, true}) {
    ShortOfMemorySource source(text);
    if (inParts)
      AllowReaders(source, {});
    ScanResult run;
    run.table = ResultTable(TableColumns(NumberedRecordsRule(), {}, CodePage()));
    run.outcome = inParts ? ScanRecordsInParts(source, NumberedRecordsRule(), {}, CodePage(),
                                               run.table, {text.size() / 2}, 2)
                          : ScanRecords(source, NumberedRecordsRule(), {}, CodePage(), run.table);
    EXPECT_EQ(run.outcome.status, RunStatus::kFileError) << inParts;
    EXPECT_EQ(run.outcome.error.kind, FileErrorKind::kOutOfMemory) << inParts;
    EXPECT_EQ(FileErrorMessage(run.outcome.error), "メモリが不足しています。");
    EXPECT_EQ(run.table.RowCount(), 0u) << inParts;
  }
}

TEST(ReadFault, FileCutShortCompletesOnWhatWasRead) {
  const std::string text = NumberedRecords(2000);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{5}, text.size() / 3}) {
    testing::MemorySource source = FaultySource(text, 700, cut, 0);
    const ScanResult run = ScanSource(source, NumberedRecordsRule());
    EXPECT_EQ(run.outcome.status, RunStatus::kDone);
    EXPECT_EQ(run.outcome.bytesRead, cut);
    EXPECT_EQ(testing::DifferingRows(ScanText(text.substr(0, cut)).table, run.table), "") << cut;
  }
}

class FileFault : public testing::ScratchFolderTest {
 protected:
  std::unique_ptr<ByteSource> Open(const fs::path& path, bool regularFilesOnly,
                                   FileError& error) const {
    OpenedSource opened = OpenFileSource(path.string(), OpenFileOptions{regularFilesOnly});
    error = std::move(opened.error);
    return std::move(opened.source);
  }
};

// What the file becomes while the run reads it, done when the first piece has been read. A file
// larger than one read makes sure the change lands in the middle of the run.
struct Change {
  const char* name;
  void (*apply)(const fs::path& file, const fs::path& folder);
  // Given the old content and the bytes the run read, the text the run must have seen.
  std::string (*seen)(const std::string& old, std::uint64_t bytesRead);
};

const std::string kAppended = "K=appended;V=9\n";

const Change kChanges[] = {
    {"Deleted", [](const fs::path& file, const fs::path&) { fs::remove(file); },
     [](const std::string& old, std::uint64_t) { return old; }},
    {"ReplacedByRename",
     [](const fs::path& file, const fs::path& folder) {
       const fs::path other = folder / "new.txt";
       std::ofstream(other, std::ios::binary) << NumberedRecords(10, "new");
       fs::rename(other, file);
     },
     [](const std::string& old, std::uint64_t) { return old; }},
    {"Truncated", [](const fs::path& file, const fs::path&) { fs::resize_file(file, 100); },
     [](const std::string& old, std::uint64_t read) { return old.substr(0, read); }},
    {"Grown",
     [](const fs::path& file, const fs::path&) {
       std::ofstream(file, std::ios::binary | std::ios::app) << kAppended;
     },
     [](const std::string& old, std::uint64_t) { return old + kAppended; }},
};

TEST_F(FileFault, ChangedWhileReadOneVersionIsSeen) {
  // About 12 MB: more than the run reads at once.
  const std::string old = NumberedRecords(50000, "r", 240);
  for (const Change& change : kChanges) {
    const fs::path file = folder() / "text.txt";
    WriteBytes(file, old);
    FileError error;
    const auto source = Open(file, true, error);
    ASSERT_TRUE(source) << change.name;
    bool changed = false;
    const ScanResult run = ScanSource(*source, NumberedRecordsRule(), {}, CodePage(),
                                      [&](std::uint64_t, std::optional<std::uint64_t>) {
                                        if (!changed)
                                          change.apply(file, folder());
                                        changed = true;
                                        return true;
                                      });
    EXPECT_TRUE(changed) << change.name;
    EXPECT_EQ(run.outcome.status, RunStatus::kDone) << change.name;
    const std::string seen = change.seen(old, run.outcome.bytesRead);
    EXPECT_EQ(run.outcome.bytesRead, seen.size()) << change.name;
    EXPECT_EQ(testing::DifferingRows(ScanText(seen).table, run.table), "") << change.name;
    EXPECT_LT(run.outcome.bytesRead, old.size() + 1000) << change.name;
  }
}

TEST_F(FileFault, FolderIsAccessDenied) {
  for (const bool regularFilesOnly : {true, false}) {
    FileError error;
    EXPECT_EQ(Open(folder(), regularFilesOnly, error), nullptr);
    EXPECT_EQ(error.kind, FileErrorKind::kAccessDenied);
    EXPECT_EQ(FileErrorMessage(error), folder().string() + " へのアクセスは拒否されました。");
  }
}

TEST_F(FileFault, FifoAndDeviceRefusedWhereOnlyFilesWillDo) {
  const fs::path fifo = folder() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& path : {fifo, fs::path("/dev/null")}) {
    // No writer ever comes: the open must not wait for one.
    auto opening = std::async(std::launch::async, [&] {
      FileError error;
      const bool opened = Open(path, true, error) != nullptr;
      return std::make_pair(opened, error.kind);
    });
    if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Let the blocked open finish so that the test can end, then fail.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      opening.wait();
      ::close(writer);
      FAIL() << path << ": the open waited for a writer";
    }
    const auto [opened, kind] = opening.get();
    EXPECT_FALSE(opened) << path;
    EXPECT_EQ(kind, FileErrorKind::kNotRegularFile) << path;
  }
}

TEST_F(FileFault, FifoReadAsAStreamWhenStreamsAreWelcome) {
  const fs::path fifo = folder() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // More than a pipe holds, written by a writer that comes late.
  const std::string text = NumberedRecords(20000);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return;  // the reader is gone: the checks below fail
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
      if (n <= 0)
        break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  FileError error;
  auto source = Open(fifo, false, error);
  ASSERT_TRUE(source) << FileErrorMessage(error);
  EXPECT_EQ(source->SizeHint(), std::nullopt);
  const ScanResult run = ScanSource(*source, NumberedRecordsRule());
  // A run that stopped early must not leave the writer blocked: closed, the FIFO fails its writes.
  std::signal(SIGPIPE, SIG_IGN);
  source.reset();
  writer.join();
  EXPECT_EQ(run.outcome.status, RunStatus::kDone);
  EXPECT_EQ(run.outcome.bytesRead, text.size());
  EXPECT_EQ(run.table.RowCount(), 20000u);
  EXPECT_EQ(testing::DifferingRows(ScanText(text).table, run.table), "");
}

}  // namespace
}  // namespace skerrivel
