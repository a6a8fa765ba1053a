// Names of cloud recordings. The base name is the audio file name without its extension (and
// without the ".json" of a transcript or summary object); recordings made here carry their start
// time as "recording_YYYYMMDD_HHMMSS".
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class RecordingName {
 public:
  // The audio extensions of recordings, in order: aac, wav, webm, m4a, mp4.
  static const QStringList& audioExtensions();
  // The base name of a file or object name: a trailing ".json" and then a trailing audio
  // extension removed (both case-sensitive).
  static QString parse(const QString& name);
  // The local date-time of the first "recording_<8 digits>_<6 digits>" in the name, built from
  // the digits as they are (out-of-range fields roll over), or none.
  static std::optional<QDateTime> timestamp(const QString& baseName);
  // The base name with each audio extension, in order (aac, wav, webm, m4a, mp4).
  static QStringList audioCandidates(const QString& baseName);
};
