// The Home tab with the developer process-queue panel in a real window on an X server, for a look
// by eye: the panel while a run transcribes (a determinate bar with its percentage), then the
// sheet of queued files, then the result dialog of a run whose summary failed. In the light and
// the dark theme and in Arabic from right to left (the tool's own texts stay English and Swedish).
// scripts/lib/process_queue_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QTest>

#include "shell/dashboard_fakes.h"
#include "shell/dashboard_process_queue_actions.h"
#include "shell/dashboard_process_queue_dialogs.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace process_queue_gallery {

namespace {

struct Texts {
  QString locale;
};
const Texts kEnglish{QStringLiteral("en")};
const Texts kArabic{QStringLiteral("ar")};

ProcessQueueItem item(const QString& name) { return {name, QStringLiteral("u1/process-queue/") + name}; }

struct Gallery {
  DashboardFakes fakes;
  ValueNotifier<QString> label;
  ValueNotifier<std::optional<double>> value;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  DashboardPage* page = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QLocale(x.locale)));
    DashboardProcessQueueActions::autoRunScheduled() = true;  // the pictures choose what is open
    DashboardPage::Services services = fakes.page();
    DashboardProcessQueueActions actions;
    actions.progressLabel = &label;
    actions.progressValue = &value;
    actions.list = []() -> Task<QList<ProcessQueueItem>> {
      co_return QList<ProcessQueueItem>{item(QStringLiteral("visit.2024-11-28.wav")),
                                        item(QStringLiteral("long-consultation with a very long name, take 2.wav")),
                                        item(QStringLiteral("check-up.m4a"))};
    };
    actions.transcribeFull = [](ProcessQueueItem) -> Task<std::optional<ProcessQueueResult>> { co_return std::nullopt; };
    services.processQueue = actions;
    page = new DashboardPage(std::move(services), [](const QString&) {}, window.get());
    new SnackMessenger(window.get());
    window->setGeometry(0, 0, 1280, 900);
    page->setGeometry(0, 0, 1280, 900);
    label.set(QStringLiteral("Transkriberar… (12 avsnitt)"));
    value.set(0.42);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "process_queue_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString name = QString::fromLatin1(v.name);
    bool shot = gallery::shoot(*pictures, QStringLiteral("process-queue-panel-%1").arg(name));

    // The sheet of queued files.
    detach(g.page->processQueue().handleProcessQueue(g.page), "gallery: sheet");
    if (!QTest::qWaitFor([&] { return g.window->findChild<QWidget*>(QString::fromLatin1(process_queue_views::kSheetName)); },
                         5000)) {
      std::fprintf(stderr, "the %s sheet did not open\n", v.name);
      return false;
    }
    // Once it has slid in, the overlay takes the fading effect off its content.
    QWidget* sheetHost = g.window->findChild<QWidget*>(QString::fromLatin1(process_queue_views::kSheetName))->parentWidget();
    (void)QTest::qWaitFor([&] { return !sheetHost->graphicsEffect(); }, 5000);
    shot &= gallery::shoot(*pictures, QStringLiteral("process-queue-sheet-%1").arg(name));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : g.window.get(), Qt::Key_Escape);
    (void)QTest::qWaitFor(
        [&] { return !g.window->findChild<QWidget*>(QString::fromLatin1(process_queue_views::kSheetName)); }, 3000);

    // The result dialog of a run whose summary failed.
    g.label.set(QString());
    process_queue_views::showResult(g.page, QStringLiteral("visit.2024-11-28.wav"),
                                    ProcessQueueResult{std::nullopt,
                                                       QStringLiteral("Tandläkaren: Hej, hur har det gått sedan sist? "
                                                                      "Patienten: Det ilar när jag dricker kallt, uppe till höger. "
                                                                      "Tandläkaren: Karies på sexton mesialt, fyllningen på "
                                                                      "trettiosex ocklusalt är sliten.")});
    if (!QTest::qWaitFor(
            [&] {
              KvModalPage* dialog = KvModalPage::find(g.page);
              return dialog && dialog->backdropBlurred() && !dialog->graphicsEffect();
            },
            10000)) {
      std::fprintf(stderr, "the %s dialog did not settle\n", v.name);
      return false;
    }
    shot &= gallery::shoot(*pictures, QStringLiteral("process-queue-result-%1").arg(name));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace process_queue_gallery
