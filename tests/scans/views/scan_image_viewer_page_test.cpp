// The scan image viewer offscreen: its title, the picture fitted and centred with wheel and pinch
// zoom and drag pan, and the failure that closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "scans/views/scan_detail_page.h"
#include "scans/views/scan_image_viewer_page.h"
#include "scans/views/scan_picture.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_widgets.h"
#include "scans/views/scan_views_support.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scan_image_viewer_page_test {

using namespace scan_views_test;

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

}  // namespace

TEST(ScanImageViewerPage, TheTitleIsTheFileNameOrImage) {
  Host host;
  struct Case {
    QString title, shown;
  };
  for (const Case& c : {Case{"", "Image"}, Case{"page.jpg", "page.jpg"}}) {
    ScanImageViewerPage* viewer =
        ScanImageViewerPage::open(&host.window, QString::fromLatin1(kPictureUri), c.title, host.repoOptions());
    EXPECT_EQ(viewer->appBar()->titleLabel()->text(), c.shown);
    EXPECT_EQ(viewer->appBar()->shownEyebrow(), "ORIGINAL IMAGE");
    EXPECT_EQ(viewer->hint()->text(), "Pinch to zoom \u00B7 drag to pan");
    EXPECT_TRUE(viewer->appBar()->backButton()->isDark());
    viewer->appBar()->backButton()->click();
    EXPECT_FALSE(host.route(ScanImageViewerPage::kRouteName));
  }
}

TEST(ScanImageViewerPage, ThePictureStartsFittedAndCentredThenZoomsAndPans) {
  Host host;
  ScanImageViewerPage* viewer =
      ScanImageViewerPage::open(&host.window, QString::fromLatin1(kPictureUri), "page.jpg", host.repoOptions());
  ScanPictureView* picture = viewer->picture();
  EXPECT_EQ(picture->state(), ScanPictureView::State::loading);
  ASSERT_TRUE(spinUntil([&] { return picture->state() == ScanPictureView::State::shown; }));
  ASSERT_TRUE(spinUntil([&] { return picture->width() > 0 && picture->height() > 0; }));

  const QRectF fitted = picture->pictureRect();
  const QPointF centre = QRectF(picture->rect()).center();
  EXPECT_NEAR(fitted.center().x(), centre.x(), 0.5);
  EXPECT_NEAR(fitted.center().y(), centre.y(), 0.5);
  EXPECT_TRUE(qAbs(fitted.width() - picture->width()) < 0.5 || qAbs(fitted.height() - picture->height()) < 0.5);
  EXPECT_NEAR(fitted.width() / fitted.height(), 400.0 / 300.0, 0.01);

  // A drag of the fitted picture has nowhere to go.
  sendMouse(picture, QEvent::MouseButtonPress, centre, Qt::LeftButton);
  sendMouse(picture, QEvent::MouseMove, centre + QPointF(40, 30), Qt::LeftButton);
  sendMouse(picture, QEvent::MouseButtonRelease, centre + QPointF(40, 30), Qt::NoButton);
  EXPECT_EQ(picture->pan(), QPointF());

  QWheelEvent wheel(centre, picture->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(picture, &wheel);
  EXPECT_GT(picture->scale(), 1.0);
  EXPECT_LE(picture->scale(), ScanPictureView::kMaxScale);
  EXPECT_NEAR(picture->pictureRect().center().x(), centre.x(), 0.5);

  sendMouse(picture, QEvent::MouseButtonPress, centre, Qt::LeftButton);
  sendMouse(picture, QEvent::MouseMove, centre + QPointF(30, 20), Qt::LeftButton);
  sendMouse(picture, QEvent::MouseButtonRelease, centre + QPointF(30, 20), Qt::NoButton);
  EXPECT_EQ(picture->pan(), QPointF(30, 20));
  EXPECT_NEAR(picture->pictureRect().center().x(), centre.x() + 30, 0.5);
}

// A touchpad's zoom gesture and a touch screen's pinch zoom about the gesture's centre, within 1× to 4×.
TEST(ScanImageViewerPage, PinchGesturesZoomAboutTheirCentreWithinTheLimits) {
  Host host;
  ScanImageViewerPage* viewer =
      ScanImageViewerPage::open(&host.window, QString::fromLatin1(kPictureUri), "page.jpg", host.repoOptions());
  ScanPictureView* picture = viewer->picture();
  ASSERT_TRUE(spinUntil([&] { return picture->state() == ScanPictureView::State::shown && picture->width() > 0; }));

  const auto touchpad = [&](QPointF at, double value) {
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              picture->mapToGlobal(at), value, QPointF());
    QApplication::sendEvent(picture, &event);
  };
  const auto pinch = [&](QPointF at, double factor) {
    QPinchGesture gesture;
    gesture.setChangeFlags(QPinchGesture::ScaleFactorChanged | QPinchGesture::CenterPointChanged);
    gesture.setScaleFactor(factor);
    gesture.setCenterPoint(picture->mapToGlobal(at));
    QGestureEvent event({&gesture});
    QApplication::sendEvent(picture, &event);
  };
  // Which point of the picture (as a fraction of its size) lies under `at`.
  const auto fractionUnder = [&](QPointF at) {
    const QRectF r = picture->pictureRect();
    return QPointF((at.x() - r.left()) / r.width(), (at.y() - r.top()) / r.height());
  };

  struct Case {
    const char* name;
    std::function<void(QPointF, double)> send;
    double grow, shrink;  // what one step sends: the touchpad a fraction of change, the pinch a factor
  };
  const Case cases[] = {{"touchpad", touchpad, 0.5, -0.5}, {"touch screen", pinch, 1.5, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Back to the fitted picture: the limit holds below 1×.
    for (int i = 0; i < 8; ++i) c.send(QRectF(picture->rect()).center(), c.shrink);
    ASSERT_EQ(picture->scale(), 1.0);
    const QRectF fitted = picture->pictureRect();
    const QPointF at = fitted.center() + QPointF(fitted.width() / 10, fitted.height() / 12);
    const QPointF under = fractionUnder(at);
    c.send(at, c.grow);
    EXPECT_NEAR(picture->scale(), 1.5, 1e-9);
    EXPECT_NEAR(fractionUnder(at).x(), under.x(), 1e-3) << "the point under the gesture stays under it";
    EXPECT_NEAR(fractionUnder(at).y(), under.y(), 1e-3);
    for (int i = 0; i < 6; ++i) c.send(at, c.grow);
    EXPECT_EQ(picture->scale(), ScanPictureView::kMaxScale);
  }
}

TEST(ScanImageViewerPage, AnAddressThatCannotBeHadIsSaidOnceAndTheViewerCloses) {
  Host host;
  ScanDetailPage* page = ScanDetailPage::open(
      &host.window, document(DocMap{{"text", "t"}, {"file", QString::fromLatin1(kMissingUri)}}), host.repoOptions());
  page->setTab(ScanDetailPage::Tab::image);
  ScanImageViewerPage::open(page, QString::fromLatin1(kMissingUri), "missing.jpg", host.repoOptions());
  ASSERT_TRUE(host.route(ScanImageViewerPage::kRouteName));

  ASSERT_TRUE(spinUntil([&] { return !host.messenger->currentText().isEmpty(); }));
  const QString message = host.messenger->currentText();
  EXPECT_TRUE(message.startsWith("Failed to load image: ")) << message.toStdString();
  EXPECT_FALSE(message.contains("token")) << message.toStdString();
  EXPECT_FALSE(host.route(ScanImageViewerPage::kRouteName));
  EXPECT_EQ(host.messenger->queuedCount(), 0);
  EXPECT_TRUE(holdsFor(200, [&] { return host.messenger->queuedCount() == 0; }));
  // The detail page is as it was.
  ASSERT_TRUE(host.routeShown(ScanDetailPage::kRouteName));
  EXPECT_EQ(page->tab(), ScanDetailPage::Tab::image);
}

TEST(ScanImageViewerPage, AViewerClosedBeforeTheFailureSaysNothing) {
  Host host;
  ScanImageViewerPage* viewer =
      ScanImageViewerPage::open(&host.window, QString::fromLatin1(kMissingUri), "missing.jpg", host.repoOptions());
  EXPECT_TRUE(scan_route::maybePop(viewer));
  // The request went out and its failure comes back to a page on its way out (or gone).
  ASSERT_TRUE(spinUntil([&] { return !host.storage.fake.requests().isEmpty(); }));
  EXPECT_TRUE(holdsFor(500, [&] { return host.messenger->currentText().isEmpty(); }));
}

// A picture's download belongs to its view: a view that loads another picture, or goes, ends the
// request it has out.
TEST(ScanImageViewerPage, APictureViewThatGoesOrLoadsAnotherStopsItsDownload) {
  LoopbackHttpServer peer;
  peer.neverAnswer();
  QWidget host;
  auto* view = new ScanPictureView({}, &host);
  view->load(peer.url(QStringLiteral("/first.jpg")));
  ASSERT_TRUE(spinUntil([&] { return peer.requests().size() == 1 && peer.openConnections() == 1; }));
  view->load(peer.url(QStringLiteral("/second.jpg")));
  ASSERT_TRUE(spinUntil([&] { return peer.requests().size() == 2 && peer.openConnections() == 1; }));
  EXPECT_EQ(view->state(), ScanPictureView::State::loading);
  delete view;
  EXPECT_TRUE(spinUntil([&] { return peer.openConnections() == 0; }));
}

}  // namespace scan_image_viewer_page_test
