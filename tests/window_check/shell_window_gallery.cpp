// The whole signed-in window on an X server, for a look by eye: first the Home tab (idle at two
// widths, with the alert of a preferences database that cannot be used, then recording at 1280×800, 1100×720 and 1366×768, paused, and another account's visit,
// on stand-in services),
// then the title bar over the shell (its sidebar or top bar and drawer, the current page and the
// recorder pill while a visit is recorded on another tab than Home) at three widths (narrow with
// the drawer open, medium with the rail, wide with the expanded sidebar), then, wide, with the
// File menu open, with the Languages submenu open and with the keyboard-shortcuts dialog. In the
// light and the dark theme and in Arabic from right to left. scripts/lib/shell_window_gallery.sh
// runs it under xvfb-run on a screen wide enough for 1366 pixels.
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "base/prefs/preferences.h"
#include "recording/recording_state.h"
#include "shell/dashboard_fakes.h"
#include "shell/desktop_chrome.h"
#include "shell/mic_button.h"
#include "shell/desktop_title_bar.h"
#include "shell/home_scaffold.h"
#include "shell/title_bar_dialogs.h"
#include "shell/title_bar_menu_panel.h"
#include "support/fake_signed_in_user.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace shell_window_gallery {

namespace {

struct Texts {
  QString locale, user, email;
};
const Texts kEnglish{QStringLiteral("en"), QStringLiteral("Dr Maria Lindqvist"), QStringLiteral("maria@clinic.example")};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("د. ليلى الخطيب"), QStringLiteral("leila@clinic.example")};

constexpr int kWidths[] = {860, 1000, 1280};

struct Gallery {
  FakeSignedInUser user;
  MemoryPreferences prefs;
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
  ValueNotifier<bool> flag{true}, active{true}, paused{false};
  DashboardFakes home;
  QList<Booking> homeBookings;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  HomeScaffold* shell;
  DesktopChrome* chrome;

  void fillHomeTab(const Texts& x);

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    window->setLocale(QLocale(x.locale));
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    user.signIn({QStringLiteral("u1"), x.email, x.user});
    RecordingState::setRecording(true);

    HomeScaffold::Services services;
    services.users = user.usersRepoOptions(nullptr);
    services.journalIntegration = [this] { return journal.stream(); };
    services.preferences = &prefs;
    RecorderPill::Session s;
    s.active = &active;
    s.paused = &paused;
    s.elapsed = [] { return std::chrono::milliseconds(12 * 60 * 1000 + 41000); };
    s.patient = [] { return std::optional<Patient>(); };
    s.pause = s.resume = []() -> Task<void> { co_return; };
    s.stop = []() -> Task<bool> { co_return false; };
    services.pill = {.session = s, .recordingFlag = &flag, .timers = {}};
    services.dashboard = home.page();
    // The first-run question would cover the Home tab in its pictures.
    services.place = HomeScaffold::Place{.firstRunAsked = true};
    fillHomeTab(x);
    shell = new HomeScaffold(services);
    chrome = new DesktopChrome(shell);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chrome);
    new SnackMessenger(window.get());
    window->setGeometry(0, 0, 1280, 800);
  }
};

void Gallery::fillHomeTab(const Texts& x) {
  const QDate today = QDate::currentDate();
  const bool arabic = x.locale == QLatin1String("ar");
  const QStringList names = arabic ? QStringList{QStringLiteral("سارة"), QStringLiteral("عمر"), QStringLiteral("ليلى")}
                                   : QStringList{QStringLiteral("Anna"), QStringLiteral("Erik"), QStringLiteral("Sofia")};
  const QStringList times{QStringLiteral("08:30"), QStringLiteral("10:00"), QStringLiteral("13:15")};
  QList<Booking> bookings;
  QList<LocalRecordingJob> jobs;
  const LocalJobStatus states[] = {LocalJobStatus::summarizing, LocalJobStatus::done, LocalJobStatus::queued,
                                   LocalJobStatus::failed};
  for (int i = 0; i < 3; ++i) {
    home.dayPatients << bookedPatient(QStringLiteral("p%1").arg(i), names[i], times[i], today);
    bookings << Booking{QStringLiteral("b%1").arg(i), QDateTime(today, QTime::fromString(times[i], QStringLiteral("HH:mm"))),
                        45, names[i] + QStringLiteral(" Berg"), {}, i == 1 ? std::optional<QString>(QStringLiteral("Check-up")) : std::nullopt};
  }
  for (int i = 0; i < 4; ++i) {
    LocalRecordingJob job;
    job.id = QStringLiteral("j%1").arg(i);
    job.createdAt = PreciseDateTime(QDateTime(today.addDays(-i / 2), QTime(9 + i, 12)));
    job.patientName = i == 2 ? QString() : names[i % 3] + QStringLiteral(" Berg");
    job.durationSec = 420 + 65 * i;
    job.status = states[i];
    jobs << job;
  }
  home.jobs.set(jobs);
  homeBookings = bookings;
  home.liveText.set(arabic ? QStringLiteral("السن ستة عشر فيه تسوس على السطح الإطباقي.")
                           : QStringLiteral("Dentist: Tooth sixteen has caries on the occlusal surface. Patient: It hurts when I drink something cold."));
}

DashboardDesktopHome* homeOf(Gallery& g) {
  return static_cast<DashboardPage*>(g.shell->page(ShellTabId::dashboard))->home();
}

bool settled(Gallery& g) {
  if (!g.shell->frame()->isVisible() || g.shell->tabs().size() != 8) return false;
  if (!g.shell->frame()->pill() || g.shell->frame()->pill()->isEntering()) return false;
  for (const DesktopSidebar* side : g.shell->findChildren<DesktopSidebar*>())
    if (side->isVisible() && side->width() != side->targetWidth()) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "shell_window_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString name = QStringLiteral("shell-window-%1-").arg(QString::fromLatin1(v.name));
    g.journal.add({true, QStringLiteral("DizoduRorari")});
    bool shot = true;
    // The Home tab, idle at two widths, then while a visit is recorded.
    g.shell->selectTabByName(QStringLiteral("dashboard"));
    g.home.signIn();
    if (!QTest::qWaitFor([&] { return g.home.dayFetches > 0; }, 5000))
      std::fprintf(stderr, "the %s Home tab did not load its patients\n", v.name);
    g.home.bookings.add(g.homeBookings);
    for (int width : {1280, 1000}) {
      g.window->resize(width, 800);
      if (!QTest::qWaitFor([&] { return g.shell->frame()->width() == width; }, 5000))
        std::fprintf(stderr, "the %s Home tab did not settle at %d\n", v.name, width);
      g.home.bookings.add(g.homeBookings);  // a new layout watches the day anew
      if (!QTest::qWaitFor([&] { return homeOf(g)->todayCard() && homeOf(g)->todayCard()->rows().size() == 3; }, 5000))
        std::fprintf(stderr, "the %s today card did not fill at %d\n", v.name, width);
      shot &= gallery::shoot(*pictures, name + QStringLiteral("home-%1").arg(width));
    }
    g.window->resize(1280, 800);
    if (!QTest::qWaitFor([&] { return g.shell->frame()->width() == 1280; }, 5000))
      std::fprintf(stderr, "the %s Home tab did not settle back at 1280\n", v.name);
    g.home.bookings.add(g.homeBookings);
    // The preferences database cannot be used: the alert under the header names its file.
    g.home.preferencesProblem.set(PreferencesProblem{PreferencesProblem::Kind::notInUse,
                                                     QStringLiteral("/home/maria/.config/DizoduRorari/preferences.db"),
                                                     QStringLiteral("attempt to write a readonly database")});
    if (!QTest::qWaitFor([&] { return !homeOf(g)->alertTexts().isEmpty(); }, 5000))
      std::fprintf(stderr, "the %s Home tab did not show the preferences alert\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("home-preferences"));
    g.home.preferencesProblem.set(std::nullopt);
    // The visit is for a booked patient: the recorder shows the name and personal number locked.
    const Patient chosen = g.home.dayPatients.front();
    static_cast<DashboardPage*>(g.shell->page(ShellTabId::dashboard))->controller()->selectPatient(chosen.bookingSelectionKey(), chosen);
    g.home.startPatients = {chosen};
    g.home.active.set(true);
    g.home.flag.set(true);
    if (!QTest::qWaitFor([&] { return homeOf(g)->recorderCard()->stopButton()->isVisible(); }, 5000))
      std::fprintf(stderr, "the %s recorder card did not show the recording\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("home-recording"));
    // The recording at the smallest window and at common laptop screens.
    for (const QSize size : {QSize(1100, 720), QSize(1366, 768)}) {
      g.window->resize(size);
      if (!QTest::qWaitFor([&] { return g.shell->frame()->width() == size.width(); }, 5000))
        std::fprintf(stderr, "the %s Home tab did not settle at %dx%d\n", v.name, size.width(), size.height());
      shot &= gallery::shoot(*pictures, name + QStringLiteral("home-recording-%1x%2").arg(size.width()).arg(size.height()));
    }
    g.window->resize(1280, 800);
    if (!QTest::qWaitFor([&] { return g.shell->frame()->width() == 1280; }, 5000))
      std::fprintf(stderr, "the %s Home tab did not settle back at 1280\n", v.name);
    g.home.paused.set(true);
    if (!QTest::qWaitFor([&] { return homeOf(g)->recorderCard()->micButton()->props().paused; }, 5000))
      std::fprintf(stderr, "the %s recorder card did not pause\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("home-paused"));
    // Another account signed in meanwhile: the visit names no patient and offers only its stop.
    g.home.ofAnotherAccount.set(true);
    if (!QTest::qWaitFor([&] { return homeOf(g)->recorderCard()->micButton()->isHidden(); }, 5000))
      std::fprintf(stderr, "the %s recorder card did not show another account's visit\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("home-another-account"));
    g.home.ofAnotherAccount.set(false);
    g.home.flag.set(false);
    g.home.active.set(false);
    g.home.paused.set(false);
    g.shell->selectTabByName(QStringLiteral("recordings"));
    for (int width : kWidths) {
      g.window->resize(width, 800);
      if (!QTest::qWaitFor([&] { return g.shell->frame()->width() == width && settled(g); }, 5000)) {
        std::fprintf(stderr, "the %s window did not settle at %d\n", v.name, width);
        shot = false;
      }
      if (width < 880) g.shell->frame()->openDrawer();
      shot &= gallery::shoot(*pictures, name + QString::number(width));
      g.shell->frame()->closeDrawer();
    }
    DesktopTitleBar* bar = g.chrome->titleBar();
    bar->openMenuAt(0);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("file-menu"));
    bar->openMenuAt(3);
    bar->panel()->openSubmenu(3);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("languages"));
    bar->closeMenu();
    showTitleBarShortcutsModal(g.chrome);
    if (!QTest::qWaitFor([&] {
          KvModalPage* modal = KvModalPage::find(g.window.get());
          return modal && modal->backdropBlurred();
        }, 5000))
      std::fprintf(stderr, "the %s shortcuts dialog did not settle\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("shortcuts"));
    if (KvModalPage* modal = KvModalPage::find(g.window.get())) modal->close(std::nullopt);
    if (!QTest::qWaitFor([&] { return KvModalPage::find(g.window.get()) == nullptr; }, 5000))
      std::fprintf(stderr, "the %s shortcuts dialog did not close\n", v.name);
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace shell_window_gallery
