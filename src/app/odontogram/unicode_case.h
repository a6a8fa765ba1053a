// Upper- and lower-casing with full Unicode case mapping, independent of the user's locale: a
// character may map to several ("ß" upper-cases to "SS", "İ" lower-cases to "i̇"), so a mapped text
// can be longer than the original. Never take offsets from a mapped copy: search with
// CaseFoldedText, which gives offsets of the original.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace unicode_case {

QString toLower(QStringView text);
QString toUpper(QStringView text);

// A range of a text: `length` UTF-16 code units from `start`.
struct TextRange {
  qsizetype start = 0;
  qsizetype length = 0;

  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A text prepared for searches that ignore letter case (full Unicode case folding, so "STRASSE"
// finds "Straße" and "Σ" finds "ς"). Fold a long text once and search it many times.
class CaseFoldedText {
 public:
  explicit CaseFoldedText(QStringView text);

  // The first occurrence of `needle` that covers whole characters of the original text, as a
  // range of the original; its length may differ from the needle's. Nothing for an empty needle.
  std::optional<TextRange> find(QStringView needle) const;

 private:
  qsizetype _originalSize = 0;
  QString _folded;
  // For each code unit of the folded text, where its character starts in the original.
  QList<qsizetype> _origin;
};

}  // namespace unicode_case
