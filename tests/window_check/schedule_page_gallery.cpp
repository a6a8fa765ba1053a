// The Schedule tab and the Home tab's patient dropdown in a real window on an X server, for a look
// by eye: the day view of a busy Wednesday with its week strip, the week view of the same week,
// the "View" snack bar after a save on another day, and the dropdown open with a chosen row, a
// badge and the walk-in row, in the light and the dark theme and in Arabic from right to left.
// The page reads a project of the document-database emulator that this tool fills, so it runs
// with the peers: PEERS=firestore scripts/lib/with_peers.sh scripts/lib/schedule_page_gallery.sh
#include <limits>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

#include "base/time/app_clock.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "schedule/views/desktop_schedule_views.h"
#include "schedule/views/patient_dropdown.h"
#include "schedule/views/schedule_page.h"
#include "support/async_test.h"
#include "support/firestore_emulator.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_segmented.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace schedule_page_gallery {

namespace {

// The gallery's own sample names and notes (not the product's), in English and in Arabic.
struct Texts {
  QString locale;
  QStringList names;
  QString note;
};

const Texts kEnglish{QStringLiteral("en"),
                     {QStringLiteral("Anna Berg"), QStringLiteral("Erik Lindqvist"), QStringLiteral("Maja Holm"),
                      QStringLiteral("Oskar Nyström-Wallenberg"), QStringLiteral("Lina Ek")},
                     QStringLiteral("Check-up and cleaning; sensitive lower left molar.")};
const Texts kArabic{QStringLiteral("ar"),
                    {QStringLiteral("ليلى حسن"), QStringLiteral("عمر خالد"), QStringLiteral("سارة يوسف"),
                     QStringLiteral("عبد الرحمن المنصوري"), QStringLiteral("نور علي")},
                    QStringLiteral("فحص وتنظيف؛ حساسية في الضرس السفلي الأيسر.")};

const QDate kWednesday(2025, 3, 12);
const QDateTime kNow(kWednesday, QTime(10, 40), Qt::LocalTime);

QDateTime at(int dayOffset, int hour, int minute) {
  return QDateTime(kWednesday.addDays(dayOffset), QTime(hour, minute), Qt::LocalTime);
}

struct Gallery {
  std::unique_ptr<FirestoreEmulator> emulator = std::make_unique<FirestoreEmulator>();
  std::unique_ptr<FirestoreRestClient> client = emulator->makeClient();
  std::unique_ptr<FsDatabase> db = std::make_unique<FsDatabase>(FsDatabase::Options{client.get()});
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QStackedLayout* stack;
  SchedulePage* page;
  SnackMessenger* messenger;
  PatientDropdown* dropdown;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    AppClock::setNowForTesting([] { return kNow; });
    seed(x);
    window->setLayoutDirection(direction);
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QLocale(x.locale)));
    stack = new QStackedLayout(window.get());
    SchedulePage::Services services;
    const auto clinic = [] { return std::optional<QString>(QStringLiteral("clinicA")); };
    services.bookings = {clinic, db.get()};
    services.patients = {clinic, {}, db.get()};
    page = new SchedulePage(std::move(services));
    stack->addWidget(page);

    // The Home tab's patient field, as its recorder card fills it.
    auto* home = new QWidget();
    auto* column = new QVBoxLayout(home);
    column->setContentsMargins(300, 120, 300, 20);
    const std::unique_ptr<AppLocalizations> catalogue = lookupAppLocalizations(QLocale(x.locale));
    const AppLocalizations& l10n = *catalogue;
    QList<PatientDropdownItem> items;
    for (int i = 0; i < x.names.size(); ++i) {
      items << PatientDropdownItem{QStringLiteral("k%1").arg(i), x.names[i],
                                   at(0, 9 + i, 15 * (i % 4)).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                   i == 2 ? std::optional<QString>(l10n.home_nextBadge()) : std::nullopt};
    }
    dropdown = new PatientDropdown({.label = x.names[1],
                                    .selectedKey = QStringLiteral("k1"),
                                    .items = items,
                                    .caption = l10n.home_recordingFor().trimmed().toUpper(),
                                    .walkInLabel = l10n.home_walkIn(),
                                    .searchHint = l10n.home_searchPatients(),
                                    .emptyText = l10n.home_noMatches()},
                                   home);
    column->addWidget(dropdown);
    column->addStretch(1);
    stack->addWidget(home);

    messenger = new SnackMessenger(window.get());
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
  }
  ~Gallery() { AppClock::setNowForTesting({}); }

  void seed(const Texts& x) {
    const auto put = [&](const QString& path, DocMap data) { runTask(client->setDocument(path, std::move(data))); };
    for (int i = 0; i < x.names.size(); ++i) {
      const QString personalId = QStringLiteral("19%1%2%3-%4").arg(60 + 3 * i).arg(1 + i, 2, 10, QLatin1Char('0')).arg(10 + i).arg(1234 + 1111 * i);
      put(QStringLiteral("clinics/clinicA/patients/p%1").arg(i),
          DocMap{{"fullName", x.names[i]},
                 {"healthDeclaration", DocMap{{"answers", DocMap{{"fullName", x.names[i]}, {"personalId", personalId}}}}}});
    }
    struct Slot {
      int day, hour, minute, length, name;
      bool notes;
    };
    const Slot slots[] = {{0, 8, 0, 60, 0, true},  {0, 8, 30, 60, 1, false}, {0, 11, 0, 90, 2, true},
                          {0, 14, 0, 45, 3, false}, {-2, 9, 0, 30, 4, false}, {-1, 13, 15, 60, 0, true},
                          {1, 10, 0, 30, 1, false}, {2, 15, 30, 45, 2, false}, {2, 8, 15, 30, 3, true},
                          // A length another tool wrote, far past the day: drawn to midnight.
                          {0, 16, 0, std::numeric_limits<int>::max(), 4, false}};
    int n = 0;
    for (const Slot& s : slots) {
      DocMap booking{{"start", DocValue(at(s.day, s.hour, s.minute))},
                     {"durationMin", s.length},
                     {"patientName", x.names[s.name]},
                     {"personalId", "19800101-1234"},
                     {"patientId", QStringLiteral("p%1").arg(s.name)},
                     {"active", true}};
      if (s.notes) booking.insert(QStringLiteral("notes"), x.note);
      put(QStringLiteral("clinics/clinicA/bookings/g%1").arg(n++), booking);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "schedule_page_gallery");
  if (!pictures) return 2;
  if (const auto why = FirestoreEmulator::missingReason()) {
    std::fprintf(stderr, "%s\n", qPrintable(*why));
    return 2;
  }
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    if (!spinUntil([&] { return !g.page->loadingPatients() && g.page->bookings().size() >= 9; }, 20000)) {
      std::fprintf(stderr, "the schedule did not load\n");
      return false;
    }
    bool saved = gallery::shoot(folder, QStringLiteral("schedule-day-%1").arg(look));
    // The snack bar of a booking saved on another day.
    const std::unique_ptr<AppLocalizations> catalogue = lookupAppLocalizations(QLocale(v.texts->locale));
    const AppLocalizations& l10n = *catalogue;
    g.messenger->showSnackBar(l10n.schedulePage_bookingAdded(QStringLiteral("09:00")),
                              {.action = SnackAction{l10n.schedulePage_view(), [] {}}, .persist = true});
    spinUntil([&] { return g.messenger->actionButton()->isVisible(); }, 3000);
    QTest::mouseClick(g.page->modeSwitch()->segments()[1], Qt::LeftButton);
    spinUntil([&] { return g.page->weekGrid() != nullptr && g.page->weekGrid()->isVisible(); }, 3000);
    saved &= gallery::shoot(folder, QStringLiteral("schedule-week-%1").arg(look));
    g.messenger->closeButton()->click();

    g.stack->setCurrentIndex(1);
    g.dropdown->_open();
    spinUntil([&] { return g.dropdown->panel() && g.dropdown->panel()->isVisible(); }, 3000);
    saved &= gallery::shoot(folder, QStringLiteral("patient-dropdown-%1").arg(look));
    g.dropdown->_close();
    return saved;
  });
  return ok ? 0 : 1;
}

}  // namespace schedule_page_gallery
