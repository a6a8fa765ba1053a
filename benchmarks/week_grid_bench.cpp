// Building the week grid of a busy week: 40 bookings on each of the seven days (a booking every
// 15 minutes from 08:00 with lengths of 15 to 60 minutes, so that they overlap in lanes), the way
// the Schedule tab rebuilds it whenever its bookings change and once a minute: the range, scale
// and lanes computed, every header, column and block made and placed, and also the first paint
// of the whole grid into an image. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "schedule/views/desktop_schedule_views.h"

namespace {

constexpr int kPerDay = 40;
const QDate kMonday(2025, 3, 10);

QMap<QDate, QList<Booking>> busyWeek() {
  QMap<QDate, QList<Booking>> week;
  for (int d = 0; d < 7; ++d) {
    const QDate day = kMonday.addDays(d);
    QList<Booking> bookings;
    for (int i = 0; i < kPerDay; ++i) {
      Booking b;
      b.id = QStringLiteral("b%1-%2").arg(d).arg(i);
      b.start = QDateTime(day, QTime(8, 0).addSecs(i * 15 * 60), Qt::LocalTime);
      b.durationMin = 15 + (i % 4) * 15;
      b.patientName = QStringLiteral("Patient %1").arg(i);
      if (i % 3 == 0) b.notes = QStringLiteral("Check-up and cleaning; x-ray of the lower molars.");
      bookings << b;
    }
    week.insert(day, bookings);
  }
  return week;
}

KvWeekGrid::Props props(const QMap<QDate, QList<Booking>>& week) {
  return {.weekStart = QDateTime(kMonday, QTime(0, 0), Qt::LocalTime),
          .bookingsByDay = week,
          .today = QDateTime(kMonday.addDays(2), QTime(0, 0), Qt::LocalTime),
          .now = QDateTime(kMonday.addDays(2), QTime(11, 20), Qt::LocalTime),
          .localeTag = QStringLiteral("en"),
          .onSelectDay = [](const QDateTime&) {},
          .onOpen = [](const Booking&) {}};
}

void buildWeekGrid(benchmark::State& state) {
  const auto week = busyWeek();
  for (auto _ : state) {
    KvWeekGrid grid(props(week));
    grid.resize(1180, 760);
    benchmark::DoNotOptimize(grid.columns().size());
  }
  state.counters["blocks"] = 7 * kPerDay;
}

void buildAndPaintWeekGrid(benchmark::State& state) {
  const auto week = busyWeek();
  QImage image(1180, 760, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    KvWeekGrid grid(props(week));
    grid.resize(1180, 760);
    grid.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}

}  // namespace

BENCHMARK(buildWeekGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(buildAndPaintWeekGrid)->Unit(benchmark::kMillisecond);
