// The Home tab and the shell in a user's first hour: a Home built while no cloud user is current
// keeps its body (the booking register cannot be watched, the today card asks for a sign-in and
// nothing counts the day's appointments); the record button shows without scrolling at the host's
// window size; every wrapped text is as tall as its lines in the four languages; the banner over
// interrupted recordings follows the recovery list; the delayed sign-in prompt opens only over a
// shown shell; and a shell that replaces another (a change of theme or language) asks no first-run
// question again.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "accounts/login/login_test_window.h"
#include "recording/recording_state.h"
#include "schedule/views/patient_dropdown.h"
#include "shell/dashboard_desktop_home.h"
#include "shell/dashboard_fakes.h"
#include "shell/dashboard_page.h"
#include "shell/desktop_chrome.h"
#include "shell/home_scaffold.h"
#include "shell/mic_button.h"
#include "shell/recording_recovery_banner.h"
#include "support/async_test.h"
#include "support/cut_labels.h"
#include "support/fake_signed_in_user.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace home_first_hour_test {

namespace {

using enum ShellTabId;

struct CountingTour : ShellTourHooks {
  int welcomes = 0;
  Task<bool> setupGuideShouldAutoShow() override { co_return false; }
  void maybePromptAfterBoot(QWidget*) override { ++welcomes; }
};

// The product's shell (its Home tab on the product's own collaborators, so that the booking
// register is the real repository) in a window of `size`, inside the window chrome.
struct Shell {
  FakeSignedInUser user;
  FakeLoginAuth auth;
  FakeLoginDependencies deps;
  MemoryPreferences prefs;
  CountingTour tour;
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
  LoginTestWindow window;
  DesktopChrome* chrome = nullptr;
  HomeScaffold* shell = nullptr;

  explicit Shell(std::optional<FakeSignedInUser::User> signedIn, QSize size = {1280, 720}, const char* language = "en",
                 std::optional<HomeScaffold::Place> place = std::nullopt)
      : window(QString::fromLatin1(language), false, size) {
    if (signedIn) user.signIn(*signedIn);
    HomeScaffold::Services services;
    services.users = user.usersRepoOptions(nullptr);
    services.loginDependencies = &deps;
    services.loginAuth = &auth;
    services.journalIntegration = [this] { return journal.stream(); };
    services.preferences = &prefs;
    services.tour = &tour;
    services.place = place;
    shell = new HomeScaffold(services);
    chrome = new DesktopChrome(shell, &window.window);
    chrome->setGeometry(window.window.rect());
    chrome->show();
  }
  ~Shell() {
    delete chrome;
    RecordingState::setRecording(false);
  }

  DashboardDesktopHome* home() const {
    auto* page = qobject_cast<DashboardPage*>(shell->page(dashboard));
    return page ? page->home() : nullptr;
  }
};

bool visibleLabelWithText(const QWidget* root, const QString& text) {
  for (const KvLabel* label : root->findChildren<KvLabel*>())
    if (label->isVisible() && label->text() == text) return true;
  return false;
}

}  // namespace

// Signed in on the device, but no cloud user current: the booking register refuses to be watched.
// The tab keeps its cards (and the tour its recorder card); the today card asks for a sign-in.
TEST(HomeFirstHour, AHomeBuiltWithoutACurrentCloudUserKeepsItsBodyAndTheTodayCardAsksForASignIn) {
  Shell s(FakeSignedInUser::User{"u1", "dr@example.com", "Dr Berg"});
  ASSERT_TRUE(spinUntil([&] { return s.home() != nullptr; }));
  s.journal.add({true, QStringLiteral("DizoduRorari")});
  ASSERT_TRUE(spinUntil([&] { return s.home()->todayCard() != nullptr; }));
  DashboardDesktopHome* home = s.home();
  auto* body = home->findChild<QWidget*>(QStringLiteral("homeWideBody"));
  ASSERT_TRUE(body);
  // The shell shows its pages on a later turn of the event loop: on a slow machine, after the card.
  EXPECT_TRUE(spinUntil([&] { return body->isVisible(); }));
  ASSERT_TRUE(home->recorderCard());
  EXPECT_TRUE(home->recorderCard()->isVisible());
  EXPECT_TRUE(home->recentCard()->isVisible());
  DashboardTodayCard* today = home->todayCard();
  EXPECT_TRUE(today->isVisible());
  EXPECT_TRUE(today->signedOut());
  EXPECT_TRUE(visibleLabelWithText(today, AppLocalizations::of(today)->home_todaySignedOut()));
  EXPECT_FALSE(visibleLabelWithText(today, AppLocalizations::of(today)->home_noAppointments()));
  // Nothing counts a register that cannot be read: neither the card's title nor the header.
  EXPECT_FALSE(visibleLabelWithText(today, AppLocalizations::of(today)->home_appointmentsCount(0)));
  EXPECT_FALSE(home->headerSubtitle().contains(QStringLiteral("appointment"))) << home->headerSubtitle().toStdString();
  QWidget* anchored = s.tour.anchorKeyFor(QStringLiteral("tour-recorder-card"))->view();
  ASSERT_TRUE(anchored) << "the tour's first step has its view";
  EXPECT_TRUE(anchored->isVisible());
  EXPECT_TRUE(home->isAncestorOf(anchored));

  // Built again (a narrow window, then wide): still whole.
  s.window.window.resize(800, 720);
  s.chrome->setGeometry(s.window.window.rect());
  ASSERT_TRUE(spinUntil([&] { return home->isNarrowLayout(); }));
  EXPECT_TRUE(home->findChild<QWidget*>(QStringLiteral("homeNarrowBody")));
  ASSERT_TRUE(home->todayCard());
  EXPECT_TRUE(home->todayCard()->signedOut());
  EXPECT_TRUE(home->recorderCard());
}

// The one action the app exists for: at the host's window size and at 1280×800, signed out and
// signed in, the record button lies wholly inside the recorder card's visible area, unscrolled.
TEST(HomeFirstHour, TheRecordButtonShowsWithoutScrollingAtTheDefaultWindowSizes) {
  struct Case {
    QSize size;
    bool signedIn;
    const char* language;
  };
  const Case cases[] = {
      {{1280, 720}, false, "en"}, {{1280, 720}, true, "en"}, {{1280, 800}, false, "en"},
      {{1280, 800}, true, "en"},  {{1280, 720}, true, "ar"}, {{1280, 720}, false, "uk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2 %3 %4")
                     .arg(c.size.width())
                     .arg(c.size.height())
                     .arg(c.signedIn ? "signed in" : "signed out", c.language)
                     .toStdString());
    Shell s(c.signedIn ? std::optional(FakeSignedInUser::User{"u1", "dr@example.com", "Dr Berg"}) : std::nullopt, c.size,
            c.language);
    ASSERT_TRUE(spinUntil([&] { return s.home() != nullptr; }));
    if (c.signedIn) s.journal.add({true, QStringLiteral("DizoduRorari")});
    ASSERT_TRUE(spinUntil([&] {
      return s.home() && s.home()->recorderCard() && s.home()->recorderCard()->micButton()->isVisible() &&
             (!c.signedIn || s.home()->todayCard());
    }));
    // Laid out at the window's size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    DashboardRecorderCard* card = s.home()->recorderCard();
    QScrollArea* pane = nullptr;
    for (QWidget* w = card->parentWidget(); w && !pane; w = w->parentWidget()) pane = qobject_cast<QScrollArea*>(w);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->verticalScrollBar()->value(), 0);
    MicButton* mic = card->micButton();
    const QRect inViewport(mic->mapTo(pane->viewport(), QPoint(0, 0)), mic->size());
    EXPECT_TRUE(pane->viewport()->rect().contains(inViewport))
        << "button " << inViewport.top() << ".." << inViewport.bottom() << ", visible 0.." << pane->viewport()->height();
    // And inside the window.
    const QRect inWindow(mic->mapTo(&s.window.window, QPoint(0, 0)), mic->size());
    EXPECT_TRUE(s.window.window.rect().contains(inWindow));
  }
}

// In each language, at the host's window size and at 1280×800, signed out and signed in: no text of
// the tab is cut after its first line. The hint under the record button takes two lines in
// Swedish and Ukrainian at these widths, and shows whole without scrolling.
TEST(HomeFirstHour, EveryWrappedTextOfTheTabIsAsTallAsItsLinesInEachLanguage) {
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    for (const QSize size : {QSize(1280, 720), QSize(1280, 800)}) {
      for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4")
                         .arg(QString::fromLatin1(language))
                         .arg(size.width())
                         .arg(size.height())
                         .arg(signedIn ? "signed in" : "signed out")
                         .toStdString());
        Shell s(signedIn ? std::optional(FakeSignedInUser::User{"u1", "dr@example.com", "Dr Berg"}) : std::nullopt,
                size, language);
        ASSERT_TRUE(spinUntil([&] { return s.home() != nullptr; }));
        if (signedIn) s.journal.add({true, QStringLiteral("DizoduRorari")});
        ASSERT_TRUE(spinUntil([&] {
          return s.home() && s.home()->recorderCard() && s.home()->recorderCard()->isVisible() &&
                 (!signedIn || (s.home()->todayCard() && s.home()->todayCard()->isVisible()));
        }));
        auto* hint = s.home()->findChild<KvLabel*>(QStringLiteral("homeHint"));
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->text(), AppLocalizations::of(hint)->home_hintIdle());
        QScrollArea* pane = nullptr;
        for (QWidget* w = hint->parentWidget(); w && !pane; w = w->parentWidget()) pane = qobject_cast<QScrollArea*>(w);
        ASSERT_TRUE(pane);
        // Once laid out at the window's size: no label cut, and the hint whole in sight under the
        // record button, unscrolled (a short window gives up the illustration first).
        QStringList cut;
        QRect inViewport;
        const bool settled = spinUntil([&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
          cut = test_support::cutLabels(s.home());
          inViewport = QRect(hint->mapTo(pane->viewport(), QPoint(0, 0)), hint->size());
          return cut.isEmpty() && pane->verticalScrollBar()->value() == 0 && pane->viewport()->rect().contains(inViewport);
        });
        EXPECT_TRUE(settled);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        EXPECT_EQ(pane->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(pane->viewport()->rect().contains(inViewport))
            << "hint " << inViewport.top() << ".." << inViewport.bottom() << ", visible 0.." << pane->viewport()->height();
        const bool wraps = hint->height() > hint->heightForWidth(100000);
        if (QByteArray(language) == "sv" || QByteArray(language) == "uk") {
          EXPECT_TRUE(wraps) << hint->width();
        }
        // The room the illustration leaves stretches none of the rows: the patient field's button
        // stays as tall as the field.
        PatientDropdown* patient = s.home()->recorderCard()->patientDropdown();
        if (signedIn && patient->isVisible()) {
          EXPECT_EQ(patient->refreshButton()->height(), patient->field()->height());
        }
      }
    }
  }
}

// The banner over interrupted recordings: nothing (and no space) for an empty list; a sentence
// with the count when there are some, rebuilt at every change of the list; in English and Arabic.
TEST(HomeFirstHour, TheRecoveryBannerFollowsTheListOfInterruptedRecordingsAndTakesNoSpaceWhenEmpty) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    DashboardFakes fakes;
    ValueNotifier<QList<RecoverySession>> sessions;
    DashboardDesktopHome::Services services = fakes.layout();
    services.recoverySessions = &sessions;
    QWidget window;
    theme_install::install(AppTheme::light(), &window);
    const std::shared_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(QLocale(QString::fromLatin1(language)));
    AppLocalizationsScope::install(&window, catalogue);
    auto* home = new DashboardDesktopHome(services, &window);
    window.resize(1280, 800);
    home->resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RecordingRecoveryBanner* banner = home->recoveryBanner();
    ASSERT_TRUE(banner);
    auto* header = home->findChild<QWidget*>(QStringLiteral("homeHeader"));
    auto* body = home->findChild<QWidget*>(QStringLiteral("homeWideBody"));
    ASSERT_TRUE(header && body);
    auto settledBodyTop = [&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      return body->geometry().top();
    };

    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->text(), QString());
    const int emptyTop = settledBodyTop();
    EXPECT_EQ(emptyTop, header->geometry().bottom() + 1) << "no space between the header and the cards";

    sessions.set({{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}});
    ASSERT_TRUE(spinUntil([&] { return banner->isVisible(); }));
    EXPECT_EQ(banner->shownCount(), 3);
    EXPECT_EQ(banner->text(), catalogue->home_recoveryBanner(3));
    EXPECT_TRUE(visibleLabelWithText(banner, catalogue->home_recoveryBanner(3)));
    ASSERT_TRUE(spinUntil([&] { return settledBodyTop() > emptyTop; }));
    EXPECT_EQ(settledBodyTop(), banner->geometry().bottom() + 1);
    EXPECT_GT(banner->height(), RecordingRecoveryBanner::kGapBelow);

    sessions.set({{QStringLiteral("a")}});
    EXPECT_EQ(banner->shownCount(), 1);
    EXPECT_EQ(banner->text(), catalogue->home_recoveryBanner(1));

    sessions.set({});
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->text(), QString());
    ASSERT_TRUE(spinUntil([&] { return settledBodyTop() == emptyTop; }));
  }
}

// The sign-in prompt waits for a drawn frame; a shell hidden by then opens no modal over whatever
// shows, and asks again once it is shown.
TEST(HomeFirstHour, TheDelayedSignInPromptOpensOnlyOverAShownShell) {
  Shell s(std::nullopt);
  s.chrome->hide();
  ASSERT_TRUE(spinUntil([&] { return s.shell->userState().has_value(); }));
  s.window.window.update();
  ASSERT_TRUE(spinUntil([&] { return !s.shell->signInPromptPending(); })) << "given up while hidden";
  EXPECT_TRUE(holdsFor(50, [&] {
    return !ModalOverlay::find(&s.window.window, QString::fromLatin1(LoginPage::kOverlayName)) &&
           !s.shell->signInPrompt();
  }));

  s.chrome->show();
  ASSERT_TRUE(spinUntil([&] { return s.shell->signInPrompt() != nullptr; })) << "asked again once shown";
  EXPECT_TRUE(ModalOverlay::find(&s.window.window, QString::fromLatin1(LoginPage::kOverlayName)));
}

// The root view builds a new shell on a change of theme or language, handing it the old one's
// place: the first-run question (tour or setup guide) is not asked a second time.
TEST(HomeFirstHour, AShellThatTakesAnotherOnesPlaceAsksNoFirstRunQuestionAgain) {
  std::optional<HomeScaffold::Place> place;
  {
    Shell first(FakeSignedInUser::User{"u1", "dr@example.com", "Dr Berg"});
    ASSERT_TRUE(spinUntil([&] { return first.tour.welcomes == 1; })) << "the first shell asks";
    place = first.shell->place();
  }
  ASSERT_TRUE(place->firstRunAsked);
  Shell second(FakeSignedInUser::User{"u1", "dr@example.com", "Dr Berg"}, {1280, 720}, "en", place);
  ASSERT_TRUE(spinUntil([&] { return second.shell->userState() && second.shell->userState()->isSignedIn; }));
  // A shell of a new start, made after the second, still asks: once it has, the second's moment to
  // ask has passed too.
  Shell fresh(FakeSignedInUser::User{"u1", "dr@example.com", "Dr Berg"});
  ASSERT_TRUE(spinUntil([&] { return fresh.tour.welcomes == 1; })) << "a shell of a new start still asks";
  EXPECT_EQ(second.tour.welcomes, 0);
}

}  // namespace home_first_hour_test
