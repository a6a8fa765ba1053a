// The page mixin: release of everything a page opened, and no callback reaching a page that is
// gone.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>

#include "ui/theme/theme_install.h"
#include "base/async/stream.h"
#include "base/async/value_notifier.h"
#include "ui/page/notara_page_mixin.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace page_mixin_test {

using namespace std::chrono_literals;

namespace {

// Makes the mixin's members callable from the tests and counts rebuilds. QWidget is the first
// base, so the widget is constructed before the mixin receives its pointer, and the mixin is
// destroyed before the widget.
class TestPage : public QWidget, public NotaraPageMixin {
 public:
  explicit TestPage(QWidget* parent = nullptr) : QWidget(parent), NotaraPageMixin(this) {}
  using NotaraPageMixin::addDisposer;
  using NotaraPageMixin::confirm;
  using NotaraPageMixin::every;
  using NotaraPageMixin::listenStream;
  using NotaraPageMixin::listenTo;
  using NotaraPageMixin::mirror;
  using NotaraPageMixin::onEvent;
  using NotaraPageMixin::showSnack;

  int* rebuilds = nullptr;  // counted outside the page, so a test can read it after the page is gone

 protected:
  // Does nothing unless a test has supplied a counter.
  void rebuild() override {
    if (rebuilds) ++*rebuilds;
  }
};

}  // namespace

// A change signal whose disconnection can be seen.
class ProbeSource : public QObject {
  Q_OBJECT
 public:
  // Empty by default, so disconnections go unreported until a test sets it.
  std::function<void()> onDisconnect;
 Q_SIGNALS:
  void changed();

 protected:
  // Qt calls this when a connection to one of the object's signals is removed, which lets a test
  // see the moment a page lets go.
  void disconnectNotify(const QMetaMethod&) override {
    if (onDisconnect) onDisconnect();
  }
};

namespace {

// The page registers stream, listener and timer in that order, and disposal must release them in
// reverse. The timer leaves no event of its own; its stop is seen through the other two.
TEST(PageMixin, DisposalStopsTheTimerThenRemovesTheListenerThenCancelsTheStream) {
  TestPage page;
  QStringList events;
  QTimer* timer = nullptr;
  // Adds a suffix to the event if the timer is still active at that moment. The null check covers
  // events noted before the timer exists.
  auto note = [&](const QString& what) { events << (timer && timer->isActive() ? what + " (timer running)" : what); };
  Stream<int> stream([&](StreamListener<int>) { return Subscription([&] { note(QStringLiteral("stream")); }); });
  ProbeSource source;

  page.listenStream<int>(stream, [](const int&) {});
  page.listenTo(&source, &ProbeSource::changed, [] {});
  // An hour is far longer than the test runs, so no tick can interfere.
  timer = page.every(1h, [](QTimer*) {});
  // Set only after all registrations, so that just the disconnection made by disposal is recorded.
  source.onDisconnect = [&] { note(QStringLiteral("listener")); };
  ASSERT_TRUE(timer->isActive());

  page.dispose();

  EXPECT_FALSE(timer->isActive());
  // Neither entry carries the suffix, which shows that the timer had stopped before the listener
  // was removed.
  EXPECT_EQ(events, (QStringList{QStringLiteral("listener"), QStringLiteral("stream")}));
  // The hook refers to locals of this test, so it is dropped once the events have been compared.
  source.onDisconnect = nullptr;
}

// Three disposers numbered 0 to 2 must run as 2, 1, 0, whichever of them throw. When all fail, the
// log follows the same order: disposer 2's text, then "unknown error" for the thrown int, which
// carries no message, then disposer 0's text.
TEST(PageMixin, EveryDisposerRunsInReverseOrderAndEachFailureIsLogged) {
  enum Outcome { Ok, ThrowsStd, ThrowsOther };
  struct Case {
    const char* name;
    std::vector<Outcome> disposers;
    QStringList expectedLog;
  };
  const Case cases[] = {
      {"all succeed", {Ok, Ok, Ok}, {}},
      {"the middle one fails", {Ok, ThrowsStd, Ok}, {QStringLiteral("Page disposer failed: disposer 1 broke")}},
      {"every one fails",
       {ThrowsStd, ThrowsOther, ThrowsStd},
       {QStringLiteral("Page disposer failed: disposer 2 broke"), QStringLiteral("Page disposer failed: unknown error"),
        QStringLiteral("Page disposer failed: disposer 0 broke")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPage page;
    std::vector<int> ran;
    for (int i = 0; i < static_cast<int>(c.disposers.size()); ++i) {
      const Outcome outcome = c.disposers[i];
      // The index and outcome are copied because the loop that holds them is over by the time
      // disposal calls this; ran is shared so that the order can be read afterwards.
      page.addDisposer([i, outcome, &ran] {
        ran.push_back(i);
        if (outcome == ThrowsStd) throw std::runtime_error("disposer " + std::to_string(i) + " broke");
        if (outcome == ThrowsOther) throw 42;
      });
    }
    LogCapture log;
    page.dispose();
    EXPECT_EQ(ran, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(log.messages(), c.expectedLog);

    ran.clear();
    page.dispose();  // the list was emptied
    EXPECT_TRUE(ran.empty());
  }
}

// Registration applies "first" at once but asks for no rebuild. The change to "second" is applied
// and causes exactly one rebuild, and after disposal "third" does neither.
TEST(PageMixin, MirrorAppliesTheCurrentValueAndEveryChangeUntilDisposal) {
  ValueNotifier<QString> notifier(QStringLiteral("first"));
  TestPage page;  // never shown: mirroring does not depend on being on screen
  int rebuilds = 0;
  page.rebuilds = &rebuilds;
  QStringList applied;
  page.mirror<QString>(notifier, [&](const QString& v) { applied << v; });
  EXPECT_EQ(applied, QStringList{QStringLiteral("first")});
  EXPECT_EQ(rebuilds, 0);

  notifier.set(QStringLiteral("second"));
  EXPECT_EQ(applied, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
  EXPECT_EQ(rebuilds, 1);

  page.dispose();
  notifier.set(QStringLiteral("third"));
  EXPECT_EQ(applied.size(), 2);
  EXPECT_EQ(rebuilds, 1);
}

// The schedule tab stays alive while another tab is on top: its tick goes on, shown or hidden,
// until the page is disposed or the shell that holds it goes away.
TEST(PageMixin, TheTickRunsWhileThePageIsMountedShownOrNot) {
  // The page ends in two ways: by dispose() while its widget still exists, or by destruction
  // together with its parent.
  for (const bool shellGoes : {false, true}) {
    SCOPED_TRACE(shellGoes ? "the shell is destroyed" : "the page is disposed");
    auto* window = new QWidget();
    window->resize(200, 100);
    auto* page = new TestPage(window);
    int ticks = 0;
    QTimer* seen = nullptr;
    // QPointer turns null when the timer is deleted, so the test can check for that without
    // touching a dead object.
    QPointer<QTimer> timer = page->every(5ms, [&](QTimer* t) {
      ++ticks;
      seen = t;
    });

    ASSERT_TRUE(spinUntil([&] { return ticks >= 2; })) << "never shown, yet mounted";
    EXPECT_EQ(seen, timer.data());

    window->show();
    // The count so far is noted, so that the wait needs a tick that came after the window was
    // shown.
    const int whileShown = ticks;
    ASSERT_TRUE(spinUntil([&] { return ticks > whileShown; }));

    page->hide();  // another tab is on top
    const int hiddenAt = ticks;
    ASSERT_TRUE(spinUntil([&] { return ticks >= hiddenAt + 2; })) << "a page kept alive off screen keeps ticking";

    if (shellGoes) {
      // Deletes the page too, as a child of the window, and the page takes its timer along.
      delete window;
      EXPECT_TRUE(timer.isNull()) << "the timer belongs to the page";
    } else {
      page->dispose();
      // After disposal the timer object still exists, only stopped, so it can still be asked.
      EXPECT_FALSE(timer->isActive());
    }
    const int atEnd = ticks;
    // 40 ms would hold about eight ticks of the 5 ms timer, enough to notice one that still runs.
    EXPECT_TRUE(holdsFor(40, [&] { return ticks == atEnd; })) << "nothing may come now";
    // In the other case the window is already gone, and deleting it again would be a double
    // delete.
    if (!shellGoes) delete window;
  }
}

// Work still on its way when the page goes: a queued stream event, a notifier and a signal that
// change later, a pending tick and an open confirmation dialog.
TEST(PageMixin, WorkInFlightNeverReachesAPageThatIsGone) {
  // Runs the same pending work against a disposed page and a destroyed one; neither may get a
  // callback afterwards.
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "page destroyed" : "page disposed");
    auto controller = StreamController<int>::asyncBroadcast();
    ValueNotifier<int> notifier(0);
    ProbeSource source;
    // The counters live outside the page because they are read after it may have been deleted.
    int streamCalls = 0, mirrorCalls = 0, listenerCalls = 0, signalCalls = 0, ticks = 0, rebuilds = 0,
        eventCalls = 0;

    auto* page = new TestPage();
    page->rebuilds = &rebuilds;
    page->resize(100, 100);
    page->show();
    page->listenStream<int>(controller.stream(), [&](const int&) { ++streamCalls; });
    page->mirror<int>(notifier, [&](const int&) { ++mirrorCalls; });
    page->listenTo(notifier, [&] { ++listenerCalls; });
    page->listenTo(&source, &ProbeSource::changed, [&] { ++signalCalls; });
    // The event loop isn't run between here and the end of the page, so even a 1 ms timer gets no
    // chance to tick.
    page->every(1ms, [&](QTimer*) { ++ticks; });
    page->onEvent<UploadCompleted>([&](const UploadCompleted&) { ++eventCalls; });
    Task<bool> answer = page->confirm(QStringLiteral("Delete?"), QStringLiteral("Gone for good."),
                                      QStringLiteral("Delete"), QStringLiteral("Cancel"), true);
    controller.add(1);  // delivered on a later turn of the event loop
    AppEventBus::instance().emit(UploadCompleted::value());  // likewise

    if (destroy)
      delete page;
    else
      page->dispose();
    // The sources outlive the page and change after its end. The loop is then run for 50 ms, so
    // that both these late events and the ones queued earlier would arrive if anything still
    // listened.
    notifier.set(2);
    Q_EMIT source.changed();
    controller.add(3);
    spinFor(50);

    EXPECT_EQ(streamCalls, 0);
    EXPECT_EQ(mirrorCalls, 1);  // only the call with the value at registration
    EXPECT_EQ(listenerCalls, 0);
    EXPECT_EQ(signalCalls, 0);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(eventCalls, 0);
    // The notifier's change to 2 would have caused a rebuild on a live page.
    EXPECT_EQ(rebuilds, 0);
    if (destroy) {
      // The pending task must finish with false when its dialog is destroyed, or whoever awaits
      // the answer would wait forever.
      EXPECT_FALSE(runTask(std::move(answer))) << "a dialog that goes with its page answers no";
    } else {
      // Disposal leaves the open dialog in place as a child of the page, so it has to be rejected
      // here before the task can finish.
      auto* dialog = page->findChild<QDialog*>();
      ASSERT_NE(dialog, nullptr);
      dialog->reject();
      EXPECT_FALSE(runTask(std::move(answer)));
      delete page;
    }
  }
}

// An error on a listened stream must not reach the value callback; it ends up in the log with the
// exception's text.
TEST(PageMixin, StreamErrorsAreLoggedAsUnhandled) {
  TestPage page;
  LogCapture log;
  int calls = 0;
  page.listenStream<int>(Stream<int>::error(std::make_exception_ptr(std::runtime_error("feed broke"))),
                         [&](const int&) { ++calls; });
  // Runs the event loop until something is logged, as the error need not arrive during
  // registration.
  ASSERT_TRUE(spinUntil([&] { return !log.messages().isEmpty(); }));
  EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Unhandled stream error: feed broke")});
  EXPECT_EQ(calls, 0);
}

// The messenger is a child of the root, two levels above the page, so it must be found by way of
// the page's ancestors. After dispose() the same call must leave it empty.
TEST(PageMixin, SnackReachesTheNearestMessengerOnlyWhileMounted) {
  struct Case {
    const char* name;
    bool withMessenger;
    bool disposeFirst;
    QString expected;
  };
  const Case cases[] = {
      {"messenger above the page", true, false, QStringLiteral("Booking cancelled")},
      {"no messenger", false, false, QString()},
      {"page disposed", true, true, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget root;
    root.resize(400, 300);
    SnackMessenger* messenger = c.withMessenger ? new SnackMessenger(&root) : nullptr;
    auto* shell = new QWidget(&root);
    auto* page = new TestPage(shell);
    root.show();
    if (c.disposeFirst) page->dispose();
    page->showSnack(QStringLiteral("Booking cancelled"));
    // Without a messenger there is no text to compare; that case only makes the call.
    if (messenger) {
      EXPECT_EQ(messenger->currentText(), c.expected);
    }
  }
}

// Four ways to end the dialog, of which only the confirm button may answer true. Escape and
// closing the window must count as a refusal, not leave the task unanswered.
TEST(PageMixin, ConfirmAnswersYesOnlyThroughTheConfirmButton) {
  struct Case {
    const char* name;
    // Finds the buttons by object name, so those names are part of what the dialog must keep.
    std::function<void(QDialog*)> act;
    bool expected;
  };
  const Case cases[] = {
      {"confirm button", [](QDialog* d) { d->findChild<QPushButton*>("confirmDialogConfirm")->click(); }, true},
      {"cancel button", [](QDialog* d) { d->findChild<QPushButton*>("confirmDialogCancel")->click(); }, false},
      {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
      {"window closed", [](QDialog* d) { d->close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget root;
    theme_install::applyTo(AppTheme::light(), &root);
    root.resize(400, 300);
    auto* page = new TestPage(&root);
    root.show();
    Task<bool> answer = page->confirm(QStringLiteral("Sign and lock this note?"), QStringLiteral("It becomes read-only."),
                                      QStringLiteral("Sign and lock"), QStringLiteral("Cancel"), false);
    QDialog* dialog = nullptr;
    // Waits until the dialog is visible, not merely created, so that clicks and key presses reach
    // a shown window. The search is repeated each time, since it gives null until the dialog
    // exists.
    ASSERT_TRUE(spinUntil([&] {
      dialog = page->findChild<QDialog*>();
      return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->findChild<QLabel*>("confirmDialogTitle")->text(), QStringLiteral("Sign and lock this note?"));
    EXPECT_EQ(dialog->findChild<QLabel*>("confirmDialogMessage")->text(), QStringLiteral("It becomes read-only."));
    EXPECT_EQ(dialog->findChild<QPushButton*>("confirmDialogCancel")->text(), QStringLiteral("Cancel"));
    // The dialog must be ended before the task is awaited, because the answer depends on it.
    c.act(dialog);
    EXPECT_EQ(runTask(std::move(answer)), c.expected);
  }
}

// Reads the colour from the rendered button, so it covers the style that is really painted and not
// just a property.
TEST(PageMixin, DestructiveConfirmationUsesTheErrorColour) {
  // In the dark theme primary and error differ, so the two forms can be told apart.
  for (const bool destructive : {true, false}) {
    SCOPED_TRACE(destructive ? "destructive" : "plain");
    QWidget root;
    theme_install::applyTo(AppTheme::dark(), &root);
    root.resize(400, 300);
    auto* page = new TestPage(&root);
    root.show();
    Task<bool> answer = page->confirm(QStringLiteral("Delete recording?"), QStringLiteral("This cannot be undone."),
                                      QStringLiteral("Delete"), QStringLiteral("Cancel"), destructive);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      dialog = page->findChild<QDialog*>();
      return dialog && dialog->isVisible();
    }));
    auto* button = dialog->findChild<QPushButton*>("confirmDialogConfirm");
    const QImage image = button->grab().toImage();
    // A grabbed image is measured in device pixels, so the offset of 8 is scaled: at a ratio of 2
    // the sample is taken at x = 16. It lies near the left edge at half height, to meet the fill
    // and not the label.
    const QColor fill = image.pixelColor(8 * image.devicePixelRatio(), image.height() / 2);
    const AppColorScheme& cs = AppTheme::dark().colorScheme;
    EXPECT_EQ(fill.name(), (destructive ? cs.error : cs.primary).name());
    // Ends the dialog so that the task can finish before the root and its children are destroyed.
    dialog->reject();
    EXPECT_FALSE(runTask(std::move(answer)));
  }
}

}  // namespace

}  // namespace page_mixin_test

#include "page_mixin_test.moc"
