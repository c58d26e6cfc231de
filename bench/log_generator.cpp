// skerrivel-loggen: writes deterministic, realistic log files for the benchmarks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/log_lines.h"

namespace {

// Turns the command line into a variant, a seed and a record count, then lets one LogWriter append
// records to a buffer that goes out in blocks of about 1 MiB. The output is opened only after all
// arguments have passed, so a usage error leaves an existing file as it was. Exit status is 2 for
// usage errors and 1 for failed output.
void Usage() {
  std::fputs(
      "Usage: skerrivel-loggen [--records N] [--variant plain|sjis|multiline|ssh] [--seed S] "
      "[OUTPUT]\n"
      "Writes N records (default 1000000) of a CRLF log (ssh: an LF-ended ssh server's log) to\n"
      "OUTPUT (default: standard output).\n"
      "The same arguments always give the same bytes.\n",
      stderr);
}

bool ParseVariant(std::string_view name, skerrivel::bench::LogVariant& variant) {
  using skerrivel::bench::LogVariant;
  if (name == "plain")
    variant = LogVariant::kPlain;
  else if (name == "sjis")
    variant = LogVariant::kShiftJis;
  else if (name == "multiline")
    variant = LogVariant::kMultiLine;
  else if (name == "ssh")
    variant = LogVariant::kSsh;
  else
    return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t records = 1000000;
  std::uint64_t seed = 1;
  auto variant = skerrivel::bench::LogVariant::kPlain;
  std::string outputPath;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--records" && hasValue) {
      records = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--seed" && hasValue) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--variant" && hasValue) {
      if (!ParseVariant(argv[++i], variant)) {
        Usage();
        return 2;
      }
    } else if (arg == "-h" || arg == "--help") {
      Usage();
      return 0;
    } else if (!arg.empty() && arg.front() != '-' && outputPath.empty()) {
      outputPath = arg;
    } else {
      Usage();
      return 2;
    }
  }

  std::FILE* out = outputPath.empty() ? stdout : std::fopen(outputPath.c_str(), "wb");
  if (out == nullptr) {
    std::perror(outputPath.c_str());
    return 1;
  }
  skerrivel::bench::LogWriter writer(variant, seed);
  std::string buffer;
  constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
  // The size is checked after a record is appended, so the buffer can pass the threshold by up to
  // one record; the 512 spare bytes take that without a reallocation.
  buffer.reserve(kFlushBytes + 512);
  for (std::uint64_t r = 0; r < records; ++r) {
    writer.AppendRecord(buffer);
    // The last record forces a write, so nothing is left over after the loop; with 0 records the
    // output stays empty.
    if (buffer.size() >= kFlushBytes || r + 1 == records) {
      if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
        std::perror("write");
        return 1;
      }
      buffer.clear();
    }
  }
  // A write error on buffered bytes may show only here; stdout is flushed but not closed, as it
  // was not opened here.
  if (std::fflush(out) != 0 || (out != stdout && std::fclose(out) != 0)) {
    std::perror("close");
    return 1;
  }
  return 0;
}
