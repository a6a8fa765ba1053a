// What an on-device recording has recognised so far, kept beside its audio while it runs, so that a
// crash or a kill does not lose the visit: "<audio base>.draft" next to "anon_<id>.wav", a compact
// JSON object written whole and owner-only (it names the patient). The recording's stop removes it
// with the audio; a draft that outlives its recording is taken up by the job pipeline at its load.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

struct RecordingDraft {
  QDateTime startedAt;
  QDateTime updatedAt;  // when this text was written
  QString languageTag;
  std::optional<QString> asrModelId;
  QString patientName;
  QString patientSsn;
  QString transcript;  // what was recognised so far
  // The account signed in when the recording started (none while nobody was): a visit taken up
  // from its leftovers belongs to it, not to whoever signs in next.
  std::optional<QString> ownerUid;

  QByteArray toJsonBytes() const;
  // None for bytes that are no such object.
  static std::optional<RecordingDraft> fromJsonBytes(const QByteArray& bytes);

  // "<folder>/anon_<id>.draft" for "<folder>/anon_<id>.wav".
  static QString pathForAudio(const QString& wavPath);
  // Writes owner-only, whole or not at all; AppException when it cannot.
  void writeFor(const QString& wavPath) const;
  // None when there is no draft or it cannot be read.
  static std::optional<RecordingDraft> readFor(const QString& wavPath);
};
