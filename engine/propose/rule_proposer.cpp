// Proposing a rule: for each record start the sample suggests, the candidate keys are checked by
// picking the sample up with them, the useful ones kept, and the record start whose keys are worth
// most wins.
#include "engine/propose/rule_proposer.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "engine/propose/candidate_keys.h"
#include "engine/propose/sample_lines.h"
#include "engine/propose/sample_scan.h"

namespace skerrivel {
namespace {

// How much of the sample is looked at: enough records to tell, few enough to check many rules
// over it in a fraction of a second.
constexpr std::size_t kLookedAtBytes = std::size_t{1} << 20;
constexpr std::size_t kLookedAtLines = 5000;
// Candidates checked one by one with key 1, the most promising first.
constexpr std::size_t kMostChecked = 16;
// Keys listed besides key 1, the proposed ones among them.
constexpr std::size_t kMostListed = 12;
// The share of a key's values that the rule must take as they stand in the text.
constexpr double kRightShare = 0.8;
// A key found in fewer records than this share is not proposed.
constexpr double kLeastPresence = 0.3;

// How the values of a key would serve: those that repeat enough to group on, or that tell records
// apart (times, ids), more than those that do neither, and a constant least.
double ValueWorth(std::size_t values, std::size_t distinct) {
  if (values == 0)
    return 0;
  if (distinct <= 1)
    return 0.1;
  if (distinct * 10 >= values * 9)
    return 0.8;
  // Groups of two records or more on average.
  if (distinct * 2 <= values)
    return 1.0;
  return 0.6;
}

// Whether most values hold a time of day: digits, a colon, digits.
bool MostlyTimes(const std::vector<std::string>& values) {
  std::size_t times = 0;
  for (const std::string& value : values) {
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      if (value[i] == ':' && value[i - 1] >= '0' && value[i - 1] <= '9' && value[i + 1] >= '0' &&
          value[i + 1] <= '9') {
        ++times;
        break;
      }
    }
  }
  return !values.empty() && times * 5 >= values.size() * 4;
}

// The non-empty values one key took, in row order.
std::vector<std::string> TakenValues(const SampleRows& sample, KeyIndex key) {
  std::vector<std::string> values;
  for (const std::string& value : sample.values[key]) {
    if (!value.empty())
      values.push_back(value);
  }
  return values;
}

std::vector<std::string> NonEmpty(const std::vector<std::string>& values) {
  std::vector<std::string> kept;
  for (const std::string& value : values) {
    if (!value.empty())
      kept.push_back(value);
  }
  return kept;
}

// How many of the values wanted the rule took in the same order, allowing a few extra or missing
// on either side between them.
std::size_t InOrderMatches(const std::vector<std::string>& wanted,
                           const std::vector<std::string>& taken) {
  constexpr std::size_t kResync = 4;
  std::size_t matches = 0;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < wanted.size() && j < taken.size()) {
    if (wanted[i] == taken[j]) {
      ++matches;
      ++i;
      ++j;
      continue;
    }
    bool resynced = false;
    for (std::size_t d = 1; d <= kResync && !resynced; ++d) {
      if (j + d < taken.size() && wanted[i] == taken[j + d]) {
        j += d;
        resynced = true;
      } else if (i + d < wanted.size() && wanted[i + d] == taken[j]) {
        i += d;
        resynced = true;
      }
    }
    if (!resynced) {
      ++i;
      ++j;
    }
  }
  return matches;
}

// One candidate as the scan of the sample found it.
struct Checked {
  const CandidateKey* candidate = nullptr;
  ProposedKey proposed;
};

// Everything about the sample that every record start's check shares.
class Proposer {
 public:
  Proposer(std::string_view text, const CodePage& codePage, const SampleLines& lines,
           const SampleCandidates& candidates)
      : text_(text), codePage_(codePage), lines_(lines), candidates_(candidates) {}

  // The proposal for one record start, and what its keys are worth together; nullopt when the
  // record start itself does not take its values.
  std::optional<std::pair<RuleProposal, double>> TryRecordStart(const CandidateKey& start) {
    Rule rule;
    rule.keys[KeyIndex{0}] = start.key;
    const SampleRows alone = ScanSample(text_, rule, codePage_);
    const std::vector<std::string> wanted = NonEmpty(start.expected);
    const std::vector<std::string> taken = TakenValues(alone, KeyIndex{0});
    if (wanted.empty() || InOrderMatches(wanted, taken) * 5 < wanted.size() * 4)
      return std::nullopt;
    RuleProposal proposal;
    proposal.codePage = codePage_;
    proposal.lineBreak = lines_.lineBreak;
    proposal.recordStart = Describe(start.key, alone, KeyIndex{0});
    double worth = proposal.recordStart.usefulness;
    // A record start that is the time is what a log's user looks for first.
    if (MostlyTimes(taken))
      worth += 0.5;

    const std::vector<int> recordOfLine = RecordsOf(start);
    const std::size_t records = std::max<std::size_t>(
        1,
        static_cast<std::size_t>(*std::max_element(recordOfLine.begin(), recordOfLine.end()) + 1));
    std::vector<Checked> kept;
    for (const CandidateKey* candidate : Promising(start, recordOfLine, records)) {
      Rule pair = rule;
      pair.keys[KeyIndex{1}] = candidate->key;
      const SampleRows scanned = ScanSample(text_, pair, codePage_);
      if (!TakesItsValues(*candidate, scanned, KeyIndex{1}))
        continue;
      Checked checked{candidate, Describe(candidate->key, scanned, KeyIndex{1})};
      if (checked.proposed.presence >= kLeastPresence)
        kept.push_back(std::move(checked));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Checked& a, const Checked& b) {
      return a.proposed.usefulness > b.proposed.usefulness;
    });

    // The most useful keys that still take their values all together.
    std::vector<const Checked*> chosen;
    for (const Checked& checked : kept) {
      if (chosen.size() == kMostProposedKeys)
        break;
      std::vector<const Checked*> trial = chosen;
      trial.push_back(&checked);
      if (AllTakeTheirValues(start, trial))
        chosen = std::move(trial);
    }
    for (const Checked* checked : chosen) {
      proposal.keys.push_back(checked->proposed);
      worth += checked->proposed.usefulness;
    }
    proposal.proposed = chosen.size();
    for (const Checked& checked : kept) {
      if (proposal.keys.size() >= kMostListed)
        break;
      if (std::find(chosen.begin(), chosen.end(), &checked) == chosen.end())
        proposal.keys.push_back(checked.proposed);
    }
    return std::make_pair(std::move(proposal), worth);
  }

 private:
  // The record each line belongs to, -1 before the first: every line its own when key 1 begins
  // at line starts, else from each line key 1 is found on.
  std::vector<int> RecordsOf(const CandidateKey& start) const {
    std::vector<int> records(lines_.lines.size(), -1);
    if (start.key.beginsAtLineStart) {
      for (std::size_t i = 0; i < records.size(); ++i)
        records[i] = static_cast<int>(i);
      return records;
    }
    int record = -1;
    std::size_t next = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (next < start.lines.size() && start.lines[next] == i) {
        ++record;
        ++next;
      }
      records[i] = record;
    }
    return records;
  }

  // The candidates worth checking with this record start: other begin strings found in enough
  // records and seldom twice on a line, the most promising first.
  std::vector<const CandidateKey*> Promising(const CandidateKey& start,
                                             const std::vector<int>& recordOfLine,
                                             std::size_t records) const {
    struct Promise {
      const CandidateKey* candidate;
      double worth;
    };
    std::vector<Promise> promises;
    for (const CandidateKey& candidate : candidates_.keys) {
      if (!start.key.beginsAtLineStart && candidate.key.beginText == start.key.beginText)
        continue;
      if (candidate.linesWithMore * 5 > candidate.lines.size())
        continue;
      std::set<int> inRecords;
      for (const std::size_t line : candidate.lines) {
        if (recordOfLine[line] >= 0)
          inRecords.insert(recordOfLine[line]);
      }
      const double presence = static_cast<double>(inRecords.size()) / static_cast<double>(records);
      if (presence < kLeastPresence)
        continue;
      const std::vector<std::string> values = NonEmpty(candidate.expected);
      const std::set<std::string> distinct(values.begin(), values.end());
      promises.push_back({&candidate, presence * ValueWorth(values.size(), distinct.size())});
    }
    std::stable_sort(promises.begin(), promises.end(),
                     [](const Promise& a, const Promise& b) { return a.worth > b.worth; });
    std::vector<const CandidateKey*> promising;
    for (std::size_t i = 0; i < promises.size() && i < kMostChecked; ++i)
      promising.push_back(promises[i].candidate);
    return promising;
  }

  static bool TakesItsValues(const CandidateKey& candidate, const SampleRows& scanned,
                             KeyIndex key) {
    const std::vector<std::string> wanted = NonEmpty(candidate.expected);
    const std::vector<std::string> taken = TakenValues(scanned, key);
    const std::size_t most = std::max(wanted.size(), taken.size());
    return most > 0 && static_cast<double>(InOrderMatches(wanted, taken)) >=
                           kRightShare * static_cast<double>(most);
  }

  bool AllTakeTheirValues(const CandidateKey& start, const std::vector<const Checked*>& keys) {
    Rule rule;
    rule.keys[KeyIndex{0}] = start.key;
    for (std::size_t i = 0; i < keys.size(); ++i)
      rule.keys[KeyIndex{static_cast<int>(i) + 1}] = keys[i]->candidate->key;
    const SampleRows scanned = ScanSample(text_, rule, codePage_);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!TakesItsValues(*keys[i]->candidate, scanned, KeyIndex{static_cast<int>(i) + 1}))
        return false;
    }
    return true;
  }

  static ProposedKey Describe(const RuleKey& key, const SampleRows& scanned, KeyIndex at) {
    ProposedKey proposed;
    proposed.key = key;
    const std::vector<std::string> taken = TakenValues(scanned, at);
    const std::set<std::string> distinct(taken.begin(), taken.end());
    proposed.distinct = distinct.size();
    proposed.presence = scanned.rows == 0
                            ? 0
                            : static_cast<double>(taken.size()) / static_cast<double>(scanned.rows);
    proposed.usefulness =
        std::min(1.0, proposed.presence) * ValueWorth(taken.size(), distinct.size());
    if (!taken.empty())
      proposed.example = taken.front();
    return proposed;
  }

  std::string_view text_;
  const CodePage& codePage_;
  const SampleLines& lines_;
  const SampleCandidates& candidates_;
};

}  // namespace

Rule RuleProposal::RuleOf(const std::vector<std::size_t>& picked) const {
  Rule rule;
  rule.keys[KeyIndex{0}] = recordStart.key;
  int next = 1;
  for (const std::size_t i : picked) {
    if (next >= kKeyCount || i >= keys.size())
      break;
    rule.keys[KeyIndex{next++}] = keys[i].key;
  }
  return rule;
}

Rule RuleProposal::ProposedRule() const {
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < proposed; ++i)
    picked.push_back(i);
  return RuleOf(picked);
}

ProposalOutcome ProposeRule(const RuleSample& sample) {
  ProposalOutcome outcome;
  if (sample.notText) {
    outcome.reason = NoProposal::kNotText;
    return outcome;
  }
  std::string_view text = sample.text;
  if (text.size() > kLookedAtBytes) {
    // Whole lines only, unless one line is longer than all that is looked at.
    const std::size_t lastBreak = text.substr(0, kLookedAtBytes).find_last_of("\r\n");
    text = text.substr(0, lastBreak == std::string_view::npos ? kLookedAtBytes : lastBreak + 1);
  }
  const SampleLines lines = SplitLines(text, kLookedAtLines);
  text = text.substr(0, lines.end);
  const SampleCandidates candidates = GatherCandidates(lines, sample.codePage);
  if (candidates.nonEmptyLines == 0) {
    outcome.reason = NoProposal::kEmpty;
    return outcome;
  }
  Proposer proposer(text, sample.codePage, lines, candidates);
  double best = -1;
  for (const CandidateKey& start : candidates.recordStarts) {
    std::optional<std::pair<RuleProposal, double>> tried = proposer.TryRecordStart(start);
    if (tried && tried->second > best) {
      best = tried->second;
      outcome.proposal = std::move(tried->first);
    }
  }
  if (!outcome.proposal)
    outcome.reason = NoProposal::kNoRecordStart;
  return outcome;
}

}  // namespace skerrivel
