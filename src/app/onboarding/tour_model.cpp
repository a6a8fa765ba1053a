/*
 * Hashes the tour's environment and turns its enumeration values into readable debug text. A
 * stream operator goes through print to tourEnumName, which picks a table of names and lets nameIn
 * join type and value. Each table is indexed by the enumerator's position, so it has to follow the
 * declaration order in the header.
 */
#include "onboarding/tour_model.h"

size_t qHash(const TourEnvironment& environment, size_t seed) noexcept {
  // Equal sets may iterate in different orders, so the tabs are hashed commutatively; equal
  // environments then hash alike.
  return qHashMulti(seed, environment.compact, qHashRangeCommutative(environment.tabs.begin(), environment.tabs.end()));
}

namespace {

template <typename E, size_t N>
QString nameIn(const char* type, const char* const (&names)[N], E value) {
  const auto i = static_cast<size_t>(value);
  // An index past the table prints as "?", and a negative value lands there too because the cast
  // makes it huge. Position 2 of TourPhase gives "TourPhase.running".
  const char* name = i < N ? names[i] : "?";
  return QString::fromLatin1(type) + QLatin1Char('.') + QString::fromLatin1(name);
}

template <typename E>
QDebug print(QDebug debug, E value) {
  QDebugStateSaver saver(debug);
  debug.noquote().nospace() << tourEnumName(value);
  return debug;
}

}  // namespace

QString tourEnumName(TourPhase value) {
  static const char* const names[] = {"idle", "welcome", "running", "voice", "ended"};
  return nameIn("TourPhase", names, value);
}

QString tourEnumName(TourPlacement value) {
  static const char* const names[] = {"left", "right", "top", "bottom"};
  return nameIn("TourPlacement", names, value);
}

QString tourEnumName(TourToast value) {
  static const char* const names[] = {"later", "hidden", "done", "doneVoice", "doneSkip"};
  return nameIn("TourToast", names, value);
}

QString tourEnumName(TourVoiceStatus value) {
  static const char* const names[] = {"idle", "enrolled", "savedNow"};
  return nameIn("TourVoiceStatus", names, value);
}

QDebug operator<<(QDebug debug, TourPhase value) { return print(debug, value); }
QDebug operator<<(QDebug debug, TourPlacement value) { return print(debug, value); }
QDebug operator<<(QDebug debug, TourToast value) { return print(debug, value); }
QDebug operator<<(QDebug debug, TourVoiceStatus value) { return print(debug, value); }
