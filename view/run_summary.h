// The status bar's account of the last pick-up: what the list holds now, or why it holds nothing.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>

#include "engine/rule/conditions.h"

namespace skerrivel {

// Shown while nothing has run since the start or since New.
inline const QString kReadyText = QStringLiteral("レディ");
inline const QString kPickUpCancelledText = QStringLiteral("読み込みをキャンセルしました");

// Said while the search conditions hold rows back.
inline const QString kFilteredText = QStringLiteral("検索条件で絞り込み中");
// Said when a run ended following.
inline const QString kFollowEndedByRunText = QStringLiteral("追跡を終了しました");

// Whether the conditions hold rows back: a value wanted or not wanted, or a minimum group size
// while grouping.
bool ConditionsFilter(const SearchConditions& conditions);

// The rows shown, and while grouping the records counted into them.
QString RowsSummary(std::uint64_t rows, bool grouping, std::uint64_t recordsCounted);
// A finished run: the rows shown, and while grouping the records counted into them.
QString DoneRunSummary(std::uint64_t rows, bool grouping, std::uint64_t recordsCounted,
                       std::chrono::nanoseconds taken);

}  // namespace skerrivel
