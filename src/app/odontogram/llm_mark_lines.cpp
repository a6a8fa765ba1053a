#include "odontogram/llm_mark_lines.h"

#include <QRegularExpression>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "base/text/ecma_text.h"
#include "odontogram/dental_utterance_parser.h"
#include "odontogram/unicode_case.h"

namespace {

QRegularExpression fieldPattern(const QString& pattern) {
  return QRegularExpression(pattern.arg(QStringLiteral("[%1]*").arg(ecma::kWhitespaceClass)),
                            QRegularExpression::CaseInsensitiveOption);
}

// The first two digits after TAND= ("TAND=468" reads as 46).
const QRegularExpression& _fdiField() {
  static const QRegularExpression pattern = fieldPattern(QStringLiteral("TAND%1=%1([0-9]{2})"));
  return pattern;
}

// Everything after TYP= up to the next ";" or the end of the line.
const QRegularExpression& _typeField() {
  static const QRegularExpression pattern = fieldPattern(QStringLiteral("TYP%1=%1([^;]+)"));
  return pattern;
}

// The run of ASCII letters after YTOR= (may be empty).
const QRegularExpression& _surfacesField() {
  static const QRegularExpression pattern = fieldPattern(QStringLiteral("YTOR%1=%1([A-Za-z]*)"));
  return pattern;
}

// The quoted text after CITAT=, with or without its quotation marks.
const QRegularExpression& _quoteField() {
  static const QRegularExpression pattern = fieldPattern(QStringLiteral("CITAT%1=%1[\"”«]?([^\"”«»]*)[\"”»]?"));
  return pattern;
}

std::optional<FindingType> _typeFromWord(const QString& word) {
  // Root-filling words come before filling words: "rotfyllning" is endo, not a restoration.
  static const std::vector<std::pair<FindingType, QStringList>> table{
      {FindingType::caries, {QStringLiteral("karies"), QStringLiteral("caries"), QStringLiteral("карієс")}},
      {FindingType::endo,
       {QStringLiteral("rotfyll"), QStringLiteral("rotbehandl"), QStringLiteral("endo"), QStringLiteral("root"),
        QStringLiteral("канал")}},
      {FindingType::restoration,
       {QStringLiteral("fylln"), QStringLiteral("komposit"), QStringLiteral("amalgam"), QStringLiteral("restor"),
        QStringLiteral("filling"), QStringLiteral("пломба")}},
      {FindingType::crown, {QStringLiteral("krona"), QStringLiteral("crown"), QStringLiteral("коронка")}},
      {FindingType::missing,
       {QStringLiteral("saknas"), QStringLiteral("extraher"), QStringLiteral("missing"), QStringLiteral("відсутн")}},
      {FindingType::watch, {QStringLiteral("observ"), QStringLiteral("watch"), QStringLiteral("kontroll")}},
  };
  const QString lower = unicode_case::toLower(word);
  for (const auto& [type, texts] : table)
    for (const QString& text : texts)
      if (lower.contains(text)) return type;
  return std::nullopt;
}

// Whether the quote names a filling other than a root filling ("fyllning på 46, tidigare rotfylld").
bool namesRestoration(const QString& quote) {
  static const QRegularExpression rootFilling(QStringLiteral("rotfyll[A-Za-z0-9_]*"));
  static const QRegularExpression restoration(QStringLiteral("fylln|komposit|amalgam|restor|filling|пломба"),
                                              QRegularExpression::CaseInsensitiveOption);
  QString lower = unicode_case::toLower(quote);
  lower.remove(rootFilling);
  return restoration.match(lower).hasMatch();
}

// The model's surface letters, kept only where the quote names them too.
Surfaces _surfacesFrom(const QString& letters, int fdi, FindingType type, const QString& quote) {
  if (type.isWholeTooth()) return {};
  Surfaces listed;
  for (QChar c : unicode_case::toUpper(letters))
    if (const std::optional<Surface> s = Surface::fromLetter(c)) listed.append(*s);
  listed = canonicalSurfaces(listed, fdi);
  if (listed.isEmpty()) return listed;
  const Surfaces named = surfacesInText(quote, fdi);
  Surfaces kept;
  for (Surface s : listed)
    if (named.contains(s)) kept.append(s);
  return sortSurfaces(kept);
}

}  // namespace

QList<TranscriptMark> parseLlmMarkLines(const QString& answer, const QString& transcript) {
  // Folded once, and only when a quote is not found verbatim.
  std::optional<unicode_case::CaseFoldedText> foldedTranscript;
  const auto anchorQuote = [&](const QString& quote) -> std::pair<int, int> {
    if (quote.size() < 4) return {-1, -1};
    const qsizetype at = transcript.indexOf(quote);
    if (at >= 0) return {int(at), int(at + quote.size())};
    // The model often changes only the letter case. The range is taken from the transcript's own
    // characters, whose case-mapped length may differ from the quote's.
    if (!foldedTranscript) foldedTranscript.emplace(transcript);
    if (const std::optional<unicode_case::TextRange> r = foldedTranscript->find(quote))
      return {int(r->start), int(r->start + r->length)};
    return {-1, -1};
  };

  QList<TranscriptMark> marks;
  for (const QString& rawLine : answer.split(QLatin1Char('\n'))) {
    const QString line = ecma::trimmed(rawLine);
    if (line.isEmpty()) continue;
    const QRegularExpressionMatch fdiMatch = _fdiField().match(line);
    const QRegularExpressionMatch typeMatch = _typeField().match(line);
    if (!fdiMatch.hasMatch() || !typeMatch.hasMatch()) continue;

    const int fdi = fdiMatch.captured(1).toInt();
    if (!isValidFdi(fdi)) continue;
    std::optional<FindingType> type = _typeFromWord(ecma::trimmed(typeMatch.captured(1)));
    if (!type) continue;

    const QRegularExpressionMatch quoteMatch = _quoteField().match(line);
    const QString quote = quoteMatch.hasMatch() ? ecma::trimmed(quoteMatch.captured(1)) : QString();

    // A "filling" whose quote speaks only of this tooth's root filling is a root filling.
    if (*type == FindingType::restoration && !quote.isEmpty()) {
      const ParsedFinding parsed = parseDentalUtterance(quote);
      if (parsed.type == FindingType::endo && (!parsed.fdi || *parsed.fdi == fdi) && !namesRestoration(quote))
        type = FindingType::endo;
    }

    const QRegularExpressionMatch surfacesMatch = _surfacesField().match(line);
    const QString letters = surfacesMatch.hasMatch() ? surfacesMatch.captured(1) : QString();

    TranscriptMark mark;
    mark.fdi = fdi;
    mark.type = *type;
    mark.surfaces = _surfacesFrom(letters, fdi, *type, quote);
    std::tie(mark.start, mark.end) = anchorQuote(quote);
    // A quote found only by ignoring case keeps the transcript's own words, so that the highlight
    // and a later re-anchoring (both compare the text exactly) still find it.
    mark.sentence = mark.start >= 0 ? transcript.mid(mark.start, mark.end - mark.start) : quote;
    marks.append(std::move(mark));
  }
  return dedupeMergeMarks(marks);
}
