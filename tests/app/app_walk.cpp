#include "app/app_walk.h"

#include "app/app_walk_fit.h"
#include "app/app_walk_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScrollArea>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <functional>
#include <optional>

#include "accounts/plan_mode_service.h"
#include "app/my_app.h"
#include "app/startup.h"
#include "base/async/periodic_timer.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firebase_bootstrap.h"
#include "cloud/firebase_project_config.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/firestore/fs_database.h"
#include "onboarding/setup_guide_dialog.h"
#include "onboarding/tour_controller.h"
#include "onboarding/tour_shell_hooks.h"
#include "onboarding/views/tour_layer.h"
#include "recordings/upload_sync_service.h"
#include "schedule/views/desktop_schedule_views.h"
#include "shell/desktop_chrome.h"
#include "shell/home_scaffold.h"
#include "shell/shell_tabs.h"
#include "shell/title_bar_dialogs.h"
#include "support/async_test.h"
#include "support/drawn_whole.h"
#include "support/firestore_emulator.h"
#include "support/identity_harness.h"
#include "support/root_view_layers.h"
#include "support/test_paths.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_service.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/theme/reduced_motion.h"
#include "ui/widgets/focus_order.h"
#include "ui/widgets/modal_overlay.h"

namespace app_walk {

namespace {

const QString kPassword = QStringLiteral("Walk-Secret-123");

// The texts that the views cut on one line with an ellipsis by design where they have taken all the
// room their row has, and only those: the signed-in user's name in the sidebar of a fixed width (the
// address under it stays whole), a booking's patient and notes in the rows of the today card, and a
// checklist's name in its row of the visit audit card.
const QList<drawn_whole::Allowance> kCutByDesign = {
    {QStringLiteral("KvLabel"), QStringLiteral("sidebarUserLabel")},
    {QStringLiteral("KvLabel"), QStringLiteral("todayRowName")},
    {QStringLiteral("KvLabel"), QStringLiteral("todayRowNotes")},
    {QStringLiteral("KvLabel"), QStringLiteral("AuditProfileRow")},
};

// The views that are meant to fit: a scroll bar inside one of them means its content did not.
bool meantToFit(const QWidget* w) {
  for (const char* name :
       {"KvModalPage", "SetupGuideDialog", "TourVoicePanel", "TourTooltipCard", "TourWelcomeCard", "SettingsCard"})
    if (drawn_whole::inherits(w, QString::fromLatin1(name))) return true;
  return false;
}

// The scroll areas that scroll by design: all but those inside a view that is meant to fit.
bool scrollsByDesign(const QWidget* area) {
  for (const QWidget* p = area; p; p = p->parentWidget())
    if (meantToFit(p)) return false;
  return true;
}

// A timer that never ticks: the upload pass of the upload sync stays out of the walk.
struct StillTimer : PeriodicTimer {};

// What the walk runs on, once per process: a data folder of its own, a verified account signed in
// on the Auth emulator, the demo clinic seeded for it, and the services the start-up starts.
struct Clinic {
  QTemporaryDir home;
  std::unique_ptr<IdentityHarness> identity;
  std::unique_ptr<UploadSyncService> follower;
  StreamController<QStringList> connectivity;
  QString uid;
  QString failure;

  Clinic() {
    // The app's folders and preferences inside the walk's own home: the walk starts as a new
    // device does, with nothing chosen and nothing seen.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + "/Documents").toLocal8Bit());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    reduced_motion::setOverride(true);
    // Text cursors that stand still: the keyboard pass tells a focus ring by what changes with it.
    QApplication::setCursorFlashTime(0);

    identity = std::make_unique<IdentityHarness>(*IdentityHarness::emulatorAuthority());
    // An address of a usual length, new for every walk.
    const QString email = QStringLiteral("walk-%1@klinik.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    uid = identity->createVerifiedUser(email, kPassword);
    runTask(FirebaseBootstrap::ensureInitialized().wait());
    runTask(CloudAuth::signInWithEmailPassword(email, kPassword));
    failure = seed();

    UploadSyncService::Options options;
    options.checkConnectivity = []() -> Task<QStringList> { co_return QStringList{QStringLiteral("none")}; };
    options.connectivityChanges = [this] { return connectivity.stream(); };
    options.timers = [](std::chrono::milliseconds, std::function<void()>) -> std::unique_ptr<PeriodicTimer> {
      return std::make_unique<StillTimer>();
    };
    follower = std::make_unique<UploadSyncService>(std::move(options));
    follower->start();
    installAppBootstrap();
    PlanModeService::instance().start();
  }

  // The demo clinic as scripts/run seeds it, then a patient of long names booked today with long
  // notes, as clinics have them. Empty when it worked, else why not.
  QString seed() {
    QProcess node;
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(QStringLiteral("node"), {QStringLiteral(DR_SOURCE_DIR "/tools/dev_functions/seed_demo_clinic.js"),
                                        CloudProjectOptions::fromBuild().projectId,
                                        FirebaseProjectConfig::storageBucket(), uid});
    if (!node.waitForFinished(120000) || node.exitCode() != 0)
      return QStringLiteral("seeding the demo clinic failed: ") + QString::fromUtf8(node.readAll());
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(0, 0));
    const QString id = QStringLiteral("walk-patient-long");
    DocMap answers{{"firstName", "Karl-Fredrik Maximilian"},
                   {"lastName", "Östergren-Wahlström"},
                   {"personalId", "19780615-4471"},
                   {"phone", "070-987 65 43"},
                   {"email", "karl-fredrik.ostergren-wahlstrom@example.test"}};
    auto clinic = FsDatabase::instance().collection(QStringLiteral("clinics")).doc(uid);
    runTask(clinic.collection(QStringLiteral("patients"))
                .doc(id)
                .set(DocMap{{"fullName", "Karl-Fredrik Maximilian Östergren-Wahlström"},
                            {"firstName", "Karl-Fredrik Maximilian"},
                            {"lastName", "Östergren-Wahlström"},
                            {"personalId", "19780615-4471"},
                            {"email", "karl-fredrik.ostergren-wahlstrom@example.test"},
                            {"healthDeclaration", DocMap{{"answers", answers}, {"submittedAt", today.addDays(-3)}}},
                            {"createdAt", today.addDays(-3)}}));
    runTask(clinic.collection(QStringLiteral("bookings"))
                .doc(QStringLiteral("walk-booking-long"))
                .set(DocMap{{"patientId", id},
                            {"patientName", "Karl-Fredrik Maximilian Östergren-Wahlström"},
                            {"personalId", "19780615-4471"},
                            {"start", today.addSecs(16 * 3600)},
                            {"durationMin", 90},
                            {"notes", "Rotbehandlingsuppföljning och tandsköterskekonsultation efter käkledsundersökning"},
                            {"active", true},
                            {"createdAt", today.addDays(-3)},
                            {"updatedAt", today.addDays(-3)}}));
    return {};
  }

  static Clinic& get() {
    static Clinic* clinic = new Clinic();  // lives until the process ends, with the signed-in user
    return *clinic;
  }
};

// The widgets of a window that show `text` (a part of what they draw).
QWidget* shownWithText(const QWidget* root, const QString& text) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  for (QWidget* w : widgets)
    if (w->isVisible() && drawn_whole::drawnText(w).contains(text)) return w;
  return nullptr;
}

void click(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

class Walker {
 public:
  // `small`: a small screen at a large scale, where a view meant to fit may scroll instead.
  Walker(QString language, QSize size, QWidget* window, bool keys, bool small = false)
      : _language(std::move(language)), _size(size), _window(window), _keys(keys), _small(small) {
    _shots = qEnvironmentVariable("DIZODU_WALK_SHOTS");
    if (!_shots.isEmpty()) QDir().mkpath(_shots);
  }

  QStringList findings() const { return _findings; }
  bool shooting() const { return !_shots.isEmpty() && QGuiApplication::platformName() == u"xcb"; }

  // What `root` draws short now, once it has settled (it is given some time to: views lay out
  // over several turns of the event loop).
  void check(const QString& stop, const QWidget* root) {
    QStringList found;
    spinUntil(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
          if (_small)
            found = drawn_whole::shortTexts(root, kCutByDesign, [](const QWidget*) { return true; });
          else
            found = drawn_whole::shortTexts(root, kCutByDesign, scrollsByDesign) +
                    drawn_whole::scrollBarsInFittingViews(root, meantToFit);
          return found.isEmpty();
        },
        3000);
    for (const QString& f : found) note(stop, f);
    shoot(stop);
  }

  // The keyboard's pass over the stop, at the size the keyboard is walked at: its controls are those
  // of `scope`; a `modal` one keeps the focus inside.
  void keyboard(const QString& stop, QWidget* scope, bool modal) {
    if (!_keys || !scope) return;
    for (const QString& f : app_walk_keys::pass(_window, scope, modal)) note(stop, f);
  }
  bool walksKeys() const { return _keys; }

  // Whether the stop fits the screen the walk gives the window (its size).
  void fits(const QString& stop, const QWidget* shell) {
    for (const QString& f : app_walk_fit::findings(_window, _size, shell)) note(stop, f);
  }

  void note(const QString& stop, const QString& what) {
    _findings << QStringLiteral("%1 · %2 · %3x%4: %5").arg(stop, _language).arg(_size.width()).arg(_size.height()).arg(what);
  }

  void shoot(const QString& stop) {
    if (_shots.isEmpty() || QGuiApplication::platformName() != u"xcb") return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->repaint();
    QGuiApplication::sync();
    QString name = stop;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QString path = QStringLiteral("%1/%2-%3x%4-%5.png").arg(_shots, _language).arg(_size.width()).arg(_size.height()).arg(name);
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
  }

 private:
  QString _language;
  QSize _size;
  QWidget* _window;
  bool _keys;
  bool _small;
  QString _shots;
  QStringList _findings;
};

// The root view inside a plain view, as the engine's view holds it in the product.
struct Window : root_view_layers::RootViewHost {
  using RootViewHost::RootViewHost;
  HomeScaffold* shell() const {
    auto* chrome = qobject_cast<DesktopChrome*>(app->content());
    return chrome ? qobject_cast<HomeScaffold*>(chrome->child()) : nullptr;
  }
  DesktopChrome* chrome() const { return qobject_cast<DesktopChrome*>(app->content()); }
};

// The setup guide's steps, one after the other, then closed: with the tour started when `tour`.
void walkSetupGuide(Walker& walker, Window& w, bool tour) {
  ModalOverlay* overlay = nullptr;
  if (!spinUntil([&] { return (overlay = ModalOverlay::find(w.app, QString::fromLatin1(SetupGuideDialog::kOverlayName))); }, 30000)) {
    walker.note(QStringLiteral("Setup guide"), QStringLiteral("the guide did not open"));
    return;
  }
  auto* guide = qobject_cast<SetupGuideDialog*>(overlay->content());
  if (!guide) {
    walker.note(QStringLiteral("Setup guide"), QStringLiteral("the overlay holds no guide"));
    return;
  }
  QPointer<SetupGuideDialog> alive(guide);
  for (int step = 1; alive && step <= 12; ++step) {
    spinUntil([&] { return !alive || (!alive->isCrossFading() && !app_walk_keys::spinning(alive)); }, 10000);
    if (!alive) break;
    walker.check(QStringLiteral("Setup guide step %1").arg(step), alive);
    walker.keyboard(QStringLiteral("Setup guide step %1").arg(step), overlay, true);
    if (!alive) break;
    PillButton* next = alive->continueButton();
    if (!next || !next->isVisible()) break;
    click(next);
  }
  if (alive) alive->finish(tour);
  spinUntil([&] { return !ModalOverlay::find(w.app, QString::fromLatin1(SetupGuideDialog::kOverlayName)); }, 10000);
  // The guide starts the tour once it has gone.
  if (tour) spinUntil([&] { return TourController::instance().phase() == TourPhase::running; }, 10000);
}

// The texts and controls of the page that the step's card covers (those of the step's element
// among them), where they show; the tour's own views are not the page.
QStringList coveredByCard(const QWidget* card, const QWidget* layer, const QWidget* window) {
  QStringList covered;
  if (!card) return covered;
  const QRect cardRect(card->mapTo(window, QPoint(0, 0)), card->size());
  const auto tours = [&](const QWidget* w) { return w == card || card->isAncestorOf(w) || (layer && layer->isAncestorOf(w)); };
  const auto seenIn = [&](const QWidget* w) {
    return drawn_whole::unclipped(w, [](const QWidget*) { return false; }).translated(w->mapTo(window, QPoint(0, 0)));
  };
  QList<const QWidget*> controls;
  for (const QWidget* c : app_walk_keys::controlsOf(window)) {
    if (tours(c) || !cardRect.intersects(seenIn(c))) continue;
    controls << c;
    covered << QStringLiteral("the card covers the control %1").arg(app_walk_keys::nameOf(c));
  }
  for (const QWidget* leaf : window->findChildren<QWidget*>()) {
    if (!leaf->isVisible() || tours(leaf) || drawn_whole::hasVisibleChildWidget(leaf)) continue;
    if (std::any_of(controls.begin(), controls.end(), [&](const QWidget* c) { return c == leaf || c->isAncestorOf(leaf); })) continue;
    const QString text = drawn_whole::drawnText(leaf);
    if (text.trimmed().isEmpty() || !cardRect.intersects(seenIn(leaf))) continue;
    covered << QStringLiteral("the card covers %1 \"%2\"").arg(drawn_whole::placeOf(leaf), text.left(40));
  }
  return covered;
}

// The tour from its first step to its voice step, then skipped.
void walkTour(Walker& walker, Window& w) {
  TourController& tour = TourController::instance();
  if (tour.phase() != TourPhase::running) tour.startTour();
  HomeScaffold* shell = w.shell();
  auto* layer = shell ? qobject_cast<TourLayer*>(shell->tourLayer()) : nullptr;
  if (!layer) {
    walker.note(QStringLiteral("Tour"), QStringLiteral("the shell shows no tour layer"));
    return;
  }
  for (int guard = 0; guard < 20 && tour.phase() == TourPhase::running; ++guard) {
    const TourStep step = *tour.currentStep();
    const QString stop = QStringLiteral("Tour step %1 (%2)").arg(tour.index() + 1).arg(step.id);
    if (step.actionTab) {
      // The step asks for a tab: its card stands beside the sidebar's entry; "Take me there".
      spinUntil([&] { return layer->tooltipCard() && layer->tooltipCard()->isVisible(); }, 10000);
    }
    // Placed: shown for its step, and in sight once the layer has the window's new size (a window
    // system resizes the window a while after it is asked to).
    const bool placed = spinUntil(
        [&] {
          const QWidget* card = layer->tooltipCard();
          return card && card->isVisible() && layer->anchorRect().has_value() && tour.onStepScreen() &&
                 drawn_whole::unclipped(card, [](const QWidget*) { return false; }).size() == card->size();
        },
        15000);
    if (!placed) {
      // What was missing, for the finding.
      const QWidget* card = layer->tooltipCard();
      QString state;
      if (!card) state = QStringLiteral("no card");
      else if (!card->isVisible()) state = QStringLiteral("the card hidden");
      else if (!layer->anchorRect()) state = QStringLiteral("no element measured");
      else if (!tour.onStepScreen()) state = QStringLiteral("not on the step's tab");
      else {
        const QRect seen = drawn_whole::unclipped(card, [](const QWidget*) { return false; });
        state = QStringLiteral("the card %1x%2 at %3,%4 in a layer %5x%6, %7x%8 of it in sight")
                    .arg(card->width()).arg(card->height()).arg(card->x()).arg(card->y())
                    .arg(layer->width()).arg(layer->height()).arg(seen.width()).arg(seen.height());
      }
      walker.note(stop, QStringLiteral("the step's card and element did not show (%1)").arg(state));
      walker.shoot(stop + QStringLiteral(" not shown"));
    } else {
      walker.check(stop, layer->tooltipCard());
      walker.keyboard(stop, layer->tooltipCard(), false);
      // The card is placed anew once it has its height: what it covers is taken once it has settled.
      QStringList covered;
      spinUntil([&] { return (covered = coveredByCard(layer->tooltipCard(), layer, w.view.window())).isEmpty(); }, 3000);
      for (const QString& c : covered) walker.note(stop, c);
      if (!covered.isEmpty()) walker.shoot(stop + QStringLiteral(" covered"));
    }
    const int before = tour.index();
    tour.next();
    spinUntil([&] { return tour.phase() != TourPhase::running || tour.index() != before; }, 10000);
  }
  if (tour.phase() == TourPhase::voice) {
    const QString stop = QStringLiteral("Tour voice step");
    if (!spinUntil([&] { return layer->voicePanel() && layer->voicePanel()->isVisible(); }, 10000)) {
      walker.note(stop, QStringLiteral("the voice panel did not show"));
    } else {
      walker.check(stop, layer->voicePanel());
      walker.keyboard(stop, layer->voicePanel(), true);
    }
    tour.skipVoice();
  }
  tour.endTour();
  spinUntil([&] { return tour.phase() == TourPhase::ended; });
}

// Goes to a tab as a user of the keyboard does: Return on its entry of the sidebar or, in a narrow
// window, of the drawer the top bar's menu button opens (each entry reached by Tab from the drawer's
// first). The drawer must take the keys without a crash, close once an entry is taken, and close by
// Escape on any of its entries with the focus back on the menu button. Empty, or what went wrong.
QStringList navigateByKeyboard(Window& w, ShellTabId id) {
  QStringList found;
  DesktopShellFrame* frame = w.shell() ? w.shell()->frame() : nullptr;
  const QString name = shell_tabs::nameOf(id);
  if (!frame) return {QStringLiteral("the shell shows no frame")};
  QWidget* window = w.view.window();
  window->activateWindow();
  (void)QTest::qWaitForWindowActive(window, 2000);
  const auto openDrawer = [&]() -> bool {
    QWidget* menu = frame->topbar() ? frame->topbar()->menuButton() : nullptr;
    if (!menu) return false;
    menu->setFocus(Qt::TabFocusReason);
    QTest::keyClick(menu, Qt::Key_Return);
    return spinUntil([&] { return frame->isDrawerOpen() && frame->drawer()->isVisible(); }, 3000);
  };
  // Tab from the drawer's first entry to the one of `tab`.
  const auto tabTo = [&](QWidget* entry) -> bool {
    for (int presses = 0; presses < 20 && QApplication::focusWidget() != entry; ++presses)
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
    return QApplication::focusWidget() == entry;
  };
  QWidget* entry = nullptr;
  if (frame->topbar()) {
    // First Escape from this tab's entry: the drawer closes and the menu button has the focus.
    if (!openDrawer()) return {QStringLiteral("the menu button does not open the drawer by Return")};
    entry = frame->drawer()->entry(name);
    if (!entry || !tabTo(entry)) return {QStringLiteral("Tab does not reach the drawer's entry %1").arg(name)};
    QTest::keyClick(entry, Qt::Key_Escape);
    if (!spinUntil([&] { return !frame->isDrawerOpen(); }, 3000))
      found << QStringLiteral("Escape on the drawer's entry %1 does not close the drawer").arg(name);
    else if (QApplication::focusWidget() != frame->topbar()->menuButton())
      found << QStringLiteral("after Escape on the drawer the focus is on %1, not on its menu button")
                   .arg(QApplication::focusWidget() ? app_walk_keys::nameOf(QApplication::focusWidget()) : QStringLiteral("nothing"));
    if (!openDrawer()) return found << QStringLiteral("the menu button does not open the drawer again");
    entry = frame->drawer()->entry(name);
    if (!entry || !tabTo(entry)) return found << QStringLiteral("Tab does not reach the drawer's entry %1").arg(name);
  } else if (frame->sidebar()) {
    entry = frame->sidebar()->entry(name);
    if (!entry) return {QStringLiteral("the sidebar has no entry %1").arg(name)};
    entry->setFocus(Qt::TabFocusReason);
  }
  const QPointer<QWidget> alive(frame);
  QTest::keyClick(entry, Qt::Key_Return);
  if (!alive) return found << QStringLiteral("the frame went with Return on the entry %1").arg(name);
  if (frame->topbar() && !spinUntil([&] { return !frame->isDrawerOpen(); }, 3000))
    found << QStringLiteral("the drawer stays open after Return on its entry %1").arg(name);
  return found;
}

// After going to a tab the focus is in its page (its first control, or the page while its controls
// come), never the window's menus or the navigation; empty, or what is wrong.
QString focusAfterNavigation(Window& w, ShellTabId id) {
  QWidget* page = w.shell() ? w.shell()->page(id) : nullptr;
  QWidget* focus = QApplication::focusWidget();
  if (!page) return {};
  if (focus && (focus == page || page->isAncestorOf(focus))) {
    // Where the page holds the focus itself, Tab goes on into it (a page without controls keeps it).
    if (focus != page || focus_order::reachable(page).isEmpty()) return {};
    QTest::keyClick(page, Qt::Key_Tab);
    focus = QApplication::focusWidget();
    if (focus && page->isAncestorOf(focus)) return {};
    return QStringLiteral("Tab from the page goes to %1, not into the page")
        .arg(focus ? app_walk_keys::nameOf(focus) : QStringLiteral("nothing"));
  }
  return QStringLiteral("after going to the tab the focus is on %1, not in its page")
      .arg(focus ? app_walk_keys::nameOf(focus) : QStringLiteral("nothing"));
}

// A tab of the shell, once it shows what `ready` waits for. Reached by the keyboard where the walk
// takes the keys or the window is narrow (the drawer), else chosen directly.
void walkTab(Walker& walker, Window& w, ShellTabId id, const std::function<bool(QWidget*)>& ready) {
  HomeScaffold* shell = w.shell();
  const QString name = shell_tabs::nameOf(id);
  const QString stop = QStringLiteral("Tab %1").arg(name);
  const bool byKeys = walker.walksKeys() || (shell->frame() && shell->frame()->topbar());
  if (byKeys) {
    for (const QString& f : navigateByKeyboard(w, id)) walker.note(stop, f);
  } else {
    shell->selectTabByName(name);
  }
  const bool shown = spinUntil(
      [&] {
        QWidget* page = w.shell() ? w.shell()->page(id) : nullptr;
        return page && page->isVisible() && !app_walk_keys::spinning(page) && (!ready || ready(page));
      },
      30000);
  if (!shown) walker.note(stop, QStringLiteral("the tab did not show its data"));
  if (byKeys)
    if (const QString f = focusAfterNavigation(w, id); !f.isEmpty()) walker.note(stop, f);
  walker.check(stop, &w.view);
  walker.fits(stop, w.shell());
  walker.keyboard(stop, &w.view, false);
}

// Opens a dialog with `open` (again while it does not show: what it needs may still load) and
// waits until it has faded in; none when it did not open.
KvModalPage* openDialog(Window& w, const std::function<void()>& open) {
  KvModalPage* page = nullptr;
  bool shown = false;
  for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
    open();
    shown = spinUntil([&] { return (page = KvModalPage::find(w.app)) && page->isVisible(); }, 2000);
  }
  if (!shown) return nullptr;
  spinUntil([&] { return !page->graphicsEffect(); }, 3000);
  return page;
}

void closeDialog(QPointer<ModalOverlay> overlay) {
  if (overlay) overlay->close();
  spinUntil([&] { return !overlay; }, 10000);
}

// The language of the app's views now.
QString shownLanguage(const Window& w) { return l10n::catalogueFor(w.app).localeName().left(2); }

// A change of language with the dialog open: the dialog keeps one language and direction and the
// page beneath stays drawn; once the dialog has closed, the app shows the new language (and then the
// walk's own again).
void languageChangeUnder(Walker& walker, Window& w, const QString& stop, const std::function<void()>& open) {
  const QString own = shownLanguage(w);
  const QString other = own == u"ar" ? QStringLiteral("en") : QStringLiteral("ar");
  const QString where = stop + QStringLiteral(", the language changed to ") + other;
  KvModalPage* page = openDialog(w, open);
  if (!page) return walker.note(where, QStringLiteral("the dialog did not open"));
  QPointer<ModalOverlay> overlay = page->overlay();
  const QPointer<QWidget> content = w.chrome();
  const Qt::LayoutDirection direction = page->layoutDirection();
  const QString title = page->titleView() ? drawn_whole::drawnText(page->titleView()) : QString();
  runTask(LocaleService::instance().setLocale(QLocale(other)));
  // As long as a user's next look takes, the dialog stays as it was.
  holdsFor(100, [&] { return overlay && page->isVisible() && page->layoutDirection() == direction; });
  if (!overlay || !page->isVisible()) walker.note(where, QStringLiteral("the dialog closed"));
  else if (page->layoutDirection() != direction ||
           (page->titleView() && drawn_whole::drawnText(page->titleView()) != title))
    walker.note(where, QStringLiteral("the dialog mixes two languages or directions"));
  if (!content || !content->isVisible() || !w.shell() || !w.shell()->page(w.shell()->currentTab()) ||
      !w.shell()->page(w.shell()->currentTab())->isVisible())
    walker.note(where, QStringLiteral("the page beneath the dialog is not drawn"));
  walker.check(where, page);
  walker.shoot(where);
  closeDialog(overlay);
  if (!spinUntil([&] { return shownLanguage(w) == other && w.shell() && w.shell()->isVisible(); }, 10000))
    walker.note(where, QStringLiteral("the app does not show the new language once the dialog has closed"));
  runTask(LocaleService::instance().setLocale(QLocale(own)));
  spinUntil([&] { return shownLanguage(w) == own && w.shell() && w.shell()->userState(); }, 10000);
}

// Opens a dialog (with the keyboard from `opener` where it names the control that opens it, else
// with `open`), checks it once it shows, and closes it. Where the walk takes the keys: Escape closes
// it and the focus goes back to the control that had it; the window's go-to shortcuts do nothing
// under it; and a change of language with it open follows the dialogs' rule.
void walkDialog(Walker& walker, Window& w, const QString& stop, const std::function<void()>& open,
                const std::function<QWidget*()>& opener = {}) {
  QPointer<QWidget> had;
  const std::function<void()> openIt = [&] {
    if (QWidget* control = opener && walker.walksKeys() ? opener() : nullptr) {
      control->setFocus(Qt::TabFocusReason);
      had = control;
      QTest::keyClick(control, Qt::Key_Return);
    } else {
      had = QApplication::focusWidget();
      open();
    }
  };
  KvModalPage* page = openDialog(w, openIt);
  if (!page) {
    walker.note(stop, QStringLiteral("the dialog did not open"));
    return;
  }
  QPointer<ModalOverlay> overlay = page->overlay();
  walker.check(stop, page);
  walker.keyboard(stop, overlay, true);
  if (walker.walksKeys() && overlay) {
    // The window's go-to keys act not beneath the dialog.
    const ShellTabId tab = w.shell()->currentTab();
    for (const int key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_Comma, Qt::Key_D, Qt::Key_R}) {
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus ? focus : w.view.window(), Qt::Key(key), Qt::ControlModifier);
    }
    if (!overlay || overlay->isClosing() || w.shell()->currentTab() != tab)
      walker.note(stop, QStringLiteral("the window's go-to shortcuts act beneath the dialog"));
  }
  if (walker.walksKeys() && overlay) {
    // Escape closes a dialog, wherever its focus is; the focus goes back where it was.
    app_walk_keys::pressEscape(&w.view);
    if (!spinUntil([&] { return !overlay || overlay->isClosing(); }, 3000)) {
      walker.note(stop, QStringLiteral("Escape does not close the dialog"));
    } else if (had && had->isVisible() && QApplication::focusWidget() != had) {
      QWidget* now = QApplication::focusWidget();
      walker.note(stop, QStringLiteral("after the dialog the focus is on %1, not on %2, which had it")
                            .arg(now ? app_walk_keys::nameOf(now) : QStringLiteral("nothing"), app_walk_keys::nameOf(had)));
    }
  }
  closeDialog(overlay);
  if (walker.walksKeys()) languageChangeUnder(walker, w, stop, openIt);
}

// At a size that the walk fits the app to (a screen's room at a scale): the tour's steps and every
// tab, each drawn whole and within the screen.
void walkFitting(Walker& walker, Window& w) {
  spinUntil([&] { return w.shell()->place().firstRunAsked; }, 10000);
  walkTour(walker, w);
  const QString anna = QStringLiteral("Anna Lindqvist");
  const auto showing = [](const QString& text) { return [text](QWidget* page) { return shownWithText(page, text) != nullptr; }; };
  walkTab(walker, w, ShellTabId::dashboard, showing(anna));
  walkTab(walker, w, ShellTabId::schedule, showing(anna));
  walkTab(walker, w, ShellTabId::recordings, showing(anna));
  walkTab(walker, w, ShellTabId::patient, showing(anna));
  for (const ShellTabId id : {ShellTabId::scan, ShellTabId::analytics, ShellTabId::forms, ShellTabId::settings}) walkTab(walker, w, id, {});
}

void walkAt(Walker& walker, Window& w, bool firstSize, bool whole) {
  if (!spinUntil([&] { return w.shell() && w.shell()->userState() && w.shell()->userState()->isSignedIn; }, 30000)) {
    walker.note(QStringLiteral("Start"), QStringLiteral("the shell did not sign in"));
    return;
  }
  if (!whole) {
    walkFitting(walker, w);
    return;
  }
  // The guide opens by itself on the first start; later it is opened from the shell.
  if (!firstSize) {
    spinUntil([&] { return w.shell()->place().firstRunAsked; }, 10000);
    TourShellHooks::product().showSetupGuide(w.shell());
  }
  walkSetupGuide(walker, w, true);
  walkTour(walker, w);

  // Held here: the walk changes the language with each dialog open and back.
  const std::shared_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(QLocale(shownLanguage(w)));
  const AppLocalizations& l10n = *catalogue;
  const QString anna = QStringLiteral("Anna Lindqvist");
  const auto showing = [](const QString& text) { return [text](QWidget* page) { return shownWithText(page, text) != nullptr; }; };
  walkTab(walker, w, ShellTabId::dashboard, showing(anna));
  walkTab(walker, w, ShellTabId::schedule, showing(anna));
  QWidget* schedule = w.shell()->page(ShellTabId::schedule);
  if (QWidget* week = shownWithText(schedule, l10n.schedulePage_week())) {
    click(week);
    // The week's own grid shows the booking (the day view's may still show it while the week loads).
    spinUntil(
        [&] {
          for (QWidget* grid : schedule->findChildren<KvWeekGrid*>())
            if (grid->isVisible() && shownWithText(grid, anna)) return true;
          return false;
        },
        10000);
    walker.check(QStringLiteral("Schedule week"), &w.view);
    walker.keyboard(QStringLiteral("Schedule week"), &w.view, false);
    if (QWidget* day = shownWithText(schedule, l10n.schedulePage_day())) click(day);
  }
  walkDialog(
      walker, w, QStringLiteral("Booking editor"),
      [&] {
        if (QWidget* add = shownWithText(w.shell()->page(ShellTabId::schedule), l10n.schedulePage_newBooking())) click(add);
      },
      [&]() -> QWidget* { return shownWithText(w.shell()->page(ShellTabId::schedule), l10n.schedulePage_newBooking()); });

  walkTab(walker, w, ShellTabId::recordings, showing(anna));
  QWidget* recordings = w.shell()->page(ShellTabId::recordings);
  if (QWidget* row = shownWithText(recordings, anna)) {
    click(row);
    spinUntil([&] { return shownWithText(recordings, QStringLiteral("19850312-2389")) != nullptr; }, 15000);
    walker.check(QStringLiteral("Recording detail"), &w.view);
    walker.keyboard(QStringLiteral("Recording detail"), &w.view, false);
    // The confirmation before a recording is deleted, closed without deleting.
    walkDialog(
        walker, w, QStringLiteral("Delete recording"),
        [&] {
          if (QWidget* remove = shownWithText(w.shell()->page(ShellTabId::recordings), l10n.recordings_pane_deleteRecording()))
            click(remove);
        },
        [&]() -> QWidget* {
          return shownWithText(w.shell()->page(ShellTabId::recordings), l10n.recordings_pane_deleteRecording());
        });
  }

  walkTab(walker, w, ShellTabId::patient, showing(anna));
  if (QWidget* row = shownWithText(w.shell()->page(ShellTabId::patient), anna)) {
    click(row);
    QWidget* page = nullptr;
    const bool opened = spinUntil(
        [&] {
          page = w.app->findChild<QWidget*>(QStringLiteral("patientDetailPage"));
          return page && page->isVisible() && !app_walk_keys::spinning(page) && shownWithText(page, QStringLiteral("070-123 45 67"));
        },
        15000);
    if (!opened) walker.note(QStringLiteral("Patient page"), QStringLiteral("the patient's page did not show the patient"));
    walker.check(QStringLiteral("Patient page"), &w.view);
    // The page stands over the patients' list as a layer of its own: the keyboard stays on it.
    walker.keyboard(QStringLiteral("Patient page"), page ? qobject_cast<ModalOverlay*>(page->parentWidget()) : nullptr, true);
    if (page) {
      if (auto* back = page->findChild<QWidget*>(QStringLiteral("patientDetailBack"))) click(back);
      spinUntil([&] { return !w.app->findChild<QWidget*>(QStringLiteral("patientDetailPage")); }, 10000);
    }
  }

  walkTab(walker, w, ShellTabId::scan, {});
  walkTab(walker, w, ShellTabId::analytics, {});

  walkTab(walker, w, ShellTabId::forms, {});
  QWidget* forms = w.shell()->page(ShellTabId::forms);
  const std::pair<QString, QString> formTabs[] = {{QStringLiteral("Forms setup"), l10n.formsPage_tabSetup()},
                                                  {QStringLiteral("Forms questions"), l10n.formsPage_tabQuestions()},
                                                  {QStringLiteral("Forms translations"), l10n.formsPage_tabTranslations()},
                                                  {QStringLiteral("Forms messages"), l10n.formsPage_tabMessages()}};
  for (const auto& [stop, label] : formTabs) {
    QWidget* tab = shownWithText(forms, label);
    if (!tab) {
      walker.note(stop, QStringLiteral("no tab reads \"%1\"").arg(label));
      continue;
    }
    click(tab);
    walker.check(stop, &w.view);
    walker.keyboard(stop, &w.view, false);
  }

  walkTab(walker, w, ShellTabId::settings, {});
  if (walker.shooting()) {
    // A picture of each card of the settings, scrolled into sight.
    for (SettingsCard* card : w.shell()->page(ShellTabId::settings)->findChildren<SettingsCard*>()) {
      if (!card->isVisible()) continue;
      QScrollArea* pane = nullptr;
      for (QWidget* p = card->parentWidget(); p && !pane; p = p->parentWidget()) pane = qobject_cast<QScrollArea*>(p);
      if (!pane) continue;
      pane->ensureWidgetVisible(card, 0, 24);
      walker.shoot(QStringLiteral("Settings card %1").arg(card->props().number));
    }
  }

  walkDialog(walker, w, QStringLiteral("Keyboard shortcuts"), [&] { showTitleBarShortcutsModal(w.shell()); });
  walkDialog(walker, w, QStringLiteral("About"), [&] { showTitleBarAboutModal(w.shell()); });
}

}  // namespace

std::optional<QString> missingPeer() {
  if (!IdentityHarness::emulatorAuthority()) return IdentityHarness::missingEmulatorMessage();
  if (const auto why = FirestoreEmulator::missingReason()) return why;
  if (qEnvironmentVariableIsEmpty("FIREBASE_STORAGE_EMULATOR_HOST"))
    return QStringLiteral("FIREBASE_STORAGE_EMULATOR_HOST is not set: the walk needs the storage peer (scripts/test starts it)");
  return std::nullopt;
}

QStringList walk(const QString& language, const QList<QSize>& wholeSizes, const QList<QSize>& fittingSizes) {
  Clinic& clinic = Clinic::get();
  if (!clinic.failure.isEmpty()) return {clinic.failure};
  runTask(LocaleService::instance().setLocale(QLocale(language)));
  QStringList findings;
  // The guide opens by itself on the process's first start only (the device has seen it since).
  static bool first = true;
  for (const QSize& size : wholeSizes + fittingSizes) {
    Window w(size);
    const bool whole = wholeSizes.contains(size);
    // The keyboard is walked at the first size.
    Walker walker(language, size, &w.view, whole && size == wholeSizes.first(), !whole);
    walkAt(walker, w, first, whole);
    first = false;
    findings += walker.findings();
  }
  return findings;
}

}  // namespace app_walk
