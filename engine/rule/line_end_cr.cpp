// Values compared without the CR of a CR LF line end.
#include "engine/rule/line_end_cr.h"

#include "engine/text/mbcs_compare.h"

namespace skerrivel {

// Finds the keys whose end text is exactly one LF, and trims the CR from values that the inline
// WithoutLineEndCr cannot settle by itself.
bool KeepsLineEndCr(const RuleKey& key) {
  return key.endText == LineBreakBytes(EndKind::kLf);
}

LineEndCrBits LineEndCrKeys(const Rule& rule) {
  LineEndCrBits bits = 0;
  for (const KeyIndex k : kKeyIndexes) {
    if (KeepsLineEndCr(rule.keys[k]))
      bits |= LineEndCrBits{1} << k.value();
  }
  return bits;
}

namespace internal {

std::string_view WithoutCrEndingComparedPart(std::string_view value, const CodePage& codePage) {
  const std::size_t compared = ComparedLength(value, codePage);
  if (compared == 0 || value[compared - 1] != '\r')
    return value;
  // Dropping the CR can leave a lead byte stranded at the end, so the shortened value is measured
  // again.
  return value.substr(0, ComparedLength(value.substr(0, compared - 1), codePage));
}

}  // namespace internal

}  // namespace skerrivel
