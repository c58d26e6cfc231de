// Fuzzes the kep.ini service on a file whose content comes from the input: a written value reads
// back (cut as reads cut), and every other value reads exactly as it did before the write.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "settings/profile_file.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

using fuzz::Require;
namespace fs = std::filesystem;

// Never a value: values end at line breaks. Tells a missing key from any value it could hold.
constexpr std::string_view kMissing = "\n(missing)\n";
constexpr std::size_t kWholeValue = 1 << 16;

// A scratch file on a memory-backed folder when there is one, so each write costs little. The
// folder is a static object: libFuzzer ends a timed run with exit(), which removes it too.
fs::path ScratchFile() {
  static const testing::ScratchFolder folder(fs::exists("/dev/shm") ? fs::path("/dev/shm")
                                                                    : fs::temp_directory_path());
  return folder.path() / "kep.ini";
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  a = TrimBlanks(a);
  b = TrimBlanks(b);
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

struct Name {
  std::string section;
  std::string key;
};

}  // namespace
}  // namespace skerrivel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrivel;
  FuzzedDataProvider input(data, size);
  const std::string content = input.ConsumeRandomLengthString(4096);
  const fs::path path = ScratchFile();
  testing::WriteBytes(path, content);
  ProfileFile profile(path);

  // The names the program uses, a few that differ only in case or blanks, and some of the input's.
  std::vector<Name> probes;
  for (const char* section : {"RULE", "COL", "rule", " RULE\t", ""}) {
    for (const char* key : {"KEY1", "KEY1_", "key1_list", "0", "CSV1", ""})
      probes.push_back({section, key});
  }
  for (int i = input.ConsumeIntegralInRange<int>(0, 3); i > 0; --i)
    probes.push_back({input.ConsumeRandomLengthString(24), input.ConsumeRandomLengthString(24)});

  for (int writes = input.ConsumeIntegralInRange<int>(1, 3); writes > 0; --writes) {
    const Name& target = probes[input.ConsumeIntegralInRange<std::size_t>(0, probes.size() - 1)];
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::size_t bufferSize = input.ConsumeIntegralInRange<std::size_t>(0, 80);

    std::vector<std::string> before;
    for (const Name& probe : probes)
      before.push_back(profile.ReadString(probe.section, probe.key, kMissing, kWholeValue));
    const std::string bytesBefore = testing::ReadBytes(path);

    if (profile.WriteString(target.section, target.key, value)) {
      Require(testing::ReadBytes(path) == bytesBefore,
              "a refused write leaves the file byte for byte");
      continue;
    }
    const std::string expected(TrimBlanks(value).substr(0, bufferSize == 0 ? 0 : bufferSize - 1));
    Require(profile.ReadString(target.section, target.key, kMissing, bufferSize) == expected,
            "a written value reads back, cut to the buffer");
    for (std::size_t i = 0; i < probes.size(); ++i) {
      if (SameName(probes[i].section, target.section) && SameName(probes[i].key, target.key))
        continue;
      Require(
          profile.ReadString(probes[i].section, probes[i].key, kMissing, kWholeValue) == before[i],
          "a write leaves every other value as it was");
    }
  }
  return 0;
}
