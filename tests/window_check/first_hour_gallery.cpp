// A user's first screens in a real window on an X server, as the product's window shows them at
// 1280×800, for a look by eye: the Home tab before the booking register can be read (no cloud user
// current yet: the today card asks for a sign-in, nothing counts the day's appointments), the Home
// tab (signed in, the recorder idle beside today's bookings),
// the booking editor over it and the editor's date picker over that, and the Settings tab scrolled
// to the plan card (its hints and the consent's privacy statement whole), in English and in Arabic
// from right to left (or the languages GALLERY_LANGUAGES names, e.g. "sv,uk"); then the Settings
// tab scrolled on to its checklists. Pictures of the whole screen. The Settings tab reads the
// document-database emulator: scripts/lib/first_hour_gallery.sh runs it under xvfb-run with the
// peers, also with a window manager on the virtual screen (GALLERY_WM=openbox).
#include <QApplication>
#include <QCalendarWidget>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

#include "accounts/developer_mode_service.h"
#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "accounts/users_repo.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/errors/app_exception.h"
#include "base/prefs/preferences.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "onboarding/local_model_download_card.h"
#include "onboarding/model_card_fakes.h"
#include "onboarding/tour_controller.h"
#include "recording/recording_state.h"
#include "recording/views/voice_profile_card.h"
#include "schedule/patient_kv.h"
#include "schedule/views/booking_modal.h"
#include "settings/settings_page.h"
#include "settings/settings_page_layout.h"
#include "shell/dashboard_fakes.h"
#include "shell/desktop_chrome.h"
#include "shell/home_scaffold.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/firestore_emulator.h"
#include "support/still_voice_profile.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_mode_service.h"
#include "ui/theme/theme_preferences_repo.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace first_hour_gallery {

namespace {

struct Texts {
  QString locale, user, email;
  // fillHomeTab() reads names 0 to 2 directly, so each language needs at least three.
  QStringList names;
};
const Texts kEnglish{QStringLiteral("en"), QStringLiteral("Dr Maria Lindqvist"), QStringLiteral("maria@clinic.example"),
                     {QStringLiteral("Anna Berg"), QStringLiteral("Erik Holm"), QStringLiteral("Sofia Ek")}};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("د. ليلى الخطيب"), QStringLiteral("leila@clinic.example"),
                    {QStringLiteral("سارة حداد"), QStringLiteral("عمر ناصر"), QStringLiteral("ليلى يوسف")}};

// No first-run question over the pictures.
struct QuietTour : ShellTourHooks {
  Task<bool> setupGuideShouldAutoShow() override { co_return false; }
};

// Holds what the window's pages work with. They get pointers into it and callbacks that capture
// this, so the object must not move or go before its window. Members are built in the order they
// are declared: the emulator before the client it makes, the client before the database that
// points to it.
struct Gallery {
  QuietTour quietTour;
  std::unique_ptr<FirestoreEmulator> emulator = std::make_unique<FirestoreEmulator>();
  std::unique_ptr<FirestoreRestClient> client = emulator->makeClient();
  std::unique_ptr<FsDatabase> db = std::make_unique<FsDatabase>(FsDatabase::Options{client.get()});
  FakeSignedInUser user;
  MemoryPreferences prefs;
  std::unique_ptr<UserSettingsService> settings;
  std::unique_ptr<PlanModeService> planMode;
  DeveloperModeService developer;
  ThemeModeService themes{ThemePreferencesRepo(prefs), [] {}};
  LocaleService locales{LocalePreferencesRepo(prefs)};
  std::unique_ptr<VisitAuditStore> audits;
  TourController tour{TourController::Options{.preferences = &prefs}};
  model_card_fakes::Recognition recognition;
  StillVoiceProfile voice;
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
  DashboardFakes home;
  // Held back until main() puts it on the stream, so that the wait for three rows sees the
  // bookings arrive.
  QList<Booking> homeBookings;
  // Without a current cloud user the register cannot be watched, as with the product's repository.
  bool registerReadable = false;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  HomeScaffold* shell = nullptr;
  DesktopChrome* chrome = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    // The user's document is written first, under the id that signIn() uses below, so that the
    // services find it when they read.
    runTask(client->setDocument(QStringLiteral("users/u1"),
                                DocMap{{"signatureName", x.user}, {"journalIntegration", "DizoduRorari"},
                                       {"transcriptionLanguage", "sv"}, {"planMode", "free"}},
                                false));
    const auto users = [this] { return user.usersRepoOptions(db.get(), client.get()); };
    settings = std::make_unique<UserSettingsService>(UsersRepo(users()), WhisperPreferencesRepo(prefs));
    // Dereferences the settings service, which therefore has to be made first.
    planMode = std::make_unique<PlanModeService>(UsersRepo(users()), *settings);
    // The callbacks ask for the user id when they are called and not now, which is why the sign-in
    // may follow after this.
    audits = std::make_unique<VisitAuditStore>(VisitAuditStore::Options{
        [this] { return user.uid(); }, &prefs,
        std::make_shared<VisitAuditRepo>(VisitAuditRepo::Options{[this] { return user.uid(); }, [] { return true; }, db.get(), {}}),
        {}});
    user.signIn({QStringLiteral("u1"), x.email, x.user});

    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    // Child widgets inherit the window's locale, from which Qt's calendar takes its month and day
    // names.
    window->setLocale(QLocale(x.locale));
    gallery::dressWindow(window.get(), brightness, direction, x.locale);
    fillHomeTab(x);

    HomeScaffold::Services services;
    services.users = user.usersRepoOptions(nullptr);
    services.journalIntegration = [this] { return journal.stream(); };
    services.preferences = &prefs;
    services.tour = &quietTour;
    services.dashboard = home.page();
    // The greeting names the signed-in user, as the shell's own user state does.
    services.dashboard.layout.shellUser = {};
    // The flag is read on each call: while it is false the watch throws, afterwards it returns the
    // fakes' stream. Changing the flag does nothing for a watch that was already tried, so main()
    // signs out and in again to cause a new one.
    services.dashboard.layout.watchDay = [this](const QDateTime&) {
      if (!registerReadable) throw AppException(QStringLiteral("No cloud user is signed in"));
      return home.bookings.stream();
    };
    // Null for the other tabs leaves them to the shell: homeOf() finds a DashboardPage there
    // although none is made here. The lambda holds a copy of users, since the local one is gone
    // after the constructor.
    services.makePage = [this, users](ShellTabId id, QWidget* parent) -> QWidget* {
      if (id != ShellTabId::settings) return nullptr;
      SettingsPage::Services s;
      s.state.users = users();
      s.state.settings = settings.get();
      s.state.planMode = planMode.get();
      s.state.developerMode = &developer;
      s.state.organizationCalls = [](QString, CallablePayload) -> Task<QVariantMap> { co_return QVariantMap{}; };
      s.auditStore = audits.get();
      s.themes = &themes;
      s.locales = &locales;
      s.tour = &tour;
      s.planCards = SettingsPlanCard::Embedded{
          .makeModelCard = [this](std::optional<QString> lang, QWidget* p) {
            return new LocalModelDownloadCard(std::move(lang), recognition.services(), p);
          },
          .makeVoiceProfileCard = [this](QWidget* p) -> QWidget* { return new VoiceProfileCard(voice.services(), p); }};
      s.openScannedDocuments = [](QWidget*) {};
      return new SettingsPage(std::move(s), parent);
    };
    shell = new HomeScaffold(services);
    chrome = new DesktopChrome(shell);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chrome);
    new SnackMessenger(window.get());
    window->setGeometry(0, 0, 1280, gallery::windowHeight(800));
  }

  // The window is deleted by hand so that its pages are gone while the services they point at
  // still live; the members follow after this body. The recording state is static and would carry
  // over into the next look. The emulator is reset last, through a member that is still alive
  // here.
  ~Gallery() {
    delete window.release();
    RecordingState::setRecording(false);
    runTask(emulator->reset());
  }

  // Fills two lists that must agree: the patients go to the fakes at once, the bookings wait for
  // main(). For i = 0 that is patient p0 and booking b0, both at 08:30. The date is the current
  // day, so pictures taken on different days can differ.
  void fillHomeTab(const Texts& x) {
    const QDate today = QDate::currentDate();
    const QStringList times{QStringLiteral("08:30"), QStringLiteral("10:00"), QStringLiteral("13:15")};
    for (int i = 0; i < 3; ++i) {
      home.dayPatients << bookedPatient(QStringLiteral("p%1").arg(i), x.names[i], times[i], today);
      homeBookings << Booking{QStringLiteral("b%1").arg(i), QDateTime(today, QTime::fromString(times[i], QStringLiteral("HH:mm"))),
                              45, x.names[i], {}, std::nullopt};
    }
  }

  QList<PatientKv> patients(const Texts& x) const {
    QList<PatientKv> list;
    for (int i = 0; i < x.names.size(); ++i) {
      PatientKv p;
      p.id = QStringLiteral("p%1").arg(i);
      p.displayName = x.names[i];
      // For i = 1 the parts are 63, 02, 13 and 2345, giving 19630213-2345. The day is 10 + 3 * i,
      // so a ninth name would reach 34, which is no date.
      p.personalId = QStringLiteral("19%1%2%3-%4").arg(60 + 3 * i).arg(1 + i, 2, 10, QLatin1Char('0')).arg(10 + 3 * i).arg(1234 + 1111 * i);
      list << p;
    }
    return list;
  }
};

// Null as long as the dashboard page or its home view does not exist, hence the tests in the
// waits. They call it anew on each poll, so no pointer from an earlier state is kept.
DashboardDesktopHome* homeOf(Gallery& g) {
  auto* page = qobject_cast<DashboardPage*>(g.shell->page(ShellTabId::dashboard));
  return page ? page->home() : nullptr;
}

// Polls for up to 20 seconds while events are processed. Running out prints what was awaited and
// returns false; it does not stop the run, so later steps are still tried.
bool wait(const char* what, const std::function<bool()>& done) {
  if (QTest::qWaitFor(done, 20000)) return true;
  std::fprintf(stderr, "%s did not settle\n", what);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolderOverEmulator(argc, argv, "first_hour_gallery");
  if (!pictures) return 2;
  const QString suffix = qEnvironmentVariable("GALLERY_SUFFIX");
  // The looks hold pointers to the text constants, which live as long as the program. Without
  // GALLERY_LANGUAGES there are two looks, both light; a variable that is set but empty still
  // takes the first branch.
  const std::vector<gallery::Variant<Texts>> looks =
      qEnvironmentVariableIsSet("GALLERY_LANGUAGES")
          ? gallery::languageLooks(kEnglish, kArabic)
          : std::vector<gallery::Variant<Texts>>{{"en", &kEnglish, Brightness::Light, Qt::LeftToRight},
                                                 {"ar", &kArabic, Brightness::Light, Qt::RightToLeft}};
  const bool ok = gallery::showEach<Gallery>(looks, [&](Gallery& g, const auto& v) {
    const QString name = QStringLiteral("first-hour-%1%2-").arg(QString::fromLatin1(v.name), suffix);
    bool shot = true;
    g.journal.add({true, QStringLiteral("DizoduRorari")});
    // Signing in while registerReadable is false makes watchDay throw, and the wait below expects
    // the card to show its signed-out state.
    g.home.signIn();
    shot &= wait("the Home tab without the register",
                 [&] { return homeOf(g) && homeOf(g)->todayCard() && homeOf(g)->todayCard()->signedOut(); });
    shot &= gallery::shoot(*pictures, name + QStringLiteral("home-no-register"));
    // The wait after signing out makes sure the old today card is gone, as it could otherwise
    // satisfy the next wait. The flag changes in between, so the second sign-in finds the register
    // readable.
    g.home.signOut();
    shot &= wait("the Home tab signed out", [&] { return homeOf(g) && !homeOf(g)->todayCard(); });
    g.registerReadable = true;
    g.home.signIn();
    shot &= wait("the Home tab", [&] { return homeOf(g) && homeOf(g)->todayCard() && g.home.dayFetches > 0; });
    g.home.bookings.add(g.homeBookings);
    shot &= wait("today's bookings", [&] { return homeOf(g)->todayCard()->rows().size() == 3; });
    shot &= gallery::shoot(*pictures, name + QStringLiteral("home"));

    // The booking editor over the window, then its date picker over the editor.
    detach(showDesktopBookingModal(g.window.get(), std::nullopt, QDateTime(QDate::currentDate(), QTime(14, 0)), g.patients(*v.texts)),
           "gallery: booking editor");
    KvModalPage* editor = nullptr;
    // The editor has settled when its backdrop is blurred and its own graphics effect is gone; an
    // earlier picture would catch it in mid-fade.
    shot &= wait("the booking editor", [&] {
      editor = KvModalPage::find(g.window.get());
      return editor && editor->backdropBlurred() && !editor->graphicsEffect();
    });
    shot &= gallery::shoot(*pictures, name + QStringLiteral("booking-editor"));
    if (auto* date = editor ? editor->findChild<QWidget*>(QStringLiteral("bookingDate")) : nullptr) {
      QTest::mouseClick(date, Qt::LeftButton, {}, date->rect().center());
      QCalendarWidget* calendar = nullptr;
      shot &= wait("the date picker", [&] {
        calendar = g.window->findChild<QCalendarWidget*>();
        // The effect may sit on an overlay around the calendar, so the calendar and each of its
        // parents are looked at.
        for (QWidget* w = calendar; w; w = w->parentWidget())
          if (w->graphicsEffect()) return false;  // still fading in
        return calendar && calendar->isVisible();
      });
      shot &= gallery::shoot(*pictures, name + QStringLiteral("date-picker"));
      QTest::keyClick(calendar, Qt::Key_Escape);
      for (QWidget* w = calendar; w; w = w->parentWidget())
        if (auto* overlay = qobject_cast<ModalOverlay*>(w)) overlay->close();
      // The result is dropped: a slow close prints its line but does not fail the look. The wait
      // for the editor's close below is treated alike.
      wait("the date picker's close", [&] { return g.window->findChild<QCalendarWidget*>() == nullptr; });
    }
    if (editor) editor->close(std::nullopt);
    wait("the editor's close", [&] { return g.window->findChildren<ModalOverlay*>().isEmpty(); });

    // The Settings tab, scrolled to the plan card.
    g.shell->selectTabByName(QStringLiteral("settings"));
    SettingsPage* settings = nullptr;
    // The page is built in steps, so the test goes from page to content to plan card to model card
    // and stops at the first that is missing.
    shot &= wait("the Settings tab", [&] {
      settings = qobject_cast<SettingsPage*>(g.shell->page(ShellTabId::settings));
      return settings && settings->content() && settings->content()->isVisible() && settings->content()->planCard() &&
             settings->content()->planCard()->modelCard();
    });
    if (settings && settings->content()) {
      KvPaneScroll* scroll = settings->content()->layoutView()->scroll();
      QWidget* plan = settings->content()->planCard();
      // Pending layout requests are handled first, since mapTo() would otherwise give a place from
      // before the layout.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      const int top = plan->mapTo(scroll->widget(), QPoint(0, 0)).y() - 16;
      // setValue() stops at the maximum, so the target is the smaller of the two: with top 900 and
      // maximum 700, 700 counts as in place.
      wait("the plan card's place", [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        scroll->verticalScrollBar()->setValue(top);
        return scroll->verticalScrollBar()->value() == std::min(top, scroll->verticalScrollBar()->maximum());
      });
      shot &= gallery::shoot(*pictures, name + QStringLiteral("settings-plan-card"));
      // And the consent row, at the bottom of the card.
      if (QWidget* row = plan->findChild<QWidget*>(QStringLiteral("helpImproveRow"))) {
        const int rowBottom = row->mapTo(scroll->widget(), QPoint(0, row->height())).y();
        // Puts the row's lower edge 40 pixels above the bottom of the view: an edge at 1500 in a
        // view 700 high gives 840, which shows 840 to 1540.
        scroll->verticalScrollBar()->setValue(rowBottom - scroll->viewport()->height() + 40);
        shot &= gallery::shoot(*pictures, name + QStringLiteral("settings-consent-row"));
      }
      // And the checklists of the visit audit, the built-in one among them.
      if (QWidget* audits = settings->content()->visitAuditCard()) {
        // The position is taken relative to the scrolled widget, so the scrolling done above does
        // not change it.
        scroll->verticalScrollBar()->setValue(audits->mapTo(scroll->widget(), QPoint(0, 0)).y() - 16);
        shot &= gallery::shoot(*pictures, name + QStringLiteral("settings-checklists"));
      }
    }
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace first_hour_gallery
