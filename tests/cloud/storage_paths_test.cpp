/*
 * Pins down the object paths that StoragePaths builds for one user, as literal strings, since
 * stored objects are found again only under exactly these names. The functions tested compute text
 * and need no server. Fixed tables cover the single paths and the time-stamped result names, while
 * the lists of possible names for a recording are built up in the expected order.
 */
#include <gtest/gtest.h>


#include "cloud/storage/storage_paths.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace storage_paths_test {

TEST(StoragePaths, EveryPathLiesUnderTheUsersFolder) {
  const StoragePaths p(QStringLiteral("uid-1"));
  const QString base = QStringLiteral("recording_20240305_070809");
  // Functions differ in what they append: transcriptJson, summaryJson and patientLink take the
  // bare base and add .json, while audio, summaryFile and voiceProfile take a complete file name
  // and leave it as it is.
  const std::pair<QString, const char*> cases[] = {
      {p.audioDir(), "uid-1/audio"},
      {p.audio(base + ".m4a"), "uid-1/audio/recording_20240305_070809.m4a"},
      {p.transcriptionsDir(), "uid-1/transcriptions"},
      {p.transcriptJson(base), "uid-1/transcriptions/recording_20240305_070809.json"},
      {p.summariesDir(), "uid-1/summaries"},
      {p.summaryJson(base), "uid-1/summaries/recording_20240305_070809.json"},
      {p.summaryFile(base + ".wav.json"), "uid-1/summaries/recording_20240305_070809.wav.json"},
      {p.patientsDir(), "uid-1/patients"},
      {p.patientLink(base), "uid-1/patients/recording_20240305_070809.json"},
      {p.processQueueDir(), "uid-1/process-queue"},
      {p.processQueueResultsDir(), "uid-1/process-queue-results"},
      {p.voiceProfileDir(), "uid-1/voice-profile"},
      {p.voiceProfileVersionDir(3), "uid-1/voice-profile/v3"},
      {p.voiceProfile(3, "enrollment.wav"), "uid-1/voice-profile/v3/enrollment.wav"},
      {p.voiceProfile(12, "profile.json"), "uid-1/voice-profile/v12/profile.json"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, QString::fromUtf8(expected));
}

TEST(StoragePaths, CandidatesAndVariantsOfARecording) {
  const StoragePaths p(QStringLiteral("u"));
  const QString base = QStringLiteral("recording_20240305_070809");
  // The order matters, because the lists are compared element by element: names with an audio
  // extension come first, in this order, and the bare name last.
  const QStringList exts{"aac", "wav", "webm", "m4a", "mp4"};

  QStringList transcripts, summaries, audio;
  for (const QString& ext : exts) {
    audio << "u/audio/" + base + "." + ext;
    transcripts << "u/transcriptions/" + base + "." + ext + ".json";
    summaries << "u/summaries/" + base + "." + ext + ".json";
  }
  transcripts << "u/transcriptions/" + base + ".json";
  summaries << "u/summaries/" + base + ".json";

  EXPECT_EQ(p.transcriptCandidates(base), transcripts);
  EXPECT_EQ(p.summaryCandidates(base), summaries);
  EXPECT_EQ(p.summaryCandidates(base).first(), "u/summaries/recording_20240305_070809.aac.json");
  EXPECT_EQ(p.summaryCandidates(base).last(), "u/summaries/recording_20240305_070809.json");
  EXPECT_EQ(p.allRecordingVariants(base), audio + transcripts + summaries + QStringList{"u/patients/" + base + ".json"});
  // 5 audio files, 6 transcripts, 6 summaries and 1 patient link make 18.
  EXPECT_EQ(p.allRecordingVariants(base).size(), 18);
}

TEST(StoragePaths, ProcessQueueResultNamesCarryTheTime) {
  // A fixed zone is needed for the offset case, whose expected text is a local time and would
  // change with the machine's own zone.
  ScopedTimeZone zone("Europe/Stockholm");
  const StoragePaths p(QStringLiteral("u"));
  const QDateTime local(QDate(2024, 3, 5), QTime(7, 8, 9, 120));
  const QDateTime utc(QDate(2024, 3, 5), QTime(7, 8, 9, 120), Qt::UTC);
  // 08:08:09 at one hour ahead of UTC is 07:08:09 UTC, and Stockholm is also one hour ahead in
  // early March, so the local text reads 08-08-09.
  const QDateTime offset(QDate(2024, 3, 5), QTime(8, 8, 9, 120), Qt::OffsetFromUTC, 3600);
  struct Case {
    const char* fileName;
    QDateTime time;
    const char* path;
  };
  // Only the last extension is cut, so visit.tar.gz keeps .tar, and a dot in a folder name does
  // not count as one. Colons and the decimal point become dashes, milliseconds are written with
  // three digits even when zero, and a UTC time ends in Z.
  const Case cases[] = {
      {"visit.m4a", local, "u/process-queue-results/visit_2024-03-05T07-08-09-120.json"},
      {"visit", local, "u/process-queue-results/visit_2024-03-05T07-08-09-120.json"},
      {"visit.tar.gz", local, "u/process-queue-results/visit.tar_2024-03-05T07-08-09-120.json"},
      {"dir.v2/visit", local, "u/process-queue-results/dir.v2/visit_2024-03-05T07-08-09-120.json"},
      {"visit.m4a", utc, "u/process-queue-results/visit_2024-03-05T07-08-09-120Z.json"},
      // Any other zone is written as the local time of the same instant.
      {"visit.m4a", offset, "u/process-queue-results/visit_2024-03-05T08-08-09-120.json"},
      {"visit.m4a", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), "u/process-queue-results/visit_2024-03-05T07-08-09-000.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.processQueueResultJson(QString::fromUtf8(c.fileName), c.time), c.path) << c.fileName;
}

}  // namespace storage_paths_test
