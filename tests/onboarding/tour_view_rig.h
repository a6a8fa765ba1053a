// A tour controller on an in-memory store and fake timers, with a shell stand-in that shows a tab
// at once when the tour asks for it, and a window with a theme and a catalogue for the tour's views.
// Shared by the tests of the tour's views and their galleries.
#pragma once

#include <QSet>
#include <QStringList>
#include <QWidget>
#include <initializer_list>
#include <memory>

#include "base/prefs/preferences.h"
#include "onboarding/tour_controller.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/tour_anchor.h"

namespace tour_view_rig {

inline QSet<QString> tabs(std::initializer_list<const char*> names) {
  QSet<QString> set;
  for (const char* n : names) set.insert(QLatin1String(n));
  return set;
}

// The controller's options on the test's preferences, fake clock and anchors, for a user without a
// voice profile.
inline TourController::Options controllerOptions(Preferences& prefs, FakeTimers& timers, TourAnchorKeys& anchors) {
  TourController::Options o;
  o.preferences = &prefs;
  o.timers = timers.factory();
  o.anchors = &anchors;
  o.hasVoiceProfile = [] { return false; };
  o.loadVoiceProfile = []() -> Task<void> { co_return; };
  return o;
}

struct Tour {
  MemoryPreferences prefs;
  FakeTimers timers;
  TourAnchorKeys anchors;
  QStringList navigations;
  int notifications = 0;
  TourController tour;

  explicit Tour(QSet<QString> shown = tabs({"dashboard", "recordings", "schedule", "settings"}), bool compact = false)
      : tour(options()) {
    QObject::connect(&tour, &TourController::changed, [this] { ++notifications; });
    tour.setOnNavigate([this](const QString& id) {
      navigations << id;
      tour.onTabChanged(id);
    });
    tour.updateEnvironment({compact, std::move(shown)});
  }

  TourController::Options options() {
    TourController::Options o = controllerOptions(prefs, timers, anchors);
    o.openEnrollment = [](QWidget*) -> Task<std::optional<bool>> { co_return std::nullopt; };
    return o;
  }

  QString stepId() const { return tour.currentStep() ? tour.currentStep()->id : QString(); }
};

// A window with the theme and the catalogue that the root view would give.
struct Window {
  explicit Window(const QString& language = QStringLiteral("en"), Brightness brightness = Brightness::Light,
                  QSize size = {1000, 700}) {
    theme_install::install(AppTheme::forBrightness(brightness), &widget);
    AppLocalizationsScope::install(&widget, lookupAppLocalizations(language));
    if (language == QLatin1String("ar")) widget.setLayoutDirection(Qt::RightToLeft);
    widget.resize(size);
  }
  QWidget widget;
};

}  // namespace tour_view_rig
