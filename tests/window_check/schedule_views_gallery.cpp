// The Schedule tab's day and week views in a real window on an X server, for a look by eye: the
// week strip above the day view of a busy Wednesday (overlapping bookings in lanes, notes, the
// now line), an empty day and the week grid of the same week, in the light and the dark theme and in Arabic
// from right to left. scripts/lib/schedule_views_gallery.sh runs it under xvfb-run and names the
// folder for the pictures of the whole screen.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

#include "schedule/views/desktop_schedule_views.h"
#include "ui/kv/kv_card.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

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
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "schedule_views_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& gallery, const auto& v) {
    return gallery::shoot(folder, QStringLiteral("schedule-views-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}
