// The kit's modal dialog: its size limits, the scrolling body, and the result of each way out.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "kv_test_support.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kv_modal_test {

namespace {

using kv_test::Host;

using Outcome = std::optional<std::optional<QString>>;

Task<void> openDialog(QWidget* anchor, int bodyHeight, int width, Outcome* out) {
  std::function<QWidget*(const KvModalRoute<QString>&)> body = [bodyHeight](const KvModalRoute<QString>& route) {
    auto* w = new QWidget(route.context());
    w->setFixedHeight(bodyHeight);
    return w;
  };
  KvModalOptions<QString> options;
  options.width = width;
  options.eyebrow = QStringLiteral("Note");
  options.actionsBuilder = [](const KvModalRoute<QString>& route) {
    auto* cancel = new KvButton({.label = QStringLiteral("Cancel"), .onPressed = [route] { route.dismiss(); }});
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* sign = new KvButton({.label = QStringLiteral("Sign"), .onPressed = [route] { route.pop(QStringLiteral("signed")); },
                               .primary = true});
    sign->setObjectName(QStringLiteral("sign"));
    return QList<QWidget*>{cancel, sign};
  };
  std::optional<QString> result = co_await showKvModal<QString>(anchor, body, QStringLiteral("Sign the note"), options);
  *out = result;
}

struct Dialog {
  Host host;
  QWidget* anchor;
  Outcome outcome;
  KvModalPage* page = nullptr;

  Dialog(QSize window, int bodyHeight, int width = 480) : host(Brightness::Light, window) {
    anchor = host.add(new QWidget());
    host.show();
    detach(openDialog(anchor, bodyHeight, width, &outcome), "test dialog");
    page = KvModalPage::find(anchor);
  }
  // The call completes when the window goes; its result is written here, so wait for it.
  ~Dialog() {
    host.root.reset();
    spinUntil([&] { return outcome.has_value(); });
  }
  QWidget* card() const { return page->card(); }
  bool closedWith(const std::optional<QString>& expected) {
    if (!spinUntil([&] { return outcome.has_value(); })) return false;
    return *outcome == expected && spinUntil([&] { return KvModalPage::find(anchor) == nullptr; });
  }
};

TEST(KvModal, InAWindow600HighTheCardStopsAt510AndTheBodyScrolls) {
  Dialog d(QSize(1000, 600), 2000);
  ASSERT_NE(d.page, nullptr);
  ASSERT_TRUE(spinUntil([&] { return d.card()->height() == 510; })) << d.card()->height();
  EXPECT_EQ(d.card()->width(), 480);
  EXPECT_EQ(d.card()->x(), (1000 - 480) / 2);
  QScrollBar* bar = d.page->bodyScroll()->verticalScrollBar();
  EXPECT_TRUE(spinUntil([&] { return bar->maximum() > 0; })) << "the body scrolls inside the card";
  EXPECT_EQ(d.page->titleView()->text(), QStringLiteral("Sign the note"));
}

TEST(KvModal, ACardIsOnlyAsTallAsItsContentAndKeeps24PxFromTheEdges) {
  Dialog d(QSize(400, 900), 60);
  ASSERT_NE(d.page, nullptr);
  ASSERT_TRUE(spinUntil([&] { return d.card()->width() == 400 - 48; })) << d.card()->width();
  EXPECT_LT(d.card()->height(), 300);
  EXPECT_EQ(d.page->bodyScroll()->verticalScrollBar()->maximum(), 0);
}

// The share of 85 % is of the whole window: a dialog that fits it below the window's own title bar
// (which the overlay leaves uncovered) shows whole, and one that does not stops at that share.
TEST(KvModal, TheCardMayTake85PercentOfTheWholeWindowBelowItsTitleBar) {
  constexpr int kTitleBar = 40;
  // The card's natural height for a body of `body`, measured in a window with room to spare.
  const auto naturalFor = [](int body) {
    Dialog tall(QSize(1280, 1600), body);
    spinUntil([&] { return tall.card()->height() > body; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return tall.card()->height();
  };
  const int chrome = naturalFor(300) - 300;
  const int cap = int(720 * KvModalPage::kMaxHeightFraction);
  for (const int natural : {cap - 10, cap + 40}) {
    SCOPED_TRACE(natural);
    Outcome outcome;
    kv_test::Host host(Brightness::Light, QSize(1280, 720));
    auto* anchor = host.add(new QWidget());
    ModalOverlay::setTopInset(host.root.get(), kTitleBar);
    host.show();
    detach(openDialog(anchor, natural - chrome, 480, &outcome), "test dialog");
    KvModalPage* page = KvModalPage::find(anchor);
    ASSERT_NE(page, nullptr);
    const int expected = std::min(natural, cap);
    EXPECT_TRUE(spinUntil([&] { return page->card()->height() == expected; })) << page->card()->height();
    QScrollBar* bar = page->bodyScroll()->verticalScrollBar();
    if (natural <= cap) {
      EXPECT_TRUE(holdsFor(50, [&] { return bar->maximum() == 0; })) << "a dialog that fits shows whole";
    } else {
      EXPECT_TRUE(spinUntil([&] { return bar->maximum() > 0; })) << "the body scrolls beyond the share";
    }
    host.root.reset();
    spinUntil([&] { return outcome.has_value(); });
  }
}

Task<void> openTextDialog(QWidget* anchor, bool* done) {
  std::function<QWidget*(const KvModalRoute<bool>&)> body = [](const KvModalRoute<bool>& route) {
    auto* w = new QWidget(route.context());
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // A text that just fits the body's width, and wraps once a scroll bar takes its part.
    column->addWidget(
        new KvLabel({.text = QStringLiteral("Once signed, the note can only be amended with an addendum."), .maxLines = 3}));
    column->addWidget(new KvTextInput({.label = QStringLiteral("Name"), .controller = new KvTextController({}, w)}));
    return w;
  };
  co_await showKvModal<bool>(anchor, body, QStringLiteral("Sign the note"));
  *done = true;
}

TEST(KvModal, AWindowWithRoomShowsTheWholeBodyWithoutAScrollBar) {
  Host host(Brightness::Light, QSize(1000, 800));
  auto* anchor = host.add(new QWidget());
  host.show();
  bool done = false;
  detach(openTextDialog(anchor, &done), "text dialog");
  KvModalPage* page = KvModalPage::find(anchor);
  ASSERT_NE(page, nullptr);
  QWidget* body = page->bodyScroll()->widget();
  ASSERT_TRUE(spinUntil([&] { return page->card()->width() == 480; }));
  EXPECT_TRUE(holdsFor(100, [&] { return page->bodyScroll()->verticalScrollBar()->maximum() == 0; }))
      << "body " << body->height() << " in " << page->bodyScroll()->viewport()->height();
  page->close(std::nullopt);
  EXPECT_TRUE(spinUntil([&] { return done; }));
}

TEST(KvModal, TheCloseButtonCompletesWithoutAResult) {
  Dialog d(QSize(1000, 700), 100);
  ASSERT_NE(d.page, nullptr);
  QTest::mouseClick(d.page->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(d.closedWith(std::nullopt));
}

TEST(KvModal, AnActionCompletesWithItsResult) {
  Dialog d(QSize(1000, 700), 100);
  ASSERT_NE(d.page, nullptr);
  auto* sign = d.card()->findChild<KvButton*>(QStringLiteral("sign"));
  ASSERT_NE(sign, nullptr);
  QTest::mouseClick(sign, Qt::LeftButton);
  QTest::mouseClick(sign, Qt::LeftButton);  // a second click while it closes changes nothing
  EXPECT_TRUE(d.closedWith(QStringLiteral("signed")));
}

TEST(KvModal, EscapeAndAClickBesideTheCardDismiss) {
  {
    Dialog d(QSize(1000, 700), 100);
    ASSERT_NE(d.page, nullptr);
    QTest::keyClick(d.page, Qt::Key_Escape);
    EXPECT_TRUE(d.closedWith(std::nullopt));
  }
  {
    Dialog d(QSize(1000, 700), 100);
    ASSERT_NE(d.page, nullptr);
    QTest::mouseClick(d.card(), Qt::LeftButton);  // inside the card: stays open
    EXPECT_TRUE(holdsFor(50, [&] { return !d.outcome.has_value(); }));
    QTest::mouseClick(d.page, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(d.closedWith(std::nullopt));
  }
}

TEST(KvModal, AWindowClosedUnderTheDialogCompletesTheCallWithoutAResult) {
  Dialog d(QSize(800, 600), 100);
  ASSERT_NE(d.page, nullptr);
  d.host.root.reset();
  EXPECT_TRUE(spinUntil([&] { return d.outcome.has_value(); }));
  EXPECT_FALSE(d.outcome->has_value());
}

TEST(KvModal, TheBackdropIsBlurredOnAWorker) {
  Dialog d(QSize(800, 600), 100);
  ASSERT_NE(d.page, nullptr);
  EXPECT_TRUE(spinUntil([&] { return d.page->backdropBlurred(); }));
}


// The window keeps a band along its top (its title bar) that overlays do not cover. The blurred
// picture behind the dialog is drawn where the window lies: below the band it shows what is below
// the band, not the band again a band's height lower.
TEST(KvModal, TheBackdropLiesOverWhatItShowsBelowTheWindowsTopInset) {
  Host host(Brightness::Light, QSize(800, 600));
  auto* band = new QWidget(host.root.get());
  band->setAttribute(Qt::WA_StyledBackground);
  band->setStyleSheet(QStringLiteral("background: #ff0000;"));
  band->setGeometry(0, 0, 800, 40);
  auto* below = new QWidget(host.root.get());
  below->setAttribute(Qt::WA_StyledBackground);
  below->setStyleSheet(QStringLiteral("background: #0000ff;"));
  below->setGeometry(0, 40, 800, 560);
  ModalOverlay::setTopInset(host.root.get(), 40);
  host.show();
  Outcome outcome;
  detach(openDialog(below, 100, 480, &outcome), "test dialog");
  KvModalPage* page = KvModalPage::find(below);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->backdropBlurred() && page->mapTo(host.root.get(), QPoint(0, 0)).y() == 40; }));
  // Beside the card, 20 px below the band: blue under the scrim; the band's red at most a trace.
  for (const QPoint at : {QPoint(10, 20), QPoint(790, 5), QPoint(10, 300)}) {
    const QColor c = kv_test::pixel(page, at);
    EXPECT_GT(c.blue(), c.red() + 40) << at.x() << "," << at.y() << ": " << c.name().toStdString();
  }
  host.root.reset();
  EXPECT_TRUE(spinUntil([&] { return outcome.has_value(); }));
}

}  // namespace

}  // namespace kv_modal_test
