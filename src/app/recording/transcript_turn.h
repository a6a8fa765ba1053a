// One stretch of a visit's transcript spoken by one speaker, with its span in the recorded audio,
// and the questions the rest of the system asks of a list of turns: does it have speakers, what is
// its plain text, what did the dentist say.
//
// Speaker numbers: -1 (any negative number) unknown (no speaker identification, or no match), 0
// the dentist (the enrolled voice), 1 the patient, 2 and up further speakers.
#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

struct TranscriptTurn {
  int speaker = -1;
  QString text;
  double start = 0.0;  // seconds into the recording
  double end = 0.0;

  // The stored label of a speaker number: "unknown" below 0, "dentist" for 0, "patient" for 1,
  // "other" followed by the number above (other2). A fixed word of the stored form, never shown.
  static QString labelForSpeaker(int speaker);
  QString label() const { return labelForSpeaker(speaker); }

  // The same speaker and start with a new text and, when given, a new end.
  TranscriptTurn copyWith(const QString& newText, std::optional<double> newEnd = std::nullopt) const;

  // {"speaker", "label", "text", "startSec", "endSec"}, in this order.
  nlohmann::ordered_json toJson() const;
  // None when "text" is missing or null. A missing or null "speaker" reads as -1 (a fraction is
  // cut off toward zero), missing or null times as 0.0; "label" is not read. A member of the wrong
  // kind, or a value that is not an object, throws TypeError.
  static std::optional<TranscriptTurn> fromJson(const nlohmann::ordered_json& json);

  // True when at least one turn has a speaker of 0 or more.
  static bool hasSpeakers(const QList<TranscriptTurn>& turns);
  // The texts joined by single spaces.
  static QString plainText(const QList<TranscriptTurn>& turns);
  // The texts of the dentist's turns and of the unknown speaker's (speaker 0 or below), joined by
  // single spaces.
  static QString dentistText(const QList<TranscriptTurn>& turns);

  friend bool operator==(const TranscriptTurn& a, const TranscriptTurn& b) = default;
};

// Its members move by their bytes: lists of turns grow without moving each one.
Q_DECLARE_TYPEINFO(TranscriptTurn, Q_RELOCATABLE_TYPE);
