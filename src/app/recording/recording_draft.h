// What an on-device recording has recognised so far, kept beside its audio while it runs, so that a
// crash or a kill does not lose the visit: "<audio base>.draft" next to "anon_<id>.wav", a compact
// JSON object written whole and owner-only (it names the patient). The recording's stop removes it
// with the audio; a draft that outlives its recording is taken up by the job pipeline at its load.
//
// Its "version" 2 marks a draft that always says whose it is ("ownerUid", null when nobody was
// signed in); a draft without it is one of before, in which a missing "ownerUid" meant nobody. A
// read is whole when the JSON reader reads the bytes whole and the draft made of them writes back
// exactly those bytes (base/files/set_aside.h). A draft that is not whole gives what of it reads
// (each member found as it stands, also when the text around it is not JSON); its owner is
// kOwnerUnreadable ("") unless it reads, and its start is invalid unless it reads.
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

  static constexpr int kFormat = 2;
  static inline const QString kOwnerUnreadable = QString(QLatin1String(""));

  QByteArray toJsonBytes() const;
  // None for bytes that are no such object, or without a start that reads.
  static std::optional<RecordingDraft> fromJsonBytes(const QByteArray& bytes);

  // What a read made of a draft's bytes (see above); none when not one member of a draft reads.
  struct Read;
  static std::optional<Read> read(const QByteArray& bytes);

  // "<folder>/anon_<id>.draft" for "<folder>/anon_<id>.wav".
  static QString pathForAudio(const QString& wavPath);
  // Writes owner-only, whole or not at all; AppException when it cannot.
  void writeFor(const QString& wavPath) const;
  // None when there is no draft or it cannot be read.
  static std::optional<RecordingDraft> readFor(const QString& wavPath);
};

struct RecordingDraft::Read {
  RecordingDraft draft;
  bool whole = false;
};
