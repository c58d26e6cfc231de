// The status bar's texts while following.
#include "view/follow_status.h"

#include <QDateTime>

#include "view/file_names.h"
#include "view/run_summary.h"

namespace skerrivel {

// The text grows from left to right: the rows part, then whether following is on, then the arrival
// time.
QString FollowSummary(std::uint64_t rows, bool grouping, std::uint64_t recordsCounted,
                      bool following,
                      std::optional<std::chrono::system_clock::time_point> textArrived) {
  QString summary = RowsSummary(rows, grouping, recordsCounted);
  // Once following has ended, a textArrived that is still set is left out.
  if (!following)
    return summary + QStringLiteral("  追跡を終了しました");
  summary += QStringLiteral("  追跡中");
  if (textArrived) {
    // The clock's own tick may be finer than the milliseconds Qt takes.
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(textArrived->time_since_epoch());
    // Gives local time; the format below drops the fraction, so 09:15:42.900 shows as 09:15:42.
    const QDateTime arrived = QDateTime::fromMSecsSinceEpoch(sinceEpoch.count());
    summary += QStringLiteral("（最終受信 %1）").arg(arrived.toString(QStringLiteral("HH:mm:ss")));
  }
  return summary;
}

QString FollowEventMessage(const FollowEvent& event) {
  const QString path = FromFileSystemPath(event.path);
  switch (event.kind) {
    case FollowEventKind::kReplaced:
      return QStringLiteral("%1 が置き換えられました。新しいファイルを先頭から読みます").arg(path);
    case FollowEventKind::kTruncated:
      return QStringLiteral("%1 が切り詰められました。先頭から読み直します").arg(path);
    case FollowEventKind::kVanished:
      return QStringLiteral("%1 がありません。現れるのを待ちます").arg(path);
    case FollowEventKind::kNotFollowed: {
      // Every kNotFollowed event without compressed set is worded as UTF-16.
      const QString kind =
          event.compressed ? QStringLiteral("圧縮ファイル") : QStringLiteral("UTF-16");
      // Both values go into one arg call, so a "%2" inside the path is not taken for the
      // placeholder.
      if (event.readWhole)
        return QStringLiteral("%1 は%2のため、一度だけ全体を読み、追跡しません").arg(path, kind);
      return QStringLiteral("%1 は%2のため、読み込んだ内容のまま追跡しません").arg(path, kind);
    }
    case FollowEventKind::kLeftUnread:
      return QStringLiteral("%1 の残りは読まずに追跡を終えました").arg(path);
    // The error's message stands alone, without path added.
    case FollowEventKind::kFailed:
      return QString::fromStdString(FileErrorMessage(event.error));
  }
  // Reached only by a kind without a case above: the bare path is shown.
  return path;
}

}  // namespace skerrivel
