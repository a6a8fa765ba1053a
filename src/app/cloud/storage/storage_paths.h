// The object paths under one user's storage folder (the root is the user's id). Arguments are
// used as they are.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class StoragePaths {
 public:
  explicit StoragePaths(QString root) : _root(std::move(root)) {}
  const QString& root() const { return _root; }

  QString audioDir() const;                              // <uid>/audio
  QString audio(const QString& fileName) const;          // <uid>/audio/<file name>
  QString transcriptionsDir() const;                     // <uid>/transcriptions
  QString transcriptJson(const QString& base) const;     // <uid>/transcriptions/<base>.json
  // <uid>/transcriptions/<base>.<ext>.json for ext aac, wav, webm, m4a, mp4, then <base>.json.
  QStringList transcriptCandidates(const QString& base) const;
  QString summariesDir() const;                          // <uid>/summaries
  QString summaryJson(const QString& base) const;        // <uid>/summaries/<base>.json
  QString summaryFile(const QString& fileName) const;    // <uid>/summaries/<file name>
  QStringList summaryCandidates(const QString& base) const;  // as transcriptCandidates
  QString patientsDir() const;                           // <uid>/patients
  QString patientLink(const QString& base) const;        // <uid>/patients/<base>.json
  // The 18 paths a recording may have: five audio objects, six transcripts, six summaries and
  // the patient link, in that order.
  QStringList allRecordingVariants(const QString& base) const;
  QString processQueueDir() const;                       // <uid>/process-queue
  QString processQueueResultsDir() const;                // <uid>/process-queue-results
  // <uid>/process-queue-results/<name>_<time>.json: the file name without its last extension,
  // the time's ISO 8601 text (local without zone, UTC with "Z") with ":" and "." as "-".
  QString processQueueResultJson(const QString& fileName, const QDateTime& time) const;
  QString voiceProfileDir() const;                       // <uid>/voice-profile
  QString voiceProfileVersionDir(int version) const;     // <uid>/voice-profile/v<version>
  QString voiceProfile(int version, const QString& fileName) const;

 private:
  QString under(const QString& rest) const { return _root + QLatin1Char('/') + rest; }
  // The base with each audio extension, in order.
  static QStringList audioNames(const QString& base);
  QStringList jsonCandidates(const QString& dir, const QString& base) const;

  QString _root;
};
