// The writer of a recording's drafts: writes land on a worker in the order asked for, the newest
// draft of a file wins, and drafts of two files do not stand in for each other.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "recording/recording_draft_writer.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_draft_writer_test {

namespace {

RecordingDraft saying(const QString& transcript) {
  RecordingDraft draft;
  draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
  draft.updatedAt = draft.startedAt;
  draft.languageTag = QStringLiteral("sv");
  draft.transcript = transcript;
  return draft;
}

QString onDisk(const QString& wav) {
  const std::optional<RecordingDraft> draft = RecordingDraft::readFor(wav);
  return draft ? draft->transcript : QStringLiteral("<none>");
}

// What each write found on the disk once it completed: by the order asked for, and in the order
// the writes completed.
struct Seen {
  QStringList byWrite;
  QStringList inOrder;
  int failures = 0;
};

Task<void> noteWhenWritten(Task<void> writing, QString wav, int index, Seen* seen) {
  try {
    co_await std::move(writing);
    seen->byWrite[index] = onDisk(wav);
    seen->inOrder.append(onDisk(wav));
  } catch (...) {
    ++seen->failures;
  }
}

Task<void> noteIdle(RecordingDraftWriter* writer, bool* idle) {
  co_await writer->idle();
  *idle = true;
}

}  // namespace

// A burst of drafts for two recordings, asked for faster than the disk takes them: each write
// completes with its own draft or a newer one of its file on the disk, never an older one; each
// file ends with its newest draft; `idle` waits for all of them.
TEST(RecordingDraftWriter, WritesLandInOrderAndTheNewestDraftOfEachFileWins) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString first = dir.filePath(QStringLiteral("anon_00000000-0000-4000-8000-000000000001.wav"));
  const QString second = dir.filePath(QStringLiteral("anon_00000000-0000-4000-8000-000000000002.wav"));
  RecordingDraftWriter writer;
  constexpr int kDrafts = 30;
  const auto text = [](const char* prefix, int i) -> QString {
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
  };
  Seen seenFirst{QStringList(kDrafts), {}, 0};
  Seen seenSecond{QStringList(kDrafts), {}, 0};
  for (int i = 0; i < kDrafts; ++i) {
    detach(noteWhenWritten(writer.write(saying(text("A", i)), first), first, i, &seenFirst), "test: first");
    detach(noteWhenWritten(writer.write(saying(text("B", i)), second), second, i, &seenSecond), "test: second");
  }
  bool idle = false;
  detach(noteIdle(&writer, &idle), "test: idle");
  ASSERT_TRUE(spinUntil([&] { return seenFirst.inOrder.size() == kDrafts && seenSecond.inOrder.size() == kDrafts; }));
  ASSERT_TRUE(spinUntil([&] { return idle; }));
  EXPECT_EQ(seenFirst.failures + seenSecond.failures, 0);
  EXPECT_EQ(onDisk(first), text("A", kDrafts - 1));
  EXPECT_EQ(onDisk(second), text("B", kDrafts - 1));
  for (const Seen* seen : {&seenFirst, &seenSecond}) {
    for (int i = 1; i < kDrafts; ++i) EXPECT_LE(seen->inOrder[i - 1], seen->inOrder[i]) << "a file never goes back";
  }
  for (int i = 0; i < kDrafts; ++i) {
    EXPECT_GE(seenFirst.byWrite[i], text("A", i));
    EXPECT_GE(seenSecond.byWrite[i], text("B", i));
  }
}

}  // namespace recording_draft_writer_test
