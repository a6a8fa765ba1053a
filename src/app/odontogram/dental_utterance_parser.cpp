/*
 * Parses an utterance in one pass over its tokens. The text is split into words, kept both as
 * written and lower-cased; the tooth is read first, because the surfaces are then expressed for
 * that tooth, while type and follow-up are searched in the lower-cased words joined by single
 * spaces. "karies 16 mesialt" thus gives tooth 16, caries and surface M. The word tables and
 * patterns are built on first use and only read afterwards, so a call leaves no state behind.
 */
#include "odontogram/dental_utterance_parser.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <utility>
#include <vector>

#include "base/text/ecma_text.h"
#include "odontogram/unicode_case.h"

namespace {

// ---- tokens ----

// Punctuation and the quotation marks that speech recognition writes; straight quotes and
// apostrophes stay inside tokens.
constexpr QStringView kPunctuation{u".,;:!?()[]{}…‥«»„“”‘’"};
// Joiners: hyphen, slash, underscore, en and em dash ("follow-up" reads as "follow up").
constexpr QStringView kJoiners{u"-/_–—"};

// Separators become spaces instead of being deleted, so words on either side never fuse:
// "mesio-occlusal" gives "mesio" and "occlusal", which are then read as M and O.
QStringList tokenize(const QString& text) {
  QString spaced = text;
  for (QChar& c : spaced)
    if (kPunctuation.contains(c) || kJoiners.contains(c)) c = QLatin1Char(' ');
  return ecma::splitWhitespace(spaced);
}

// Keeps one output per input at the same index; extractSurfaces() relies on this when it finds a
// word in one list and reads its neighbour from the other.
QStringList lowerCased(const QStringList& tokens) {
  QStringList out;
  out.reserve(tokens.size());
  for (const QString& t : tokens) out.append(unicode_case::toLower(t));
  return out;
}

// ---- tooth ----

const QHash<QString, int>& numberWords() {
  static const QHash<QString, int> words = [] {
    const std::vector<std::pair<const char16_t*, int>> table{
        {u"zero", 0},  {u"noll", 0},                                                   //
        {u"one", 1},   {u"ett", 1},   {u"odyn", 1},                                    //
        {u"two", 2},   {u"tva", 2},   {u"två", 2},  {u"dva", 2},                       //
        {u"three", 3}, {u"tre", 3},   {u"try", 3},                                     //
        {u"four", 4},  {u"fyra", 4},  {u"chotyry", 4},                                 //
        {u"five", 5},  {u"fem", 5},                                                    //
        {u"six", 6},   {u"sex", 6},                                                    //
        {u"seven", 7}, {u"sju", 7},                                                    //
        {u"eight", 8}, {u"atta", 8},  {u"åtta", 8},
    };
    QHash<QString, int> out;
    for (const auto& [word, value] : table) out.insert(QString::fromUtf16(word), value);
    return out;
  }();
  return words;
}

// Needs a whole, lower-cased token, unlike the type patterns: "sex" is 6, but a longer word that
// contains it is no number.
std::optional<int> numberWord(const QString& lowerToken) {
  const auto it = numberWords().constFind(lowerToken);
  if (it == numberWords().constEnd()) return std::nullopt;
  return *it;
}

bool isToothKeyword(const QString& lowerToken) {
  return lowerToken == u"tooth" || lowerToken == u"tand" || lowerToken == u"zub" || lowerToken == u"зуб";
}

// A token of decimal digits with an optional sign.
std::optional<qint64> wholeNumber(const QString& token) {
  QStringView digits(token);
  bool negative = false;
  if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
    negative = digits.front() == u'-';
    digits = digits.mid(1);
  }
  // Eighteen digits is the longest length whose every value fits in qint64, so the sum below
  // cannot overflow. A lone sign leaves no digits and is rejected here too.
  if (digits.isEmpty() || digits.size() > 18) return std::nullopt;
  qint64 value = 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
  }
  return negative ? -value : value;
}

// Exactly two digits, tens 1-4 and units 1-8.
bool isFdiDigits(const QString& token) {
  return token.size() == 2 && token[0] >= u'1' && token[0] <= u'4' && token[1] >= u'1' && token[1] <= u'8';
}

// Tries three readings from the surest to the weakest, and the first hit wins. A two-digit token
// anywhere beats everything else, so "16 och 17" gives 16. Next come two digits or two number
// words after a tooth keyword: "tand 4 6" gives 46. Last come two adjacent number words without a
// keyword.
std::optional<int> extractFdi(const QStringList& lower, QStringList& warnings) {
  for (const QString& t : lower)
    if (isFdiDigits(t)) return t.toInt();

  // The index is signed and the bound is written as an addition, so lists shorter than three
  // tokens skip the loop.
  for (qsizetype i = 0; i + 2 < lower.size(); ++i) {
    if (!isToothKeyword(lower[i])) continue;
    const auto a = numberWord(lower[i + 1]);
    const auto b = numberWord(lower[i + 2]);
    // Both words must be numbers and form a valid tooth; otherwise the digit reading is tried, and
    // then the search goes on to the next keyword.
    if (a && b && isValidFdi(*a * 10 + *b)) return *a * 10 + *b;
    const auto x = wholeNumber(lower[i + 1]);
    const auto y = wholeNumber(lower[i + 2]);
    if (x && y && *x >= 1 && *x <= 4 && *y >= 1 && *y <= 8) return int(*x * 10 + *y);
  }

  for (qsizetype i = 0; i + 1 < lower.size(); ++i) {
    const auto a = numberWord(lower[i]);
    const auto b = numberWord(lower[i + 1]);
    if (a && b && isValidFdi(*a * 10 + *b)) {
      // Without a keyword the two words may be mere counting, so the result carries a warning:
      // "ett sex" gives 16 with it, "tand ett sex" gives 16 without it.
      warnings.append(kWarningFdiFromWords.toString());
      return *a * 10 + *b;
    }
  }
  return std::nullopt;
}

// ---- type and follow-up ----

// In order: the first pattern that matches decides (rotfyllning is endo before it is a filling;
// "crowned with root canal" is a crown). "endo" alone must end at an ASCII word boundary.
const std::vector<std::pair<FindingType, QRegularExpression>>& typePatterns() {
  // The patterns match case-sensitively and are written in lower case, so the searched text must
  // be lower-cased first. Two-word keywords such as "root canal" hold one space, which the joined
  // tokens guarantee.
  static const std::vector<std::pair<FindingType, QRegularExpression>> patterns{
      {FindingType::crown, QRegularExpression(QStringLiteral("(crown|crowned|krona|kronan|коронка)"))},
      {FindingType::endo,
       QRegularExpression(QStringLiteral("(endo(?![A-Za-z0-9_])|endodont|root canal|rotbehandl|rotfyll|root filled|"
                                         "канал|ендо)"))},
      {FindingType::missing,
       QRegularExpression(
           QStringLiteral("(missing|extracted|extraction|extraher|saknas|saknad|borta|видален|відсутн|немає)"))},
      {FindingType::caries,
       QRegularExpression(QStringLiteral("(caries|decay|cavity|kariesangrepp|karies|hål|карієс)"))},
      {FindingType::restoration,
       QRegularExpression(
           QStringLiteral("(restoration|filling|composite|amalgam|fyllning|komposit|пломба|реставрац)"))},
      {FindingType::watch,
       QRegularExpression(QStringLiteral("(watch|observation|observe|observera|spara|спостереж|перевір)"))},
  };
  return patterns;
}

// Independent of the type: a word can count for both, as "перевір" does, giving watch as the type
// when no earlier pattern matches and also setting the flag.
const QRegularExpression& followUpPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("(follow up|follow-up|recall|återbesök|aterbesok|uppföljning|повторн|перевір)"));
  return pattern;
}

std::optional<FindingType> extractType(const QString& joined) {
  for (const auto& [type, pattern] : typePatterns())
    if (pattern.match(joined).hasMatch()) return type;
  return std::nullopt;
}

bool extractFollowUp(const QString& joined) { return followUpPattern().match(joined).hasMatch(); }

// ---- surfaces ----

const QHash<QString, Surface>& surfaceWords() {
  // Holds the linking forms (mesio, disto, occluso) as well, since a compound written with a
  // hyphen arrives as separate tokens.
  static const QHash<QString, Surface> words = [] {
    const std::vector<std::pair<const char16_t*, Surface>> table{
        {u"mesial", Surface::M},     {u"mesio", Surface::M},       {u"mesialt", Surface::M},
        {u"distal", Surface::D},     {u"disto", Surface::D},       {u"distalt", Surface::D},
        {u"occlusal", Surface::O},   {u"occluso", Surface::O},     {u"ocklusal", Surface::O},
        {u"ocklusalt", Surface::O},  {u"tuggytan", Surface::O},    {u"tuggyta", Surface::O},
        {u"incisal", Surface::I},    {u"inciso", Surface::I},      {u"incisalt", Surface::I},
        {u"buccal", Surface::B},     {u"bucco", Surface::B},       {u"buckalt", Surface::B},
        {u"kindsida", Surface::B},   {u"facial", Surface::F},      {u"labial", Surface::F},
        {u"lingual", Surface::L},    {u"lingualt", Surface::L},    {u"palatal", Surface::P},
        {u"palatinal", Surface::P},  {u"palatinalt", Surface::P},  {u"gomsida", Surface::P},
    };
    QHash<QString, Surface> out;
    for (const auto& [word, surface] : table) out.insert(QString::fromUtf16(word), surface);
    return out;
  }();
  return words;
}

// Tried in order when a token is not a surface word ("mesialytan", "palatally").
const std::vector<std::pair<QString, Surface>>& surfacePrefixes() {
  static const std::vector<std::pair<QString, Surface>> prefixes{
      {QStringLiteral("mesial"), Surface::M},   {QStringLiteral("distal"), Surface::D},
      {QStringLiteral("ocklusal"), Surface::O}, {QStringLiteral("okklusal"), Surface::O},
      {QStringLiteral("occlusal"), Surface::O}, {QStringLiteral("incisal"), Surface::I},
      {QStringLiteral("buckal"), Surface::B},   {QStringLiteral("buccal"), Surface::B},
      {QStringLiteral("lingual"), Surface::L},  {QStringLiteral("palatinal"), Surface::P},
      {QStringLiteral("palatal"), Surface::P},  {QStringLiteral("labial"), Surface::F},
  };
  return prefixes;
}

// The exact table goes first because it also has words that no prefix covers, such as "tuggytan"
// and "gomsida"; the prefixes then catch endings that the table does not list.
std::optional<Surface> surfaceWord(const QString& lowerToken) {
  const auto it = surfaceWords().constFind(lowerToken);
  if (it != surfaceWords().constEnd()) return *it;
  for (const auto& [prefix, surface] : surfacePrefixes())
    if (lowerToken.startsWith(prefix)) return surface;
  return std::nullopt;
}

// Two to four capital surface letters ("MOD"), case-sensitive: "mod" is a word, not a group.
const QRegularExpression& shorthandPattern() {
  // One letter alone is not enough, because a single "I" or "O" may be an ordinary word;
  // extractSurfaces() accepts those only after a word for surface.
  static const QRegularExpression pattern(QStringLiteral("^[MDOIBFLP]{2,4}\\z"));
  return pattern;
}

bool isSurfaceNamer(const QString& lowerToken) {
  return lowerToken == u"surface" || lowerToken == u"ytan" || lowerToken == u"yta";
}

// Collects from three sources: surface words, capital groups and a single letter after "ytan",
// "yta" or "surface". The groups need the tokens as written, because lower-casing would erase the
// difference between "MOD" and "mod". A surface named in several ways is kept once.
Surfaces extractSurfaces(const QStringList& tokens, const QStringList& lower, std::optional<int> fdi) {
  QList<Surface> found;
  const auto add = [&found](Surface s) {
    if (!found.contains(s)) found.append(s);
  };
  for (const QString& t : lower)
    if (const auto s = surfaceWord(t)) add(*s);
  for (const QString& t : tokens) {
    if (!shorthandPattern().match(t).hasMatch()) continue;
    for (QChar c : t)
      if (const auto s = Surface::fromLetter(c)) add(*s);
  }
  for (qsizetype i = 0; i + 1 < lower.size(); ++i) {
    if (!isSurfaceNamer(lower[i])) continue;
    const QString next = unicode_case::toUpper(tokens[i + 1]);
    // Tested after upper-casing, so that next[0] is the whole token: "ytan o" gives O, while "ytan
    // distalt" is left to the surface words.
    if (next.size() != 1) continue;
    if (const auto s = Surface::fromLetter(next[0])) add(*s);
  }
  // Different letters may become the same surface once expressed for the tooth, so duplicates are
  // removed a second time.
  if (fdi) {
    Surfaces canonical;
    for (Surface s : found) {
      const Surface c = s.canonicalFor(*fdi);
      if (!canonical.contains(c)) canonical.append(c);
    }
    found = canonical;
  }
  return sortSurfaces(found);
}

}  // namespace

// An empty argument keeps the present tooth, so this cannot be used to clear it.
ParsedFinding ParsedFinding::copyWith(std::optional<int> newFdi) const {
  ParsedFinding out = *this;
  if (newFdi) out.fdi = newFdi;
  return out;
}

// Leaves out the utterance itself and the follow-up flag.
QString ParsedFinding::toString() const {
  return QStringLiteral("ParsedFinding(fdi=%1, surfaces=%2, type=%3, warnings=[%4])")
      .arg(fdi ? QString::number(*fdi) : QStringLiteral("none"), surfacesShorthand(surfaces),
           type ? type->name() : QStringLiteral("none"), warnings.join(QStringLiteral("; ")));
}

// Blank input returns early with only the text set. The check for whole-tooth types comes last
// because it needs both the type and the surfaces; it drops the surfaces and leaves a warning that
// they were named.
ParsedFinding parseDentalUtterance(const QString& text) {
  ParsedFinding result;
  result.text = text;
  const QString trimmed = ecma::trimmed(text);
  if (trimmed.isEmpty()) return result;

  const QStringList tokens = tokenize(trimmed);
  const QStringList lower = lowerCased(tokens);
  const QString joined = lower.join(QLatin1Char(' '));

  result.fdi = extractFdi(lower, result.warnings);
  result.type = extractType(joined);
  result.surfaces = extractSurfaces(tokens, lower, result.fdi);
  result.flagFollowUp = extractFollowUp(joined);
  if (result.type && result.type->isWholeTooth() && !result.surfaces.isEmpty()) {
    result.warnings.append(kWarningWholeToothSurfaces.toString());
    result.surfaces.clear();
  }
  return result;
}

// Applies no whole-tooth rule, so surfaces are returned even where parseDentalUtterance() would
// clear them.
Surfaces surfacesInText(const QString& text, std::optional<int> fdi) {
  const QStringList tokens = tokenize(ecma::trimmed(text));
  return extractSurfaces(tokens, lowerCased(tokens), fdi);
}

// Looks at the pattern of the given type alone, without the precedence between types. For
// "rotfyllning" and restoration it finds "fyllning" from 3 up to but not including 11, although
// the parser reads that word as endo.
std::optional<TypeKeywordMatch> matchTypeKeyword(const QString& lowerText, FindingType type) {
  for (const auto& [t, pattern] : typePatterns()) {
    if (t != type) continue;
    const QRegularExpressionMatch m = pattern.match(lowerText);
    if (!m.hasMatch()) return std::nullopt;
    return TypeKeywordMatch{m.capturedStart(), m.capturedEnd(), m.captured()};
  }
  return std::nullopt;
}
