// CKepView: the window's one client area, the result list, with the file it picks up from and the
// commands that act on the list.
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/profile/column_widths.h"
#include "engine/profile/rule_library.h"
#include "engine/rule/conditions.h"
#include "engine/rule/rule.h"
#include "engine/rule/run_outcome.h"
#include "engine/scan/follower.h"
#include "engine/table/result_table.h"
#include "engine/table/sorting.h"
#include "engine/tally/chart_counts.h"
#include "engine/text/code_page.h"
#include "engine/time/time_reader.h"
#include "view/report_list_view.h"
#include "view/starting_widths.h"
#include "view/work_runner.h"

namespace skerrivel {
class ChartFeed;
struct ChartLabels;
struct FollowBatch;
class FollowSession;
class ProfileFile;
class ResultListModel;
class RowDelegate;
class UserPrompts;

// What the view works with but does not own; all of it outlives the view.
struct ViewContext {
  ProfileFile& profile;
  SearchConditions& conditions;
  SortDirections& sortDirections;
  UserPrompts& prompts;
};
}  // namespace skerrivel

// User-interface thread only. Reads its column widths from the settings file when constructed and
// writes them back when destroyed.
class CKepView : public skerrivel::ReportListView {
  Q_OBJECT

 public:
  explicit CKepView(const skerrivel::ViewContext& context, QWidget* parent = nullptr);
  ~CKepView() override;

  // The view shown afresh (start-up, New): title back to the program's name, columns of the
  // current rule, no rows.
  void OnInitialUpdate();
  // Columns from the rule as the settings file holds it now and the current conditions; no rows.
  void BuildColumns();
  // Picks up filePaths into the list; does nothing while no file was opened or a run is going on
  // (kCancelled then). What became of the run: kFileError when nothing could be read.
  skerrivel::RunStatus RunPickUp();
  // RunPickUp for partial or merged reports: their groups summed into the list, the minimum
  // group size of the search conditions applied.
  skerrivel::RunStatus ShowOpenedPartials();

  // Open: the file dialog, then OpenAndRun of the files chosen.
  void OnFileOpen();
  // Open folder: the folder chooser, then OpenAndRun of the folder.
  void OnFolderOpen();
  // Checks that a rule is set, remembers the files named (file system bytes; a folder stands for
  // its files, see ListInputFiles), shows them in the title and picks them up.
  void OpenAndRun(const std::vector<std::string>& named);
  void OpenAndRun(const std::string& path) { OpenAndRun(std::vector<std::string>{path}); }
  void OnRedisplay();
  // Search: the search and grouping dialog; OK runs the pick-up again.
  void OnSearch();
  // Settings: the rule settings dialog.
  void OnSettings();
  // Propose a rule: for the file open, or one the user chooses; OK in the proposal dialog picks
  // the file up with the rule it wrote.
  void OnProposeRule();
  // The proposal dialog for the file at path (file system bytes), unless nothing could be proposed
  // (said why, nothing written).
  enum class ProposalEnd { kStored, kCancelled, kNothingProposed };
  ProposalEnd ProposeRuleFor(const std::string& path);

  // Named rules, rules/NAME.ini beside kep.ini. The library is listed again: its names, which of
  // them picks up as kep.ini's rule does, and a warning for each broken file not yet named.
  void RefreshRules();
  const std::vector<skerrivel::NamedRule>& namedRules() const { return namedRules_; }
  const std::optional<std::string>& activeRule() const { return activeRule_; }
  // Copies the named rule into kep.ini as the rule dialog stores a rule, and picks the open files
  // up again with it; false, having said why, when it cannot.
  bool SwitchRule(const std::string& name);
  // Save as: kep.ini's rule under a name the user gives, with the file names it is for.
  void OnSaveRuleAs();
  // Rename and Delete act on the active named rule.
  void OnRenameRule();
  void OnDeleteRule();
  bool CanChangeActiveRule() const { return activeRule_.has_value() && !runner_.IsRunning(); }
  // CSV output: the whole list to a file the user names.
  void OnCsvOutput();
  // Follow: turns following the open files on or off. While on, text appended to them joins the
  // list as it arrives; switched off, the records still open at their ends join too.
  void OnFollow();
  bool CanFollow() const { return following() || (!followFrom_.empty() && CanSearchOrRedisplay()); }
  bool following() const { return follow_ != nullptr; }
  // The record detail dialog for the topmost selected row.
  void OnOpenItem();
  // The selected rows to the clipboard as tab-separated text, top first.
  void OnCopyRows();
  // A click on a column header: sorts the rows by it ("No" is inert).
  void OnColumnClick(int column);
  // A finished divider drag: the width is kept in the slot of the column's position.
  void OnHeaderEndTrack(int column, int width);
  // Bars in the count cells while grouping, with each count's share of the records: on unless
  // turned off.
  void SetCountBars(bool on);
  bool countBars() const;
  // The chart: shown, it is counted for the list from now on (a long list on the worker, with the
  // progress dialog), after every run and while following; hidden, no longer.
  void SetChartShown(bool shown);
  bool chartShown() const { return chartShown_; }
  skerrivel::ChartFeed& chartFeed() const { return *chartFeed_; }

  // Enable rules of the commands.
  bool CanSearchOrRedisplay() const { return textLoaded_ && !runner_.IsRunning(); }
  bool CanWriteCsv() const { return table().lastRow() >= 0 && !runner_.IsRunning(); }

  bool IsRunning() const { return runner_.IsRunning(); }
  void CancelRun() { runner_.Cancel(); }
  // A command that cannot wait for the run under way to end (an open, a re-display, closing the
  // window): the run is cancelled and request is carried out as soon as it has stopped, in the
  // order requested. At once while nothing runs.
  void CancelRunThen(std::function<void()> request);
  skerrivel::WorkRunner& runner() { return runner_; }

  const skerrivel::ResultTable& table() const;
  // At the end of the program: the rows are not freed one by one but left to the system.
  void LeaveRowsToProcessExit();
  const skerrivel::ColumnWidths& columnWidths() const { return widths_; }
  // The files the last open named, in the order they are read; the first of them.
  const std::vector<std::string>& filePaths() const { return filePaths_; }
  std::string filePath() const { return filePaths_.empty() ? std::string() : filePaths_.front(); }
  bool textLoaded() const { return textLoaded_; }

 signals:
  void titleChanged(const QString& title);
  // Something an enable rule reads may have changed.
  void commandStateChanged();
  // The status bar's text: what the list holds after the last run, its cancel or its failure
  // ("レディ" before any run), or while following; then what the last command left that is still
  // true (a cancelled sort or export, following that could not start or was ended by a run); then
  // what was found wrong with the files.
  void runSummaryChanged(const QString& text);
  // Every file the status bar warns of, one message a line in the order read: the list the user
  // can open. Empty when there is nothing to warn of.
  void warningsChanged(const QStringList& lines);
  // Files or folders were opened and read, or their reading cancelled: the paths the user named,
  // from the root, in the order named. Not sent when none could be read.
  void filesOpened(const QStringList& paths);
  // The named rules or the active one may have changed (RefreshRules).
  void rulesChanged();

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& options, const QModelIndex& index,
               const QRegion& dirty) const override;
  void keyPressEvent(QKeyEvent* event) override;
  // The list's own menu: copy the selected rows, select all.
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // BuildColumns with the rule and code page of settings.
  void BuildColumnsFrom(const skerrivel::ProfileFile& settings);
  void ApplyColumnWidths();
  // Carries out the requests that waited for a run to end, while no new run holds them back.
  void RunWaitingRequests();
  // "No" as wide as the largest row number needs, and never below its starting width.
  void FitNumberColumn();
  // With the bars on, the count column made wide enough for the largest count and its share; it
  // only ever widens.
  void FitCountColumn();
  void ShowSortIndicator();
  // The open of a folder that holds no file to read: said at once, no run.
  void ReportNothingToRead(const std::string& folder);
  // The chart counted again for the list as it stands, unless it is hidden.
  void RecountChart();
  // Reads times as the open files write them: a syslog time takes the newest file's year.
  skerrivel::TimeReader ChartTimeReader() const;
  skerrivel::ChartLabels ChartLabelsOf(const skerrivel::ResultTable& table) const;
  void StartFollowing();
  // finish: the records open at the files' ends join the list (switched off); else following is
  // dropped, for the list is about to be replaced.
  void StopFollowing(bool finish);
  // A batch waits: taken now, or once the run under way ends.
  void OnFollowBatchReady();
  void TakeFollowed();
  // Puts a batch taken from the following session into the list (and the chart).
  void JoinFollowed(skerrivel::FollowBatch batch);
  // The second the last text arrived in, as the status bar shows it.
  std::optional<std::chrono::seconds> ArrivalSecond() const;
  void ShowFollowSummary();
  // The status bar's parts (runSummaryChanged): a new account of the list, which drops the last
  // command's note; the note alone; the list of warnings.
  void ShowSummary(const QString& summary, const QString& findings = {});
  void ShowNote(const QString& note);
  void ShowWarnings(const QStringList& warnings);
  void EmitSummary();

  skerrivel::RuleLibrary Library() const;
  // Stores the named rule into kep.ini; false, having said why, when it cannot.
  bool StoreNamedRule(const std::string& name);

  skerrivel::ViewContext context_;
  std::vector<skerrivel::NamedRule> namedRules_;
  std::optional<std::string> activeRule_;
  std::set<std::string> brokenRulesNamed_;  // warned about once
  // Said with the next run's account: the rule the file's name switched to.
  QString switchedRuleNote_;
  skerrivel::ResultListModel* model_;
  skerrivel::RowDelegate* delegate_;
  // Every long command runs through it: while it runs no other command starts.
  skerrivel::WorkRunner runner_;
  std::deque<std::function<void()>> waitingForRun_;
  // kep.ini as read when the view was made: the widths and the columns of its first showing at
  // start come from that one read. Forgotten then, so that every later column set-up reads the
  // file afresh.
  std::unique_ptr<const skerrivel::ProfileFile> startSettings_;
  skerrivel::ColumnWidths widths_;
  skerrivel::Rule rule_;
  skerrivel::CodePage codePage_;
  std::vector<std::string> filePaths_;
  // The files opened are partial reports: the list shows their groups, by their own rule.
  bool partialsOpened_ = false;
  // A non-empty text whose first byte is not zero was read by the last run.
  bool textLoaded_ = false;
  // The column the rows were last sorted by in this run; the header shows it.
  std::optional<int> sortedColumn_;
  std::unique_ptr<skerrivel::FollowSession> follow_;
  // Where the last pick-up or following stopped in each file: following goes on from there.
  std::vector<skerrivel::FollowedFile> followFrom_;
  bool followTakeDue_ = false;  // a batch waits for the run under way
  std::uint64_t followRecordsCounted_ = 0;
  std::optional<std::chrono::system_clock::time_point> textArrived_;
  QString followEvent_;  // what last became of a followed file
  // The status bar's parts, as ShowSummary and ShowNote were given them.
  QString summary_;
  QString note_;
  QString findings_;
  QStringList runWarnings_;  // the last run's
  // The records the last run counted into groups, those under the minimum group size included.
  std::uint64_t recordsCounted_ = 0;
  // The status bar while following: counts alone change it at most once a second (its text, laid
  // out again each time, was a large part of the window's work for each batch); the rest at once.
  QElapsedTimer followSummaryShown_;
  std::optional<std::chrono::seconds> followSummaryArrival_;  // the second it shows, if any
  QTimer followSummaryDue_;                                   // counts not yet shown
  skerrivel::ChartFeed* chartFeed_;
  bool chartShown_ = false;
  // The columns the chart counts in the list shown, once counted.
  std::optional<skerrivel::ChartColumns> chartColumns_;
  bool chartRecountDue_ = false;  // asked for while a run went on
  // A mouse button is down on the header: resizes now are the user's.
  bool trackingDivider_ = false;
  // Columns resized by the divider drag under way: position to width.
  std::map<int, int> draggedWidths_;
};
