// A file descriptor that closes itself.
#pragma once

#include <cstddef>
#include <utility>

namespace skerrivel::os {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership: the caller closes the descriptor.
  int Release() { return std::exchange(fd_, -1); }
  // Closes now; errno of a failed close (a delayed write error on some file systems), else 0.
  // Never retried on EINTR: Linux has closed the descriptor by then, and its number may already
  // be another thread's.
  int Close();

 private:
  int fd_ = -1;
};

// How many descriptors this process may have open at once (the soft RLIMIT_NOFILE).
std::size_t DescriptorLimit();

}  // namespace skerrivel::os
