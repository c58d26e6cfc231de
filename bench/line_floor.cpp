// skerrivel-floor: the least a scan of a file can cost here. Maps the file and counts its line
// feeds with memchr on N threads, each over an equal slice, and prints the count; the benchmarks
// time it beside skerrivel-cli on the same cores.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::uint64_t CountLineFeeds(const char* begin, const char* end) {
  std::uint64_t count = 0;
  while (begin < end) {
    const void* hit = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
    if (hit == nullptr)
      break;
    ++count;
    begin = static_cast<const char*>(hit) + 1;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: skerrivel-floor FILE THREADS\n", stderr);
    return 2;
  }
  const long threads = std::strtol(argv[2], nullptr, 10);
  if (threads < 1) {
    std::fputs("skerrivel-floor: THREADS must be at least 1\n", stderr);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) {
    std::puts("0");
    return 0;
  }
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  const char* text = static_cast<const char*>(mapped);
  const auto slices = static_cast<std::size_t>(threads);
  std::vector<std::uint64_t> counts(slices);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < slices; ++t) {
    workers.emplace_back([&, t] {
      counts[t] = CountLineFeeds(text + size * t / slices, text + size * (t + 1) / slices);
    });
  }
  std::uint64_t total = 0;
  for (std::size_t t = 0; t < slices; ++t) {
    workers[t].join();
    total += counts[t];
  }
  std::printf("%llu\n", static_cast<unsigned long long>(total));
  return 0;
}
