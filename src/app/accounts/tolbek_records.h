// Records of the outside journal system that the user settings keep for the settings screen.
#pragma once

#include <QString>

// A clinic of the outside journal system.
struct TolbekClinic {
  QString id;
  QString name;
  bool operator==(const TolbekClinic&) const = default;
};

// A note template of the outside journal system.
struct TolbekTemplate {
  QString id;
  QString name;
  QString text;
  bool operator==(const TolbekTemplate&) const = default;
};
