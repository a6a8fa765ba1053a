// The chart-mark controller of a cloud recording's detail view with scripted storage and chart.
#include <gtest/gtest.h>

#include <QCoroSignal>

#include "base/async/value_notifier.h"
#include "base/errors/app_exception.h"
#include "recordings/recording_detail_odontogram_controller.h"
#include "support/async_test.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_detail_odontogram_controller_test {

namespace {

// Gives "16|crown|" and "17|crown|".
const QString kTranscript = QStringLiteral("16 krona, 17");

// Keeps the order of the marks, so comparisons with the result check the order as well as the
// content.
QStringList keysOf(const QList<TranscriptMark>& marks) {
  QStringList keys;
  for (const TranscriptMark& m : marks) keys << m.key();
  return keys;
}

// Sets only the tooth number and the type, which is enough for the controller to match it with a
// mark such as "16|crown|".
Finding finding(int fdi, FindingType type) {
  Finding f;
  f.fdi = fdi;
  f.type = type;
  return f;
}

// The stored dismissals and the chart belong to the fixture and not to the controller, so they
// outlast a rebuilt one.
class OdontogramControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }

  // Builds a new controller over the same stored data, as when a recording is closed and opened
  // again.
  void make() {
    RecordingDetailOdontogramController::Functions f;
    f.readDismissedKeys = [this]() -> Task<QSet<QString>> {
      // Shows whether restoreState really read the store or returned early.
      ++dismissedReads;
      co_return QSet<QString>(storedDismissed);  // a copy: the member stays for the next read
    };
    f.saveDismissedKeys = [this](QSet<QString> keys) -> Task<void> {
      // Thrown before the assignment, so a failed save leaves the stored keys as they were.
      if (failDismissSave) throw AppException(QStringLiteral("disk full"));
      storedDismissed = keys;
      co_return;
    };
    f.fetchSavedFindings = [this](QString personalId) -> Task<std::optional<QList<Finding>>> {
      EXPECT_EQ(personalId, "19121212-1212");
      co_return std::optional<QList<Finding>>(chart);
    };
    f.saveMarks = [this](QString, QList<TranscriptMark> marks) -> Task<SaveMarksResult> {
      // Recorded before the wait and before any failure, so held and failed saves are listed too.
      saveCalls << keysOf(marks);
      // The local copy keeps the signal alive while the save is held.
      const auto release = saveRelease;
      while (holdSave) co_await qCoro(release.get(), &NotifierSignal::changed);
      if (failSave) throw AppException(QStringLiteral("chart offline"));
      // Reports every mark it was given as saved.
      co_return SaveMarksResult{SaveMarksStatus::saved, keysOf(marks)};
    };
    controller = std::make_unique<RecordingDetailOdontogramController>(f);
  }

  QSet<QString> storedDismissed;
  int dismissedReads = 0;
  bool failDismissSave = false;
  // Empty means that the patient has no chart findings to compare with.
  std::optional<QList<Finding>> chart;
  QList<QStringList> saveCalls;
  bool holdSave = false;
  bool failSave = false;
  std::shared_ptr<NotifierSignal> saveRelease = std::make_shared<NotifierSignal>();
  std::unique_ptr<RecordingDetailOdontogramController> controller;
};

}  // namespace

// A dismissed mark stays in marks() but drops out of visibleMarks(), and only visible marks are
// saved.
TEST_F(OdontogramControllerTest, DismissedMarksStayHiddenAndUnsaved) {
  controller->setTranscript(kTranscript);
  ASSERT_EQ(keysOf(controller->marks()), (QStringList{"16|crown|", "17|crown|"}));
  runTask(controller->restoreState("19121212-1212"));
  controller->dismissMark(controller->marks()[0]);
  // dismissMark returns no task to await, so the test waits until the key has reached the store.
  ASSERT_TRUE(spinUntil([&] { return storedDismissed == QSet<QString>{"16|crown|"}; }));
  EXPECT_EQ(keysOf(controller->visibleMarks()), QStringList{"17|crown|"});
  EXPECT_TRUE(controller->hasMarks());

  // The same recording opened again: the dismissal is restored and the mark is not saved.
  make();
  controller->setTranscript(kTranscript);
  runTask(controller->restoreState("19121212-1212"));
  EXPECT_EQ(keysOf(controller->visibleMarks()), QStringList{"17|crown|"});
  // The spaces around the id do not stop the save; only an id that is entirely blank is refused.
  const auto result = runTask(controller->saveVisibleMarks(" 19121212-1212 "));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, SaveMarksStatus::saved);
  EXPECT_EQ(saveCalls, (QList<QStringList>{{"17|crown|"}}));

  // The same transcript again does not restore again.
  const int reads = dismissedReads;
  // The text is unchanged, so the controller still counts as restored and the next restoreState
  // does not read the store.
  controller->setTranscript(kTranscript);
  runTask(controller->restoreState("19121212-1212"));
  EXPECT_EQ(dismissedReads, reads);
}

// The chart already has a crown on 16, so restoring marks "16|crown|" as saved and the first save
// sends only 17. Afterwards both keys are saved and the second save has nothing left to send.
TEST_F(OdontogramControllerTest, SavedKeysAreNotSavedTwiceAndAllSavedGivesNothingToSave) {
  chart = QList<Finding>{finding(16, FindingType::crown)};
  controller->setTranscript(kTranscript);
  runTask(controller->restoreState("19121212-1212"));
  EXPECT_EQ(controller->savedMarkKeys(), QSet<QString>{"16|crown|"});

  auto result = runTask(controller->saveVisibleMarks("19121212-1212"));
  ASSERT_TRUE(result.has_value());
  // Counts this save only, not the mark the chart already had.
  EXPECT_EQ(result->savedCount(), 1);
  EXPECT_EQ(saveCalls, (QList<QStringList>{{"17|crown|"}}));
  EXPECT_EQ(controller->savedMarkKeys(), (QSet<QString>{"16|crown|", "17|crown|"}));

  result = runTask(controller->saveVisibleMarks("19121212-1212"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, SaveMarksStatus::nothingToSave);
  EXPECT_TRUE(result->savedKeys.isEmpty());
  // Still one call: with nothing to send, the controller answers without calling saveMarks.
  EXPECT_EQ(saveCalls.size(), 1);
}

// An empty result means that the save was refused, which differs from nothingToSave and from a
// failed save; both of those return a status.
TEST_F(OdontogramControllerTest, ASaveDuringASaveOrWithoutPatientGivesNothing) {
  controller->setTranscript(kTranscript);
  EXPECT_FALSE(runTask(controller->saveVisibleMarks("   ")).has_value());

  holdSave = true;
  // The outer optional tells whether the first save has finished, the inner one is the
  // controller's answer.
  std::optional<std::optional<SaveMarksResult>> first;
  // The controller and the output are parameters and not captures: parameters are copied into the
  // coroutine frame, while captures would vanish with the temporary lambda as soon as the
  // statement ends.
  detach([](RecordingDetailOdontogramController* c, auto* out) -> Task<void> {
    auto r = co_await c->saveVisibleMarks("19121212-1212");
    *out = r;
  }(controller.get(), &first), "test");
  // The second save is only a fair test once the first is known to be in progress.
  ASSERT_TRUE(spinUntil([&] { return controller->saving(); }));
  EXPECT_FALSE(runTask(controller->saveVisibleMarks("19121212-1212")).has_value());

  // Cleared before the signal, because the held save rechecks the flag when it wakes and would
  // otherwise wait again.
  holdSave = false;
  Q_EMIT saveRelease->changed();
  ASSERT_TRUE(spinUntil([&] { return first.has_value(); }));
  EXPECT_FALSE(controller->saving());
  EXPECT_EQ(saveCalls.size(), 1);
}

TEST_F(OdontogramControllerTest, FailuresAreLoggedAndTheSavingStateEnds) {
  // Created before the failing calls so that their messages are captured.
  LogCapture logs;
  controller->setTranscript(kTranscript);
  failSave = true;
  const auto result = runTask(controller->saveVisibleMarks("19121212-1212"));
  ASSERT_TRUE(result.has_value());
  // The exception from saveMarks does not reach the caller; it becomes a status, and no key is
  // recorded as saved.
  EXPECT_EQ(result->status, SaveMarksStatus::error);
  EXPECT_FALSE(controller->saving());
  EXPECT_TRUE(controller->savedMarkKeys().isEmpty());

  failDismissSave = true;
  controller->dismissMark(controller->marks()[1]);
  // The mark is hidden although storing the dismissal fails; the failure appears only in the log.
  EXPECT_EQ(keysOf(controller->visibleMarks()), QStringList{"16|crown|"});
  ASSERT_TRUE(spinUntil([&] { return logs.messages().join('\n').contains("persist odo dismissals failed: disk full"); }));
  EXPECT_TRUE(logs.messages().join('\n').contains("saveOdoMarksToChart failed: chart offline"));
}

// The active mark is tracked by its key, so it survives a new text that yields the same key and is
// dropped by one that does not.
TEST_F(OdontogramControllerTest, ANewTranscriptKeepsTheActiveMarkOnlyWhenItIsStillThere) {
  controller->setTranscript(kTranscript);
  runTask(controller->restoreState({}));
  controller->activateMark(controller->marks()[1]);
  EXPECT_EQ(controller->activeKey(), QStringLiteral("17|crown|"));

  controller->setTranscript(QStringLiteral("17 krona"));
  EXPECT_EQ(controller->activeKey(), QStringLiteral("17|crown|"));
  // A changed transcript needs its state restored again, even when the active mark is kept.
  EXPECT_FALSE(controller->restored());

  controller->setTranscript(QString());
  EXPECT_FALSE(controller->hasMarks());
  EXPECT_FALSE(controller->activeKey().has_value());
}

}  // namespace recording_detail_odontogram_controller_test
