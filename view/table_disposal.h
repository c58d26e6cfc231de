// Letting go of a result table without holding the window: a big table takes a while to free.
#pragma once

#include <vector>

#include "engine/table/result_table.h"

namespace skerrivel {

// Frees table on a thread of the program's own and gives the memory back to the system; returns
// at once. Tables still waiting when the program ends are freed before it exits.
void DisposeOffThread(ResultTable&& table);
// The same for a table's order of rows (8 bytes a row).
void DisposeOffThread(std::vector<ItemData>&& order);
// For the end of the program: the table is never freed, since the system takes back everything
// at once when the process ends.
void LeaveToProcessExit(ResultTable&& table);

}  // namespace skerrivel
