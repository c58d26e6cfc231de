// A mutex and a scoped lock that Clang's thread-safety analysis understands, and the attribute
// macros that tie data to the mutex guarding it; on other compilers the macros are empty.
#pragma once

#include <mutex>

#if defined(__clang__)
#define SKERRIVEL_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define SKERRIVEL_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) SKERRIVEL_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY SKERRIVEL_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) SKERRIVEL_THREAD_ATTRIBUTE(guarded_by(x))
#define REQUIRES(...) SKERRIVEL_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) SKERRIVEL_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) SKERRIVEL_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) SKERRIVEL_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

namespace skerrivel {

// std::mutex with its locking visible to the analysis (libstdc++'s is not annotated). The
// lower-case names make it usable with std::condition_variable_any.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds the mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace skerrivel
