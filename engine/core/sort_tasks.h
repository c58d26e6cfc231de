// Spreading one sort's independent pieces of work over a few threads, with the caller's KeepGoing
// asked on the caller's thread only (it may touch the window's progress).
#pragma once

#include <cstddef>
#include <functional>

#include "engine/core/keep_going.h"

namespace skerrivel {

// Threads a sort spreads its pieces over: the cores, at most eight (past that the memory is
// the limit); one inside a task of RunSortTasks, whose other threads are busy already.
std::size_t SortWorkers();

// Runs run(task, keepGoing) for every task in [0, tasks), each once, on SortWorkers() threads of
// which the caller's is one, and returns when all have ended. The keepGoing handed to run answers
// for the whole sort: on the caller's thread it asks keepGoing, elsewhere it tells what that last
// answered. Once keepGoing answers false or a run returns false, no further task starts; returns
// false then.
bool RunSortTasks(std::size_t tasks, const KeepGoing& keepGoing,
                  const std::function<bool(std::size_t task, const KeepGoing& keepGoing)>& run);

// RunSortTasks over [0, n) cut into slices of slice entries (the last may be shorter): each
// slice's work(begin, end) once. False when keepGoing ended it.
bool RunSortTasksOverSlices(std::size_t n, std::size_t slice, const KeepGoing& keepGoing,
                            const std::function<void(std::size_t begin, std::size_t end)>& work);

}  // namespace skerrivel
