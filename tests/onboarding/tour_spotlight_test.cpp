// The spotlight read from what it draws: a clear hole in a scrim, the halo by theme, the corner
// marker of a step that waits for a tab, the glide of a moved hole (and its jump, and a marker
// without ring, when animations are off), and clicks that reach the views beneath.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "onboarding/views/tour_spotlight.h"
#include "support/async_test.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/reduced_motion.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tour_spotlight_test {

namespace {

// A white page under the spotlight, so that what it lays over can be computed.
class WhitePage : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

QColor over(const QColor& below, const QColor& top) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(below.redF() * (1 - a) + top.redF() * a), float(below.greenF() * (1 - a) + top.greenF() * a),
                          float(below.blueF() * (1 - a) + top.blueF() * a));
}

bool near(const QColor& got, const QColor& expected, int tolerance = 3) {
  return std::abs(got.red() - expected.red()) <= tolerance && std::abs(got.green() - expected.green()) <= tolerance &&
         std::abs(got.blue() - expected.blue()) <= tolerance;
}

std::string describe(const QColor& c) { return c.name().toStdString(); }

struct Rig {
  explicit Rig(Brightness brightness = Brightness::Light) {
    theme_install::applyTo(AppTheme::forBrightness(brightness), &page);
    page.resize(600, 400);
    spotlight = new TourSpotlight(&page);
    spotlight->setGeometry(page.rect());
  }
  ~Rig() { reduced_motion::setOverride(std::nullopt); }
  QColor pixel(int x, int y) { return page.grab().toImage().pixelColor(x, y); }

  WhitePage page;
  TourSpotlight* spotlight;
};

const QRectF kHole(100, 100, 200, 100);

}  // namespace

TEST(TourSpotlight, ClearHoleInAScrimWithAHaloByTheme) {
  for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    Rig rig(brightness);
    reduced_motion::setOverride(true);
    rig.spotlight->setRect(kHole);
    const QColor scrim = QColor::fromRgba(TourSpotlight::kScrim);
    EXPECT_NEAR(scrim.alphaF(), 0.42, 0.005);
    EXPECT_EQ(scrim.rgb() & 0xFFFFFF, 0x1A1612u);
    EXPECT_EQ(rig.pixel(200, 150), QColor(Qt::white)) << "the hole stays clear";
    const QColor dimmed = over(Qt::white, scrim);
    EXPECT_TRUE(near(rig.pixel(20, 20), dimmed)) << describe(rig.pixel(20, 20));

    const QColor primary = AppTheme::forBrightness(brightness).colorScheme.primary;
    const double haloAlpha = brightness == Brightness::Dark ? 0.18 : 0.12;
    QColor halo = primary;
    halo.setAlphaF(float(haloAlpha));
    EXPECT_EQ(rig.spotlight->haloColor(), halo);
    // Three pixels left of the hole: inside the halo's stroke, clear of the ring.
    const QColor got = rig.pixel(97, 150);
    EXPECT_TRUE(near(got, over(dimmed, halo))) << describe(got) << " expected " << describe(over(dimmed, halo));
    // The ring, one pixel inside the hole's edge.
    EXPECT_TRUE(near(rig.pixel(101, 150), primary, 40)) << describe(rig.pixel(101, 150));
  }
}

TEST(TourSpotlight, MarkerOnlyOnAStepThatWaitsForATab) {
  Rig rig;
  rig.spotlight->setRect(kHole);
  const QColor primary = AppTheme::light().colorScheme.primary;
  const QPoint markerCentre = rig.spotlight->markerRect().center().toPoint();
  EXPECT_EQ(markerCentre, QPoint(299, 101));
  EXPECT_FALSE(near(rig.pixel(markerCentre.x(), markerCentre.y()), primary));
  EXPECT_FALSE(rig.spotlight->ringRunning());

  rig.spotlight->setPulse(true);
  EXPECT_TRUE(near(rig.pixel(markerCentre.x(), markerCentre.y()), primary));
  EXPECT_TRUE(rig.spotlight->ringRunning());

  rig.spotlight->setPulse(false);
  EXPECT_FALSE(rig.spotlight->ringRunning());
  EXPECT_FALSE(near(rig.pixel(markerCentre.x(), markerCentre.y()), primary));
}

TEST(TourSpotlight, MovedHoleGlidesOrJumpsWhenAnimationsAreOff) {
  Rig rig;
  rig.spotlight->setRect(kHole);
  EXPECT_EQ(rig.spotlight->drawnHole(), kHole) << "the first hole is drawn where it is";
  const QRectF moved(300, 200, 120, 60);
  rig.spotlight->setRect(moved);
  EXPECT_TRUE(rig.spotlight->isGliding());
  EXPECT_NE(rig.spotlight->drawnHole(), moved);
  ASSERT_TRUE(spinUntil([&] { return rig.spotlight->drawnHole() == moved; }));
  EXPECT_FALSE(rig.spotlight->isGliding());

  reduced_motion::setOverride(true);
  rig.spotlight->setPulse(true);
  rig.spotlight->setRect(kHole);
  EXPECT_EQ(rig.spotlight->drawnHole(), kHole);
  EXPECT_FALSE(rig.spotlight->isGliding());
  EXPECT_FALSE(rig.spotlight->ringRunning()) << "the marker shows without its ring";
  const QPoint markerCentre = rig.spotlight->markerRect().center().toPoint();
  EXPECT_TRUE(near(rig.pixel(markerCentre.x(), markerCentre.y()), AppTheme::light().colorScheme.primary));

  // Switched on again, the next build starts the ring.
  reduced_motion::setOverride(false);
  rig.spotlight->setPulse(true);
  EXPECT_TRUE(rig.spotlight->ringRunning());
}

TEST(TourSpotlight, ClicksInsideAndOutsideTheHoleReachTheViewsBeneath) {
  QWidget window;
  theme_install::applyTo(AppTheme::light(), &window);
  window.resize(600, 400);
  auto* inside = new QPushButton(QStringLiteral("inside"), &window);
  inside->setGeometry(150, 130, 100, 40);
  auto* outside = new QPushButton(QStringLiteral("outside"), &window);
  outside->setGeometry(400, 300, 100, 40);
  auto* spotlight = new TourSpotlight(&window);
  spotlight->setGeometry(window.rect());
  spotlight->setRect(kHole);
  spotlight->setPulse(true);
  spotlight->raise();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int insideClicks = 0;
  int outsideClicks = 0;
  QObject::connect(inside, &QPushButton::clicked, [&] { ++insideClicks; });
  QObject::connect(outside, &QPushButton::clicked, [&] { ++outsideClicks; });
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(450, 320));
  EXPECT_EQ(insideClicks, 1);
  EXPECT_EQ(outsideClicks, 1);
}

}  // namespace tour_spotlight_test
