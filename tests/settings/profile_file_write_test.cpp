// ProfileFile::WriteString: where values land, what stays byte for byte, and failing safely.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/profile/kep_keys.h"
#include "settings/profile_file.h"
#include "tests/kit/file_error_check.h"
#include "tests/kit/scratch_folder_test.h"
#include "tests/os/denied_permission.h"
#include "tests/settings/file_size_limit.h"

namespace skerrivel {
namespace {

using namespace std::string_view_literals;

// One row of the table below: before is written to kep.ini, one WriteString call is made with
// section, key and value, and the whole file must then equal after. Comparing all the bytes is
// what shows that comments, junk, blanks and line ends were left alone.
struct WriteCase {
  const char* name;
  std::string_view before;
  const char* section;
  const char* key;
  std::string_view value;
  std::string_view after;
};

// The rows fix where a value lands. A found key has only its value replaced: "key1 = old " becomes
// "key1 = new ", keeping spelling and blanks. A new key goes below the last key of the first
// matching section, ahead of blank lines or comments that follow, and a new section goes to the
// end of the file. Added lines use the file's own line ends, and a last line without a break gets
// one before anything is added below it.
const WriteCase kWriteCases[] = {
    {"ReplaceKeepsEveryOtherLine",
     "; hand comment\r\n[RULE]\r\nkey1 = old \r\nUNKNOWN=x\r\njunk line\r\n\r\n[COL]\r\n0=100\r\n",
     "RULE", "KEY1", "new",
     "; hand comment\r\n[RULE]\r\nkey1 = new \r\nUNKNOWN=x\r\njunk line\r\n\r\n[COL]\r\n0=100\r\n"},
    {"ReplaceEmptyValue", "[RULE]\nCSV1=\nCSV2=1\n", "RULE", "CSV1", "0",
     "[RULE]\nCSV1=0\nCSV2=1\n"},
    {"ReplaceWithEmptyValue", "[RULE]\nCSV1=1\n", "RULE", "CSV1", "", "[RULE]\nCSV1=\n"},
    {"ReplaceKeepsKeySpelling", "[rule]\nKey1=a", "RULE", "KEY1", "b", "[rule]\nKey1=b"},
    {"PaddedNamesFindTheKey", "[RULE]\nKEY1=a\n", " RULE\t", "\tKEY1 ", "b", "[RULE]\nKEY1=b\n"},
    {"ReplaceFirstOfDuplicateKeys", "[RULE]\nKEY1=a\nKEY1=b\n", "RULE", "KEY1", "c",
     "[RULE]\nKEY1=c\nKEY1=b\n"},
    {"ShiftJisValueWrittenVerbatim", "[RULE]\nKEY1=a\n", "RULE", "KEY1", "\x83\x5C\x83\x7E\\~",
     "[RULE]\nKEY1=\x83\x5C\x83\x7E\\~\n"},
    {"NewKeyStaysInItsSection", "[RULE]\nKEY1=a\n\n[COL]\n0=1\n", "RULE", "KEY2", "b",
     "[RULE]\nKEY1=a\nKEY2=b\n\n[COL]\n0=1\n"},
    {"NewKeyAfterLastKeyOfSection", "[RULE]\nKEY1=a\n; about COL\n[COL]\n", "RULE", "KEY2", "b",
     "[RULE]\nKEY1=a\nKEY2=b\n; about COL\n[COL]\n"},
    {"NewKeyInSectionWithoutKeys", "[RULE]\n[COL]\n", "RULE", "KEY1", "a",
     "[RULE]\nKEY1=a\n[COL]\n"},
    {"NewKeyGoesToFirstOfDuplicateSections", "[RULE]\nKEY1=a\n[RULE]\nKEY3=c\n", "RULE", "KEY2",
     "b", "[RULE]\nKEY1=a\nKEY2=b\n[RULE]\nKEY3=c\n"},
    {"NewKeyAfterLastLineWithoutBreak", "[RULE]\nKEY1=a", "RULE", "KEY2", "b",
     "[RULE]\nKEY1=a\nKEY2=b\n"},
    {"NewSectionAtEnd", "[RULE]\nKEY1=a\n", "COL", "0", "100", "[RULE]\nKEY1=a\n[COL]\n0=100\n"},
    {"NewSectionAfterLastLineWithoutBreak", "[RULE]\nKEY1=a", "COL", "0", "100",
     "[RULE]\nKEY1=a\n[COL]\n0=100\n"},
    {"KeyBeforeAnySectionDoesNotCount", "KEY1=orphan\n", "RULE", "KEY1", "a",
     "KEY1=orphan\n[RULE]\nKEY1=a\n"},
    {"EmptyFile", "", "RULE", "KEY1", "a", "[RULE]\nKEY1=a\n"},
    {"CrLfStyleKept", "[RULE]\r\nKEY1=a\r\n", "RULE", "KEY2", "b",
     "[RULE]\r\nKEY1=a\r\nKEY2=b\r\n"},
    {"CrLfStyleForNewSection", "[RULE]\r\nKEY1=a", "COL", "0", "1",
     "[RULE]\r\nKEY1=a\r\n[COL]\r\n0=1\r\n"},
    {"CrOnlyStyleKept", "[RULE]\rKEY1=a\r", "RULE", "KEY2", "b", "[RULE]\rKEY1=a\rKEY2=b\r"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[RULE]\nKEY1=a\n", "RULE", "KEY1", "b",
     "\xEF\xBB\xBF[RULE]\nKEY1=b\n"},
    {"ByteOrderMarkOnly", "\xEF\xBB\xBF", "RULE", "KEY1", "a", "\xEF\xBB\xBF[RULE]\nKEY1=a\n"},
    {"BinaryJunkAndNulKept", "\0\xFF\x01junk\n[RULE]\nKEY1=a\0b\n\x80\0[\n"sv, "RULE", "KEY1", "c",
     "\0\xFF\x01junk\n[RULE]\nKEY1=c\n\x80\0[\n"sv},
    {"NulInNewValue", "[RULE]\n", "RULE", "KEY1", "a\0b"sv, "[RULE]\nKEY1=a\0b\n"sv},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const WriteCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

// Gives each row a scratch folder of its own, so the listing checked at the end holds only what
// that row's write left.
class WriteTable : public testing::ScratchFolderTest,
                   public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTable, ChangesOnlyTheValue) {
  const WriteCase& write = GetParam();
  const auto path = folder() / "kep.ini";
  WriteBytes(path, write.before);
  ProfileFile profile(path);
  ASSERT_TRUE(testing::Succeeded(profile.WriteString(write.section, write.key, write.value)));
  EXPECT_EQ(ReadBytes(path), write.after);
  // Reads back through the same object with names as the row spells them, padded or in another
  // case. No row writes "default", so that answer would mean the key was not found, and 100 leaves
  // room for every value in the table.
  EXPECT_EQ(profile.ReadString(write.section, write.key, "default", 100), write.value);
  // Nothing but kep.ini may be listed once the write has returned.
  EXPECT_EQ(Listing(), "kep.ini ");
}

// Row names must be unique and made of letters, digits and underscores, since they become part of
// the test names.
INSTANTIATE_TEST_SUITE_P(ProfileFile, WriteTable, ::testing::ValuesIn(kWriteCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

class ProfileFileWrite : public testing::ScratchFolderTest {};

// Neither config nor skerrivel exists yet, so the first write has to make both folders and the
// file. The expected bytes also pin the stored names: KEY1 and KEY1_LIST for key number 1, and a
// bare 0 for the first column width.
TEST_F(ProfileFileWrite, CreatesFileAndFolders) {
  const auto path = folder() / "config" / "skerrivel" / "kep.ini";
  ProfileFile profile(path);
  ASSERT_TRUE(testing::Succeeded(
      profile.WriteString(kep::kRuleSection, kep::BeginKey(KeyNumber{1}), "ID:")));
  ASSERT_TRUE(testing::Succeeded(
      profile.WriteString(kep::kRuleSection, kep::EndKindKey(KeyNumber{1}), "1")));
  ASSERT_TRUE(testing::Succeeded(
      profile.WriteString(kep::kColumnSection, kep::ColumnWidthKey(WidthSlot{0}), "100")));
  EXPECT_EQ(ReadBytes(path), "[RULE]\nKEY1=ID:\nKEY1_LIST=1\n[COL]\n0=100\n");
}

TEST_F(ProfileFileWrite, NewFileGetsUsualPermissions) {
  // The umask belongs to the whole process and decides a new file's mode, so it is set to a known
  // value: 0666 without the bits of 022 is 0644.
  const mode_t previous = ::umask(022);
  const auto path = folder() / "kep.ini";
  // The result is kept and checked only after the umask is restored, because a failing ASSERT
  // returns at once and would leave 022 in force for later tests.
  const FileError written = ProfileFile(path).WriteString("RULE", "KEY1", "a");
  ::umask(previous);
  ASSERT_TRUE(testing::Succeeded(written));
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
}

// A line of five megabytes that is neither a key nor a header has to be carried over unchanged
// while the key below it is replaced.
TEST_F(ProfileFileWrite, KeepsMegabyteLines) {
  const std::string junk(5 * 1024 * 1024, '\xA5');
  const auto path = folder() / "kep.ini";
  WriteBytes(path, "[RULE]\n" + junk + "\nKEY1=a\n");
  ASSERT_TRUE(testing::Succeeded(ProfileFile(path).WriteString("RULE", "KEY1", "b")));
  EXPECT_TRUE(ReadBytes(path) == "[RULE]\n" + junk + "\nKEY1=b\n");
}

TEST_F(ProfileFileWrite, SymlinkedFileStaysALink) {
  const auto real = folder() / "real.ini";
  const auto link = folder() / "kep.ini";
  WriteBytes(real, "[RULE]\nKEY1=a\n");
  // The relative target is resolved against the link's own folder. Renaming a new file over
  // kep.ini would turn the link into a plain file and leave real.ini old, so the write has to go
  // to what the link points at.
  std::filesystem::create_symlink("real.ini", link);
  ASSERT_TRUE(testing::Succeeded(ProfileFile(link).WriteString("RULE", "KEY1", "b")));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "[RULE]\nKEY1=b\n");
}

TEST_F(ProfileFileWrite, UnchangedValueLeavesFileAlone) {
  const auto path = folder() / "kep.ini";
  WriteBytes(path, "[RULE]\nKEY1=a\n");
  // The word struct is needed because the function stat hides the type of the same name.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_TRUE(testing::Succeeded(ProfileFile(path).WriteString("RULE", "KEY1", "a")));
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // A replacement puts another file under the name, and with it another inode number, so equal
  // numbers mean the old file is still there.
  EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";
}

// Values that would change the file's structure if written.
TEST_F(ProfileFileWrite, RefusesWhatWouldNotReadBack) {
  const auto path = folder() / "kep.ini";
  const std::string before = "[RULE]\nKEY1=a\n";
  WriteBytes(path, before);
  ProfileFile profile(path);
  struct Refused {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each would be read as something else. KEY=2 with value a gives the line "KEY=2=a", which is
  // key KEY with value "2=a"; ;KEY starts a comment and [KEY] a section header. A line feed or a
  // lone carriage return ends the line, so the rest of a value or section name would become a line
  // of its own.
  const Refused refused[] = {{"RULE", "KEY1", "line\nbreak"}, {"RULE", "KEY1", "carriage\rreturn"},
                             {"RULE", "KEY=2", "a"},          {"RULE", ";KEY", "a"},
                             {"RULE", "[KEY]", "a"},          {"RU\nLE", "KEY1", "a"}};
  for (const Refused& r : refused) {
    const FileError error = profile.WriteString(r.section, r.key, r.value);
    EXPECT_EQ(error.kind, FileErrorKind::kWriteError)
        << r.section << " " << r.key << " " << r.value;
    // EINVAL marks a refusal of the arguments, as opposed to an error from the disk.
    EXPECT_EQ(error.errnoValue, EINVAL);
    EXPECT_EQ(error.path, path.string());
  }
  // Checked once after all the calls: a single refused value that reached the file would still
  // show here.
  EXPECT_EQ(ReadBytes(path), before);
}

// These fail for root as well, so they run in every environment.
TEST_F(ProfileFileWrite, FailsWhenThePathIsAFolder) {
  const auto path = folder() / "kep.ini";
  std::filesystem::create_directory(path);
  // The message is the one for denied access, even though what stands in the way is a folder and
  // not a permission.
  EXPECT_EQ(FileErrorMessage(ProfileFile(path).WriteString("RULE", "KEY1", "a")),
            path.string() + " へのアクセスは拒否されました。");
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(std::filesystem::is_empty(path));
  EXPECT_EQ(Listing(), "kep.ini ");
}

TEST_F(ProfileFileWrite, FailsWhenAParentIsAFile) {
  const auto blocker = folder() / "config";
  WriteBytes(blocker, "not a folder");
  const FileError error = ProfileFile(blocker / "kep.ini").WriteString("RULE", "KEY1", "a");
  EXPECT_TRUE(error) << "a file where the folder should be";
  // The error names the file that was to be written, not the parent that blocked it.
  EXPECT_EQ(error.path, (blocker / "kep.ini").string());
  EXPECT_EQ(ReadBytes(blocker), "not a folder");
}

// A write keeps the rest of the file, so it must first read it. If reading fails it has to stop,
// since a replacement made without the old content would lose it; here the FIFO must still be a
// FIFO afterwards.
TEST_F(ProfileFileWrite, UnreadableFileIsNotReplaced) {
  const auto path = folder() / "kep.ini";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_EQ(ProfileFile(path).WriteString("RULE", "KEY1", "a").kind,
            FileErrorKind::kNotRegularFile);
  EXPECT_TRUE(std::filesystem::is_fifo(path));
  EXPECT_EQ(Listing(), "kep.ini ");
}

TEST_F(ProfileFileWrite, UnreadableByPermissionIsNotReplaced) {
  const auto path = folder() / "kep.ini";
  for (const testing::DenialWay way : testing::DenialWays()) {
    SCOPED_TRACE(testing::NameOf(way));
    // Written anew for each way of denying, so that one round's outcome cannot carry over into the
    // next.
    WriteBytes(path, "[RULE]\nKEY1=a\nKEY2=b\n");
    FileError error;
    {
      // Lives only for the write, since the checks after the block must read the file themselves.
      // The mode leaves writing allowed and reading denied, so a writer that ignored the failed
      // read could still damage the file, and KEY2 would show the loss.
      const testing::DeniedPermission denied(way, {.unreadable = {path.string()}}, path,
                                             std::filesystem::perms::owner_write);
      error = ProfileFile(path).WriteString("RULE", "KEY1", "c");
    }
    EXPECT_EQ(error.errnoValue, EACCES);
    EXPECT_EQ(error.path, path.string());
    EXPECT_EQ(ReadBytes(path), "[RULE]\nKEY1=a\nKEY2=b\n");
    EXPECT_EQ(Listing(), "kep.ini ");
  }
}

TEST_F(ProfileFileWrite, ReadOnlyFolderKeepsOldFile) {
  const auto path = folder() / "kep.ini";
  for (const testing::DenialWay way : testing::DenialWays()) {
    SCOPED_TRACE(testing::NameOf(way));
    WriteBytes(path, "[RULE]\nKEY1=a\n");
    FileError error;
    {
      const testing::DeniedPermission denied(
          way, {.readOnlyFolders = {folder().string()}}, folder(),
          std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      error = ProfileFile(path).WriteString("RULE", "KEY1", "b");
    }
    EXPECT_EQ(error.errnoValue, EACCES);
    // Names kep.ini, the file the user knows, even though the folder is what refuses the change.
    EXPECT_EQ(error.path, path.string());
    EXPECT_EQ(ReadBytes(path), "[RULE]\nKEY1=a\n");
    EXPECT_EQ(Listing(), "kep.ini ");
  }
}

// Replacing a file by rename needs rights on the folder only and would succeed despite mode 0444,
// so the file's own mode has to be respected separately. Reading still works.
TEST_F(ProfileFileWrite, ReadOnlyFileIsNotRewritten) {
  const auto path = folder() / "kep.ini";
  WriteBytes(path, "[RULE]\nKEY1=a\n");
  std::filesystem::permissions(path, std::filesystem::perms(0444));
  EXPECT_EQ(FileErrorMessage(ProfileFile(path).WriteString("RULE", "KEY1", "b")),
            path.string() + " へのアクセスは拒否されました。");
  EXPECT_EQ(ReadBytes(path), "[RULE]\nKEY1=a\n");
  EXPECT_EQ(ProfileFile(path).ReadString("RULE", "KEY1", "", 20), "a");
}

TEST_F(ProfileFileWrite, FullDiskKeepsOldFile) {
  const auto path = folder() / "kep.ini";
  // 14 bytes of settings, 65536 semicolons that read as one comment, and a line break make 65551
  // bytes, far over the cap of 4096 set below. The file is written before the cap, which would
  // stop WriteBytes as well.
  const std::string before = "[RULE]\nKEY1=a\n" + std::string(64 * 1024, ';') + "\n";
  WriteBytes(path, before);
  FileError written;
  {
    // The cap holds for the whole process, so it ends with this block, before the checks write any
    // output.
    const testing::FileSizeLimit limit(4096);
    // Without the cap the write would succeed and the checks below would fail for a misleading
    // reason.
    ASSERT_TRUE(limit.applied());
    written = ProfileFile(path).WriteString("RULE", "KEY1", "b");
  }
  // The cap makes writes fail with EFBIG, which has to be reported as a full disk.
  EXPECT_EQ(written.kind, FileErrorKind::kDiskFull);
  EXPECT_EQ(written.path, path.string());
  EXPECT_TRUE(ReadBytes(path) == before);
  EXPECT_EQ(Listing(), "kep.ini ");
}

// Several values land in one replacement, each as WriteString would put it, in order; one that
// would change the file's lines stops them all.
TEST_F(ProfileFileWrite, SeveralValuesLandTogetherOrNotAtAll) {
  const auto path = folder() / "kep.ini";
  WriteBytes(path, "[RULE]\nKEY1=a\n[COL]\n0=1\n");
  ProfileFile profile(path);
  // Later entries see what earlier ones did: KEY2=b is added below KEY1, 1=2 below 0=1, KEY1 turns
  // from a to c, and the second KEY2 entry replaces b with d instead of adding a line.
  ASSERT_TRUE(testing::Succeeded(profile.WriteStrings(
      {{"RULE", "KEY2", "b"}, {"COL", "1", "2"}, {"RULE", "KEY1", "c"}, {"RULE", "KEY2", "d"}})));
  EXPECT_EQ(ReadBytes(path), "[RULE]\nKEY1=c\nKEY2=d\n[COL]\n0=1\n1=2\n");
  // The first entry is valid by itself. KEY1 must stay c and not become e, because the line break
  // in the second entry refuses the whole call.
  const FileError refused = profile.WriteStrings({{"RULE", "KEY1", "e"}, {"RULE", "KEY2", "x\ny"}});
  EXPECT_EQ(refused.errnoValue, EINVAL);
  EXPECT_EQ(ReadBytes(path), "[RULE]\nKEY1=c\nKEY2=d\n[COL]\n0=1\n1=2\n");
  EXPECT_EQ(Listing(), "kep.ini ");
}

// A hidden temporary file of kep.ini's replacement that a killed writer left goes with the next
// write; anything else in the folder stays.
TEST_F(ProfileFileWrite, NextWriteRemovesWhatAKilledWriterLeft) {
  const auto path = folder() / "kep.ini";
  WriteBytes(path, "[RULE]\nKEY1=a\n");
  // The name that counts as a leftover: a dot, the file's own name, ".tmp-" and 16 hexadecimal
  // digits.
  const std::string left = ".kep.ini.tmp-0123456789abcdef";
  WriteBytes(folder() / left, "[RULE]\nKEY1=half");
  // Each differs from that pattern in one respect: a g, which is no hexadecimal digit; the name of
  // another file; no leading dot; and only 4 digits where 16 are expected.
  const std::string others[] = {".kep.ini.tmp-0123456789abcdeg", ".other.ini.tmp-0123456789abcdef",
                                "kep.ini.tmp-0123456789abcdef", ".kep.ini.tmp-0123"};
  for (const std::string& other : others)
    WriteBytes(folder() / other, "x");
  ASSERT_TRUE(testing::Succeeded(ProfileFile(path).WriteString("RULE", "KEY1", "b")));
  EXPECT_FALSE(std::filesystem::exists(folder() / left));
  for (const std::string& other : others)
    EXPECT_TRUE(std::filesystem::exists(folder() / other)) << other;
  EXPECT_EQ(ReadBytes(path), "[RULE]\nKEY1=b\n");
}

// Every key the program stores, with the byte values that trip naive handling, reads back.
TEST_F(ProfileFileWrite, EveryKepKeyRoundTrips) {
  ProfileFile profile(folder() / "kep.ini");
  for (int key = 1; key <= 5; ++key) {
    // The second byte of the double-byte character has the value of a backslash, and a '~' follows
    // it. The number at the end differs for each key, so a value stored under the wrong key would
    // show.
    const std::string begin = "\x83\x5C~" + std::to_string(key);
    ASSERT_TRUE(testing::Succeeded(
        profile.WriteString(kep::kRuleSection, kep::BeginKey(KeyNumber{key}), begin)));
    ASSERT_TRUE(testing::Succeeded(
        profile.WriteString(kep::kRuleSection, kep::EndKey(KeyNumber{key}), "\\" + begin)));
    ASSERT_TRUE(testing::Succeeded(
        profile.WriteString(kep::kRuleSection, kep::EndKindKey(KeyNumber{key}), "-1")));
  }
  // Stores an empty value, which has to stay distinct from a missing key when it is read below.
  ASSERT_TRUE(
      testing::Succeeded(profile.WriteString(kep::kRuleSection, kep::kCsvStripLineBreaks, "")));
  for (int slot = 0; slot <= 6; ++slot) {
    ASSERT_TRUE(testing::Succeeded(profile.WriteString(
        kep::kColumnSection, kep::ColumnWidthKey(WidthSlot{slot}), std::to_string(100 + slot))));
  }
  // Reading starts only after every write is done, so a later write that damaged an earlier key is
  // caught too.
  for (int key = 1; key <= 5; ++key) {
    const std::string begin = "\x83\x5C~" + std::to_string(key);
    EXPECT_EQ(profile.ReadString(kep::kRuleSection, kep::BeginKey(KeyNumber{key}), "", 20), begin);
    EXPECT_EQ(profile.ReadString(kep::kRuleSection, kep::EndKey(KeyNumber{key}), "", 20),
              "\\" + begin);
    EXPECT_EQ(profile.ReadString(kep::kRuleSection, kep::EndKindKey(KeyNumber{key}), "0", 20),
              "-1");
  }
  EXPECT_EQ(profile.ReadString(kep::kRuleSection, kep::kCsvStripLineBreaks, "1", 2), "");
  // This key was never written, so here the default does come back, unlike for the empty value
  // above.
  EXPECT_EQ(profile.ReadString(kep::kRuleSection, kep::kCsvLineNumbers, "1", 2), "1");
  for (int slot = 0; slot <= 6; ++slot) {
    EXPECT_EQ(
        profile.ReadString(kep::kColumnSection, kep::ColumnWidthKey(WidthSlot{slot}), "100", 10),
        std::to_string(100 + slot));
  }
}

}  // namespace
}  // namespace skerrivel
