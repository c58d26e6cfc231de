// The main window's placement in group Window of the per-user store, from one start to the next.
#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QtTest/QTest>

#include "app/user_settings.h"
#include "tests/app/app_test_fixture.h"

namespace skerrivel::testing {
namespace {

using WindowPlacementTest = AppTest;

// Checks how the window's position carries over between runs by reading or writing the stored
// values around each start of the program. A test either sets the geometry, stops and reads what
// was left, or writes edges and then starts. Stored holds edges, not a size: right is left plus
// width and bottom is top plus height, one more than QRect::right() and QRect::bottom() give. The
// placement for a first start is also computed directly, for made-up screens.
struct Stored {
  int left, top, right, bottom, show;
  bool operator==(const Stored&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, for failed comparisons and for
// PrintToString() below.
void PrintTo(const Stored& s, std::ostream* out) {
  *out << s.left << "," << s.top << "," << s.right << "," << s.bottom << " show " << s.show;
}

Stored ReadStored() {
  UserSettings settings;
  settings.beginGroup("Window");
  // Absent values read as -1, so an edge that was not stored shows up in the comparison.
  return {settings.value("left", -1).toInt(), settings.value("top", -1).toInt(),
          settings.value("right", -1).toInt(), settings.value("bottom", -1).toInt(),
          settings.value("show", -1).toInt()};
}

// Leaves show unwritten, so that field of the value passed in has no effect.
void WriteStored(const Stored& s) {
  UserSettings settings;
  settings.beginGroup("Window");
  settings.setValue("left", s.left);
  settings.setValue("top", s.top);
  settings.setValue("right", s.right);
  settings.setValue("bottom", s.bottom);
}

TEST_F(WindowPlacementTest, NormalRectangleRoundTripsThroughTheStore) {
  ASSERT_TRUE(Start());
  frame()->setGeometry(100, 120, 640, 480);
  Stop();
  // 100 + 640 = 740 and 120 + 480 = 600; show 1 is the normal state.
  EXPECT_EQ(ReadStored(), (Stored{100, 120, 740, 600, 1}));

  ASSERT_TRUE(Start());
  EXPECT_EQ(frame()->geometry(), QRect(100, 120, 640, 480));
  EXPECT_FALSE(frame()->isMaximized());
}

TEST_F(WindowPlacementTest, EmptyOrUnusableRectanglesAreIgnored) {
  ASSERT_TRUE(Start());
  const QRect chosenBySystem = frame()->geometry();
  Stop();
  // In the last case the width would be 4000000000, beyond the 2147483647 a 32-bit int holds,
  // while the height of 400 is usable.
  const Stored cases[] = {
      {0, 0, 0, 0, 0},
      {300, 100, 300, 500, 0},               // right == left
      {300, 100, 200, 500, 0},               // right < left
      {300, 500, 800, 500, 0},               // bottom == top
      {300, 500, 800, 200, 0},               // bottom < top
      {-2000000000, 0, 2000000000, 400, 0},  // wider than any int
  };
  for (const Stored& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    // Replaces all four edges, so no edge from an earlier run takes part in this start.
    WriteStored(c);
    ASSERT_TRUE(Start());
    EXPECT_EQ(frame()->geometry(), chosenBySystem);
    app.reset();
  }
}

TEST_F(WindowPlacementTest, FirstStartOpensAtTwoThirdsOfTheScreenCentred) {
  const QRect screens[] = {
      {0, 0, 1920, 1080},
      {64, 32, 1856, 1048},   // panels on the left and at the top: centred in what is left
      {1920, 0, 1280, 1024},  // the second of two screens side by side
      {0, 0, 1023, 767},      // odd sizes round down
  };
  for (const QRect& available : screens) {
    SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4")
                     .arg(available.x())
                     .arg(available.y())
                     .arg(available.width())
                     .arg(available.height())
                     .toStdString());
    // For 1920x1080 this gives 1280x720 with margins of 320 and 180.
    const QRect placed = FirstStartPlacement(available);
    EXPECT_EQ(placed.size(), QSize(available.width() * 2 / 3, available.height() * 2 / 3));
    // Catches a placement that leaves out the screen's origin, as on the screen starting at x =
    // 1920.
    EXPECT_TRUE(available.contains(placed));
    const int leftMargin = placed.left() - available.left();
    const int rightMargin = available.right() - placed.right();
    const int topMargin = placed.top() - available.top();
    const int bottomMargin = available.bottom() - placed.bottom();
    // An odd remainder cannot be split evenly: a width of 1023 gives 682 and leaves 341, so 170 on
    // one side and 171 on the other.
    EXPECT_LE(std::abs(leftMargin - rightMargin), 1) << leftMargin << " " << rightMargin;
    EXPECT_LE(std::abs(topMargin - bottomMargin), 1) << topMargin << " " << bottomMargin;
  }

  ASSERT_TRUE(Start());
  EXPECT_EQ(frame()->geometry(),
            FirstStartPlacement(QGuiApplication::primaryScreen()->availableGeometry()));
  EXPECT_GE(frame()->width(), 400) << "not the size of an empty window";
}

TEST_F(WindowPlacementTest, RectangleOffEveryScreenIsAppliedUnchanged) {
  WriteStored({-5000, -4000, -4200, -3500, 0});
  ASSERT_TRUE(Start());
  // The width is -4200 - -5000 = 800 and the height -3500 - -4000 = 500.
  EXPECT_EQ(frame()->geometry(), QRect(-5000, -4000, 800, 500));
}

TEST_F(WindowPlacementTest, MaximisedWindowStoresItsNormalRectangleAndOpensNormal) {
  ASSERT_TRUE(Start());
  frame()->setGeometry(60, 70, 500, 300);
  frame()->showMaximized();
  QApplication::processEvents();
  ASSERT_TRUE(frame()->isMaximized());
  // If maximising had not changed the geometry, the stored rectangle could not show which of the
  // two was saved.
  ASSERT_NE(frame()->geometry(), QRect(60, 70, 500, 300));
  Stop();
  // The edges come from the size before maximising, 60 + 500 = 560 and 70 + 300 = 370; only show,
  // now 3, records the maximised state.
  EXPECT_EQ(ReadStored(), (Stored{60, 70, 560, 370, 3}));

  ASSERT_TRUE(Start());
  EXPECT_FALSE(frame()->isMaximized());
  EXPECT_EQ(frame()->geometry(), QRect(60, 70, 500, 300));
}

TEST_F(WindowPlacementTest, ShowStateCodes) {
  QWidget window;
  window.setGeometry(10, 20, 300, 200);
  window.show();
  EXPECT_EQ(PlacementOf(window).show, ShowState::kNormal);
  window.showMinimized();
  QApplication::processEvents();
  EXPECT_EQ(PlacementOf(window).show, ShowState::kMinimised);
  // Minimising must not disturb the normal rectangle, which is what gets reported here.
  EXPECT_EQ(PlacementOf(window).normal, QRect(10, 20, 300, 200));
}

}  // namespace
}  // namespace skerrivel::testing
