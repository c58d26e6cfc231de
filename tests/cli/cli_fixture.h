// A scratch folder with a kep.ini and input files, and a way to run skerrivel-cli in-process.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli_run.h"
#include "tests/kit/scratch_folder_test.h"

namespace skerrivel::cli::test {

// Records are "name:" and "age:" lines, each value ending at LF.
inline constexpr std::string_view kRuleIni =
    "[RULE]\nKEY1=name:\nKEY1_LIST=3\nKEY2=age:\nKEY2_LIST=3\nCSV1=1\nCSV2=1\n";
inline constexpr std::string_view kPeople =
    "name:carol\nage:30\nname:alice\nage:25\nname:bob\nage:30\nname:dave\nage:41\n";
inline constexpr std::string_view kPeopleReport =
    "1,\"carol\",\"30\",\"\",\"\",\"\"\r\n"
    "2,\"alice\",\"25\",\"\",\"\",\"\"\r\n"
    "3,\"bob\",\"30\",\"\",\"\",\"\"\r\n"
    "4,\"dave\",\"41\",\"\",\"\",\"\"\r\n";

// Writes bytes into fd from another thread (more than a pipe holds, if need be), then closes it.
inline std::thread WriteAndClose(int fd, std::string bytes) {
  return std::thread([fd, bytes = std::move(bytes)] {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n <= 0)
        break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
  });
}

// What a usage error writes in English: the reason on one line, then the hint to the help.
inline std::string UsageError(const std::string& reason) {
  return "skerrivel-cli: " + reason + "\nTry 'skerrivel-cli --help' for more information.\n";
}

struct RunResult {
  int exitCode = -1;
  std::string out;  // what went to the standard output descriptor
  std::string err;  // the messages
};

// Sets LANG for one test, with the other locale variables unset, and puts them all back after it.
class LocaleEnvironment {
 public:
  explicit LocaleEnvironment(const char* lang) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("LANG", lang, 1);
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class CliTest : public skerrivel::testing::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    english_.emplace("C.UTF-8");
    ini_ = folder() / "kep.ini";
    WriteBytes(ini_, kRuleIni);
    people_ = folder() / "people.txt";
    WriteBytes(people_, kPeople);
  }

  void TearDown() override {
    english_.reset();
    ScratchFolderTest::TearDown();
  }

  // Runs with --ini pointing at this test's kep.ini, standard input read from inFd (a terminal
  // when there is none), and standard output caught in a file (or sent to outFd when given).
  RunResult RunCli(std::vector<std::string> args, int inFd = -1, int outFd = -1) const {
    args.insert(args.begin(), {"--ini", ini_.string()});
    return RunBare(std::move(args), inFd, outFd);
  }

  // The same without the --ini in front.
  RunResult RunBare(const std::vector<std::string>& args, int inFd = -1, int outFd = -1) const {
    const std::filesystem::path outPath = folder() / "stdout";
    const int caught = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(caught, 0);
    std::ostringstream err;
    RunResult result;
    result.exitCode =
        cli::Run(args, Streams{inFd, outFd >= 0 ? outFd : caught, &err, false, inFd < 0});
    ::close(caught);
    result.out = ReadBytes(outPath);
    result.err = err.str();
    return result;
  }

  // Runs with text as standard input through a pipe, written by another thread while the run
  // reads. A run that stops reading early makes the writer's writes fail instead of blocking.
  RunResult RunWithInput(std::vector<std::string> args, std::string text) const {
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer = WriteAndClose(fds[1], std::move(text));
    RunResult result = RunCli(std::move(args), fds[0]);
    ::close(fds[0]);
    writer.join();
    return result;
  }

  std::filesystem::path ini_;
  std::filesystem::path people_;
  std::optional<LocaleEnvironment> english_;  // messages in English unless a test says otherwise
};

}  // namespace skerrivel::cli::test
