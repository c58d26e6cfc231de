// Proposed rules: each example's own rule found again in its file, generated files of every kind
// the proposal knows, and samples that allow no proposal.
#include "engine/propose/rule_proposer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/profile/rule_profile.h"
#include "engine/propose/sample_scan.h"
#include "settings/profile_file.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

// A key as a person reads it: "^" for the line start, line breaks by name.
std::string Shown(const RuleKey& key, const CodePage& codePage) {
  const std::string end = key.endText == "\n"     ? "LF"
                          : key.endText == "\r\n" ? "CRLF"
                          : key.endText == "\r"   ? "CR"
                                                  : codePage.ToUtf8(key.endText);
  return (key.beginsAtLineStart ? std::string("^") : codePage.ToUtf8(key.beginText)) + " | " + end;
}

std::string Describe(const RuleProposal& p) {
  std::string d = "key 1: " + Shown(p.recordStart.key, p.codePage) + "\n";
  for (std::size_t i = 0; i < p.keys.size(); ++i) {
    const ProposedKey& k = p.keys[i];
    d += (i < p.proposed ? "  * " : "    ") + Shown(k.key, p.codePage) + " (usefulness " +
         std::to_string(k.usefulness) + ", e.g. " + p.codePage.ToUtf8(k.example) + ")\n";
  }
  return d;
}

// The begin strings of a rule, "^" for a key at the line start, unused keys left out.
std::vector<std::string> Begins(const Rule& rule) {
  std::vector<std::string> begins;
  for (const RuleKey& key : rule.keys) {
    if (key.Used())
      begins.push_back(key.beginsAtLineStart ? "^" : key.beginText);
  }
  return begins;
}

RuleProposal Propose(const std::string& text, CodePageId fallback = CodePageId::kUtf8) {
  const ProposalOutcome outcome = ProposeRule(SampleOf(text, true, fallback));
  EXPECT_TRUE(outcome.proposal) << static_cast<int>(outcome.reason);
  return outcome.proposal.value_or(RuleProposal{});
}

// Every example's rule and its text: a kep.ini in the example's folder, or NAME.ini beside the
// example's folder NAME; the text is the first file of the folder (by name) that is neither a
// rule, an expected report, a picture nor compressed.
struct Example {
  fs::path ini;
  fs::path text;
};

std::vector<Example> Examples() {
  const fs::path examples = fs::path(SKERRIVEL_SOURCE_DIR) / "examples";
  std::vector<Example> found;
  const auto firstText = [](const fs::path& folder) {
    std::vector<fs::path> texts;
    for (const auto& file : fs::recursive_directory_iterator(folder)) {
      const std::string name = file.path().filename().string();
      if (file.is_regular_file() && file.path().extension() != ".ini" &&
          name.rfind("expected", 0) != 0 && file.path().extension() != ".png" &&
          file.path().extension() != ".gz")
        texts.push_back(file.path());
    }
    std::sort(texts.begin(), texts.end());
    return texts.empty() ? fs::path() : texts.front();
  };
  for (const auto& entry : fs::directory_iterator(examples)) {
    const fs::path& path = entry.path();
    fs::path ini;
    fs::path folder;
    if (entry.is_directory() && fs::exists(path / "kep.ini")) {
      ini = path / "kep.ini";
      folder = path;
    } else if (path.extension() == ".ini" && fs::is_directory(examples / path.stem())) {
      ini = path;
      folder = examples / path.stem();
    }
    if (!ini.empty() && !firstText(folder).empty())
      found.push_back({ini, firstText(folder)});
  }
  std::sort(found.begin(), found.end(),
            [](const Example& a, const Example& b) { return a.ini < b.ini; });
  return found;
}

// The proposal for each example starts records where the example's rule does and lists every
// begin string that rule has, with the end the rule gives it where the rule takes the key; the
// proposed rule gives the example's rows their first key.
TEST(RuleProposer, FindsEachExamplesOwnBeginStrings) {
  const std::vector<Example> examples = Examples();
  ASSERT_GE(examples.size(), 3u);
  for (const Example& example : examples) {
    SCOPED_TRACE(example.text.string());
    const ProfileFile ini(example.ini);
    const Rule own = LoadRule(ini);
    const SampleOutcome read = ReadRuleSample(example.text.string(), LoadCodePage(ini).id());
    ASSERT_FALSE(read.error);
    const ProposalOutcome outcome = ProposeRule(read.sample);
    ASSERT_TRUE(outcome.proposal);
    const RuleProposal& proposal = *outcome.proposal;
    SCOPED_TRACE(Describe(proposal));
    EXPECT_EQ(proposal.codePage.id(), LoadCodePage(ini).id() == CodePageId::kShiftJis
                                          ? CodePageId::kShiftJis
                                          : proposal.codePage.id());
    EXPECT_EQ(proposal.recordStart.key.beginText, own.keys[KeyIndex{0}].beginText);
    EXPECT_EQ(proposal.recordStart.key.endText, own.keys[KeyIndex{0}].endText);
    std::vector<std::string> listed = {proposal.recordStart.key.beginText};
    for (const ProposedKey& key : proposal.keys)
      listed.push_back(key.key.beginText);
    for (const std::string& begin : Begins(own))
      EXPECT_NE(std::find(listed.begin(), listed.end(), begin), listed.end())
          << proposal.codePage.ToUtf8(begin);

    const SampleRows rows =
        ScanSample(read.sample.text, proposal.ProposedRule(), proposal.codePage);
    const SampleRows ownRows = ScanSample(read.sample.text, own, proposal.codePage);
    ASSERT_GT(rows.rows, 0u);
    EXPECT_EQ(rows.values[KeyIndex{0}], ownRows.values[KeyIndex{0}]);
  }
}

// Generated files of each kind: what key 1 must be, begin strings the proposed rule must take,
// and the values of the first full record under it.
struct GeneratedCase {
  const char* name;
  std::string text;  // UTF-8, converted to the case's code page
  CodePageId codePage;
  std::string recordStart;          // "^" for the line start
  std::vector<std::string> begins;  // proposed besides key 1, in any order
  std::string firstValue;           // key 1's in the first record
};

std::string Lines(const std::vector<std::string>& lines, const std::string& lineBreak = "\n") {
  std::string text;
  for (const std::string& line : lines)
    text += line + lineBreak;
  return text;
}

std::vector<GeneratedCase> GeneratedCases() {
  std::mt19937 random(7);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const std::vector<std::string> customers = {"鈴木工業", "山田商事", "田中電機", "佐藤物産"};
  const std::vector<std::string> people = {"高橋", "佐藤", "伊藤"};
  const std::vector<std::string> levels = {"INFO", "INFO", "INFO", "WARN", "ERROR"};
  std::vector<GeneratedCase> cases;

  std::vector<std::string> slips = {"売上一覧", "出力日：2026/12/01", ""};
  for (int n = 0; n < 60; ++n) {
    slips.push_back("伝票番号：U" + std::to_string(1000 + n));
    slips.push_back("得意先：" + customers[pick(4)]);
    slips.push_back("担当者：" + people[pick(3)]);
    slips.push_back("金額：" + std::to_string(100 * (1 + pick(90))) + " 円");
    slips.push_back("");
  }
  for (const CodePageId codePage : {CodePageId::kShiftJis, CodePageId::kEucJp, CodePageId::kUtf8}) {
    cases.push_back({"BlocksOfLabelledLines",
                     Lines(slips, "\r\n"),
                     codePage,
                     "伝票番号：",
                     {"得意先：", "担当者：", "金額："},
                     "U1000"});
  }

  std::vector<std::string> tokens;
  for (int n = 0; n < 300; ++n) {
    tokens.push_back("ts=2026-12-01T10:" + std::to_string(10 + n / 60) + ":" +
                     std::to_string(10 + n % 50) + " level=" + levels[pick(5)] + " user=u" +
                     std::to_string(pick(8)) + " status=" + std::to_string(200 + 100 * pick(3)) +
                     " took=" + std::to_string(pick(900)) + "ms");
  }
  cases.push_back({"NameValueTokens",
                   Lines(tokens),
                   CodePageId::kUtf8,
                   "ts=",
                   {"level=", "user=", "status="},
                   "2026-12-01T10:10:10"});

  std::vector<std::string> json;
  for (int n = 0; n < 300; ++n) {
    json.push_back("{\"time\": \"2026-12-01T10:00:" + std::to_string(10 + n % 50) +
                   "\", \"level\": \"" + levels[pick(5)] + "\", \"user\": \"u" +
                   std::to_string(pick(8)) + "\", \"ms\": " + std::to_string(pick(900)) + "}");
  }
  cases.push_back({"JsonLines",
                   Lines(json),
                   CodePageId::kUtf8,
                   "\"time\": \"",
                   {"\"level\": \"", "\"user\": \""},
                   "2026-12-01T10:00:10"});

  std::vector<std::string> report = {"Daily orders", "============", ""};
  for (int n = 0; n < 80; ++n) {
    report.push_back("Order ID   : " + std::to_string(5000 + n));
    report.push_back("Customer   : " + std::string(n % 3 == 0   ? "ACME"
                                                   : n % 3 == 1 ? "Globex"
                                                                : "Initech"));
    report.push_back("Status     : " + std::string(pick(2) == 0 ? "shipped" : "open"));
    report.push_back("Total      : " + std::to_string(10 + pick(500)) + ".00");
    report.push_back("----------");
  }
  cases.push_back({"KeyColonValueReport",
                   Lines(report),
                   CodePageId::kUtf8,
                   "Order ID   : ",
                   {"Customer   : ", "Status     : ", "Total      : "},
                   "5000"});

  std::vector<std::string> log;
  for (int n = 0; n < 400; ++n) {
    log.push_back("2026-12-01 10:" + std::to_string(10 + n / 60) + ":" +
                  std::to_string(10 + n % 50) + "," + std::to_string(100 + pick(900)) + " [" +
                  levels[pick(5)] + "] worker-" + std::to_string(pick(4)) + ": job " +
                  std::to_string(n) + " done");
  }
  cases.push_back(
      {"LogWithoutLabels", Lines(log), CodePageId::kUtf8, "^", {"["}, "2026-12-01 10:10:10"});
  return cases;
}

TEST(RuleProposer, ProposesForEveryKindOfFile) {
  for (const GeneratedCase& c : GeneratedCases()) {
    const CodePage codePage(c.codePage);
    SCOPED_TRACE(std::string(c.name) + " in " + std::string(codePage.Name()));
    const std::string text = *codePage.FromUtf8(c.text);
    const RuleProposal proposal = Propose(text, CodePageId::kUtf8);
    SCOPED_TRACE(Describe(proposal));
    EXPECT_EQ(proposal.codePage.id(), c.codePage);
    const RuleKey& start = proposal.recordStart.key;
    EXPECT_EQ(start.beginsAtLineStart ? std::string("^") : codePage.ToUtf8(start.beginText),
              c.recordStart);
    const Rule rule = proposal.ProposedRule();
    const SampleRows rows = ScanSample(text, rule, codePage);
    ASSERT_GT(rows.rows, 0u);
    // The first row that has key 1's value is the first record.
    const std::vector<std::string>& starts = rows.values[KeyIndex{0}];
    std::size_t first = 0;
    while (first < starts.size() && starts[first].empty())
      ++first;
    ASSERT_LT(first, starts.size());
    EXPECT_EQ(codePage.ToUtf8(starts[first]), c.firstValue);
    for (const std::string& begin : c.begins) {
      const std::string bytes = *codePage.FromUtf8(begin);
      bool taken = false;
      for (const KeyIndex k : kKeyIndexes) {
        if (rule.keys[k].beginText == bytes && !rule.keys[k].beginsAtLineStart) {
          taken = true;
          EXPECT_FALSE(rows.values[k][first].empty()) << begin;
        }
      }
      EXPECT_TRUE(taken) << begin;
    }
  }
}

// The same sample gives the same proposal, key for key and figure for figure.
TEST(RuleProposer, SameSampleSameProposal) {
  for (const GeneratedCase& c : GeneratedCases()) {
    const std::string text = *CodePage(c.codePage).FromUtf8(c.text);
    EXPECT_EQ(Describe(Propose(text)), Describe(Propose(text))) << c.name;
  }
}

// Nothing to propose from: no text, no text but spaces, bytes that are no text; each says why.
TEST(RuleProposer, SamplesWithoutAProposalSayWhy) {
  std::string binary;
  for (int i = 0; i < 4096; ++i)
    binary += static_cast<char>(i * 7 % 256);
  struct Case {
    const char* name;
    std::string text;
    NoProposal reason;
  };
  const Case cases[] = {
      {"Empty", "", NoProposal::kEmpty},
      {"OnlyBlankLines", "\n  \n\t\n", NoProposal::kEmpty},
      {"Binary", binary, NoProposal::kNotText},
      {"Utf16WithoutAMark", std::string("a\0b\0c\0d\0\n\0", 10), NoProposal::kNotText},
  };
  for (const Case& c : cases) {
    const ProposalOutcome outcome = ProposeRule(SampleOf(c.text, true, CodePageId::kUtf8));
    EXPECT_FALSE(outcome.proposal) << c.name;
    EXPECT_EQ(outcome.reason, c.reason) << c.name;
  }
}

// One line of four megabytes with nothing that repeats on a line of its own: whatever is proposed
// takes values from it, and nothing but its sample is looked at.
TEST(RuleProposer, OneHugeLineIsLookedAtOnlyInPart) {
  std::string line;
  while (line.size() < kSampleBytes)
    line += "id=" + std::to_string(line.size()) + " name=x ";
  const ProposalOutcome outcome = ProposeRule(SampleOf(line, false, CodePageId::kUtf8));
  if (outcome.proposal) {
    const SampleRows rows = ScanSample(line.substr(0, 1 << 20), outcome.proposal->ProposedRule(),
                                       CodePage(CodePageId::kUtf8));
    EXPECT_GT(rows.rows, 0u);
  }
}

}  // namespace
}  // namespace skerrivel
