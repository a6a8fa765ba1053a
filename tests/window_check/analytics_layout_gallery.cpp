// Report layout editing in a real window on an X server, for a look by eye: the customize bar while
// editing, the tray of hidden cards, the grid of cards in their edit chrome with one highlighted as
// a drop target, and the drop zone after the last row; in the light and the dark theme and in
// Arabic from right to left. In the light look it then makes one real drag (pointer events through
// the X server, the platform's drag loop) of the payments card onto the daily-revenue card, takes a
// picture halfway and prints what the grid reported.
// scripts/lib/analytics_layout_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cstdio>

#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_customize_bar.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "analytics/views/analytics_report_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace analytics_layout_gallery {

namespace {

using Block = AnalyticsReportBlock;

struct Texts {
  QString locale;
  QString kpis, revenue, bookings, topArticles, claims, payments, caregivers, days;
};

const Texts kEnglish{QStringLiteral("en"),          QStringLiteral("Key figures"),   QStringLiteral("Daily revenue"),
                     QStringLiteral("Bookings per day"), QStringLiteral("Top articles"), QStringLiteral("Försäkringskassan"),
                     QStringLiteral("Payments per day"), QStringLiteral("Bookings per practitioner"),
                     QStringLiteral("30 days")};
const Texts kArabic{QStringLiteral("ar"),          QStringLiteral("المؤشرات الرئيسية"), QStringLiteral("الإيرادات اليومية"),
                    QStringLiteral("الحجوزات لكل يوم"), QStringLiteral("أعلى البنود"),      QStringLiteral("Försäkringskassan"),
                    QStringLiteral("المدفوعات لكل يوم"), QStringLiteral("الحجوزات لكل ممارس"), QStringLiteral("30 يومًا")};

// A stand-in report card: a surface card with its header over an empty body of `height`.
QWidget* reportCard(const QString& title, const QString& caption, int height) {
  auto* inner = new QWidget();
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new AnalyticsCardHeader({title, caption, false}));
  auto* body = new QWidget();
  body->setFixedHeight(height);
  column->addWidget(body);
  return new AnalyticsSurfaceCard(inner, {{16, 16, 16, 16}, {}});
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  const Texts& texts;
  AnalyticsReportFlowGrid* grid = nullptr;
  QScrollArea* area = nullptr;
  QList<std::pair<Block, std::optional<Block>>> moves;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) : texts(x) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, 900);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, AnalyticsDashboardTheme::of(window.get()).background);
    window->setPalette(palette);

    auto* outer = new QVBoxLayout(window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    area = new QScrollArea();
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    outer->addWidget(area);
    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 32);
    column->setSpacing(20);
    column->addWidget(new AnalyticsCustomizeBar({.editing = true, .onToggle = [] {}, .onReset = [] {}}));
    column->addWidget(new AnalyticsHiddenCardsTray(
        {.entries = {{Block::bookingsChart, x.bookings}, {Block::caregivers, x.caregivers}}, .onRestore = [](Block) {}}));
    grid = new AnalyticsReportFlowGrid({.cells = {{Block::kpis, 12, reportCard(x.kpis, x.days, 90)},
                                                  {Block::revenueChart, 6, reportCard(x.revenue, x.days, 110)},
                                                  {Block::topArticles, 4, reportCard(x.topArticles, x.days, 110)},
                                                  {Block::claims, 4, reportCard(x.claims, x.days, 110)},
                                                  {Block::payments, 6, reportCard(x.payments, x.days, 110)}},
                                        .editing = true,
                                        .gap = 20,
                                        .onMove = [this](Block d, std::optional<Block> t) { moves.append({d, t}); },
                                        .onRemove = [](Block) {}});
    column->addWidget(grid);
    column->addStretch(1);
    area->setWidget(page);
  }

  DraggableReportCell* cell(Block block) const {
    for (DraggableReportCell* c : grid->findChildren<DraggableReportCell*>())
      if (c->isVisible() && c->props().block == block) return c;
    return nullptr;
  }
};

// A drag of `dragged` hovering over `target`, sent as the platform would, so that it shows its
// highlight in a still picture.
void hover(QWidget* target, Block dragged) {
  std::unique_ptr<QMimeData> data(analyticsReportBlockMimeData(dragged));
  QDragEnterEvent enter(target->rect().center(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
}

QString name(std::optional<Block> b) { return b ? analyticsReportBlockName(*b) : QStringLiteral("none"); }

// Presses on the payments card, moves the pointer in steps onto the daily-revenue card (the moves
// after the first run inside the platform's drag loop, from timers) and releases it there.
bool realDrag(Gallery& g, const QString& folder) {
  DraggableReportCell* from = g.cell(Block::payments);
  DraggableReportCell* to = g.cell(Block::revenueChart);
  if (!from || !to) return false;
  QWindow* w = g.window->windowHandle();
  const QPoint start = from->mapTo(g.window.get(), QPoint(from->width() / 2, 60));
  const QPoint end = to->mapTo(g.window.get(), to->rect().center());
  bool midShot = false;
  bool sawFaded = false;
  bool sawHighlight = false;
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    QTimer::singleShot(150 + i * 60, [&, i] {
      const QPoint at = start + (end - start) * i / steps;
      QTest::mouseMove(w, at);
      if (i == steps) {
        sawFaded = from->isBeingDragged();
        sawHighlight = to->isHighlighted();
        midShot = gallery::shoot(folder, QStringLiteral("analytics-layout-real-drag"));
      }
    });
  }
  QTimer::singleShot(150 + (steps + 2) * 60, [&] { QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, end); });
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(w, start + QPoint(0, 20));  // past the drag distance: the drag loop starts here
  std::printf("real drag: source faded during the drag: %s; target highlighted under the pointer: %s\n",
              sawFaded ? "yes" : "no", sawHighlight ? "yes" : "no");
  for (const auto& [dragged, target] : g.moves)
    std::printf("real drag: grid reported move(%s, %s)\n", qPrintable(name(dragged)), qPrintable(name(target)));
  if (g.moves.isEmpty()) std::printf("real drag: grid reported nothing\n");
  return midShot && !g.moves.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "analytics_layout_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic, false), [&](Gallery& g, const auto& v) {
    if (DraggableReportCell* target = g.cell(Block::topArticles)) hover(target, Block::payments);
    // A still picture: let the highlight's change finish.
    if (DraggableReportCell* target = g.cell(Block::topArticles)) {
      const auto* change = target->chrome()->findChild<QVariantAnimation*>();
      while (change != nullptr && change->state() == QAbstractAnimation::Running) QCoreApplication::processEvents();
    }
    bool shot = gallery::shoot(*pictures, QStringLiteral("analytics-layout-%1").arg(QString::fromLatin1(v.name)));
    if (QString::fromLatin1(v.name) == u"light") shot &= realDrag(g, *pictures);
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace analytics_layout_gallery
