// A rule proposed from a sample of a file: a record start that occurs once per record and the
// keys whose values are most useful, each checked by picking the sample up with it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/propose/rule_sample.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

namespace skerrivel {

inline constexpr std::size_t kMostProposedKeys = kKeyCount - 1;  // besides key 1

struct ProposedKey {
  RuleKey key;               // a begin string or the line start, and its end
  double usefulness = 0;     // 0..1: in most records, with values that group or that tell apart
  double presence = 0;       // the share of the sample's records with a value
  std::size_t distinct = 0;  // distinct values in the sample
  std::string example;       // a value the key takes, bytes of the code page
};

struct RuleProposal {
  CodePage codePage = CodePage();  // the sample's
  std::string lineBreak;           // the bytes the sample's lines end with
  ProposedKey recordStart;         // key 1
  // More keys, the proposed ones first in the order the rule takes them, then the others that
  // also take their values rightly, most useful first.
  std::vector<ProposedKey> keys;
  std::size_t proposed = 0;  // how many of keys the proposed rule takes (at most four)

  // Key 1, then keys[i] for each i picked (at most four, in the order given), as a rule.
  Rule RuleOf(const std::vector<std::size_t>& picked) const;
  Rule ProposedRule() const;
};

enum class NoProposal {
  kNone,
  kEmpty,          // the file holds no text
  kNotText,        // its first bytes are no text
  kNoRecordStart,  // nothing was found that occurs once per record
};

struct ProposalOutcome {
  std::optional<RuleProposal> proposal;
  NoProposal reason = NoProposal::kNone;  // why there is none
};

// Looks at most at the sample's first megabyte and its first 5000 lines; the same sample always
// gives the same proposal. Writes nothing.
ProposalOutcome ProposeRule(const RuleSample& sample);

}  // namespace skerrivel
