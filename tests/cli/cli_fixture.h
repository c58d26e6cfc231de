// A scratch folder with a kep.ini and input files, and a way to run skerrivel-cli in-process.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_run.h"
#include "tests/scratch_folder.h"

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

struct RunResult {
  int exitCode = -1;
  std::string out;  // what went to the standard output descriptor
  std::string err;  // the messages
};

class CliTest : public skerrivel::testing::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    ini_ = folder() / "kep.ini";
    WriteBytes(ini_, kRuleIni);
    people_ = folder() / "people.txt";
    WriteBytes(people_, kPeople);
  }

  // Runs with --ini pointing at this test's kep.ini, standard input read from inFd, and standard
  // output caught in a file (or sent to outFd when given).
  RunResult RunCli(std::vector<std::string> args, int inFd = -1, int outFd = -1) const {
    args.insert(args.begin(), {"--ini", ini_.string()});
    const std::filesystem::path outPath = folder() / "stdout";
    const int caught = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(caught, 0);
    std::ostringstream err;
    RunResult result;
    result.exitCode = cli::Run(args, Streams{inFd, outFd >= 0 ? outFd : caught, &err, false});
    ::close(caught);
    result.out = ReadBytes(outPath);
    result.err = err.str();
    return result;
  }

  std::filesystem::path ini_;
  std::filesystem::path people_;
};

}  // namespace skerrivel::cli::test
