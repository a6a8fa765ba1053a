#include "odontogram/transcript_mark_extractor.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <optional>

#include "base/text/ecma_text.h"
#include "odontogram/unicode_case.h"

namespace {

// ---- pieces of the text ----

// A piece of the transcript with its half-open range in the whole text.
struct Span {
  QString text;
  qsizetype start = 0;
  qsizetype end = 0;
};

// The clauses of one sentence, and for each boundary between clause k and k + 1 whether it was a
// conjunction (true) or a comma or semicolon (false).
struct ClauseSplit {
  QList<Span> clauses;
  QList<bool> joinedByWord;
};

// Sentences and clauses are trimmed of these four only, so that offsets stay predictable.
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The piece [from, to) of `text` without its blanks at either end, with offsets shifted by `base`;
// nothing when only blanks remain.
std::optional<Span> trimmedPiece(const QString& text, qsizetype from, qsizetype to, qsizetype base) {
  while (from < to && isBlank(text[from])) ++from;
  while (to > from && isBlank(text[to - 1])) --to;
  if (from == to) return std::nullopt;
  return Span{text.mid(from, to - from), base + from, base + to};
}

bool isCyrillicLetter(QChar c) { return c.script() == QChar::Script_Cyrillic && c.isLetter(); }

bool isAsciiWordChar(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Runs of exclamation and question marks, line feeds and periods; a period between two digits
// ("16.5") is not a break.
const QRegularExpression& _sentenceBreak() {
  static const QRegularExpression pattern(QStringLiteral("(?:[!?\\n]|(?<![0-9])\\.|\\.(?![0-9]))+"));
  return pattern;
}

// Two digits that could be a tooth and do not touch other digits.
const QRegularExpression& _fdiToken() {
  static const QRegularExpression pattern(QStringLiteral("(?<![0-9])[1-4][1-8](?![0-9])"));
  return pattern;
}

// Candidates for clause breaks; a conjunction counts only as a whole word (see isClauseBreak).
const QRegularExpression& _clauseBreak() {
  static const QRegularExpression pattern(QStringLiteral("[,;]|and|och|samt|та|і"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

bool isPunctuationBreak(const QString& text, qsizetype start, qsizetype end) {
  return end - start == 1 && (text[start] == u',' || text[start] == u';');
}

// A conjunction must not touch an ASCII letter, a Cyrillic letter, a digit or an underscore.
bool isClauseBreak(const QString& text, qsizetype start, qsizetype end) {
  if (isPunctuationBreak(text, start, end)) return true;
  const auto touches = [](QChar c) { return isAsciiWordChar(c) || isCyrillicLetter(c); };
  if (start > 0 && touches(text[start - 1])) return false;
  if (end < text.size() && touches(text[end])) return false;
  return true;
}

QList<Span> _splitSentences(const QString& text) {
  QList<Span> sentences;
  qsizetype from = 0;
  const auto add = [&](qsizetype to) {
    if (auto piece = trimmedPiece(text, from, to, 0)) sentences.append(std::move(*piece));
  };
  QRegularExpressionMatchIterator it = _sentenceBreak().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    add(m.capturedStart());
    from = m.capturedEnd();
  }
  add(text.size());
  return sentences;
}

struct Break {
  qsizetype start = 0;
  qsizetype end = 0;
  bool byWord = false;
};

ClauseSplit _splitClauses(const Span& sentence) {
  const QString& text = sentence.text;
  ClauseSplit split;

  QList<qsizetype> teeth;
  QRegularExpressionMatchIterator tokens = _fdiToken().globalMatch(text);
  while (tokens.hasNext()) {
    const QRegularExpressionMatch m = tokens.next();
    if (isValidFdi(m.captured().toInt())) teeth.append(m.capturedStart());
  }
  if (teeth.size() < 2) {
    split.clauses.append(sentence);
    return split;
  }

  QList<Break> breaks;
  QRegularExpressionMatchIterator candidates = _clauseBreak().globalMatch(text);
  while (candidates.hasNext()) {
    const QRegularExpressionMatch m = candidates.next();
    const qsizetype start = m.capturedStart();
    const qsizetype end = m.capturedEnd();
    if (isClauseBreak(text, start, end)) breaks.append({start, end, !isPunctuationBreak(text, start, end)});
  }

  // Between each two neighbouring teeth, the last break that lies wholly between them.
  QList<Break> chosen;
  qsizetype next = 0;
  for (qsizetype i = 0; i + 1 < teeth.size(); ++i) {
    std::optional<Break> last;
    while (next < breaks.size() && breaks[next].end <= teeth[i + 1]) {
      if (breaks[next].start > teeth[i]) last = breaks[next];
      ++next;
    }
    if (last) chosen.append(*last);
  }
  if (chosen.isEmpty()) {
    split.clauses.append(sentence);
    return split;
  }

  std::optional<bool> pending;
  qsizetype from = 0;
  for (qsizetype k = 0; k <= chosen.size(); ++k) {
    const qsizetype to = k < chosen.size() ? chosen[k].start : text.size();
    if (auto piece = trimmedPiece(text, from, to, sentence.start)) {
      if (!split.clauses.isEmpty()) split.joinedByWord.append(pending.value_or(false));
      split.clauses.append(std::move(*piece));
      pending.reset();
    }
    if (k < chosen.size()) {
      pending = pending ? (*pending && chosen[k].byWord) : chosen[k].byWord;
      from = chosen[k].end;
    }
  }
  return split;
}

// ---- negation and bare teeth ----

// "kariesfri", "karies fritt", "kariesfria", "caries-free".
const QRegularExpression& _freeSuffix() {
  static const QRegularExpression pattern(
      QStringLiteral("^[ \\-]?fri(?:tt|a)?%1|^[ \\-]?free%1").arg(ecma::kWordBoundary));
  return pattern;
}

bool isNegatorWord(const QString& lowerWord) {
  static const QSet<QString> words{
      QStringLiteral("no"),   QStringLiteral("not"),  QStringLiteral("never"), QStringLiteral("without"),
      QStringLiteral("denies"), QStringLiteral("nej"), QStringLiteral("ingen"), QStringLiteral("inget"),
      QStringLiteral("inga"), QStringLiteral("inte"), QStringLiteral("ej"),    QStringLiteral("utan"),
      QStringLiteral("не"),   QStringLiteral("немає"), QStringLiteral("без"),
  };
  return words.contains(lowerWord);
}

bool isNegationWordChar(QChar c) {
  return isAsciiWordChar(c) || c == u'å' || c == u'ä' || c == u'ö' || isCyrillicLetter(c);
}

// The last `count` words of the text (all when fewer), words being runs of negation word chars.
QStringList lastWords(QStringView text, qsizetype count) {
  QStringList words;
  qsizetype end = text.size();
  while (end > 0 && words.size() < count) {
    while (end > 0 && !isNegationWordChar(text[end - 1])) --end;
    qsizetype start = end;
    while (start > 0 && isNegationWordChar(text[start - 1])) --start;
    if (start < end) words.prepend(text.mid(start, end - start).toString());
    end = start;
  }
  return words;
}

// Whether the clause denies its finding: "no caries on 46", "46 kariesfri", "немає карієсу на 16".
bool _isNegatedClaim(const QString& clause, FindingType type) {
  const QString lower = unicode_case::toLower(clause);
  const std::optional<TypeKeywordMatch> keyword = matchTypeKeyword(lower, type);
  if (!keyword) return false;
  const QString after = lower.mid(keyword->end);
  if (_freeSuffix().match(after).hasMatch()) return true;

  const QStringList before = lastWords(QStringView(lower).left(keyword->start), 4);
  if (std::any_of(before.cbegin(), before.cend(), isNegatorWord)) return true;

  // "немає" (there is no) names a missing tooth unless another finding follows it closely.
  if (type == FindingType::missing && keyword->text.contains(u"немає")) {
    static const std::array<FindingType, 5> others{FindingType::caries, FindingType::restoration, FindingType::crown,
                                                  FindingType::endo, FindingType::watch};
    for (FindingType other : others) {
      const std::optional<TypeKeywordMatch> m = matchTypeKeyword(after, other);
      if (m && m->start < 30) return true;
    }
  }
  return false;
}

bool isToothWord(const QString& lowerWord) {
  static const QSet<QString> words{
      QStringLiteral("tooth"),   QStringLiteral("teeth"),    QStringLiteral("tand"), QStringLiteral("tanden"),
      QStringLiteral("tänder"), QStringLiteral("tänderna"), QStringLiteral("zub"),  QStringLiteral("зуб"),
      QStringLiteral("зуби"),    QStringLiteral("nummer"),   QStringLiteral("nr"),
  };
  return words.contains(lowerWord);
}

// Whether the clause names the tooth and nothing else ("17", "tand 17", "nr. 17").
bool _isBareToothReference(const QString& clause, int fdi) {
  static constexpr QStringView kPunctuation{u".,;:!?()[]{}-/_…‥«»„“”‘’–—"};
  QString lower = unicode_case::toLower(clause);
  for (QChar& c : lower)
    if (kPunctuation.contains(c)) c = u' ';
  const QString number = QString::number(fdi);
  const QStringList words = ecma::splitWhitespace(lower);
  return std::all_of(words.cbegin(), words.cend(),
                     [&](const QString& w) { return w == number || isToothWord(w); });
}

// ---- reading the clauses of a sentence ----

struct ClauseState {
  ParsedFinding parse;
  bool bare = false;
  bool negated = false;
  bool resolved = false;
  // What a resolved clause lends to a bare neighbour.
  FindingType type = FindingType::watch;
  Surfaces surfaces;
  bool flagFollowUp = false;
};

TranscriptMark makeMark(int fdi, FindingType type, const Surfaces& surfaces, bool flagFollowUp, const Span& span) {
  TranscriptMark mark;
  mark.fdi = fdi;
  mark.type = type;
  mark.surfaces = surfaces;
  mark.flagFollowUp = flagFollowUp;
  mark.sentence = span.text;
  mark.start = int(span.start);
  mark.end = int(span.end);
  return mark;
}

template <typename Parse>
void readSentence(const Span& sentence, Parse& parse, QList<TranscriptMark>& result, QSet<QString>& seenKeys) {
  const ClauseSplit split = _splitClauses(sentence);
  const qsizetype n = split.clauses.size();
  QList<ClauseState> states(n);
  // The sentence's marks with the clause each belongs to.
  QList<std::pair<qsizetype, TranscriptMark>> marks;

  for (qsizetype k = 0; k < n; ++k) {
    ClauseState& s = states[k];
    const Span& clause = split.clauses[k];
    s.parse = parse(clause.text);
    if (!s.parse.fdi || !isValidFdi(*s.parse.fdi)) continue;
    if (s.parse.type) {
      if (_isNegatedClaim(clause.text, *s.parse.type)) {
        s.negated = true;
        continue;
      }
      s.resolved = true;
      s.type = *s.parse.type;
      s.surfaces = s.parse.surfaces;
      s.flagFollowUp = s.parse.flagFollowUp;
      marks.append({k, makeMark(*s.parse.fdi, s.type, s.surfaces, s.flagFollowUp, clause)});
    } else {
      s.bare = _isBareToothReference(clause.text, *s.parse.fdi);
    }
  }

  // A bare tooth takes the finding (or the denial) of a neighbouring clause: the next one, unless
  // only the previous one is joined to it by a word. Chains resolve over several passes.
  const auto counts = [&](qsizetype k) { return k >= 0 && k < n && (states[k].resolved || states[k].negated); };
  for (bool changed = true; changed;) {
    changed = false;
    for (qsizetype j = 0; j < n; ++j) {
      ClauseState& s = states[j];
      if (!s.bare || s.resolved || s.negated) continue;
      const bool nextCounts = counts(j + 1);
      const bool prevCounts = counts(j - 1);
      const bool nextJoined = j < split.joinedByWord.size() && split.joinedByWord[j];
      const bool prevJoined = j > 0 && split.joinedByWord[j - 1];
      std::optional<qsizetype> chosen;
      if (nextCounts) chosen = j + 1;
      if (prevCounts && (!chosen || (prevJoined && !nextJoined))) chosen = j - 1;
      if (!chosen) continue;

      changed = true;
      const ClauseState& from = states[*chosen];
      if (from.negated) {
        s.negated = true;
        continue;
      }
      s.resolved = true;
      s.type = from.type;
      s.surfaces = from.surfaces;
      s.flagFollowUp = from.flagFollowUp;
      const int fdi = *s.parse.fdi;
      const Surfaces surfaces = s.type.isWholeTooth() ? Surfaces{} : canonicalSurfaces(from.surfaces, fdi);
      marks.append({j, makeMark(fdi, s.type, surfaces, s.flagFollowUp, sentence)});
    }
  }

  std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [clause, mark] : marks) dedupeMergeMark(result, seenKeys, mark);
}

template <typename Parse>
QList<TranscriptMark> _extract(const QString& transcript, Parse& parse) {
  QList<TranscriptMark> result;
  if (ecma::trimmed(transcript).isEmpty()) return result;
  QSet<QString> seenKeys;
  for (const Span& sentence : _splitSentences(transcript)) readSentence(sentence, parse, result, seenKeys);
  return result;
}

}  // namespace

QList<TranscriptMark> extractOdontogramMarks(const QString& transcript) {
  auto parse = [](const QString& clause) { return parseDentalUtterance(clause); };
  return _extract(transcript, parse);
}

TranscriptMarkExtractor::TranscriptMarkExtractor(ClauseParser parser) : _parser(std::move(parser)) {}

ParsedFinding TranscriptMarkExtractor::parsed(const QString& clause) {
  auto it = _parsedClauses.constFind(clause);
  if (it == _parsedClauses.constEnd()) it = _parsedClauses.insert(clause, _parser(clause));
  return *it;
}

QList<TranscriptMark> TranscriptMarkExtractor::extract(const QString& text) {
  auto parse = [this](const QString& clause) { return parsed(clause); };
  return _extract(text, parse);
}

QList<TranscriptMark> reanchorMarks(const QList<TranscriptMark>& marks, const QString& transcript,
                                    const QSet<QString>& removedKeys) {
  QList<TranscriptMark> result;
  QSet<QString> freshKeys;
  for (const TranscriptMark& mark : extractOdontogramMarks(transcript)) {
    const QString key = mark.key();
    if (removedKeys.contains(key)) continue;
    freshKeys.insert(key);
    result.append(mark);
  }
  for (const TranscriptMark& mark : marks) {
    const QString key = mark.key();
    if (freshKeys.contains(key) || removedKeys.contains(key)) continue;
    const qsizetype at = mark.sentence.isEmpty() ? -1 : transcript.indexOf(mark.sentence);
    const int start = at < 0 ? -1 : int(at);
    const int end = at < 0 ? -1 : int(at + mark.sentence.size());
    result.append(mark.copyWith({.start = start, .end = end}));
  }
  return result;
}
