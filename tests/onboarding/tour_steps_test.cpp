// The tour's steps fitted to the tabs the shell shows, environments that differ only in the order
// of their tabs, and the step texts in every language.
#include <gtest/gtest.h>

#include "onboarding/tour_steps.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tour_steps_test {

namespace {

// Keeps the order of the steps, so comparing the result with a list checks their sequence as well
// as which ones are there.
QStringList idsOf(const QList<TourStep>& steps) {
  QStringList ids;
  for (const TourStep& s : steps) ids << s.id;
  return ids;
}

QSet<QString> tabs(std::initializer_list<const char*> names) {
  QSet<QString> set;
  for (const char* n : names) set.insert(QLatin1String(n));
  return set;
}

}  // namespace

// Each case lists the ids in the order the tour shows them. A step can need more than one tab:
// with recordings and schedule but no dashboard, "navSchedule" drops out while "sched" stays. The
// compact case shows a schedule tab and still gets no schedule step.
TEST(TourSteps, TheCatalogueKeepsOnlyStepsWhoseTabsAreShownAndAlwaysEndsWithTheVoiceStep) {
  struct Case {
    const char* what;
    bool compact;
    QSet<QString> tabs;
    QStringList ids;
  };
  const Case cases[] = {
      {"no tabs", false, {}, {"voice"}},
      {"the clinic's own register", false, tabs({"recordings", "analytics", "dashboard", "schedule", "settings"}),
       {"recorder", "patient", "live", "navRecordings", "recList", "navSchedule", "sched", "voice"}},
      {"no schedule", false, tabs({"dashboard", "recordings", "settings"}),
       {"recorder", "patient", "live", "navRecordings", "recList", "voice"}},
      {"recordings without Home: navSchedule still needs its schedule", false, tabs({"recordings"}),
       {"recList", "voice"}},
      {"schedule without recordings: the way there drops, the tab's own step stays", false,
       tabs({"dashboard", "schedule"}), {"recorder", "patient", "live", "sched", "voice"}},
      {"compact", true, tabs({"dashboard", "recordings", "schedule"}),
       {"patient", "mic", "live", "navRecordings", "recList", "voice"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<TourStep> steps = buildTourSteps(c.compact, c.tabs);
    EXPECT_EQ(idsOf(steps), c.ids);
    // The voice step names no screen and no anchor, so it depends on no tab and remains even for
    // an empty set; last() relies on that, as it needs a non-empty list.
    EXPECT_TRUE(steps.last().isVoice);
    EXPECT_TRUE(steps.last().screen.isEmpty() && steps.last().anchorId.isEmpty());
  }

  // With these three tabs the list starts recorder, patient, live, so index 3 is "navRecordings"
  // and index 4 is "recList".
  const QList<TourStep> desktop = buildTourSteps(false, tabs({"dashboard", "recordings", "schedule"}));
  EXPECT_EQ(desktop[3].anchorId, "nav-recordings");
  EXPECT_EQ(desktop[3].actionTab, QStringLiteral("recordings"));
  EXPECT_EQ(desktop[3].placement, TourPlacement::right);
  // The navigation step before it waits for the recordings tab; this one already lies on that
  // screen and waits for none.
  EXPECT_FALSE(desktop[4].actionTab);
  EXPECT_EQ(desktop[4].screen, "recordings");
}

// A QSet has no fixed iteration order, and equal sets filled differently may iterate differently.
// Equal environments must still hash alike, with or without a seed, or a hash lookup could miss an
// equal key.
TEST(TourSteps, EnvironmentsWithTheSameTabsInAnotherOrderAreEqualAndHashAlike) {
  QSet<QString> forwards, backwards;
  const QStringList names{"dashboard", "recordings", "schedule", "settings", "forms", "scan", "analytics"};
  for (const QString& n : names) forwards.insert(n);
  for (auto it = names.crbegin(); it != names.crend(); ++it) backwards.insert(*it);
  const TourEnvironment a{false, forwards}, b{false, backwards};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_EQ(qHash(a, 7), qHash(b, 7));

  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_NE(a, (TourEnvironment{true, backwards}));
  EXPECT_NE(qHash(a), qHash(TourEnvironment{true, backwards}));
  EXPECT_NE(a, (TourEnvironment{false, tabs({"dashboard"})}));
  EXPECT_EQ(TourEnvironment{}, (TourEnvironment{false, {}}));
}

TEST(TourSteps, EveryStepHasItsTextsInEveryLanguageAndAnUnknownIdHasNone) {
  QStringList ids;
  for (const QList<TourStep>* catalogue : {&tour_steps::desktopCatalogue(), &tour_steps::compactCatalogue()})
    ids << idsOf(*catalogue);
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QString::fromLatin1(language));
    for (const QString& id : ids) {
      EXPECT_FALSE(tourStepTitle(*l10n, id).isEmpty()) << id.toStdString();
      EXPECT_FALSE(tourStepBody(*l10n, id).isEmpty()) << id.toStdString();
    }
    // "Recorder" differs from a real id only in its capital, so ids are matched case-sensitively.
    for (const QString& unknown : {QString(), QStringLiteral("nope"), QStringLiteral("Recorder")}) {
      EXPECT_EQ(tourStepTitle(*l10n, unknown), QString());
      EXPECT_EQ(tourStepBody(*l10n, unknown), QString());
    }
  }
  // The loop above accepts any non-empty text; these fixed ones would catch a title swapped with a
  // body, or one language served for another.
  const std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(QStringLiteral("en"));
  EXPECT_EQ(tourStepTitle(*en, QStringLiteral("navSchedule")), "Next: your day");
  EXPECT_EQ(tourStepBody(*en, QStringLiteral("navRecordings")), "All your recordings live in one place.");
  const std::unique_ptr<AppLocalizations> sv = lookupAppLocalizations(QStringLiteral("sv"));
  EXPECT_EQ(tourStepTitle(*sv, QStringLiteral("recorder")), "Inspelaren");
  EXPECT_EQ(tourStepTitle(*sv, QStringLiteral("voice")), "Lär DizoduRorari din röst");
}

}  // namespace tour_steps_test
