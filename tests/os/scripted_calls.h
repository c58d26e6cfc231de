// System calls that behave as a test's script says: interrupted, short, failing, or refused as
// missing permissions would refuse them for any user, root included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/system_calls.h"

namespace skerrivel::testing {

struct CallScript {
  bool interrupt = false;            // every other call fails with EINTR before it starts
  std::size_t mostBytes = SIZE_MAX;  // a read or write moves at most this many bytes
  int failErrno = 0;                 // every call fails with this
  int writeErrno = 0;                // every write fails with this
  bool writeNothing = false;         // every write returns 0
  // A disk that fills up: writes move this many bytes in all, then fail with ENOSPC.
  std::size_t diskFreeBytes = SIZE_MAX;
  // Paths as the code under test names them, compared after lexical normalization. The calls
  // refuse what the kernel would refuse a user without the permission.
  // Files and folders without read permission: opening one for reading, or listing it, fails
  // with EACCES.
  std::vector<std::string> unreadable = {};
  // Folders without write permission: creating, linking, renaming or removing a name in one
  // fails with EACCES (a name that is there already is no new one: EEXIST comes first).
  std::vector<std::string> readOnlyFolders = {};
  // Files marked immutable (chattr +i): opening one for writing, asking to write it, renaming
  // it or over it, or removing it fails with EPERM.
  std::vector<std::string> immutable = {};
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
  // How many calls the permissions in the script refused.
  int refused() const;

 private:
  os::ReplacedSystemCalls replaced_;
};

}  // namespace skerrivel::testing
