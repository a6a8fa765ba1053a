// The page views: loadable values, titled sections and snack bars.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/async_test.h"
#include "support/snack_log.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/circular_progress_indicator.h"
#include "ui/page/loadable_view.h"
#include "ui/page/page_section.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace page_views_test {

namespace {

// Exercises three kinds of page widget through their public calls: a view that swaps its content
// with a loading state, a section card whose header holds icon, title and an optional trailing
// view, and a messenger that shows queued messages in turn. Real widgets are built and shown, and
// the event loop runs in between wherever layout, deletion or timing is not immediate. The
// messenger is created on the root widget, and messages reach it either directly or through that
// root. Its queue moves on when the display time runs out or when the ticket on screen is
// withdrawn, and both ways are tested.
QIcon dotIcon() {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::black);
  p.drawEllipse(2, 2, 16, 16);
  return QIcon(pm);
}

TEST(LoadableView, ShowsTheViewOfEachState) {
  struct Case {
    const char* name;
    Loadable<int> state;
    QString expectedLabel;  // empty: the progress indicator
  };
  const Case cases[] = {
      {"in progress", LoadInProgress{}, QString()},
      {"loaded", Loaded<int>{7}, QStringLiteral("value 7")},
      {"failed", LoadFailed{QStringLiteral("Network down")}, QStringLiteral("error: Network down")},
      {"failed without a message", LoadFailed{QString()}, QStringLiteral("error: ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList builtFor;
    LoadableView<int> view(
        c.state,
        [&](QWidget* ctx, const int& v) { return new QLabel(QStringLiteral("value %1").arg(v), ctx); },
        [&](QWidget* ctx, const QString& msg) { return new QLabel(QStringLiteral("error: ") + msg, ctx); });
    // An ASSERT leaves the whole test, not just this row, so the dereferences below are not
    // reached with a null view.
    ASSERT_NE(view.content(), nullptr);
    // An empty expected text selects the spinner check. The failure without a message must
    // therefore expect "error: ", not an empty string, or its row would look for a spinner.
    if (c.expectedLabel.isEmpty()) {
      EXPECT_NE(view.content()->findChild<CircularProgressIndicator*>(), nullptr);
    } else {
      // The cast gives null when another kind of widget is shown, so a wrong view fails the
      // assertion instead of crashing.
      auto* label = qobject_cast<QLabel*>(view.content());
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), c.expectedLabel);
    }
  }
}

TEST(LoadableView, ANewStateReplacesTheShownView) {
  LoadableView<QString> view(
      LoadInProgress{}, [](QWidget* ctx, const QString& v) { return new QLabel(v, ctx); },
      [](QWidget* ctx, const QString& msg) { return new QLabel(msg, ctx); });
  view.resize(200, 100);
  view.show();
  // A QPointer turns null when its widget is destroyed, so the old view can still be asked about
  // after the switch. The plain spinner pointer must not be used past setState.
  QPointer<QWidget> spinnerBox = view.content();
  auto* spinner = view.content()->findChild<CircularProgressIndicator*>();
  ASSERT_NE(spinner, nullptr);
  EXPECT_TRUE(spinner->isAnimating());
  // Centred in the view.
  EXPECT_NEAR(spinner->mapTo(&view, spinner->rect().center()).x(), view.rect().center().x(), 1);
  // One pixel of slack covers integer centres: a height of 100 has its centre at (0 + 99) / 2 =
  // 49.
  EXPECT_NEAR(spinner->mapTo(&view, spinner->rect().center()).y(), view.rect().center().y(), 1);

  view.setState(Loaded<QString>{QStringLiteral("Anna Berg")});
  EXPECT_EQ(qobject_cast<QLabel*>(view.content())->text(), QStringLiteral("Anna Berg"));
  // Right after the switch the old view may be destroyed already or merely hidden. Its destruction
  // is waited for in the next step.
  EXPECT_TRUE(spinnerBox.isNull() || !spinnerBox->isVisible());
  spinUntil([&] { return spinnerBox.isNull(); });
  EXPECT_TRUE(spinnerBox.isNull()) << "the progress view is gone";
  // The search goes through the whole widget tree, so a label left over from an earlier state
  // would be counted too.
  EXPECT_EQ(view.findChildren<QLabel*>().size(), 1);
}

TEST(LoadableView, TheShownViewMayAskForTheNextStateFromItsOwnSignal) {
  // The builder needs the view's address before the view exists. It captures the pointer by
  // reference, and the click reads it after the assignment.
  LoadableView<int>* view = nullptr;
  auto errorView = [&view](QWidget* ctx, const QString& msg) {
    auto* retry = new QPushButton(QStringLiteral("Retry: ") + msg, ctx);
    // The slot runs inside the button's own click, so the view has to cope with replacing the very
    // widget whose signal is still being emitted.
    QObject::connect(retry, &QPushButton::clicked, retry, [&view] { view->setState(LoadInProgress{}); });
    return retry;
  };
  view = new LoadableView<int>(LoadFailed{QStringLiteral("offline")},
                               [](QWidget* ctx, const int&) { return new QWidget(ctx); }, errorView);
  view->show();
  qobject_cast<QPushButton*>(view->content())->click();
  spinUntil([&] { return view->content()->findChild<CircularProgressIndicator*>() != nullptr; });
  EXPECT_NE(view->content()->findChild<CircularProgressIndicator*>(), nullptr);
  delete view;
}

TEST(PageSection, TitleTakesTheRowUpToTheTrailingViewOrTheEdge) {
  QWidget root;
  theme_install::applyTo(AppTheme::light(), &root);
  auto* layout = new QVBoxLayout(&root);
  auto* plain = new PageSection(QStringLiteral("Bookings"), dotIcon(), {new QLabel(QStringLiteral("None today"))});
  auto* trailing = new QLabel(QStringLiteral("3"));
  auto* withTrailing = new PageSection(QStringLiteral("Recordings"), dotIcon(), {new QLabel(QStringLiteral("…"))}, trailing);
  auto* longTitle = new PageSection(QStringLiteral("A very long section title that cannot fit in the narrow card at all"),
                                    dotIcon(), {});
  layout->addWidget(plain);
  layout->addWidget(withTrailing);
  layout->addWidget(longTitle);
  root.resize(320, 400);
  root.show();
  // Geometry is read below, so the layout must have placed the sections first.
  pumpEvents(10);

  // QRect::right() is the last pixel inside, left + width - 1. That explains the ones added and
  // subtracted below: in a section 300 wide with a padding of 16, the title would end at pixel
  // 283.
  auto rightEdge = [](PageSection* s) { return s->titleView()->geometry().right(); };
  EXPECT_EQ(rightEdge(plain), plain->width() - PageSection::kPadding - 1);
  EXPECT_EQ(rightEdge(withTrailing) + 1, trailing->geometry().left());
  EXPECT_EQ(trailing->geometry().right(), withTrailing->width() - PageSection::kPadding - 1);
  // Icon, 10 px, then the title; the body 12 px below the header.
  EXPECT_EQ(plain->titleView()->geometry().left(), PageSection::kPadding + PageSection::kIconSize + PageSection::kIconGap);
  auto* body = plain->findChild<QLabel*>();
  ASSERT_NE(body, nullptr);
  EXPECT_GE(body->geometry().top(), plain->titleView()->geometry().bottom() + 1 + PageSection::kBodyGap - 2);
  // A title too long for the row is cut, not wrapped.
  EXPECT_LT(longTitle->titleView()->width(), longTitle->titleView()->sizeHint().width());
  EXPECT_EQ(longTitle->titleView()->height(), longTitle->titleView()->sizeHint().height());
}

TEST(SnackMessenger, ShowsQueuedSnackBarsOneAtATimeAlongTheBottom) {
  QWidget root;
  theme_install::applyTo(AppTheme::light(), &root);
  root.resize(500, 300);
  auto* messenger = new SnackMessenger(&root);
  // A short display time lets the first message expire by itself, which is what brings up the
  // second.
  messenger->setDisplayDuration(40);
  // The log is attached before the first message, because a message may be gone again before the
  // test looks.
  SnackLog said(messenger);
  root.show();

  app_messenger::showAppSnack(&root, QStringLiteral("Booking added"));
  app_messenger::showAppSnack(&root, QStringLiteral("Booking updated"));
  // The first message is on screen without a turn of the event loop, and the queue count leaves it
  // out: two sent, one waiting.
  EXPECT_EQ(messenger->currentText(), QStringLiteral("Booking added"));
  EXPECT_EQ(messenger->queuedCount(), 1);
  // Docked: the whole width, touching the bottom edge.
  EXPECT_EQ(messenger->geometry().left(), 0);
  EXPECT_EQ(messenger->geometry().width(), root.width());
  EXPECT_EQ(messenger->geometry().bottom(), root.height() - 1);

  // The next one follows (on screen for moments only: it may have gone by the time it is looked for).
  ASSERT_TRUE(said.saw(QStringLiteral("Booking updated")));
  // An empty current text means that nothing is on display, and the messenger is then hidden too.
  ASSERT_TRUE(spinUntil([&] { return messenger->currentText().isEmpty(); }));
  EXPECT_FALSE(messenger->isVisible());

  // It follows the host's size.
  app_messenger::showAppSnack(&root, QStringLiteral("Saved"));
  // The host changes size while a message is up. The last pixel row of a height of 360 is 359.
  root.resize(640, 360);
  pumpEvents(5);
  EXPECT_EQ(messenger->geometry().width(), 640);
  EXPECT_EQ(messenger->geometry().bottom(), 359);
}

TEST(SnackMessenger, ATicketFollowsItsSnackBarAndTakesItBack) {
  QWidget root;
  theme_install::applyTo(AppTheme::light(), &root);
  root.resize(500, 300);
  auto* messenger = new SnackMessenger(&root);
  // An hour keeps the timer out of this test, so the queue moves through withdraw alone.
  messenger->setDisplayDuration(60 * 60 * 1000);
  root.show();
  QList<SnackTicket> shown;
  // Connected before the first message, since that one is announced during the showSnackBar call
  // itself.
  QObject::connect(messenger, &SnackMessenger::ticketShown, [&](SnackTicket t) { shown << t; });

  const SnackTicket first = messenger->showSnackBar(QStringLiteral("First"));
  const SnackTicket second = messenger->showSnackBar(QStringLiteral("Second"));
  const SnackTicket third = messenger->showSnackBar(QStringLiteral("Third"));
  // Zero stands for no ticket, as the last check of this test shows, so a real one must differ
  // from it.
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(messenger->currentTicket(), first);
  EXPECT_EQ(shown, QList<SnackTicket>{first});

  // Taken back while waiting: it never shows.
  messenger->withdraw(second);
  EXPECT_EQ(messenger->queuedCount(), 1);
  // Taken back on screen: the next one follows at once.
  messenger->withdraw(first);
  EXPECT_EQ(messenger->currentText(), QStringLiteral("Third"));
  EXPECT_EQ(messenger->currentTicket(), third);
  // The second ticket is missing from the list: a message taken out of the queue is not announced.
  EXPECT_EQ(shown, (QList<SnackTicket>{first, third}));
  // A ticket already gone changes nothing.
  messenger->withdraw(first);
  messenger->withdraw(0);
  EXPECT_EQ(messenger->currentText(), QStringLiteral("Third"));
  messenger->withdraw(third);
  EXPECT_FALSE(messenger->isVisible());
  EXPECT_EQ(messenger->currentTicket(), 0u);
}

}  // namespace

}  // namespace page_views_test
