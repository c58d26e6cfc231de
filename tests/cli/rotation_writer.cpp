// A service's log at a steady rate, for the rotation test: line i says seq=i and grp=i % 97, one
// write(2) each, appended; SIGHUP makes it open its path afresh, as a service does when its log
// was renamed away and re-created.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::atomic<bool> reopenAsked = false;

extern "C" void OnHangUp(int) {
  reopenAsked = true;
}

int OpenLog(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path);
    std::exit(1);
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rotation_writer LOG LINES LINES_PER_SECOND\n");
    return 2;
  }
  const char* path = argv[1];
  const long lines = std::strtol(argv[2], nullptr, 10);
  const long perSecond = std::strtol(argv[3], nullptr, 10);
  struct sigaction action {};
  action.sa_handler = OnHangUp;
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGHUP, &action, nullptr);
  int fd = OpenLog(path);
  // Batches a millisecond apart: the rate holds however the scheduler wakes this.
  const long perBatch = std::max(1L, perSecond / 1000);
  const auto start = std::chrono::steady_clock::now();
  char line[128];
  for (long i = 0; i < lines; ++i) {
    if (reopenAsked.exchange(false)) {
      ::close(fd);
      fd = OpenLog(path);
    }
    const int size = std::snprintf(
        line, sizeof line, "seq=%08ld grp=%02ld service heartbeat with a payload\n", i, i % 97);
    if (::write(fd, line, static_cast<std::size_t>(size)) != size) {
      std::perror("write");
      return 1;
    }
    if ((i + 1) % perBatch == 0)
      std::this_thread::sleep_until(start +
                                    std::chrono::microseconds((i + 1) * 1000000 / perSecond));
  }
  ::close(fd);
  return 0;
}
