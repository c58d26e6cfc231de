// The names of the opened files as the title, the progress dialog and the status bar show them.
#include "view/opened_files.h"

#include <QFileInfo>
#include <QStringList>

#include "engine/input/encoding_warning.h"
#include "view/file_names.h"
#include "view/program_name.h"

namespace skerrivel {
namespace {

// first, then how many more files follow it, if any.
QString FirstAndMore(const QString& first, std::size_t files) {
  if (files <= 1)
    return first;
  return QStringLiteral("%1 ほか %2 ファイル").arg(first).arg(files - 1);
}

// Whether choosing another code page for the rule may make the input readable: its bytes are
// not valid in the rule's, or they seem to be in one the rule can be set to.
bool AnotherCodePageMayHelp(const EncodingWarning& warning) {
  if (!warning.seemsToBe)
    return warning.kind == EncodingWarning::Kind::kInvalidBytes;
  switch (*warning.seemsToBe) {
    case TextEncoding::kShiftJis:
    case TextEncoding::kEucJp:
    case TextEncoding::kUtf8:
      return true;
    default:
      return false;
  }
}

// One file's line in the list of those that failed: its message, which names it. The platform's
// out-of-memory message names no file: among several, the line says whose memory ran out.
QString FailureLine(const FileError& error) {
  if (error.kind == FileErrorKind::kOutOfMemory && !error.path.empty()) {
    return QStringLiteral("%1 を読み込むためのメモリが不足しています。")
        .arg(QString::fromStdString(error.path));
  }
  return QString::fromStdString(FileErrorMessage(error));
}

// The input's encoding warning, naming it as the title does; none when it failed.
std::optional<EncodingWarning> EncodingWarningOf(const InputReport& input,
                                                 const CodePage& codePage) {
  if (input.error)
    return std::nullopt;
  std::optional<EncodingWarning> warning =
      EncodingWarningFor(input.path, input.firstBytes, input.recordsFound, codePage);
  // The path as the title shows it, whatever bytes the file system holds.
  if (warning)
    warning->path = FromFileSystemPath(input.path).toStdString();
  return warning;
}

}  // namespace

QString OpenedFolderTitle(const std::string& folder, std::size_t files) {
  return kProgramName + QStringLiteral(" - ") +
         QStringLiteral("%1 (%2 ファイル)").arg(FromFileSystemPath(folder)).arg(files);
}

QString OpenedFilesTitle(const std::vector<std::string>& files) {
  return kProgramName + QStringLiteral(" - ") +
         FirstAndMore(FromFileSystemPath(files.front()), files.size());
}

QString OpenedFilesName(const std::vector<std::string>& files) {
  return FirstAndMore(QFileInfo(FromFileSystemPath(files.front())).fileName(), files.size());
}

QString FailedFilesMessage(const std::vector<InputReport>& inputs) {
  QStringList lines;
  std::size_t listed = 0;
  for (const InputReport& input : inputs) {
    const FileError& wrong = input.error ? input.error : input.damage;
    if (!wrong)
      continue;
    if (++listed <= kFailuresListed)
      lines << FailureLine(wrong);
  }
  if (listed > kFailuresListed)
    lines << QStringLiteral("ほか %1 ファイル").arg(listed - kFailuresListed);
  return lines.join(QLatin1Char('\n'));
}

QString FailedFilesNote(std::size_t failed, std::size_t files) {
  if (failed == 0)
    return {};
  return QStringLiteral("%1 ファイル中 %2 ファイルを読み込めませんでした").arg(files).arg(failed);
}

QString DamagedFilesNote(const std::vector<InputReport>& inputs) {
  QString first;
  std::size_t more = 0;
  for (const InputReport& input : inputs) {
    if (!input.damage)
      continue;
    if (first.isEmpty())
      first = QString::fromStdString(FileErrorMessage(input.damage));
    else
      ++more;
  }
  if (more > 0)
    first += QStringLiteral("ほか %1 ファイルも途中までしか読み込めませんでした。").arg(more);
  return first;
}

QString EncodingWarningNote(const std::vector<InputReport>& inputs, const CodePage& codePage) {
  QString first;
  std::size_t more = 0;
  for (const InputReport& input : inputs) {
    std::optional<EncodingWarning> warning = EncodingWarningOf(input, codePage);
    if (!warning)
      continue;
    if (!first.isEmpty()) {
      ++more;
      continue;
    }
    first = QString::fromStdString(EncodingWarningText(*warning, true));
    if (AnotherCodePageMayHelp(*warning))
      first += QStringLiteral("ルールの文字コードは 編集 > 設定 > 文字コード で選べます。");
  }
  if (more > 0)
    first += QStringLiteral("ほか %1 ファイルにも警告があります。").arg(more);
  return first;
}

QStringList FileWarnings(const std::vector<InputReport>& inputs, const CodePage& codePage) {
  QStringList lines;
  for (const InputReport& input : inputs) {
    if (input.error) {
      lines << FailureLine(input.error);
      continue;
    }
    if (input.damage)
      lines << QString::fromStdString(FileErrorMessage(input.damage));
    if (const std::optional<EncodingWarning> warning = EncodingWarningOf(input, codePage))
      lines << QString::fromStdString(EncodingWarningText(*warning, true));
  }
  return lines;
}

}  // namespace skerrivel
