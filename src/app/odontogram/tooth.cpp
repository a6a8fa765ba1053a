/*
 * Maps tooth numbers, surface letters and finding type names to values and back. The tooth
 * functions split a number into its tens digit, the quadrant, and its units digit, the position
 * counted from the midline. Surface lists are built from single letters, and both functions that
 * build them end in the same sort. Some lookups index by enumerator value, so the order of the
 * enumerators is part of the code's contract.
 */
#include "odontogram/tooth.h"

#include <algorithm>

#include "base/errors/argument_error.h"
#include "base/text/ecma_text.h"
#include "odontogram/unicode_case.h"

namespace {

// 46 splits into units digit 6 and tens digit 4.
int unitDigit(int fdi) { return fdi % 10; }
int tensDigit(int fdi) { return fdi / 10; }

}  // namespace

// ---- tooth numbers ----

bool isValidFdi(int fdi) {
  // The range alone would let 19, 20, 29, 30, 39 and 40 through; the units digit test drops them.
  if (fdi < 11 || fdi > 48) return false;
  const int unit = unitDigit(fdi);
  return unit >= 1 && unit <= 8;
}

Quadrant Quadrant::fromId(int id) {
  if (id < 1 || id > 4)
    throw ArgumentError(QStringLiteral("id"), QStringLiteral("no quadrant has this id"), QString::number(id));
  // Relies on the enumerators starting at 0 in id order: id 4 becomes value 3, lowerRight.
  return Quadrant(Value(id - 1));
}

// Only the tens digit is checked: 51 throws, while 19 still gives upperRight. Callers validate the
// number first.
Quadrant quadrantOf(int fdi) { return Quadrant::fromId(tensDigit(fdi)); }

bool isUpperTooth(int fdi) {
  const Quadrant q = quadrantOf(fdi);
  return q == Quadrant::upperRight || q == Quadrant::upperLeft;
}

bool isAnteriorTooth(int fdi) {
  const int unit = unitDigit(fdi);
  return unit >= 1 && unit <= 3;
}

// The comparisons run upwards, so each one needs only its upper limit: 25 is a premolar, 26 a
// molar.
ToothClass toothClass(int fdi) {
  const int unit = unitDigit(fdi);
  if (unit <= 2) return ToothClass::incisor;
  if (unit == 3) return ToothClass::canine;
  if (unit <= 5) return ToothClass::premolar;
  return ToothClass::molar;
}

bool mesialIsRight(int fdi) {
  const Quadrant q = quadrantOf(fdi);
  return q == Quadrant::upperRight || q == Quadrant::lowerRight;
}

QString toothDisplayName(int fdi) {
  QString quadrant;
  switch (Quadrant::Value(quadrantOf(fdi))) {
    case Quadrant::upperRight: quadrant = QStringLiteral("Upper right"); break;
    case Quadrant::upperLeft: quadrant = QStringLiteral("Upper left"); break;
    case Quadrant::lowerLeft: quadrant = QStringLiteral("Lower left"); break;
    case Quadrant::lowerRight: quadrant = QStringLiteral("Lower right"); break;
  }
  static const std::array<const char16_t*, 8> teeth{u"central incisor", u"lateral incisor", u"canine",
                                                    u"1st premolar",    u"2nd premolar",    u"1st molar",
                                                    u"2nd molar",       u"3rd molar"};
  const int unit = unitDigit(fdi);
  // 46 reads index 5, "1st molar". A units digit of 0 or 9 leaves the tooth part empty instead of
  // indexing outside the table.
  const QString tooth = unit >= 1 && unit <= 8 ? QString::fromUtf16(teeth[size_t(unit - 1)]) : QString();
  return quadrant + QStringLiteral(" · ") + tooth;
}

// ---- surfaces ----

const std::array<Surface, 8>& Surface::values() {
  static const std::array<Surface, 8> all{M, D, O, I, B, F, L, P};
  return all;
}

QChar Surface::letter() const {
  // Indexed by enumerator value, so the letters must stay in the order of the enum.
  static const char16_t letters[] = u"MDOIBFLP";
  return QChar(letters[int(_value)]);
}

// The comparison is exact: "m" gives none, which is why parseSurfacesShorthand upper-cases its
// text first.
std::optional<Surface> Surface::fromLetter(QChar letter) {
  for (Surface s : values())
    if (s.letter() == letter) return s;
  return std::nullopt;
}

Surface Surface::canonicalFor(int fdi) const {
  switch (_value) {
    case F: return B;
    case P: return L;
    case O:
    case I: return isAnteriorTooth(fdi) ? I : O;
    default: return *this;
  }
}

// Differs from the enumerator order: D has value 1 but sorts at 3, so that M, O and D read as
// "MOD".
int _surfaceOrder(Surface surface) {
  switch (Surface::Value(surface)) {
    case Surface::M: return 0;
    case Surface::O: return 1;
    case Surface::I: return 2;
    case Surface::D: return 3;
    case Surface::B: return 4;
    case Surface::F: return 5;
    case Surface::L: return 6;
    case Surface::P: return 7;
  }
  return 8;
}

Surfaces sortSurfaces(const Surfaces& surfaces) {
  Surfaces out = surfaces;
  std::stable_sort(out.begin(), out.end(),
                   [](Surface a, Surface b) { return _surfaceOrder(a) < _surfaceOrder(b); });
  return out;
}

Surfaces canonicalSurfaces(const Surfaces& surfaces, int fdi) {
  Surfaces out;
  for (Surface s : surfaces) {
    const Surface c = s.canonicalFor(fdi);
    // Duplicates are tested after the conversion because different letters can become one: O, I,
    // F, B on tooth 46 leaves O, B.
    if (!out.contains(c)) out.append(c);
  }
  return sortSurfaces(out);
}

// No tooth is known here, so F and B, or O and I, stay separate entries until canonicalSurfaces is
// applied.
Surfaces parseSurfacesShorthand(QStringView text) {
  Surfaces out;
  for (QChar c : unicode_case::toUpper(text)) {
    const std::optional<Surface> s = Surface::fromLetter(c);
    if (s && !out.contains(*s)) out.append(*s);
  }
  return sortSurfaces(out);
}

QString surfacesShorthand(const Surfaces& surfaces) {
  QString out;
  for (Surface s : surfaces) out.append(s.letter());
  return out;
}

// ---- finding types and sources ----

const std::array<FindingType, 6>& FindingType::values() {
  static const std::array<FindingType, 6> all{caries, restoration, crown, endo, missing, watch};
  return all;
}

QString FindingType::name() const {
  switch (_value) {
    case caries: return QStringLiteral("caries");
    case restoration: return QStringLiteral("restoration");
    case crown: return QStringLiteral("crown");
    case endo: return QStringLiteral("endo");
    case missing: return QStringLiteral("missing");
    case watch: return QStringLiteral("watch");
  }
  return {};
}

std::optional<FindingType> FindingType::fromName(const std::optional<QString>& name) {
  if (!name) return std::nullopt;
  // Matching works because name() returns lower-case words; a new type needs such a name and an
  // entry in values() to be found.
  const QString wanted = ecma::trimmed(unicode_case::toLower(*name));
  for (FindingType t : values())
    if (t.name() == wanted) return t;
  return std::nullopt;
}

QString findingSourceName(FindingSource source) {
  return source == FindingSource::voice ? QStringLiteral("voice") : QStringLiteral("manual");
}
