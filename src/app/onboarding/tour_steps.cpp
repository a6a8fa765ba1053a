/*
 * Holds the tour's steps as two fixed catalogues and resolves a step's id to its localized texts.
 * buildTourSteps picks a catalogue by layout and copies out the steps that fit the shell's tabs;
 * title and body are looked up separately, by id, in kTexts. A new step therefore needs both a
 * catalogue entry and a row in kTexts, or its texts come out empty.
 */
#include "onboarding/tour_steps.h"

#include "ui/l10n/app_localizations.h"

namespace {

using enum TourPlacement;

TourStep step(const char* id, const char* screen, const char* anchorId, TourPlacement placement,
              const char* actionTab = nullptr) {
  TourStep s;
  s.id = QLatin1String(id);
  s.screen = QLatin1String(screen);
  s.anchorId = QLatin1String(anchorId);
  s.placement = placement;
  // Only a null pointer leaves the optional unset; an empty string would still make this a step
  // that waits for a tab.
  if (actionTab) s.actionTab = QLatin1String(actionTab);
  return s;
}

// `s`, highlighting `standIn` while its own element is not shown.
TourStep withStandIn(TourStep s, const char* standIn) {
  s.standInAnchorId = QLatin1String(standIn);
  return s;
}

// Screen and anchor stay empty here, so code that filters by tab has to test isVoice as well.
TourStep voiceStep() {
  TourStep s;
  s.id = QStringLiteral("voice");
  s.placement = bottom;
  s.isVoice = true;
  return s;
}

using Text = QString (AppLocalizations::*)() const;
// Holds member function pointers instead of strings, so the text is fetched from whichever
// localization object the caller passes, in its current language.
struct Texts {
  const char* id;
  Text title;
  Text body;
};

const Texts kTexts[] = {
    {"recorder", &AppLocalizations::tour_steps_recorderTitle, &AppLocalizations::tour_steps_recorderBody},
    {"patient", &AppLocalizations::tour_steps_patientTitle, &AppLocalizations::tour_steps_patientBody},
    {"live", &AppLocalizations::tour_steps_liveTitle, &AppLocalizations::tour_steps_liveBody},
    {"mic", &AppLocalizations::tour_steps_micTitle, &AppLocalizations::tour_steps_micBody},
    {"navRecordings", &AppLocalizations::tour_steps_navRecordingsTitle,
     &AppLocalizations::tour_steps_navRecordingsBody},
    {"recList", &AppLocalizations::tour_steps_recListTitle, &AppLocalizations::tour_steps_recListBody},
    {"navSchedule", &AppLocalizations::tour_steps_navScheduleTitle, &AppLocalizations::tour_steps_navScheduleBody},
    {"sched", &AppLocalizations::tour_steps_schedTitle, &AppLocalizations::tour_steps_schedBody},
    {"voice", &AppLocalizations::tour_steps_voiceTitle, &AppLocalizations::tour_steps_voiceBody},
};

const Texts* textsOf(const QString& stepId) {
  for (const Texts& t : kTexts)
    if (stepId == QLatin1String(t.id)) return &t;
  // Both callers turn this null into an empty string.
  return nullptr;
}

}  // namespace

namespace tour_steps {

// List order is tour order. A step with an action tab belongs to the screen the user is leaving:
// navRecordings is shown on the dashboard and opens recordings, where recList follows.
const QList<TourStep>& desktopCatalogue() {
  static const QList<TourStep> steps{
      step("recorder", "dashboard", "tour-controls", top),
      step("patient", "dashboard", "tour-patient", bottom),
      // The live transcript shows only while a visit is recorded; until then the step explains the
      // switch between the two ways of transcribing.
      withStandIn(step("live", "dashboard", "tour-live", top), "tour-mode"),
      step("navRecordings", "dashboard", "nav-recordings", right, "recordings"),
      step("recList", "recordings", "tour-rec-list", left),
      step("navSchedule", "recordings", "nav-schedule", right, "schedule"),
      step("sched", "schedule", "tour-sched", top),
      voiceStep(),
  };
  return steps;
}

const QList<TourStep>& compactCatalogue() {
  static const QList<TourStep> steps{
      step("patient", "dashboard", "tour-patient", bottom),
      step("mic", "dashboard", "tour-controls", top),
      step("live", "dashboard", "tour-live", top),
      step("navRecordings", "dashboard", "nav-recordings", top, "recordings"),
      step("recList", "recordings", "tour-rec-list", top),
      voiceStep(),
  };
  return steps;
}

}  // namespace tour_steps

QList<TourStep> buildTourSteps(bool compact, const QSet<QString>& tabs) {
  QList<TourStep> kept;
  for (const TourStep& s : compact ? tour_steps::compactCatalogue() : tour_steps::desktopCatalogue()) {
    // With the desktop layout and only the tabs dashboard and recordings, navSchedule goes because
    // its action tab is missing, although its screen is there, and sched goes because of its
    // screen. Six of the eight steps remain.
    const bool shown = tabs.contains(s.screen) && (!s.actionTab || tabs.contains(*s.actionTab));
    if (s.isVoice || shown) kept << s;
  }
  return kept;
}

QString tourStepTitle(const AppLocalizations& l10n, const QString& stepId) {
  const Texts* t = textsOf(stepId);
  return t ? (l10n.*(t->title))() : QString();
}

QString tourStepBody(const AppLocalizations& l10n, const QString& stepId) {
  const Texts* t = textsOf(stepId);
  return t ? (l10n.*(t->body))() : QString();
}

QString tourToastMessage(const AppLocalizations& l10n, TourToast toast) {
  switch (toast) {
    case TourToast::later: return l10n.tourViews_toastLater();
    case TourToast::hidden: return l10n.tourViews_toastHidden();
    case TourToast::done: return l10n.tourViews_toastDone();
    case TourToast::doneVoice: return l10n.tourViews_toastDoneVoice();
    case TourToast::doneSkip: return l10n.tourViews_toastDoneSkip();
  }
  // Reached only by a value outside the enumeration. Without a default label, the compiler can
  // warn about an enumerator that has no case.
  return {};
}
