// The table a partial report's groups are counted into.
#include "engine/partial/partial_report.h"

namespace skerrivel {

ResultTable TableFor(const PartialMaking& making) {
  return ResultTable(TableColumns(making.rule, making.conditions, making.codePage));
}

}  // namespace skerrivel
