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

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "skerrivel-cli-XXXXXX");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    ini_ = folder_ / "kep.ini";
    WriteBytes(ini_, kRuleIni);
    people_ = folder_ / "people.txt";
    WriteBytes(people_, kPeople);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  static void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
  }
  static std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Runs with --ini pointing at this test's kep.ini, standard input read from inFd, and standard
  // output caught in a file (or sent to outFd when given).
  RunResult RunCli(std::vector<std::string> args, int inFd = -1, int outFd = -1) const {
    args.insert(args.begin(), {"--ini", ini_.string()});
    const std::filesystem::path outPath = folder_ / "stdout";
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

  std::filesystem::path folder_;
  std::filesystem::path ini_;
  std::filesystem::path people_;
};

}  // namespace skerrivel::cli::test
