// The Schedule tab's day and week views in a real window on an X server, for a look by eye: the
// week strip above the day view of a busy Wednesday (overlapping bookings in lanes, notes, the
// now line), an empty day and the week grid of the same week, then the booking editor over them
// (a new booking, its date picker open, and an edited one with its message line), in the light and
// the dark theme and in Arabic from right to left. scripts/lib/schedule_views_gallery.sh runs it under xvfb-run and names the
// folder for the pictures of the whole screen.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLocale>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

#include "schedule/booking_draft.h"
#include "schedule/views/booking_modal.h"
#include "schedule/views/booking_pickers.h"
#include "schedule/views/desktop_schedule_views.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_calendar.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace schedule_views_gallery {

namespace {

// The gallery's own sample names and notes (not the product's), in English and in Arabic.
struct Texts {
  QString locale, today, empty;
  QStringList names;
  QString note;
};

const Texts kEnglish{QStringLiteral("en"),
                     QStringLiteral("Today"),
                     QStringLiteral("No appointments this day."),
                     {QStringLiteral("Anna Berg"), QStringLiteral("Erik Lindqvist"), QStringLiteral("Maja Holm"),
                      QStringLiteral("Oskar Nyström-Wallenberg"), QStringLiteral("Lina Ek"), QStringLiteral("Johan Sund")},
                     QStringLiteral("Check-up and cleaning. Sensitive lower left molar since the last visit; "
                                    "consider an x-ray and a fluoride varnish before the patient leaves.")};

const Texts kArabic{QStringLiteral("ar"),
                    QStringLiteral("اليوم"),
                    QStringLiteral("No appointments this day."),
                    {QStringLiteral("ليلى حسن"), QStringLiteral("عمر خالد"), QStringLiteral("سارة يوسف"),
                     QStringLiteral("عبد الرحمن المنصوري"), QStringLiteral("نور علي"), QStringLiteral("كريم سعيد")},
                    QStringLiteral("فحص وتنظيف. حساسية في الضرس السفلي الأيسر منذ الزيارة الأخيرة؛ "
                                   "يُنظر في صورة أشعة وطلاء فلورايد قبل مغادرة المريض.")};

const QDate kMonday(2025, 3, 10);
const QDate kWednesday = kMonday.addDays(2);

QDateTime local(const QDate& day, QTime time = QTime(0, 0)) { return QDateTime(day, time, Qt::LocalTime); }

Booking booking(const Texts& x, const QDate& day, QTime start, int minutes, int n, bool notes) {
  Booking b;
  b.id = QStringLiteral("g%1").arg(n);
  b.start = local(day, start);
  b.durationMin = minutes;
  b.patientName = x.names[n % x.names.size()];
  if (notes) b.notes = x.note;
  return b;
}

QMap<QDate, QList<Booking>> week(const Texts& x) {
  QMap<QDate, QList<Booking>> days;
  days[kMonday] = {booking(x, kMonday, QTime(8, 30), 45, 0, false), booking(x, kMonday, QTime(10, 0), 30, 1, false),
                   booking(x, kMonday, QTime(13, 15), 90, 2, true)};
  days[kMonday.addDays(1)] = {booking(x, kMonday.addDays(1), QTime(9, 0), 20, 3, false)};
  days[kWednesday] = {booking(x, kWednesday, QTime(8, 0), 60, 0, true),  booking(x, kWednesday, QTime(8, 30), 60, 1, false),
                      booking(x, kWednesday, QTime(9, 0), 60, 2, false), booking(x, kWednesday, QTime(10, 30), 10, 3, false),
                      booking(x, kWednesday, QTime(11, 0), 120, 4, true), booking(x, kWednesday, QTime(14, 0), 45, 5, true)};
  days[kMonday.addDays(3)] = {booking(x, kMonday.addDays(3), QTime(7, 15), 45, 4, false),
                              booking(x, kMonday.addDays(3), QTime(16, 30), 60, 5, false)};
  days[kMonday.addDays(4)] = {booking(x, kMonday.addDays(4), QTime(12, 0), 60, 1, true)};
  return days;
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QLocale(x.locale)));
    const QMap<QDate, QList<Booking>> days = week(x);
    const QDateTime now = local(kWednesday, QTime(10, 40));

    auto* strip = new KvWeekStrip({.weekStart = local(kMonday),
                                   .selectedDay = local(kWednesday),
                                   .today = local(kWednesday),
                                   .localeTag = x.locale,
                                   .todayLabel = x.today,
                                   .count = [days](const QDateTime& d) { return int(days.value(d.date()).size()); },
                                   .onSelect = [](const QDateTime&) {}});
    auto* day = new KvDayTimeline({.bookings = days.value(kWednesday),
                                   .showNow = true,
                                   .now = now,
                                   .onOpen = [](const Booking&) {},
                                   .emptyText = x.empty});
    auto* grid = new KvWeekGrid({.weekStart = local(kMonday),
                                 .bookingsByDay = days,
                                 .today = local(kWednesday),
                                 .now = now,
                                 .localeTag = x.locale,
                                 .onSelectDay = [](const QDateTime&) {},
                                 .onOpen = [](const Booking&) {}});
    auto* empty = new KvDayTimeline({.emptyText = x.empty});

    auto* left = new QWidget();
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(18);
    leftColumn->addWidget(new KvCard(day, {.padding = QMargins(16, 16, 16, 16)}), 3);
    leftColumn->addWidget(new KvCard(empty, {.padding = QMargins(16, 16, 16, 16)}), 1);

    auto* row = new QHBoxLayout();
    row->setSpacing(20);
    row->addWidget(left, 5);
    row->addWidget(new KvCard(grid, {.padding = QMargins(16, 16, 16, 16)}), 7);

    // The strip spans the page above the views, as on the Schedule tab.
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);
    layout->addWidget(strip);
    layout->addLayout(row, 1);
    window->setGeometry(0, 0, 1280, 900);
  }
};

QList<PatientKv> patients(const Texts& x) {
  QList<PatientKv> list;
  for (int i = 0; i < x.names.size(); ++i) {
    PatientKv p;
    p.id = QStringLiteral("p%1").arg(i);
    p.displayName = x.names[i];
    p.personalId = QStringLiteral("19%1%2%3-%4")
                       .arg(60 + 3 * i)
                       .arg(1 + i, 2, 10, QLatin1Char('0'))
                       .arg(10 + 3 * i)
                       .arg(1234 + 1111 * i);
    list << p;
  }
  return list;
}

// Opens the editor over the window, lets it settle and takes its picture; `prepare` may change the
// draft first.
bool shootEditor(QWidget* window, const QString& folder, const QString& name, std::optional<Booking> booking,
                 const Texts& x, const std::function<void(BookingModalBody*)>& prepare) {
  detach(showDesktopBookingModal(window, std::move(booking), local(kWednesday), patients(x)), "gallery: booking editor");
  KvModalPage* page = KvModalPage::find(window);
  if (!page || !spinUntil([&] { return page->backdropBlurred() && !page->graphicsEffect(); }, 10000)) {
    std::fprintf(stderr, "the booking editor did not settle\n");
    return false;
  }
  if (prepare) prepare(page->findChild<BookingModalBody*>());
  const bool saved = gallery::shoot(folder, name);
  // A picker left open over the editor goes first.
  if (ModalOverlay* picker = ModalOverlay::find(window, QString::fromLatin1(booking_pickers::kDatePickerName))) {
    picker->close();
    spinUntil([&] { return !ModalOverlay::find(window, QString::fromLatin1(booking_pickers::kDatePickerName)); }, 3000);
  }
  page->close(std::nullopt);
  spinUntil([&] { return KvModalPage::find(window) == nullptr; }, 3000);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "schedule_views_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& gallery, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    bool saved = gallery::shoot(folder, QStringLiteral("schedule-views-%1").arg(look));
    saved &= shootEditor(gallery.window.get(), folder, QStringLiteral("booking-new-%1").arg(look), std::nullopt,
                         *v.texts, nullptr);
    // The new booking's date picker, the kit's month calendar over the editor.
    QWidget* window = gallery.window.get();
    saved &= shootEditor(window, folder, QStringLiteral("booking-date-%1").arg(look), std::nullopt, *v.texts,
                         [window](BookingModalBody* body) {
                           if (!body) return;
                           QTest::mouseClick(body->dateBox(), Qt::LeftButton);
                           const QString name = QString::fromLatin1(booking_pickers::kDatePickerName);
                           if (!spinUntil(
                                   [&] {
                                     ModalOverlay* picker = ModalOverlay::find(window, name);
                                     auto* calendar = picker ? picker->findChild<KvCalendar*>() : nullptr;
                                     if (!calendar || !calendar->isVisible()) return false;
                                     // Settled once the fade in has ended.
                                     for (QWidget* w = calendar; w && w != picker; w = w->parentWidget())
                                       if (w->graphicsEffect()) return false;
                                     return true;
                                   },
                                   5000))
                             std::fprintf(stderr, "the date picker did not open\n");
                         });
    // An edited booking of a patient no longer listed, with notes, after a save with its end
    // before its start.
    Booking edited = booking(*v.texts, kWednesday, QTime(14, 0), 45, 5, true);
    edited.personalId = QStringLiteral("19750505-5555");
    edited.patientName = v.texts->names[3];
    saved &= shootEditor(gallery.window.get(), folder, QStringLiteral("booking-edit-%1").arg(look), edited, *v.texts,
                         [](BookingModalBody* body) {
                           if (!body) return;
                           body->draft()->pickEnd(QTime(13, 30));
                           body->draft()->trySave();
                         });
    return saved;
  });
  return ok ? 0 : 1;
}

}  // namespace schedule_views_gallery
