// System calls that behave as a test's script says: interrupted, short, or failing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/system_calls.h"

namespace skerrivel::testing {

struct CallScript {
  bool interrupt = false;            // every other call fails with EINTR before it starts
  std::size_t mostBytes = SIZE_MAX;  // a read or write moves at most this many bytes
  int failErrno = 0;                 // every call fails with this
  int writeErrno = 0;                // every write fails with this
  bool writeNothing = false;         // every write returns 0
};

// Puts the scripted calls in place for the object's life, starting with script.
class ScriptedCalls {
 public:
  explicit ScriptedCalls(const CallScript& script = {});
  ~ScriptedCalls();
  ScriptedCalls(const ScriptedCalls&) = delete;
  ScriptedCalls& operator=(const ScriptedCalls&) = delete;

  void Follow(const CallScript& script);
  int calls() const;
  int interrupted() const;

 private:
  os::ReplacedSystemCalls replaced_;
};

}  // namespace skerrivel::testing
