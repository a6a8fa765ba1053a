// Mixed-direction text: the direction a paragraph takes from its own text, and runs isolated from
// the text around them.
//
// A line that joins parts of either direction (a name, " · ", a personal number or an e-mail
// address) wraps each part with bidi_text::isolated: each part then orders its own characters,
// the parts follow the line's direction, and the separators stay between them. An isolated part
// lends the line no direction (bidi_text::firstStrong skips it, as the Unicode algorithm does).
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace bidi_text {

// FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE.
inline constexpr char16_t kFirstStrongIsolate = u'\u2068';
inline constexpr char16_t kPopIsolate = u'\u2069';
// POP DIRECTIONAL FORMATTING, the end of an embedding or override.
inline constexpr char16_t kPopFormatting = u'\u202C';

// The direction of the first strongly directional character outside isolates (a letter of a
// left-to-right or right-to-left script); none when the text has none (digits, punctuation only).
std::optional<Qt::LayoutDirection> firstStrong(QStringView text);

// The direction a paragraph of `text` takes: its first strong character's, else `fallback` (the
// direction of the interface around it).
Qt::LayoutDirection paragraphDirection(QStringView text, Qt::LayoutDirection fallback);

// `run` between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE; an empty run stays empty.
QString isolated(const QString& run);

// `text` opening with the mark of `direction` (LEFT-TO-RIGHT or RIGHT-TO-LEFT MARK): a view that
// takes its paragraph direction from its text (a plain label) then reads a line of isolated runs
// and separators in the interface's direction.
QString startingIn(Qt::LayoutDirection direction, const QString& text);

// The non-empty parts, each isolated, joined with `separator`.
QString joinIsolated(const QStringList& parts, const QString& separator);

// The controls that close what `text` leaves open (isolates with POP DIRECTIONAL ISOLATE,
// embeddings and overrides with POP DIRECTIONAL FORMATTING), innermost first: a piece cut from a
// longer text then ends at its own level, and what follows it reads in the paragraph's direction.
QString closingControls(QStringView text);

// `text` without isolate and embedding controls (for comparing or copying what is shown).
QString withoutControls(const QString& text);

}  // namespace bidi_text
