// ProfileFile::ReadString on hand-edited files: defaults, cuts, names, line ends and junk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <string_view>

#include "settings/profile_file.h"
#include "tests/kit/scratch_folder_test.h"

namespace skerrivel {
namespace {

using namespace std::string_view_literals;

// One row of the table below: content becomes the whole of kep.ini, the next four fields go to
// ReadString as they stand, and expected is compared byte for byte. Where a lookup must fail,
// defaultValue is a word the content does not hold, such as "none", so a wrong hit cannot pass for
// the default.
struct ReadCase {
  const char* name;
  // A view carries its own length, so a row can hold NUL bytes, but only if its literal ends in
  // sv: a plain literal turned into a view stops at the first NUL.
  std::string_view content;
  const char* section;
  const char* key;
  const char* defaultValue;
  // Room for the value and one byte more, so at most bufferSize - 1 bytes come back: 5 cuts
  // "abcdefghij" to "abcd", and 3 cuts the default "123456" to "12". Both 1 and 0 give an empty
  // string. The cut counts bytes and may split a double-byte character.
  std::size_t bufferSize;
  std::string_view expected;
};

// Shift_JIS: 0x83 0x5C and 0x83 0x7E are two katakana whose second bytes are '\' and '~'.
const ReadCase kReadCases[] = {
    {"MissingSectionGivesDefault", "[COL]\n0=5\n", "RULE", "KEY1", "none", 20, "none"},
    {"MissingKeyGivesDefault", "[RULE]\nKEY2=b\n", "RULE", "KEY1", "none", 20, "none"},
    {"EmptyValueIsNotTheDefault", "[RULE]\nCSV1=\n", "RULE", "CSV1", "1", 2, ""},
    {"BlanksOnlyValueIsEmpty", "[RULE]\nCSV1 = \t \n", "RULE", "CSV1", "1", 2, ""},
    {"ValueCutToBufferSizeLessOne", "[RULE]\nKEY1=abcdefghij\n", "RULE", "KEY1", "", 5, "abcd"},
    {"DefaultCutTheSameWay", "", "COL", "0", "123456", 3, "12"},
    {"BufferSizeOneGivesEmpty", "[RULE]\nKEY1=abc\n", "RULE", "KEY1", "x", 1, ""},
    {"BufferSizeZeroGivesEmpty", "[RULE]\nKEY1=abc\n", "RULE", "KEY1", "x", 0, ""},
    {"ShiftJisBytesUntouched", "[RULE]\nKEY1=\x83\x5C\x83\x7E\\~\n", "RULE", "KEY1", "", 20,
     "\x83\x5C\x83\x7E\\~"},
    {"CutInsideDoubleByteCharacter", "[RULE]\nKEY1=\x83\x5C\x83\x7E\n", "RULE", "KEY1", "", 4,
     "\x83\x5C\x83"},
    {"NamesIgnoreAsciiCase", "[rule]\nkey1_list=3\n", "RULE", "KEY1_LIST", "", 20, "3"},
    {"MixedCaseNames", "[RuLe]\nKeY1=v\n", "rULE", "kEy1", "", 20, "v"},
    {"BlanksAroundNamesAndValue", " \t[ RULE ]\t\n \tKEY1 \t=\t a b \t\n", "RULE", "KEY1", "", 20,
     "a b"},
    {"TextAfterSectionBracketIgnored", "[RULE] ; rule keys\nKEY1=v\n", "RULE", "KEY1", "", 20, "v"},
    {"CrLfLines", "[RULE]\r\nKEY1=a\r\nKEY2=b\r\n", "RULE", "KEY2", "", 20, "b"},
    {"CrOnlyLines", "[RULE]\rKEY1=a\rKEY2=b\r", "RULE", "KEY2", "", 20, "b"},
    {"CrOnlyLastLineHasNoBreak", "[RULE]\rKEY1=a\rKEY2=b", "RULE", "KEY2", "", 20, "b"},
    {"MixedLineEnds", "[COL]\r0=1\n[RULE]\r\nKEY1=a\rKEY2=b\n", "RULE", "KEY2", "", 20, "b"},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF[RULE]\nKEY1=a\n", "RULE", "KEY1", "", 20, "a"},
    {"DuplicateKeyFirstWins", "[RULE]\nKEY1=first\nKEY1=second\n", "RULE", "KEY1", "", 20, "first"},
    {"DuplicateSectionFirstWins", "[RULE]\nKEY1=first\n[COL]\n0=1\n[RULE]\nKEY1=second\n", "RULE",
     "KEY1", "", 20, "first"},
    {"LaterDuplicateSectionNeverSeen", "[RULE]\nKEY1=a\n[RULE]\nKEY2=b\n", "RULE", "KEY2", "none",
     20, "none"},
    {"ValueMayHoldEquals", "[RULE]\nKEY1=a=b\n", "RULE", "KEY1", "", 20, "a=b"},
    {"CommentedKeyIgnored", "[RULE]\n;KEY1=old\n  ; KEY2=old\nKEY1=new\n", "RULE", "KEY2", "none",
     20, "none"},
    {"KeyBeforeAnySectionBelongsToNone", "KEY1=orphan\n[RULE]\nKEY2=b\n", "RULE", "KEY1", "none",
     20, "none"},
    {"LaterDuplicateSectionOfOtherCaseNeverSeen", "[rule]\nKEY1=a\n[RULE]\nKEY2=b\n", "RULE",
     "KEY2", "none", 20, "none"},
    {"SameKeyInAnotherSection", "[COL]\nKEY1=col\n[RULE]\nKEY1=rule\n", "RULE", "KEY1", "", 20,
     "rule"},
    {"EmptyKeyNameIsAKey", "[RULE]\n = v\n", "RULE", "", "none", 20, "v"},
    {"SectionEndsAtNextHeader", "[RULE]\n[COL]\nKEY1=col\n", "RULE", "KEY1", "none", 20, "none"},
    {"BinaryJunkLinesIgnored", "\x01\xFF\xFE junk\n\x80[\x81\n[RULE]\nKEY1=a\n]]]==\n", "RULE",
     "KEY1", "", 20, "a"},
    {"NulIsAnOrdinaryByte", "\0\0\n[RULE]\nKEY1=a\0b\nKEY2=c\n"sv, "RULE", "KEY1", "", 20,
     "a\0b"sv},
    {"NulDoesNotHideLaterLines", "[RULE]\nKEY1=a\0b\nKEY2=c\n"sv, "RULE", "KEY2", "", 20, "c"},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReadCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

// Inside skerrivel a bare testing means skerrivel::testing, the project's own kit, so GoogleTest's
// names need the leading colons here.
class ReadTable : public testing::ScratchFolderTest,
                  public ::testing::WithParamInterface<ReadCase> {};

// Read afresh, from a snapshot and from bytes read once (whose values are found in one pass
// for all reads): the same answers.
TEST_P(ReadTable, ReadsLikeTheProfileService) {
  const ReadCase& read = GetParam();
  const auto path = folder() / "kep.ini";
  WriteBytes(path, read.content);
  // Holds the path; the other two readers below are made from the same path or the same bytes, so
  // a difference between them lies in the reading alone.
  const ProfileFile afresh(path);
  // The braced list copies each profile into an array that lives until the loop ends. The bytes
  // are passed as a std::string built from the view, which keeps any NULs in them.
  for (const ProfileFile& profile :
       {afresh, afresh.Snapshot(), ProfileFile::FromBytes(path, std::string(read.content))}) {
    EXPECT_EQ(profile.ReadString(read.section, read.key, read.defaultValue, read.bufferSize),
              read.expected);
  }
}

// The case name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores; GoogleTest rejects anything else.
INSTANTIATE_TEST_SUITE_P(ProfileFile, ReadTable, ::testing::ValuesIn(kReadCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

class ProfileFileRead : public testing::ScratchFolderTest {};

// A read has no way to report an error here, so an absent file, an absent folder and a folder in
// the file's place must all look like a missing key.
TEST_F(ProfileFileRead, MissingOrUnreadableFileGivesDefaults) {
  EXPECT_EQ(ProfileFile(folder() / "absent.ini").ReadString("COL", "0", "100", 10), "100");
  EXPECT_EQ(ProfileFile(folder() / "no" / "folder" / "kep.ini").ReadString("RULE", "CSV1", "1", 2),
            "1");
  // A folder where the file should be.
  EXPECT_EQ(ProfileFile(folder()).ReadString("COL", "0", "100", 10), "100");
}

TEST_F(ProfileFileRead, SeesEditsMadeBetweenReads) {
  const auto path = folder() / "kep.ini";
  // Made before the file exists: the constructor needs no file, and each read goes back to the
  // disk, so even the removal below shows at once.
  const ProfileFile profile(path);
  WriteBytes(path, "[RULE]\nKEY1=before\n");
  EXPECT_EQ(profile.ReadString("RULE", "KEY1", "", 20), "before");
  WriteBytes(path, "[RULE]\nKEY1=after\n");
  EXPECT_EQ(profile.ReadString("RULE", "KEY1", "", 20), "after");
  std::filesystem::remove(path);
  EXPECT_EQ(profile.ReadString("RULE", "KEY1", "gone", 20), "gone");
}

// The disk and the bytes hold different values for KEY1, so each check can tell which of the two
// answered. A refused write must leave both as they were.
TEST_F(ProfileFileRead, BytesReadOnceAreNeverWritten) {
  const auto path = folder() / "kep.ini";
  WriteBytes(path, "[RULE]\nKEY1=on disk\n");
  ProfileFile profile = ProfileFile::FromBytes(path, "[rule]\nKEY1 = in~memory\nCSV1=\n");
  EXPECT_EQ(profile.ReadString("RULE", "KEY1", "", 20), "in~memory");
  // An empty value was found, so the default "1" must not replace it.
  EXPECT_EQ(profile.ReadString("RULE", "CSV1", "1", 2), "");
  EXPECT_EQ(profile.ReadString("RULE", "KEY2", "none", 20), "none");
  EXPECT_EQ(FileErrorMessage(profile.WriteString("RULE", "KEY1", "changed")),
            path.string() + " へのアクセスは拒否されました。");
  EXPECT_EQ(profile.ReadString("RULE", "KEY1", "", 20), "in~memory");
  EXPECT_EQ(ReadBytes(path), "[RULE]\nKEY1=on disk\n");
  EXPECT_EQ(profile.path(), path);
}

// A snapshot is one version of the file; what cannot be a settings file gives no values and says
// why, without waiting for a FIFO's writer or reading a device without end.
TEST_F(ProfileFileRead, SnapshotsHoldOneVersionOrSayWhyNone) {
  const auto path = folder() / "kep.ini";
  WriteBytes(path, "[RULE]\nKEY1=before\n");
  const ProfileFile snapshot = ProfileFile(path).Snapshot();
  // Changed only after the snapshot was taken; a snapshot that went back to the file would answer
  // "after".
  WriteBytes(path, "[RULE]\nKEY1=after\n");
  EXPECT_EQ(snapshot.ReadString("RULE", "KEY1", "", 20), "before");
  EXPECT_FALSE(snapshot.readError());

  struct Case {
    const char* what;
    std::filesystem::path path;
    FileErrorKind kind;
  };
  const auto fifo = folder() / "fifo.ini";
  // No writer ever opens this FIFO, so an ordinary blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const auto zeros = folder() / "zero.ini";
  // The link itself leads to a device, so the kind of file must be judged on the target, not on
  // the link.
  std::filesystem::create_symlink("/dev/zero", zeros);
  const auto large = folder() / "large.ini";
  WriteBytes(large, "[RULE]\nKEY1=x\n");
  // One byte over the limit. The file still starts with a valid KEY1=x, so getting the default
  // below proves that an oversized file is not used in part.
  std::filesystem::resize_file(large, kMaxProfileBytes + 1);
  const Case cases[] = {
      {"missing", folder() / "absent.ini", FileErrorKind::kNotFound},
      {"FIFO", fifo, FileErrorKind::kNotRegularFile},
      {"link to /dev/zero", zeros, FileErrorKind::kNotRegularFile},
      {"larger than any settings file", large, FileErrorKind::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProfileFile none = ProfileFile(c.path).Snapshot();
    EXPECT_EQ(none.readError().kind, c.kind);
    // The error names the path the caller gave, for the link too, and not the target.
    EXPECT_EQ(none.readError().path, c.path.string());
    EXPECT_EQ(none.ReadString("RULE", "KEY1", "default", 20), "default");
    EXPECT_EQ(ProfileFile(c.path).ReadString("RULE", "KEY1", "default", 20), "default");
  }
}

// The first long line has no '=' and must be passed over whole; the second holds the value. KEY2
// after them, without a line break at the end, shows that the reader still finds its place.
TEST_F(ProfileFileRead, MegabyteLines) {
  const std::string huge(5 * 1024 * 1024, 'v');
  const auto path = folder() / "kep.ini";
  WriteBytes(path,
             "[RULE]\n" + std::string(5 * 1024 * 1024, 'j') + "\nKEY1=" + huge + "\r\nKEY2=b");
  const ProfileFile profile(path);
  // The extra byte of room lets the full value through. Comparing inside EXPECT_TRUE keeps a
  // failure from printing megabytes.
  EXPECT_TRUE(profile.ReadString("RULE", "KEY1", "", huge.size() + 1) == huge);
  // A small buffer cuts the same value to 20 - 1 = 19 bytes.
  EXPECT_EQ(profile.ReadString("RULE", "KEY1", "", 20), std::string(19, 'v'));
  EXPECT_EQ(profile.ReadString("RULE", "KEY2", "", 20), "b");
}

}  // namespace
}  // namespace skerrivel
