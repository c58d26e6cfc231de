// StatusTextPane: the pixels and size of a label in the status bar, and no layout of the bar for a
// text of the same size.
#include "app/status_text_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QtTest/QTest>
#include <optional>

#include "tests/view/gui_test_support.h"

namespace skerrivel::testing {
namespace {

// Counts the requests for a layout that reach a widget.
class LayoutRequestCounter : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest)
      ++count;
    return QObject::eventFilter(watched, event);
  }
};

// A main window whose status bar holds the message pane and a narrow pane after it, as the
// program's does.
struct BarWindow {
  explicit BarWindow(QWidget* pane) {
    window.setCentralWidget(new QWidget);
    window.statusBar()->addWidget(pane, 1);
    auto* indicator = new QLabel(QStringLiteral("NUM"));
    indicator->setMinimumWidth(40);
    window.statusBar()->addPermanentWidget(indicator);
    window.resize(640, 120);
    window.show();
  }
  QImage Grab() { return window.statusBar()->grab().toImage(); }

  QMainWindow window;
};

struct LabelAndPane {
  LabelAndPane()
      : label(new QLabel(QStringLiteral("レディ"))),
        pane(new StatusTextPane(QStringLiteral("レディ"))),
        withLabel(label),
        withPane(pane) {
    // Compared with a label that shows its text as written, as the pane must.
    label->setTextFormat(Qt::PlainText);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&withLabel.window));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&withPane.window));
  }
  QLabel* label;
  StatusTextPane* pane;
  BarWindow withLabel;
  BarWindow withPane;
};

enum class Prompt { kNone, kShow, kClear };

TEST(StatusTextPaneTest, ShowsWhatALabelInTheBarShowsAtEveryStep) {
  LabelAndPane bars;
  const struct {
    const char* what;
    std::optional<QString> text;
    Prompt prompt;
  } steps[] = {
      {"the first text", std::nullopt, Prompt::kNone},
      {"counts and an arrival", "12 行（3456 件）  追跡中（最終受信 10:00:01）", Prompt::kNone},
      {"the next second", "12 行（3457 件）  追跡中（最終受信 10:00:02）", Prompt::kNone},
      {"a longer text",
       "1234 行（345678 件）  追跡中  /var/log/app/access.log が置き換えられました", Prompt::kNone},
      {"a file name that looks like markup", "<b>a</b>.log が置き換えられました", Prompt::kNone},
      {"a prompt over the pane", std::nullopt, Prompt::kShow},
      {"a new text under the prompt", "short, then shown", Prompt::kNone},
      {"the prompt gone", std::nullopt, Prompt::kClear},
      {"empty", QString(), Prompt::kNone},
  };
  for (const auto& [what, text, prompt] : steps) {
    SCOPED_TRACE(what);
    if (text) {
      bars.label->setText(*text);
      bars.pane->setText(*text);
    }
    for (QStatusBar* bar : {bars.withLabel.window.statusBar(), bars.withPane.window.statusBar()}) {
      if (prompt == Prompt::kShow)
        bar->showMessage(QStringLiteral("prompt"));
      else if (prompt == Prompt::kClear)
        bar->clearMessage();
    }
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(bars.pane->sizeHint(), bars.label->sizeHint());
    // No larger than a label's: a long text does not hold the window wide (the test below).
    EXPECT_EQ(bars.pane->minimumSizeHint().height(), bars.label->minimumSizeHint().height());
    EXPECT_LE(bars.pane->minimumSizeHint().width(), bars.label->minimumSizeHint().width());
    EXPECT_EQ(bars.pane->geometry(), bars.label->geometry());
    EXPECT_TRUE(bars.withPane.Grab() == bars.withLabel.Grab()) << "the bars' pixels differ";
    EXPECT_TRUE(ShowsTextAsWritten(*bars.pane->findChild<QLabel*>()));
  }
}

// A text wider than the pane is cut where the pane ends, with an ellipsis, and shown whole in the
// pane's tip; the window is not held wider by it. Back to a short text, no ellipsis, no tip.
TEST(StatusTextPaneTest, TextWiderThanThePaneIsCutWithAnEllipsisAndWholeInItsTip) {
  auto* pane = new StatusTextPane(QStringLiteral("レディ"));
  BarWindow bar(pane);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar.window));
  const QLabel* shown = pane->findChild<QLabel*>();
  QString whole;
  for (int i = 0; i < 20; ++i)
    whole += QStringLiteral("/var/log/app/access%1.log ").arg(i);
  pane->setText(whole);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(pane->text(), whole);
  EXPECT_EQ(bar.window.width(), 640) << "the long text made the window wider";
  EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().toStdString();
  EXPECT_TRUE(whole.startsWith(shown->text().chopped(1))) << shown->text().toStdString();
  EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), pane->width());
  EXPECT_EQ(pane->toolTip(), whole);

  // Wider, the pane shows more of it.
  const qsizetype cut = shown->text().size();
  bar.window.resize(1000, 120);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_GT(shown->text().size(), cut);

  pane->setText(QStringLiteral("12 行"));
  QApplication::processEvents();
  EXPECT_EQ(shown->text(), QStringLiteral("12 行"));
  EXPECT_EQ(pane->toolTip(), QString());
}

TEST(StatusTextPaneTest, ATextOfTheSameSizeLaysTheBarOutNoMoreButALongerOneDoes) {
  LabelAndPane bars;
  // Two texts whose labels measure alike in this font: the last digit changed, as the counts and
  // the time of arrival do.
  QString first;
  QString second;
  QLabel measure;
  for (char digit = '1'; digit <= '9' && second.isEmpty(); ++digit) {
    const QString text = QStringLiteral("12 行（345%1 件）").arg(QLatin1Char(digit));
    measure.setText(text);
    const QSize size = measure.sizeHint();
    measure.setText(QStringLiteral("12 行（3450 件）"));
    if (size == measure.sizeHint())
      (first.isEmpty() ? first : second) = text;
  }
  ASSERT_FALSE(second.isEmpty()) << "no two digits measure alike in this font";
  bars.pane->setText(first);
  QApplication::processEvents();
  QApplication::processEvents();

  QStatusBar* bar = bars.withPane.window.statusBar();
  LayoutRequestCounter requests;
  bar->installEventFilter(&requests);
  bars.pane->setText(second);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(requests.count, 0);
  EXPECT_EQ(bars.pane->text(), second);

  const int narrow = bar->sizeHint().width();
  bars.pane->setText(second + QStringLiteral(" and a good deal more"));
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_GT(requests.count, 0);
  EXPECT_GT(bar->sizeHint().width(), narrow);
  bar->removeEventFilter(&requests);
}

}  // namespace
}  // namespace skerrivel::testing
