// The library of named rules: the names it refuses and why, the round trip of a rule through its
// file, broken files named while the others are listed, and writers in several processes that
// never lose a rule or leave one half written.
#include "engine/profile/rule_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/profile/rule_profile.h"
#include "settings/profile_file.h"
#include "tests/kit/scratch_folder_test.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;
using Kind = LibraryOutcome::Kind;

RuleForm FormFor(const std::string& key1) {
  RuleForm form;
  form.beginTexts = {key1, "level=", "", "", ""};
  form.endTexts = {" ", " ", "", "", ""};
  form.endKinds = {0, 0, 0, 0, 3};
  form.codePage = CodePage(CodePageId::kUtf8);
  form.csvLineNumbers = false;
  return form;
}

class RuleLibraryTest : public testing::ScratchFolderTest {
 protected:
  fs::path ini() const { return folder() / "kep.ini"; }
  RuleLibrary library_ = RuleLibrary::Beside(folder() / "kep.ini");
};

// Every refused name, with the message each language gives; nothing is written for any.
TEST_F(RuleLibraryTest, RefusedNamesSayWhy) {
  struct Case {
    std::string name;
    RuleNameProblem problem;
    std::string english;
    std::string japanese;
  };
  const Case cases[] = {
      {"", RuleNameProblem::kEmpty, "the rule has no name", "ルールの名前がありません"},
      {std::string(65, 'a'), RuleNameProblem::kTooLong, "the rule's name is longer than 64 bytes",
       "ルールの名前が長すぎます (64 バイトまで)"},
      {"logs/web", RuleNameProblem::kPathSeparator,
       "a rule's name cannot hold \"/\" or \"\\\": logs/web",
       "ルールの名前に「/」「\\」は使えません: logs/web"},
      {"a\\b", RuleNameProblem::kPathSeparator, "a rule's name cannot hold \"/\" or \"\\\": a\\b",
       "ルールの名前に「/」「\\」は使えません: a\\b"},
      {"..", RuleNameProblem::kDots, "a rule's name cannot hold \"..\" or start with \".\": ..",
       "ルールの名前に「..」は使えず、「.」で始めることもできません: .."},
      {"a..b", RuleNameProblem::kDots, "a rule's name cannot hold \"..\" or start with \".\": a..b",
       "ルールの名前に「..」は使えず、「.」で始めることもできません: a..b"},
      {".hidden", RuleNameProblem::kDots,
       "a rule's name cannot hold \"..\" or start with \".\": .hidden",
       "ルールの名前に「..」は使えず、「.」で始めることもできません: .hidden"},
      {"tab\there", RuleNameProblem::kControl, "a rule's name cannot hold control characters",
       "ルールの名前に制御文字は使えません"},
      {"line\nbreak", RuleNameProblem::kControl, "a rule's name cannot hold control characters",
       "ルールの名前に制御文字は使えません"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRuleName(c.name), c.problem) << c.name;
    const LibraryOutcome saved = library_.Save(c.name, FormFor("id="), {}, true);
    EXPECT_EQ(saved.kind, Kind::kBadName) << c.name;
    EXPECT_EQ(LibraryMessage(saved, false), c.english);
    EXPECT_EQ(LibraryMessage(saved, true), c.japanese);
    EXPECT_EQ(library_.Rename("x", c.name).kind, Kind::kBadName) << c.name;
    EXPECT_EQ(library_.Remove(c.name).kind, Kind::kBadName) << c.name;
  }
  EXPECT_EQ(CheckRuleName("web アクセス-2"), RuleNameProblem::kNone);
  EXPECT_EQ(CheckRuleName(std::string(64, 'a')), RuleNameProblem::kNone);
  EXPECT_FALSE(fs::exists(library_.folder()));
}

// Saved, a rule is a section RULE in kep.ini's form that kep.ini itself could hold; listed with
// its patterns; loaded back as the form; renamed and removed. An existing name is refused unless
// replacing is asked for, and every refusal names the rule.
TEST_F(RuleLibraryTest, RoundTripThroughItsFile) {
  ASSERT_FALSE(library_.Save("web", FormFor("time="), {"*.access.log", "web-*.txt"}, false));
  ASSERT_FALSE(library_.Save("app", FormFor("ts="), {}, false));
  const LibraryOutcome again = library_.Save("web", FormFor("other="), {}, false);
  EXPECT_EQ(again.kind, Kind::kExists);
  EXPECT_EQ(LibraryMessage(again, true), "ルール「web」はもうあります");
  EXPECT_EQ(LibraryMessage(again, false), "a rule named web already exists");

  const std::string bytes = ReadBytes(library_.PathOf("web"));
  EXPECT_EQ(bytes.rfind("[RULE]\nKEY1=time=\n", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("\nCODEPAGE=65001\nFILES=*.access.log;web-*.txt\n"), std::string::npos);
  const Rule asKepIni = LoadRule(ProfileFile(library_.PathOf("web")));
  EXPECT_EQ(asKepIni.keys[KeyIndex{0}].beginText, "time=");
  EXPECT_EQ(asKepIni.keys[KeyIndex{4}].endText, "\n");

  RuleLibrary::Listing listing = library_.List();
  ASSERT_EQ(listing.rules.size(), 2u);
  EXPECT_EQ(listing.rules[0].name, "app");
  EXPECT_EQ(listing.rules[1].name, "web");
  EXPECT_EQ(listing.rules[1].filePatterns, (std::vector<std::string>{"*.access.log", "web-*.txt"}));
  EXPECT_EQ(RuleForFile(listing, "/var/log/site.access.log"), "web");
  EXPECT_EQ(RuleForFile(listing, "web-1.txt"), "web");
  EXPECT_EQ(RuleForFile(listing, "/x/.access.log"), std::nullopt);  // a dot file matches no "*"
  EXPECT_EQ(RuleForFile(listing, "app.log"), std::nullopt);

  // Stored into kep.ini as the rule dialog stores it, it is the active rule.
  LibraryOutcome loaded;
  const std::optional<RuleForm> form = library_.LoadForm("web", loaded);
  ASSERT_TRUE(form);
  ProfileFile settings(ini());
  ASSERT_EQ(StoreRuleForm(settings, *form).result, RuleStoreResult::kStored);
  EXPECT_EQ(ActiveRuleName(library_, listing, settings), "web");
  ASSERT_EQ(StoreRuleForm(settings, FormFor("else=")).result, RuleStoreResult::kStored);
  EXPECT_EQ(ActiveRuleName(library_, listing, settings), std::nullopt);

  EXPECT_EQ(library_.Rename("web", "app").kind, Kind::kExists);
  EXPECT_EQ(library_.Rename("gone", "new").kind, Kind::kMissing);
  ASSERT_FALSE(library_.Rename("web", "ウェブ"));
  ASSERT_FALSE(library_.Save("app", FormFor("ts2="), {}, true));
  EXPECT_EQ(library_.Remove("web").kind, Kind::kMissing);
  ASSERT_FALSE(library_.Remove("app"));
  listing = library_.List();
  ASSERT_EQ(listing.rules.size(), 1u);
  EXPECT_EQ(listing.rules[0].name, "ウェブ");
  EXPECT_EQ(listing.rules[0].filePatterns.size(), 2u);
  EXPECT_EQ(library_.ReadRule("app").outcome.kind, Kind::kMissing);
}

// A file of the library that holds no rule, or cannot be read, is named; the others are listed.
// Files whose names the library never gives (temporaries, other endings) are not its rules.
TEST_F(RuleLibraryTest, BrokenFilesAreNamedAndTheOthersListed) {
  ASSERT_FALSE(library_.Save("good", FormFor("id="), {}, false));
  WriteBytes(library_.folder() / "empty.ini", "");
  WriteBytes(library_.folder() / "junk.ini", "\x01\x02 not a rule\n");
  WriteBytes(library_.folder() / "notes.txt", "[RULE]\nKEY1=x\n");
  WriteBytes(library_.folder() / ".good.ini.tmp-0123456789abcdef", "[RULE]\nKEY1=x\n");
  fs::create_directory(library_.folder() / "folder.ini");
  const bool root = ::geteuid() == 0;
  WriteBytes(library_.folder() / "secret.ini", "[RULE]\nKEY1=x\n");
  ::chmod((library_.folder() / "secret.ini").c_str(), 0);

  const RuleLibrary::Listing listing = library_.List();
  ASSERT_EQ(listing.rules.size(), root ? 2u : 1u);
  EXPECT_EQ(listing.rules[0].name, "good");
  std::vector<std::string> broken;
  for (const BrokenRuleFile& file : listing.broken)
    broken.push_back(fs::path(file.path).filename().string() + ": " +
                     BrokenRuleMessage(file, true));
  std::vector<std::string> expected = {
      "empty.ini: " + (library_.folder() / "empty.ini").string() + " にルールがありません",
      "folder.ini: " + (library_.folder() / "folder.ini").string() +
          " へのアクセスは拒否されました。",
      "junk.ini: " + (library_.folder() / "junk.ini").string() + " にルールがありません"};
  if (!root)
    expected.push_back("secret.ini: " + (library_.folder() / "secret.ini").string() +
                       " へのアクセスは拒否されました。");
  EXPECT_EQ(broken, expected);
  EXPECT_EQ(library_.ReadRule("junk").outcome.kind, Kind::kNoRule);
  EXPECT_EQ(LibraryMessage(library_.ReadRule("junk").outcome, true),
            "ルール「junk」のファイルにルールがありません");
}

// Processes that save the same names without replacing, all at once: each name is won by exactly
// one of them, the others are told it exists, and the file holds the winner's rule whole; the
// names each saves alone all end up listed.
TEST_F(RuleLibraryTest, WritersInSeveralProcessesLoseNoRule) {
  constexpr int kWriters = 6;
  constexpr int kNames = 40;
  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    children[w] = ::fork();
    if (children[w] == 0) {
      RuleLibrary library = RuleLibrary::Beside(ini());
      std::ofstream won(folder() / ("won-" + std::to_string(w)));
      for (int n = 0; n < kNames; ++n) {
        const std::string key = "w" + std::to_string(w) + "n" + std::to_string(n) + "=";
        const LibraryOutcome shared =
            library.Save("shared" + std::to_string(n), FormFor(key), {}, false);
        if (!shared)
          won << n << "\n";
        else if (shared.kind != Kind::kExists)
          ::_exit(2);
        if (library.Save("own" + std::to_string(w) + "-" + std::to_string(n), FormFor(key), {},
                         false))
          ::_exit(3);
      }
      won.close();
      ::_exit(won ? 0 : 4);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<int> winners(kNames, -1);
  for (int w = 0; w < kWriters; ++w) {
    std::ifstream won(folder() / ("won-" + std::to_string(w)));
    for (int n; won >> n;) {
      EXPECT_EQ(winners[n], -1) << "shared" << n << " won twice";
      winners[n] = w;
    }
  }
  const RuleLibrary::Listing listing = library_.List();
  EXPECT_TRUE(listing.broken.empty());
  EXPECT_EQ(listing.rules.size(), static_cast<std::size_t>(kNames + kWriters * kNames));
  for (int n = 0; n < kNames; ++n) {
    ASSERT_GE(winners[n], 0) << "shared" << n << " won by nobody";
    const Rule rule = LoadRule(ProfileFile(library_.PathOf("shared" + std::to_string(n))));
    EXPECT_EQ(rule.keys[KeyIndex{0}].beginText,
              "w" + std::to_string(winners[n]) + "n" + std::to_string(n) + "=");
    EXPECT_EQ(rule.keys[KeyIndex{1}].beginText, "level=");
  }
}

}  // namespace
}  // namespace skerrivel
