// The Home tab as drawn: signed out and signed in, the narrow and wide layouts, the recorder card's
// idle, live and paused looks with the locks while starting and recording, today's bookings with
// those that have begun faded, the recent recordings, and notices as snack bars.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "schedule/views/patient_dropdown.h"
#include "shell/dashboard_fakes.h"
#include "shell/dashboard_recorder_card.h"
#include "shell/dashboard_side_cards.h"
#include "shell/live_transcript_box.h"
#include "shell/mic_button.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_chip.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_segmented.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/live_pcm_waveform.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace dashboard_page_test {

namespace {

// Drives a real DashboardPage inside a shown window, with its data, recording and sign-in scripted
// by DashboardFakes, and reads the result from the widgets and the controller. A test changes a
// fake or clicks a widget, waits with spinUntil where the page answers through the event loop,
// then checks texts, visibility and sizes. SetUp fixes the clock and gives the window its theme
// and English catalogue before the page is made as the window's child. Signing in is a step of its
// own: the tests about bookings and recent recordings need it before the data shows. The language,
// sizes and fakes a test changes live in the fixture, so the next test starts afresh.
class DashboardPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The function reads the member on each call and holds this fixture's address, so it must not
    // outlive the test.
    AppClock::setNowForTesting([this] { return now; });
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QLocale(QStringLiteral("en"))));
    // The window owns the page as its parent, so no test deletes it. Each navigation is only noted
    // in the list, where a test can compare it.
    page = new DashboardPage(fakes.page(), [this](const QString& id) { navigations << id; }, &window);
    page->setGeometry(0, 0, 1280, 800);
    messenger = new SnackMessenger(&window);
    window.resize(1280, 800);
    window.show();
  }
  // The clock setting is global while the fixture lives for one test; without this the next reader
  // of the clock would call into a destroyed object.
  void TearDown() override { AppClock::setNowForTesting({}); }

  DashboardDesktopHome* home() const { return page->home(); }
  DashboardRecorderCard* card() const { return home()->recorderCard(); }
  // The centre is in the widget's own coordinates, so the click needs a widget that already has
  // its size.
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

  QDate today{2025, 3, 10};
  // Must stay declared after today, which it is built from. At 09:50 the booking of 09:40 has
  // begun and the one of 11:00 has not.
  QDateTime now{today, QTime(9, 50)};
  DashboardFakes fakes;
  // Declared after the fakes, so it is destroyed before them: the page, its child, goes while the
  // services it uses still exist.
  QWidget window;
  DashboardPage* page;
  SnackMessenger* messenger;
  QStringList navigations;
};

TEST_F(DashboardPageTest, SignedOutThereIsNoTodayCardAndThePatientFieldAsksForASignIn) {
  // The card does not exist at all when signed out, rather than being hidden, so later code must
  // test for null.
  EXPECT_EQ(home()->todayCard(), nullptr);
  EXPECT_EQ(home()->headerEyebrow(), QStringLiteral("DizoduRorari"));
  EXPECT_EQ(home()->headerSubtitle(), QStringLiteral("Monday, March 10"));
  EXPECT_TRUE(card()->signedOutField()->isVisible());
  EXPECT_FALSE(card()->patientDropdown()->isVisible());

  // The same patient at the same time twice. The controller keeps both, so the subtitle counts 2
  // appointments, while the dropdown folds them into one row.
  fakes.dayPatients = {bookedPatient(QStringLiteral("p1"), QStringLiteral("Anna"), QStringLiteral("10:00"), today),
                       bookedPatient(QStringLiteral("p1"), QStringLiteral("Anna"), QStringLiteral("10:00"), today)};
  fakes.signIn();
  // The card and the patients may arrive at different moments, so both are awaited. The null check
  // comes first because the lines below use the card.
  ASSERT_TRUE(spinUntil([&] { return home()->todayCard() && page->controller()->patients().size() == 2; }));
  EXPECT_EQ(home()->headerSubtitle(), QStringLiteral("Monday, March 10 · 2 appointments today"));
  ASSERT_TRUE(spinUntil([&] { return card()->patientDropdown()->isVisible(); }));
  // One row for the repeated booking; the next booking is chosen and shows no badge.
  PatientDropdown* dropdown = card()->patientDropdown();
  EXPECT_EQ(dropdown->props().caption, QStringLiteral("RECORDING FOR"));
  EXPECT_EQ(dropdown->props().label, QStringLiteral("Anna Berg"));
  click(dropdown->field());
  ASSERT_TRUE(dropdown->isOpen());
  ASSERT_EQ(dropdown->rows().size(), 1);
  EXPECT_TRUE(dropdown->rows()[0]->showsCheck());
  EXPECT_FALSE(dropdown->rows()[0]->showsBadge());
  EXPECT_EQ(dropdown->searchInput()->placeholderText(), QStringLiteral("Search patients…"));
  // The row has to be on screen before it can take the click at its centre.
  ASSERT_TRUE(spinUntil([&] { return dropdown->walkInRow()->isVisible(); }));
  click(dropdown->walkInRow());
  EXPECT_FALSE(dropdown->isOpen());
  EXPECT_FALSE(page->controller()->selectedPatient());
  // The controller drops the patient at once, as the check above shows, but the dropdown's props
  // may follow later, hence the wait.
  ASSERT_TRUE(spinUntil([&] { return dropdown->props().label == QStringLiteral("Walk-in / no patient"); }));
  EXPECT_EQ(dropdown->props().selectedKey, std::nullopt);

  // Today's bookings, earliest first; one that has begun is faded.
  Booking begun{QStringLiteral("b1"), QDateTime(today, QTime(9, 40)), 30, QStringLiteral("Anna Berg"), {}, {}};
  Booking later{QStringLiteral("b2"), QDateTime(today, QTime(11, 0)), 45, QStringLiteral("Bo Berg"), {},
                QStringLiteral("Check-up")};
  // Added latest first, so finding the 09:40 booking in row 0 proves that the card sorts by start.
  // That booking lasts until 10:10, so at 09:50 it is still going on: the fade goes by the start,
  // not the end.
  fakes.bookings.add({later, begun});
  DashboardTodayCard* todayCard = home()->todayCard();
  ASSERT_TRUE(spinUntil([&] { return todayCard->rows().size() == 2; }));
  // A row without an effect, or with another kind, gives null here, and the assertion stops the
  // test before the opacity is read.
  auto* faded = qobject_cast<QGraphicsOpacityEffect*>(todayCard->rows()[0]->graphicsEffect());
  ASSERT_NE(faded, nullptr);
  EXPECT_DOUBLE_EQ(faded->opacity(), 0.5);
  EXPECT_EQ(todayCard->rows()[1]->graphicsEffect(), nullptr);

  fakes.signOut();
  // Signing out takes the card away again, so the pointer kept in todayCard must not be used from
  // here on.
  ASSERT_TRUE(spinUntil([&] { return home()->todayCard() == nullptr; }));
  EXPECT_TRUE(card()->signedOutField()->isVisible());
}

TEST_F(DashboardPageTest, AWindowBelow1120GetsTheNarrowLayout) {
  // The limit itself is wide: 1119 is narrow and 1120 is not. The third step goes back to 1119 to
  // show that the layout also returns from wide to narrow.
  for (const auto& [width, narrow] : {std::pair{1119, true}, std::pair{1120, false}, std::pair{1119, true}}) {
    window.resize(width, 800);
    // The page is placed by hand and not by a layout of the window, so it has to be resized along
    // with it.
    page->resize(width, 800);
    ASSERT_TRUE(spinUntil([&] { return home()->isNarrowLayout() == narrow; })) << width;
  }
}

TEST_F(DashboardPageTest, TheRecorderCardFollowsTheRecordingAndLocksItsControls) {
  EXPECT_EQ(card()->eyebrow()->text(), QStringLiteral("Recorder"));
  EXPECT_EQ(card()->hint()->text(), QStringLiteral("Tap to start recording — the visit stays on this device until you stop."));
  EXPECT_TRUE(card()->illustration()->isVisible());
  EXPECT_FALSE(card()->stopButton()->isVisible());

  // While the one-time notice is open the start runs and the mic button does nothing.
  fakes.consentGate.close();
  // With the gate closed the start stays halfway, which gives the test time to look at the
  // starting state.
  click(card()->micButton());
  ASSERT_TRUE(spinUntil([&] { return page->controller()->isStarting(); }));
  // An empty callback is how the button is locked: there is nothing for a tap to call.
  EXPECT_FALSE(card()->micButton()->props().onTap);
  fakes.consentGate.open();
  ASSERT_TRUE(spinUntil([&] { return page->controller()->isRecording(); }));
  // One entry after one tap: the start that waited at the gate went on and did not run twice.
  EXPECT_EQ(fakes.languages.size(), 1);
  EXPECT_TRUE(card()->micButton()->isPulsing());

  EXPECT_EQ(card()->eyebrow()->text(), QStringLiteral("Recording"));
  EXPECT_EQ(card()->title()->text(), QStringLiteral("Unlinked recording"));
  EXPECT_TRUE(card()->lockedPatientRow()->isVisible());
  EXPECT_TRUE(card()->transcript()->isVisible());
  EXPECT_TRUE(card()->liveWave()->isVisible());
  EXPECT_TRUE(card()->stopButton()->isVisible());
  EXPECT_EQ(card()->clock()->text(), QStringLiteral("01:23"));
  EXPECT_TRUE(home()->isTicking());
  fakes.liveText.set(QStringLiteral("Tooth twelve has a mesial caries."));
  // Checked without waiting: the text reaches the box within the call that sets it.
  EXPECT_EQ(card()->transcript()->text(), QStringLiteral("Tooth twelve has a mesial caries."));
  // The mode switch takes no choice while recording.
  EXPECT_FALSE(card()->modeSwitch()->props().onChanged);

  // The same button that started the recording pauses it now, and the hint below tells the user
  // that it also resumes.
  click(card()->micButton());
  ASSERT_TRUE(spinUntil([&] { return page->controller()->isPaused(); }));
  EXPECT_EQ(card()->eyebrow()->text(), QStringLiteral("Paused"));
  EXPECT_EQ(card()->hint()->text(), QStringLiteral("Recording paused — tap mic to resume"));

  // Stopped from the paused state, so a recording need not be resumed before it can end.
  click(card()->stopButton());
  ASSERT_TRUE(spinUntil([&] { return messenger->currentText() == QStringLiteral("Summarizing in the background"); }));
  EXPECT_FALSE(page->controller()->isRecording());
  EXPECT_FALSE(home()->isTicking());
  EXPECT_TRUE(card()->illustration()->isVisible());
  // Asserted rather than expected, because calling an empty std::function on the next line would
  // throw.
  ASSERT_TRUE(card()->modeSwitch()->props().onChanged);
  card()->modeSwitch()->props().onChanged(QStringLiteral("plus"));
  // The callback returns before the mode has necessarily changed, so the result is awaited.
  ASSERT_TRUE(spinUntil([&] { return !page->controller()->isFreeMode(); }));
}

// From the smallest window up, a recording's card is never squeezed: the live text keeps a few
// lines, the microphone and stop buttons keep their whole size, and what the window cannot hold is
// reached by scrolling the card.
TEST_F(DashboardPageTest, EveryWindowHeightShowsTheWholeRecorderCardScrollingWhereNeeded) {
  click(card()->micButton());
  ASSERT_TRUE(spinUntil([&] { return page->controller()->isRecording(); }));
  fakes.liveText.set(QStringLiteral("Tooth sixteen has caries on the occlusal surface. It hurts when I drink cold water."));
  // The page beside the sidebar's rail in windows of 1100×720 (the smallest), 1280×720 (a 1080p
  // screen at 150 %), 1366×768 and 1280×800, and a large one.
  struct Case {
    QSize page;
    bool narrow;
  };
  // Each size is the window less 72 in width and 80 in height: 1100×720 gives 1028×640, and
  // 1920×1080 gives 1848×1000. Only 1028 lies under the limit of 1120, so only that case is
  // narrow.
  const Case cases[] = {{{1028, 640}, true},  {{1208, 640}, false}, {{1294, 688}, false},
                        {{1208, 720}, false}, {{1848, 1000}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.page.width()).arg(c.page.height()).toStdString());
    window.resize(c.page);
    page->resize(c.page);
    ASSERT_TRUE(spinUntil([&] { return home()->isNarrowLayout() == c.narrow && card()->stopButton()->isVisible(); }));
    // Lets pending layout work finish, since the sizes measured below would otherwise be those of
    // the previous case.
    QCoreApplication::processEvents();
    DashboardRecorderCard* recorder = card();
    // Below its minimum size hint the card's layout would have to squeeze or overlap its children.
    EXPECT_GE(recorder->height(), recorder->minimumSizeHint().height());
    EXPECT_GE(recorder->transcript()->height(), 140);
    // The casts give both buttons one pointer type, which the braced list needs.
    for (QWidget* button : {static_cast<QWidget*>(recorder->micButton()), static_cast<QWidget*>(recorder->stopButton())}) {
      EXPECT_EQ(button->size(), button->sizeHint());
      // The position is mapped into the card's coordinates first, since a button may sit in a
      // nested widget. A button that is whole but partly outside the card fails here.
      EXPECT_TRUE(recorder->rect().contains(QRect(button->mapTo(recorder, QPoint(0, 0)), button->size())));
    }
    QScrollArea* scroll = nullptr;
    // Climbs from the card to the nearest enclosing scroll area, however many widgets lie between.
    for (QWidget* w = recorder->parentWidget(); w && !scroll; w = w->parentWidget()) scroll = qobject_cast<QScrollArea*>(w);
    ASSERT_TRUE(scroll);
    // The bar's maximum is the height that the viewport cannot show at once. With a viewport of
    // 600 and a maximum of 200, for example, a card of up to 800 can be reached.
    EXPECT_GE(scroll->viewport()->height() + scroll->verticalScrollBar()->maximum(), recorder->height());
  }
}

TEST_F(DashboardPageTest, NoticesBecomeSnackBarsInThePagesLanguage) {
  fakes.modelDownloaded = false;
  click(card()->micButton());
  ASSERT_TRUE(spinUntil([&] {
    return messenger->currentText() == QStringLiteral("Local model not downloaded yet. Open Settings → Plan to download it.");
  }));
  // The start ended at the missing model, before the consent notice had been shown.
  EXPECT_EQ(fakes.consentShown, 0);
}

TEST_F(DashboardPageTest, TheRecentCardShowsTheFourNewestJobsWithTheirChips) {
  fakes.signIn();
  ASSERT_TRUE(spinUntil([&] { return home()->todayCard() != nullptr; }));
  DashboardRecentCard* recent = home()->recentCard();
  EXPECT_TRUE(recent->shownJobIds().isEmpty());
  QList<LocalRecordingJob> jobs;
  // Jobs j1 to j6 are made at 08:01 to 08:06, so j6 is the newest. It alone is still in progress,
  // and j5 has no patient name.
  for (int i = 1; i <= 6; ++i) {
    LocalRecordingJob j;
    j.id = QStringLiteral("j%1").arg(i);
    j.createdAt = PreciseDateTime(QDateTime(today, QTime(8, i)));
    j.status = i == 6 ? LocalJobStatus::summarizing : LocalJobStatus::done;
    j.patientName = i == 5 ? QString() : QStringLiteral("Anna Berg");
    jobs << j;
  }
  fakes.jobs.set(jobs);
  // The oldest two, j1 and j2, fall out, and the order is newest first although the list was given
  // oldest first.
  ASSERT_EQ(recent->shownJobIds(),
            (QStringList{QStringLiteral("j6"), QStringLiteral("j5"), QStringLiteral("j4"), QStringLiteral("j3")}));
  // Row 0 is j6, the job being summarized, so its chip is the pulsing one.
  const QList<KvStateChip*> chips = recent->rows()[0]->findChildren<KvStateChip*>();
  ASSERT_EQ(chips.size(), 1);
  EXPECT_EQ(chips[0]->props().label, QStringLiteral("Processing"));
  EXPECT_TRUE(chips[0]->props().pulsing);
  EXPECT_EQ(home()->headerSubtitle(), QStringLiteral("Monday, March 10 · 0 appointments today · 1 recording processing"));

  click(recent->findChildren<KvButton*>().constFirst());
  EXPECT_EQ(navigations, QStringList{QStringLiteral("recordings")});

  // However narrow the card, each row's meta line shows the duration whole; the date gives way.
  for (const int width : {1848, 1208}) {
    window.resize(width, 720);
    page->resize(width, 720);
    ASSERT_TRUE(spinUntil([&] { return !home()->isNarrowLayout() && home()->recentCard()->rows().size() == 4; }));
    QCoreApplication::processEvents();
    for (QWidget* row : home()->recentCard()->rows()) {
      const QLabel* duration = row->findChild<QLabel*>(QStringLiteral("recentDuration"));
      ASSERT_TRUE(duration);
      // The jobs were given no duration, so the label ends in zeros. Only the end is compared, as
      // other text may come before it.
      EXPECT_TRUE(duration->text().endsWith(QStringLiteral("00:00")));
      // A label narrower than its size hint cuts its text.
      EXPECT_GE(duration->width(), duration->sizeHint().width()) << width;
      EXPECT_TRUE(row->rect().contains(QRect(duration->mapTo(row, QPoint(0, 0)), duration->size()))) << width;
    }
  }

  // A row opens its recording.
  QStringList opened;
  recent->setOnOpenJob([&](const QString& id) { opened << id; });
  // Row 1 is j5: a recording without a patient name opens like the others.
  click(recent->rows()[1]);
  EXPECT_EQ(opened, QStringList{QStringLiteral("j5")});
}

// Every day of the week in every month, in each language, at the widths the shell gives Home on the
// screens a clinic has: a recent row's date and time show whole.
TEST_F(DashboardPageTest, EveryDayOfTheYearShowsWholeInTheRecentRowsInEachLanguage) {
  // Signed out the card has no rows, so there would be nothing to measure.
  fakes.signIn();
  ASSERT_TRUE(spinUntil([&] { return home()->todayCard() != nullptr; }));
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QString::fromLatin1(language)));
    // The catalogue does not turn the window round by itself here; Arabic is laid out from right
    // to left only through this call.
    window.setLayoutDirection(QByteArray(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    // The widths come to 1032, 1118, 1192 and 1672. The first two are under 1120 and get the
    // narrow layout, the others the wide one, so both are measured.
    for (const int width : {1280 - 248, 1366 - 248, 1440 - 248, 1920 - 248}) {
      SCOPED_TRACE(width);
      window.resize(width, 720);
      page->resize(width, 720);
      int cut = 0;
      // The card shows the four newest: seven days in a row, in two lists of four.
      for (int list = 0; list < 24; ++list) {
        // Lists 0 and 1 are January, 22 and 23 December. An even list takes days 22 to 25 and an
        // odd one 25 to 28: together seven days in a row, so each weekday occurs, and February has
        // them all.
        const int month = list / 2 + 1;
        const int first = list % 2 ? 25 : 22;
        QList<LocalRecordingJob> jobs;
        for (int day = first; day < first + 4; ++day) {
          LocalRecordingJob j;
          j.id = QStringLiteral("j%1-%2").arg(month).arg(day);
          j.createdAt = PreciseDateTime(QDateTime(QDate(2025, month, day), QTime(23, 59)));
          // 5999 seconds, or 99:59, fills all four digits and leaves the date less room.
          j.durationSec = 99 * 60 + 59;
          // Odd and even days differ in status, so the date is measured beside two different
          // chips.
          j.status = day % 2 ? LocalJobStatus::summarizing : LocalJobStatus::failed;
          j.patientName = QStringLiteral("Anna Berg");
          jobs << j;
        }
        fakes.jobs.set(jobs);
        ASSERT_TRUE(spinUntil([&] { return home()->recentCard() && home()->recentCard()->rows().size() == 4; }));
        QCoreApplication::processEvents();
        for (QWidget* row : home()->recentCard()->rows()) {
          const QLabel* when = row->findChild<QLabel*>(QStringLiteral("recentWhen"));
          ASSERT_TRUE(when);
          if (when->width() >= when->sizeHint().width()) continue;
          // Only the first two cut labels of a width are described, to keep a failure readable;
          // the count checked after the loop still covers them all.
          if (++cut <= 2) ADD_FAILURE() << when->text().toStdString() << ": " << when->width() << " of " << when->sizeHint().width();
        }
      }
      EXPECT_EQ(cut, 0);
    }
  }
}

// The device's recordings stay on the device, but their patients show only to someone signed in:
// the sign-in card over the Home tab is translucent.
TEST_F(DashboardPageTest, SignedOutTheRecentCardShowsNoPatient) {
  LocalRecordingJob job;
  job.id = QStringLiteral("j1");
  job.createdAt = PreciseDateTime(QDateTime(today, QTime(8, 1)));
  job.status = LocalJobStatus::done;
  job.patientName = QStringLiteral("Anna Berg");
  fakes.jobs.set({job});
  // Joins the texts of the card's labels that are not hidden within it. The bar between them keeps
  // two neighbouring labels from reading as one name.
  auto namesShown = [&] {
    QStringList texts;
    for (KvLabel* label : home()->recentCard()->findChildren<KvLabel*>())
      if (label->isVisibleTo(home()->recentCard())) texts << label->text();
    return texts.join(QLatin1Char('|'));
  };
  EXPECT_TRUE(home()->recentCard()->rows().isEmpty());
  EXPECT_FALSE(namesShown().contains(QStringLiteral("Anna Berg")));
  EXPECT_TRUE(namesShown().contains(QStringLiteral("Sign in to see your latest recordings.")));

  fakes.signIn();
  // The job was stored before signing in and is not set again, so signing in alone must bring its
  // row.
  ASSERT_TRUE(spinUntil([&] { return home()->recentCard()->shownJobIds() == QStringList{QStringLiteral("j1")}; }));
  EXPECT_TRUE(namesShown().contains(QStringLiteral("Anna Berg")));

  fakes.signOut();
  // The reverse holds too: the rows go at sign-out, and the name must not linger in a label that
  // is still shown.
  ASSERT_TRUE(spinUntil([&] { return home()->recentCard()->rows().isEmpty(); }));
  EXPECT_FALSE(namesShown().contains(QStringLiteral("Anna Berg")));
}

}  // namespace

}  // namespace dashboard_page_test
