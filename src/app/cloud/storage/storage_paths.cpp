/*
 * Joins the user's root with fixed folder names to give the storage paths of recordings and of
 * what belongs to them. The root is put in front by under(), which adds the slash, so the pieces
 * handed to it start without one. The candidate lists take their names from
 * RecordingName::audioCandidates, so a change to its extensions or their order shows in the audio,
 * transcript and summary lists alike.
 */
#include "cloud/storage/storage_paths.h"

#include <QRegularExpression>

#include "base/text/recording_name.h"

QStringList StoragePaths::audioNames(const QString& base) { return RecordingName::audioCandidates(base); }

QStringList StoragePaths::jsonCandidates(const QString& dir, const QString& base) const {
  QStringList paths;
  // The audio extension stays in the name: for "summaries" and "rec1", the name "rec1.aac" gives
  // <root>/summaries/rec1.aac.json. The plain rec1.json is appended after the loop and so comes
  // last.
  for (const QString& name : audioNames(base)) paths.append(under(dir + QLatin1Char('/') + name + QStringLiteral(".json")));
  paths.append(under(dir + QLatin1Char('/') + base + QStringLiteral(".json")));
  return paths;
}

QString StoragePaths::audioDir() const { return under(QStringLiteral("audio")); }
QString StoragePaths::audio(const QString& fileName) const { return under(QStringLiteral("audio/") + fileName); }
QString StoragePaths::transcriptionsDir() const { return under(QStringLiteral("transcriptions")); }
QString StoragePaths::transcriptJson(const QString& base) const {
  return under(QStringLiteral("transcriptions/") + base + QStringLiteral(".json"));
}
QStringList StoragePaths::transcriptCandidates(const QString& base) const {
  return jsonCandidates(QStringLiteral("transcriptions"), base);
}
QString StoragePaths::summariesDir() const { return under(QStringLiteral("summaries")); }
QString StoragePaths::summaryJson(const QString& base) const {
  return under(QStringLiteral("summaries/") + base + QStringLiteral(".json"));
}
QString StoragePaths::summaryFile(const QString& fileName) const { return under(QStringLiteral("summaries/") + fileName); }
QStringList StoragePaths::summaryCandidates(const QString& base) const {
  return jsonCandidates(QStringLiteral("summaries"), base);
}
QString StoragePaths::patientsDir() const { return under(QStringLiteral("patients")); }
QString StoragePaths::patientLink(const QString& base) const {
  return under(QStringLiteral("patients/") + base + QStringLiteral(".json"));
}

// Builds names without asking storage which of them exist, so a caller must expect paths with no
// object behind them.
QStringList StoragePaths::allRecordingVariants(const QString& base) const {
  QStringList paths;
  for (const QString& name : audioNames(base)) paths.append(audio(name));
  paths += transcriptCandidates(base);
  paths += summaryCandidates(base);
  paths.append(patientLink(base));
  return paths;
}

QString StoragePaths::processQueueDir() const { return under(QStringLiteral("process-queue")); }
QString StoragePaths::processQueueResultsDir() const { return under(QStringLiteral("process-queue-results")); }

QString StoragePaths::processQueueResultJson(const QString& fileName, const QDateTime& time) const {
  // Matches a dot and the characters after it up to the very end, with no further dot or slash
  // among them: "a.b.m4a" becomes "a.b", and a name without a dot is unchanged.
  static const QRegularExpression lastExtension(QStringLiteral("\\.[^./]+\\z"));
  QString name = fileName;
  name.remove(lastExtension);
  // ISO 8601 as the date-time gives it: a UTC time ends in "Z", any other is written as local time.
  const bool utc = time.timeSpec() == Qt::UTC;
  // A time with another offset is first turned into local time, because the text carries no offset
  // to tell it apart.
  QString stamp = (utc ? time : time.toLocalTime()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (utc) stamp += QLatin1Char('Z');
  // Rewrites the stamp alone, so dots left in the file name stay. 2024-05-01T12:03:22.512Z becomes
  // 2024-05-01T12-03-22-512Z.
  stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
  // The folder path already holds the root, so under() must not be applied again.
  return processQueueResultsDir() + QLatin1Char('/') + name + QLatin1Char('_') + stamp + QStringLiteral(".json");
}

QString StoragePaths::voiceProfileDir() const { return under(QStringLiteral("voice-profile")); }
QString StoragePaths::voiceProfileVersionDir(int version) const {
  return voiceProfileDir() + QStringLiteral("/v") + QString::number(version);
}
QString StoragePaths::voiceProfile(int version, const QString& fileName) const {
  return voiceProfileVersionDir(version) + QLatin1Char('/') + fileName;
}
