// The tour's two step catalogues (the desktop layout's and the compact phone layout's), the rule
// that fits a catalogue to the tabs the shell shows, the title and body of every step, and the
// notices that say how a tour ended.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "onboarding/tour_model.h"

class AppLocalizations;

namespace tour_steps {
const QList<TourStep>& desktopCatalogue();
const QList<TourStep>& compactCatalogue();
}  // namespace tour_steps

// The catalogue of the layout, kept to the steps whose tab the shell shows and whose action tab
// (if any) it shows too. The voice step is always kept, so the list ends with it.
QList<TourStep> buildTourSteps(bool compact, const QSet<QString>& tabs);
inline QList<TourStep> buildTourSteps(const TourEnvironment& environment) {
  return buildTourSteps(environment.compact, environment.tabs);
}

// The title and body of a step in the catalogue's language; empty for an id without a step.
QString tourStepTitle(const AppLocalizations& l10n, const QString& stepId);
QString tourStepBody(const AppLocalizations& l10n, const QString& stepId);

// The text of a notice after the tour in the catalogue's language.
QString tourToastMessage(const AppLocalizations& l10n, TourToast toast);
