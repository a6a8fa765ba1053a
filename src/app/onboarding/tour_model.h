// The records of the guided tour: one step of a tour, what the shell offers the tour, and the
// tour's phases, tooltip sides, end notices and voice-step states.
#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <optional>

// The enumerations are declared in this order on purpose: views switch on a value's position.
enum class TourPhase { idle, welcome, running, voice, ended };
enum class TourPlacement { left, right, top, bottom };
enum class TourToast { later, hidden, done, doneVoice, doneSkip };
enum class TourVoiceStatus { idle, enrolled, savedNow };

// One step of a tour. The voice step has no screen and no anchor.
struct TourStep {
  QString id;        // also the key of the step's title and body
  QString screen;    // the shell tab the step is shown on
  QString anchorId;  // the element it highlights: a tour anchor or a sidebar entry "nav-<tab id>"
  // The element highlighted in its place while that one is not shown (empty: none): another part
  // of what the step explains, so that its card stands beside it rather than over it.
  QString standInAnchorId;
  TourPlacement placement = TourPlacement::bottom;
  std::optional<QString> actionTab;  // the tab the user opens to go on; none for an ordinary step
  bool isVoice = false;

  bool operator==(const TourStep&) const = default;
};

// What the shell offers the tour: whether the compact phone layout is in use and which tabs it
// shows. The order of the tabs is of no account, for equality and hash alike.
struct TourEnvironment {
  bool compact = false;
  QSet<QString> tabs;

  bool operator==(const TourEnvironment&) const = default;
};

size_t qHash(const TourEnvironment& environment, size_t seed = 0) noexcept;

// Debug output: the type's name, a point and the value's name ("TourPhase.running").
QString tourEnumName(TourPhase value);
QString tourEnumName(TourPlacement value);
QString tourEnumName(TourToast value);
QString tourEnumName(TourVoiceStatus value);
QDebug operator<<(QDebug debug, TourPhase value);
QDebug operator<<(QDebug debug, TourPlacement value);
QDebug operator<<(QDebug debug, TourToast value);
QDebug operator<<(QDebug debug, TourVoiceStatus value);
