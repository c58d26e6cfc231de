// The per-user store's writer thread: every change lands, in the order handed over, off the
// caller's thread.
#include "app/user_settings_writer.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <optional>
#include <thread>
#include <vector>

#include "app/user_settings.h"
#include "tests/view/gui_test_support.h"

namespace skerrivel::testing {
namespace {

using UserSettingsWriterTest = GuiTest;

// Each change appends to a list it reads back first, so a change lost, run twice, run out of order
// or at the same time as another leaves a list other than the one expected.
UserSettingsWriter::Change Append(const QString& key, int value) {
  return [key, value](QSettings& settings) {
    QStringList values = settings.value(key).toStringList();
    values << QString::number(value);
    settings.setValue(key, values);
  };
}

QStringList Numbers(int from, int count) {
  QStringList numbers;
  for (int i = from; i < from + count; ++i)
    numbers << QString::number(i);
  return numbers;
}

QStringList Stored(const QString& key) {
  UserSettings settings;
  return settings.value(key).toStringList();
}

TEST_F(UserSettingsWriterTest, ChangesLandInOrderByTheTimeTheWriterIsGone) {
  {
    UserSettingsWriter writer;
    for (int i = 0; i < 200; ++i)
      writer.Write(Append("list", i));
  }
  EXPECT_EQ(Stored("list"), Numbers(0, 200));
}

TEST_F(UserSettingsWriterTest, WaitUntilWrittenSeesEveryEarlierChangeStored) {
  UserSettingsWriter writer;
  for (int round = 0; round < 20; ++round) {
    writer.Write(Append("list", round));
    writer.WaitUntilWritten();
    ASSERT_EQ(Stored("list"), Numbers(0, round + 1));
  }
}

TEST_F(UserSettingsWriterTest, ChangesFromSeveralThreadsAllLandEachThreadsInItsOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 100;
  {
    UserSettingsWriter writer;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&writer, t] {
        for (int i = 0; i < kEach; ++i)
          writer.Write(Append("list", t * kEach + i));
      });
    }
    for (std::thread& thread : threads)
      thread.join();
  }
  const QStringList stored = Stored("list");
  ASSERT_EQ(stored.size(), kThreads * kEach);
  for (int t = 0; t < kThreads; ++t) {
    QStringList ofThread;
    for (const QString& value : stored) {
      if (value.toInt() / kEach == t)
        ofThread << value;
    }
    EXPECT_EQ(ofThread, Numbers(t * kEach, kEach)) << "thread " << t;
  }
}

TEST_F(UserSettingsWriterTest, ChangesRunOffTheCallersThread) {
  std::optional<std::thread::id> writtenOn;
  {
    UserSettingsWriter writer;
    writer.Write([&writtenOn](QSettings&) { writtenOn = std::this_thread::get_id(); });
  }
  ASSERT_TRUE(writtenOn.has_value());
  EXPECT_NE(*writtenOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace skerrivel::testing
