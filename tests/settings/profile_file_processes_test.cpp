// kep.ini shared between processes: concurrent writers lose nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "settings/profile_file.h"
#include "tests/kit/scratch_folder_test.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

class ProfileFileProcesses : public testing::ScratchFolderTest {
 protected:
  fs::path ini() const { return folder() / "kep.ini"; }
};

// Two processes (two windows, say) each write keys of their own, many times over: every key ends
// up with its last value, which an unlocked read-modify-write loses now and then.
TEST_F(ProfileFileProcesses, ConcurrentWritersLoseNoKey) {
  constexpr int kWriters = 2;
  constexpr int kRounds = 100;
  // A file of some size, so that reading and writing it takes a while.
  WriteBytes(ini(), "[PAD]\n" + std::string(20000, 'p') + "=1\n[RULE]\nKEY1=x\n");
  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    children[w] = ::fork();
    if (children[w] == 0) {
      ProfileFile profile(ini());
      for (int round = 0; round < kRounds; ++round) {
        if (profile.WriteString("RULE", "W" + std::to_string(w) + "_" + std::to_string(round % 10),
                                std::to_string(round)))
          ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const ProfileFile profile(ini());
  for (int w = 0; w < kWriters; ++w) {
    for (int key = 0; key < 10; ++key) {
      const std::string name = "W" + std::to_string(w) + "_" + std::to_string(key);
      EXPECT_EQ(profile.ReadString("RULE", name, "lost", 20), std::to_string(kRounds - 10 + key))
          << name;
    }
  }
  EXPECT_EQ(profile.ReadString("RULE", "KEY1", "lost", 20), "x");
  EXPECT_EQ(Listing(), "kep.ini ");
}

}  // namespace
}  // namespace skerrivel
