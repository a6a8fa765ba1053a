// The guided tour's cards and spotlight in a real window on an X server, for a look by eye: the
// welcome card (desktop and compact), a tooltip card on its "Last step" and the resume chip on one
// page (the notices after the tour are the window's snack bars); and a page with the spotlight over
// a sidebar item whose step waits for a tab, its tooltip card placed beside it. In the light and the
// dark theme and in Arabic from right to left. scripts/lib/tour_views_gallery.sh runs it under
// xvfb-run.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "onboarding/tour_layout.h"
#include "onboarding/tour_view_rig.h"
#include "onboarding/views/tour_card_parts.h"
#include "onboarding/views/tour_resume_chip.h"
#include "onboarding/views/tour_spotlight.h"
#include "onboarding/views/tour_tooltip_card.h"
#include "onboarding/views/tour_welcome_card.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace tour_views_gallery {

namespace {

struct Texts {
  QString locale;
};
const Texts kEnglish{QStringLiteral("en")};
const Texts kArabic{QStringLiteral("ar")};

// A stand-in page: a sidebar of items and a few content blocks, in the theme's colours.
class StandInPage : public QWidget {
 public:
  explicit StandInPage(QWidget* parent) : QWidget(parent) {}
  static QRect sidebarItem(int i, int width, bool rtl) {
    const QRect r(12, 80 + i * 44, 196, 36);
    return rtl ? QRect(width - r.right() - 1, r.top(), r.width(), r.height()) : r;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TourCardColors c = TourCardColors::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
    const QRect bar = rtl ? QRect(width() - 220, 0, 220, height()) : QRect(0, 0, 220, height());
    p.fillRect(bar, c.surfaceContainerHighest);
    for (int i = 0; i < 6; ++i) {
      p.setPen(Qt::NoPen);
      p.setBrush(i == 0 ? c.halo : c.surface);
      p.drawRoundedRect(sidebarItem(i, width(), rtl), 10, 10);
    }
    const int left = rtl ? 24 : 244;
    for (int i = 0; i < 3; ++i) {
      p.setBrush(c.surface);
      p.setPen(c.outlineVariant);
      p.drawRoundedRect(QRectF(left, 40 + i * 260, width() - 268, 230), 16, 16);
    }
  }
};

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  tour_view_rig::Tour tour{tour_view_rig::tabs({"dashboard", "recordings", "schedule", "settings"})};
  tour_view_rig::Tour spotlightTour{tour_view_rig::tabs({"dashboard", "recordings", "schedule", "settings"})};
  QWidget* cardsPage = nullptr;
  QWidget* spotlightPage = nullptr;
  std::vector<TourCardEntrance*> entrances;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, 900);
    window->setAutoFillBackground(true);
    const bool rtl = direction == Qt::RightToLeft;
    auto place = [&](QWidget* w, int x, int y) {
      w->adjustSize();
      w->resize(w->sizeHint().expandedTo(w->size()));
      w->move(rtl ? 1280 - x - w->width() : x, y);
    };

    cardsPage = new QWidget(window.get());
    cardsPage->setGeometry(window->rect());
    runTask(tour.tour.maybePromptAfterBoot());
    auto* welcome = new TourWelcomeCard(false, cardsPage, tour.tour);
    place(welcome, 30, 30);
    auto* compact = new TourWelcomeCard(true, cardsPage, tour.tour);
    compact->setMaximumWidth(360);
    place(compact, 500, 30);
    tour.tour.setDontShowAgain(true);
    tour.tour.startTour();
    for (int i = 0; i < 4; ++i) tour.tour.next();  // the fourth opens Recordings
    tour.timers.advance(TourController::kActionAdvanceDelay);
    tour.tour.next();  // "navSchedule"
    tour.tour.next();  // opens Schedule
    tour.timers.advance(TourController::kActionAdvanceDelay);  // "sched", just before the voice step
    auto* tooltip = new TourTooltipCard(cardsPage, tour.tour);
    auto* chip = new TourResumeChip(cardsPage, tour.tour);
    spinUntil([&] { return tooltip->hasStep() && tour.stepId() == QLatin1String("sched"); }, 3000);
    tooltip->adjustSize();
    place(tooltip, 900, 30);
    place(chip, 900, 420);
    for (TourCardEntrance* e : {welcome->entrance(), compact->entrance(), tooltip->entrance(), chip->entrance()})
      entrances.push_back(e);

    spotlightPage = new QWidget(window.get());
    spotlightPage->setGeometry(window->rect());
    auto* page = new StandInPage(spotlightPage);
    page->setGeometry(spotlightPage->rect());
    auto* spotlight = new TourSpotlight(spotlightPage);
    spotlight->setGeometry(spotlightPage->rect());
    const QRect item = StandInPage::sidebarItem(1, 1280, rtl);
    spotlight->setRect(inflateSpotlight(QRectF(item), QStringLiteral("nav-recordings")));
    spotlight->setPulse(true);
    spotlightTour.tour.startTour();
    for (int i = 0; i < 3; ++i) spotlightTour.tour.next();  // "navRecordings"
    auto* stepCard = new TourTooltipCard(spotlightPage, spotlightTour.tour);
    spinUntil([&] { return stepCard->hasStep() && stepCard->hint()->isVisibleTo(stepCard); }, 3000);
    stepCard->adjustSize();
    const QRectF placed = tourCardRect(QRectF(item), inflateSpotlight(QRectF(item), QStringLiteral("nav-recordings")),
                                       TourPlacement::right, QSizeF(1280, 900), QSizeF(stepCard->size()),
                                       rtl ? Qt::RightToLeft : Qt::LeftToRight);
    stepCard->move(placed.topLeft().toPoint());
    entrances.push_back(stepCard->entrance());
  }

  void settle() {
    spinUntil([&] {
      for (TourCardEntrance* e : entrances)
        if (e->progress() < 1) return false;
      return true;
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "tour_views_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    g.settle();
    g.spotlightPage->hide();
    g.cardsPage->show();
    bool shot = gallery::shoot(*pictures, QStringLiteral("tour-cards-%1").arg(QString::fromLatin1(v.name)));
    g.cardsPage->hide();
    g.spotlightPage->show();
    pumpEvents(400);  // lets the marker's ring grow for the picture
    shot &= gallery::shoot(*pictures, QStringLiteral("tour-spotlight-%1").arg(QString::fromLatin1(v.name)));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace tour_views_gallery
