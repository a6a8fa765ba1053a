// Plural choice of counted messages, by the CLDR plural rules of the catalogue's language.
#pragma once

#include <QString>
#include <QtGlobal>

namespace l10n {

// The forms a counted message may define. Exact0..Exact2 are the "=0", "=1" and "=2" forms;
// the others are the CLDR categories. The numeric value is the form's bit in a set of forms.
enum class PluralForm : quint8 { Exact0, Exact1, Exact2, Zero, One, Two, Few, Many, Other };

constexpr quint32 pluralFormBit(PluralForm form) { return 1u << static_cast<unsigned>(form); }

// The CLDR plural category of an integer count in a language ("en", "uk", …): one of Zero, One,
// Two, Few, Many, Other. A language without rules of its own gets the root rules (always Other).
PluralForm pluralCategory(const QString& language, qint64 count);

// The form a count takes among `definedForms` (a set of pluralFormBit values):
// 1. exactly 0, 1 or 2 takes its "=n" form, else its zero, one or two form, when defined;
// 2. otherwise the count's CLDR category when that form is defined;
// 3. otherwise Other (which every counted message defines).
PluralForm choosePluralForm(const QString& language, qint64 count, quint32 definedForms);

}  // namespace l10n
