// Reading partial reports for the window, with messages in its own words.
#include "view/partial_open.h"

#include <fcntl.h>

#include "os/file_error.h"
#include "os/file_io.h"
#include "view/file_names.h"

namespace skerrivel {
namespace {

// The first bytes of path; empty when it cannot be read.
std::string Head(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer, which would hang
  // the check before any run has started.
  os::Opened opened = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (!opened.descriptor.valid())
    return {};
  char head[512];
  // The count read goes to the string with the buffer, because head has no terminating zero and a
  // log may hold zero bytes.
  const os::ReadResult read = os::ReadSome(opened.descriptor.get(), head, sizeof head);
  return read.error == 0 ? std::string(head, read.bytes) : std::string();
}

// The two cases that break share the last return. With no default, a compiler can point out a
// fault that has been added without a message.
QString DamageMessage(const QString& name, const PartialDamage& damage, const CodePage& codePage) {
  const QString line = QString::number(damage.line);
  switch (damage.fault) {
    case PartialFault::kNone:
    case PartialFault::kNotAPartial:
      break;
    case PartialFault::kOtherVersion:
      return QStringLiteral("%1 は形式のバージョン %2 の部分レポートで、読めません。")
          .arg(name, QString::fromStdString(damage.found));
    // The differing text is in the rule's code page and must become UTF-8 before it can be a
    // QString.
    case PartialFault::kMakingDiffers:
      return QStringLiteral(
                 "%1 はほかの部分レポートとルールか条件が違うため、合計できません (%2 行目: %3)。")
          .arg(name, line, QString::fromStdString(codePage.ToUtf8(damage.found)));
    case PartialFault::kMalformedLine:
    case PartialFault::kCutShort:
    case PartialFault::kGroupCountWrong:
    case PartialFault::kChecksumWrong:
    case PartialFault::kRepeatedGroup:
      return QStringLiteral("%1 は壊れています (%2 行目)。").arg(name, line);
  }
  return QStringLiteral("%1 は部分レポートではありません。").arg(name);
}

}  // namespace

// With three paths, three partials give kPartialReports, one or two give kMixed and none gives
// kLogs. Zero is tested first, so an empty list counts as logs and not as "all partial".
OpenedKind KindOfOpened(const std::vector<std::string>& paths) {
  std::size_t partials = 0;
  for (const std::string& path : paths)
    partials += LooksLikePartialReport(Head(path)) ? 1 : 0;
  if (partials == 0)
    return OpenedKind::kLogs;
  return partials == paths.size() ? OpenedKind::kPartialReports : OpenedKind::kMixed;
}

// Stops at the first file that fails and names it in failure. Check that field first: by then the
// sum may hold earlier files, while records is still 0.
PartialsOpened ReadOpenedPartials(const std::vector<std::string>& paths) {
  PartialsOpened opened;
  for (const std::string& path : paths) {
    const QString name = FromFileSystemPath(path);
    os::Opened file = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Holds the error of the open or, if that worked, of the read, so one branch below reports
    // both.
    int error = file.error;
    std::string bytes;
    if (error == 0)
      error = os::ReadToEnd(file.descriptor.get(), bytes, 0);
    if (error != 0) {
      opened.failure =
          QString::fromStdString(FileErrorMessage(FileErrorFromErrno(error, path, false)));
      return opened;
    }
    // The same sum goes into every call, which is how the files add up in it.
    const PartialReading reading = ReadPartialReports(bytes, &opened.sum);
    if (reading.damage) {
      // The making is unset when the damage comes before any partial has given one; a default code
      // page then serves for the message.
      const CodePage shown = opened.sum.making ? opened.sum.making->codePage : CodePage();
      opened.failure = DamageMessage(name, reading.damage, shown);
      return opened;
    }
    for (const PartialReport& report : reading.reports) {
      for (const PartialSource& source : report.sources) {
        for (const UnreadFileEntry& unread : source.unread)
          opened.unreadFiles +=
              QStringLiteral("%1 (%2): %3\n")
                  .arg(QString::fromStdString(unread.path), QString::fromStdString(source.host),
                       QString::fromStdString(unread.reason));
      }
    }
  }
  // Counted after the last file, from the summed table, so a group found in several files is one
  // row and its total is added once.
  const ResultTable& groups = opened.sum.groups;
  for (std::size_t row = 0; row < groups.RowCount(); ++row)
    opened.records += groups.Count(row);
  return opened;
}

}  // namespace skerrivel
