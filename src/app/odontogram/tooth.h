// The chart's vocabulary: FDI tooth numbers of permanent teeth (11-48) with their quadrant and class,
// the eight tooth surfaces and how a surface named for a tooth is made canonical, and the finding
// types and sources. Plain values and pure functions.
//
// Every text form stores a surface as its single capital letter and an enumeration by its value
// name ("caries", "voice").
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// ---- tooth numbers ----

// True for the 32 permanent teeth: 11-18, 21-28, 31-38, 41-48. Primary teeth (51-85) are not valid.
bool isValidFdi(int fdi);

// A quadrant of the mouth, carrying its FDI digit as id (1-4).
class Quadrant {
 public:
  enum Value : quint8 { upperRight, upperLeft, lowerLeft, lowerRight };

  constexpr Quadrant(Value value) : _value(value) {}
  constexpr operator Value() const { return _value; }

  constexpr int id() const { return int(_value) + 1; }
  // The quadrant with the given id; an id outside 1-4 is a programming error and throws ArgumentError.
  static Quadrant fromId(int id);

 private:
  Value _value;
};

enum class ToothClass { incisor, canine, premolar, molar };

// The following take a valid tooth number.
Quadrant quadrantOf(int fdi);
bool isUpperTooth(int fdi);
// Incisors and canines (unit digit 1-3).
bool isAnteriorTooth(int fdi);
ToothClass toothClass(int fdi);
// True for the right quadrants: the chart draws the mesial side of these teeth on the right.
bool mesialIsRight(int fdi);
// English in every interface language: "Upper right · central incisor".
QString toothDisplayName(int fdi);

// ---- surfaces ----

class Surface {
 public:
  // M mesial, D distal, O occlusal, I incisal, B buccal, F facial (labial), L lingual, P palatal.
  enum Value : quint8 { M, D, O, I, B, F, L, P };

  constexpr Surface(Value value) : _value(value) {}
  constexpr operator Value() const { return _value; }

  static const std::array<Surface, 8>& values();
  // The surface of a capital letter, none for any other character.
  static std::optional<Surface> fromLetter(QChar letter);

  // The single capital letter.
  QChar letter() const;
  QString name() const { return QString(letter()); }

  // The surface as named for this tooth: F counts as B and P as L; O and I become I on incisors and
  // canines (unit digit 1-3) and O on the other teeth; M, D, B and L stay.
  Surface canonicalFor(int fdi) const;

 private:
  Value _value;
};

inline size_t qHash(Surface surface, size_t seed = 0) noexcept { return qHash(int(Surface::Value(surface)), seed); }

using Surfaces = QList<Surface>;

// Position of a surface in the display order M, O, I, D, B, F, L, P that every sort uses.
int _surfaceOrder(Surface surface);
// A new list of the surfaces sorted by display order (stable).
Surfaces sortSurfaces(const Surfaces& surfaces);
// Each surface made canonical for the tooth, duplicates dropped, in display order.
Surfaces canonicalSurfaces(const Surfaces& surfaces, int fdi);
// Reads "dom" or "MOD" letter by letter (upper-cased): each surface letter once, other characters
// ignored, the result in display order. "x1" gives an empty list.
Surfaces parseSurfacesShorthand(QStringView text);
// The letters in list order without separator ("MOD"); empty for no surfaces.
QString surfacesShorthand(const Surfaces& surfaces);

// ---- finding types and sources ----

class FindingType {
 public:
  enum Value : quint8 { caries, restoration, crown, endo, missing, watch };

  constexpr FindingType(Value value) : _value(value) {}
  constexpr operator Value() const { return _value; }

  static const std::array<FindingType, 6>& values();
  // The type of a name, trimmed and lower-cased ("Caries " gives caries); none for an absent or
  // unknown name.
  static std::optional<FindingType> fromName(const std::optional<QString>& name);

  QString name() const;
  // Crown, endo and missing concern the whole tooth: their findings and marks carry no surfaces.
  bool isWholeTooth() const { return _value == crown || _value == endo || _value == missing; }

 private:
  Value _value;
};

inline size_t qHash(FindingType type, size_t seed = 0) noexcept { return qHash(int(FindingType::Value(type)), seed); }

enum class FindingSource { voice, manual };
QString findingSourceName(FindingSource source);

// The load state of a patient's chart in the findings repository.
enum class RepoStatus { idle, loading, ready, unauthenticated, patientNotFound, error };
