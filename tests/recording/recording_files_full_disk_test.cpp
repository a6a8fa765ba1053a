// A recording's files on a real file system with no free block: the draft beside the audio and the
// audio itself. What is on the disk stays as it was, and each failure carries the system's reason.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "base/errors/app_exception.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/pcm_recording_repo.h"
#include "recording/recording_draft.h"
#include "recording/recording_draft_writer.h"
#include "support/async_test.h"
#include "support/full_file_system.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_files_full_disk_test {

namespace {
QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

RecordingDraft draftSaying(const QString& transcript) {
  RecordingDraft draft;
  draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
  draft.updatedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 5));
  draft.languageTag = QStringLiteral("sv");
  draft.patientName = QStringLiteral("Anna");
  draft.transcript = transcript;
  return draft;
}
}  // namespace

// The draft written while the disk is full keeps the last one that was written, whole.
TEST(RecordingFilesFullDisk, ADraftThatCannotBeWrittenKeepsTheLastOneAndSaysWhy) {
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString wav = disk.filePath(QStringLiteral("anon_00000000-0000-4000-8000-00000000000a.wav"));
  draftSaying(QStringLiteral("16 karies.")).writeFor(wav);
  const QByteArray before = contentOf(RecordingDraft::pathForAudio(wav));
  ASSERT_TRUE(disk.fill());

  try {
    draftSaying(QStringLiteral("16 karies. 26 fyllning.")).writeFor(wav);
    ADD_FAILURE() << "the write reported success";
  } catch (const AppException& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("No space left on device"))) << e.message().toStdString();
  }
  EXPECT_EQ(contentOf(RecordingDraft::pathForAudio(wav)), before);
  ASSERT_TRUE(RecordingDraft::readFor(wav));
  EXPECT_EQ(RecordingDraft::readFor(wav)->transcript, QStringLiteral("16 karies."));
}

// The same through the writer the recording uses, on its worker: the write hands the system's
// reason to its caller, the last draft written stays whole, and with room again the next one lands.
TEST(RecordingFilesFullDisk, TheDraftWriterHandsOverTheReasonAndKeepsTheLastDraftUntilThereIsRoom) {
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString wav = disk.filePath(QStringLiteral("anon_00000000-0000-4000-8000-00000000000b.wav"));
  RecordingDraftWriter writer;
  runTask(writer.write(draftSaying(QStringLiteral("16 karies.")), wav));
  const QByteArray before = contentOf(RecordingDraft::pathForAudio(wav));
  ASSERT_TRUE(disk.fill());

  try {
    runTask(writer.write(draftSaying(QStringLiteral("16 karies. 26 fyllning.")), wav));
    ADD_FAILURE() << "the write reported success";
  } catch (const AppException& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("No space left on device"))) << e.message().toStdString();
  }
  EXPECT_EQ(contentOf(RecordingDraft::pathForAudio(wav)), before);

  disk.release();
  runTask(writer.write(draftSaying(QStringLiteral("16 karies. 26 fyllning.")), wav));
  ASSERT_TRUE(RecordingDraft::readFor(wav));
  EXPECT_EQ(RecordingDraft::readFor(wav)->transcript, QStringLiteral("16 karies. 26 fyllning."));
}

// Audio that no longer fits: the failure names the system's reason, never "Unknown error" (the
// chunk goes in only in part first, which sets no error), and the file stays a valid recording of
// what was written before, its header patched to it.
TEST(RecordingFilesFullDisk, AudioThatNoLongerFitsFailsWithTheSystemsReason) {
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString path = disk.filePath(QStringLiteral("anon_take.wav"));
  std::unique_ptr<PcmWavFile> file = runTask(PcmRecordingRepo().openWavFile(PcmAudioFormatRepo::wavHeader(0), path));
  const QByteArray first(32000, 'a');
  file->writeChunkSync(first);
  ASSERT_TRUE(disk.fill());

  try {
    file->writeChunkSync(QByteArray(32000, 'b'));
    ADD_FAILURE() << "the write reported success";
  } catch (const AppException& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("No space left on device"))) << e.message().toStdString();
    EXPECT_FALSE(e.message().contains(QStringLiteral("Unknown error"))) << e.message().toStdString();
  }
  file->patchHeaderAndCloseSync(PcmAudioFormatRepo::wavHeader(first.size()));
  const QByteArray written = contentOf(path);
  EXPECT_EQ(written.left(PcmAudioFormatRepo::wavHeader(first.size()).size() + first.size()),
            PcmAudioFormatRepo::wavHeader(first.size()) + first);
}

}  // namespace recording_files_full_disk_test
