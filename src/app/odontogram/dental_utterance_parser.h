// Reads one short utterance of a dentist ("karies 16 mesialt", "crown on 21", "зуб dva try
// пломба") into a tooth, a finding type, surfaces and a follow-up flag. A rule parser over fixed
// word lists in English, Swedish and Ukrainian, written for speech-recognition output: punctuation
// is ignored, case does not matter, and a tooth may be spoken as digits or as two number words.
//
// The word lists are matched as substrings, so inflected forms count (kronan, rotfyllningen,
// karieshål) and so do longer words that merely contain a keyword. The parser never fails: what
// it cannot recognise is left out of the result.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "odontogram/tooth.h"

struct ParsedFinding {
  // Always a valid tooth when present.
  std::optional<int> fdi;
  // In display order; canonical for the tooth when there is one.
  Surfaces surfaces;
  std::optional<FindingType> type;
  bool flagFollowUp = false;
  // Doubts about the parse, for logs only.
  QStringList warnings;
  // The utterance exactly as passed in.
  QString text;

  // A copy with another tooth (when one is given).
  ParsedFinding copyWith(std::optional<int> newFdi) const;
  // For logs: ParsedFinding(fdi=16, surfaces=MO, type=caries, warnings=[]).
  QString toString() const;
};

inline constexpr QStringView kWarningFdiFromWords{u"fdi inferred from word digits — confirm"};
inline constexpr QStringView kWarningWholeToothSurfaces{u"whole-tooth finding overrides surfaces"};

ParsedFinding parseDentalUtterance(const QString& text);

// The surfaces the parser's surface reader finds in the text, canonical for the tooth when one is
// given, in display order.
Surfaces surfacesInText(const QString& text, std::optional<int> fdi);

// Where the keyword pattern of a type matches first, in the text that was searched.
struct TypeKeywordMatch {
  qsizetype start = 0;
  qsizetype end = 0;
  QString text;
};

// The first match of the type's keyword pattern in `lowerText`, which the caller has lower-cased;
// the offsets are those of `lowerText`.
std::optional<TypeKeywordMatch> matchTypeKeyword(const QString& lowerText, FindingType type);
