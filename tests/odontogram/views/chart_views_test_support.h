// A patient's chart for the view tests: the read model with its stored findings and drafts set
// directly, and a short way to write a finding.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <cstdlib>
#include <string>

#include "odontogram/finding.h"
#include "odontogram/findings_read_model.h"

struct ChartModel : FindingsRepositoryReadModel {
  void store(const QList<Finding>& findings) {
    _stored.clear();
    for (const Finding& f : findings) _stored.put(f);
    _rebuildByFdi();
  }
  void drafts(const QList<Finding>& drafts) {
    _replaceDrafts(drafts);
    _rebuildByFdi();
  }
};

// A finding made on day `day` of May 2024 (a later day is newer).
inline Finding finding(const char* id, int fdi, FindingType type, const char* surfaces = "", int day = 1) {
  Finding f;
  f.id = QString::fromLatin1(id);
  f.fdi = fdi;
  f.type = type;
  f.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  f.createdAt = *PreciseDateTime::fromIsoString(QStringLiteral("2024-05-%1T10:00:00Z").arg(day, 2, 10, QLatin1Char('0')));
  return f;
}

// Channels within `tolerance` of each other, alpha included.
inline bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline std::string describe(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()).toStdString();
}
