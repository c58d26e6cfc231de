// StoreRuleForm against the world around kep.ini: readers while it stores, a kill midway, and a
// file that cannot be written.
#include "engine/profile/rule_form_profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "settings/profile_file.h"
#include "tests/kit/scratch_folder_test.h"
#include "tests/os/scripted_calls.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

// Two rules that share no value, so that a rule read half from each shows.
RuleForm FormOf(const std::string& tag, int endKind, bool csv) {
  RuleForm form;
  for (int k = 0; k < kKeyCount; ++k) {
    form.beginTexts[k] = tag + "begin" + std::to_string(k + 1);
    form.endTexts[k] = tag + "end" + std::to_string(k + 1);
    form.endKinds[k] = endKind;
  }
  form.csvStripLineBreaks = csv;
  form.csvLineNumbers = !csv;
  return form;
}
const RuleForm kFormA = FormOf("a", 1, true);
const RuleForm kFormB = FormOf("b", 3, false);

// Every value of a form in one line, to compare and to print.
std::string Shown(const RuleForm& form) {
  std::string shown;
  for (int k = 0; k < kKeyCount; ++k) {
    shown +=
        form.beginTexts[k] + "," + form.endTexts[k] + "," + std::to_string(form.endKinds[k]) + ";";
  }
  return shown + (form.csvStripLineBreaks ? "1" : "0") + (form.csvLineNumbers ? "1" : "0") +
         std::to_string(static_cast<int>(form.codePage.id()));
}

class RuleFormStoreTest : public testing::ScratchFolderTest {
 protected:
  fs::path ini() const { return folder() / "kep.ini"; }
  // The rule as the window reads it (through the file) and as the batch command does (the bytes
  // read once).
  std::string ReadThroughFile() const { return Shown(LoadRuleForm(ProfileFile(ini()))); }
  std::string ReadOnce() const {
    return Shown(LoadRuleForm(ProfileFile::FromBytes(ini(), ReadBytes(ini()))));
  }
};

// A reader on another thread, reading in a loop while OK stores rule after rule, sees one of the
// two rules each time, never a mix of them.
TEST_F(RuleFormStoreTest, ReadersSeeTheOldRuleOrTheNewNeverAMix) {
  ProfileFile profile(ini());
  ASSERT_EQ(StoreRuleForm(profile, kFormA).result, RuleStoreResult::kStored);
  const std::set<std::string> whole = {Shown(kFormA), Shown(kFormB)};
  std::atomic<bool> storing{true};
  std::set<std::string> mixes;
  int reads = 0;
  std::thread reader([&] {
    while (storing) {
      for (const std::string& seen : {ReadThroughFile(), ReadOnce()}) {
        ++reads;
        if (!whole.contains(seen))
          mixes.insert(seen);
      }
    }
  });
  for (int store = 0; store < 300; ++store)
    ASSERT_EQ(StoreRuleForm(profile, store % 2 == 0 ? kFormB : kFormA).result,
              RuleStoreResult::kStored);
  storing = false;
  reader.join();
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(mixes.empty()) << mixes.size() << " mixed rules in " << reads << " reads, such as "
                             << *mixes.begin();
  EXPECT_EQ(Listing(), "kep.ini ");
}

// A process storing rule after rule is killed at odd moments: the file holds one of the rules
// whole each time, and the folder nothing but kep.ini once the next store is done.
TEST_F(RuleFormStoreTest, KillMidStoreLeavesAWholeRuleAndNoTemporaryFile) {
  {
    ProfileFile profile(ini());
    ASSERT_EQ(StoreRuleForm(profile, kFormA).result, RuleStoreResult::kStored);
  }
  const std::set<std::string> whole = {Shown(kFormA), Shown(kFormB)};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ProfileFile profile(ini());
      (void)!::write(started[1], "x", 1);
      for (int store = 0;; ++store)
        (void)StoreRuleForm(profile, store % 2 == 0 ? kFormB : kFormA);
    }
    ::close(started[1]);
    char byte = 0;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    ::close(started[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 397 * round));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string seen = ReadThroughFile();
    ASSERT_TRUE(whole.contains(seen)) << "a mixed rule after the kill: " << seen;
    ProfileFile profile(ini());
    ASSERT_EQ(StoreRuleForm(profile, kFormA).result, RuleStoreResult::kStored);
    ASSERT_EQ(Listing(), "kep.ini ");
  }
}

// A kep.ini that cannot be written: the store says so, naming the file and why, and the file
// keeps its old rule whole; the same when a text is refused after some were to be written.
TEST_F(RuleFormStoreTest, UnwritableFileIsSaidAndKeepsItsRule) {
  struct Case {
    const char* what;
    FileErrorKind kind;
    testing::CallScript script;
  };
  const Case cases[] = {
      {"read-only folder", FileErrorKind::kAccessDenied, {.readOnlyFolders = {folder().string()}}},
      {"full disk", FileErrorKind::kDiskFull, {.diskFreeBytes = 10}},
      {"failing disk", FileErrorKind::kWriteError, {.writeErrno = EIO}},
  };
  const std::string before = "[RULE]\nKEY1=old\n";
  RuleForm refused = kFormB;
  refused.endTexts[2] = "x~";
  for (const Case& c : cases) {
    for (const RuleForm& form : {kFormB, refused}) {
      SCOPED_TRACE(std::string(c.what) + (&form == &refused ? ", a text refused" : ""));
      WriteBytes(ini(), before);
      ProfileFile profile(ini());
      RuleStoreOutcome outcome;
      {
        const testing::ScriptedCalls calls(c.script);
        outcome = StoreRuleForm(profile, form);
      }
      EXPECT_EQ(outcome.result, RuleStoreResult::kWriteFailed);
      EXPECT_EQ(outcome.writeError.kind, c.kind);
      EXPECT_EQ(outcome.writeError.path, ini().string());
      EXPECT_EQ(ReadBytes(ini()), before);
      EXPECT_EQ(Listing(), "kep.ini ");
    }
  }
  WriteBytes(ini(), before);
  fs::permissions(ini(), fs::perms::owner_read);
  ProfileFile profile(ini());
  const RuleStoreOutcome outcome = StoreRuleForm(profile, kFormB);
  EXPECT_EQ(outcome.result, RuleStoreResult::kWriteFailed);
  EXPECT_EQ(FileErrorMessage(outcome.writeError),
            ini().string() + " へのアクセスは拒否されました。");
  EXPECT_EQ(ReadBytes(ini()), before);
}

}  // namespace
}  // namespace skerrivel
