#include "app/my_app.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLibraryInfo>
#include <QPropertyAnimation>
#include <QTranslator>
#include <QVBoxLayout>

#include "base/async/later.h"
#include "jobs/local_pipeline_service.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/focus_order.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/theme/system_color_scheme.h"
#include "ui/theme/theme_mode_service.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "shell/desktop_chrome.h"
#include "shell/home_scaffold.h"
#include "scans/views/scan_library_page.h"
#include "forms/views/forms_page.h"
#include "settings/settings_page.h"

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MyApp"));
  setProperty(ModalOverlay::kApplicationRootProperty, true);
  setWindowTitle(QStringLiteral("DizoduRorari"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _themeSub = ThemeModeService::instance().mode().listen([this](const ThemeMode&) { scheduleRebuild(); });
  _systemSchemeSub = SystemColorScheme::instance().dark().listen([this](const bool&) {
    if (ThemeModeService::instance().mode().value() == ThemeMode::System) scheduleRebuild();
  });
  _localeSub =
      LocaleService::instance().locale().listen([this](const std::optional<QLocale>&) { scheduleRebuild(); });
  rebuild();
  // Floating messages are shown at the bottom of the window, above whatever content is current.
  new SnackMessenger(this);
}

MyApp::~MyApp() {
  // The overlays go after this object's own part: none of them may call it back as it goes.
  for (ModalOverlay* overlay : findChildren<ModalOverlay*>(QString(), Qt::FindDirectChildrenOnly)) overlay->disconnect(this);
}

namespace {

// The toolkit's own texts of its standard controls, where the system has them for the language.
void installToolkitTranslations(const QLocale& locale) {
  static QTranslator* current = nullptr;
  if (current) {
    QCoreApplication::removeTranslator(current);
    delete current;
    current = nullptr;
  }
  auto* translator = new QTranslator();
  if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    current = translator;
  } else {
    delete translator;
  }
}

// Fades a picture of the old content out over the new one.
void crossFadeFrom(QWidget* host, const QPixmap& before) {
  auto* overlay = new QLabel(host);
  overlay->setTextFormat(Qt::PlainText);
  overlay->setObjectName(QStringLiteral("themeCrossFade"));
  overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
  overlay->setPixmap(before);
  overlay->setGeometry(host->rect());
  auto* effect = new QGraphicsOpacityEffect(overlay);
  overlay->setGraphicsEffect(effect);
  overlay->show();
  overlay->raise();
  auto* fade = new QPropertyAnimation(effect, "opacity", overlay);
  fade->setDuration(MyApp::kThemeAnimationMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  QObject::connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
  fade->start();
}

}  // namespace

// A change may come from a control inside the current content: the content is replaced on a later
// turn, after that control's handler has returned.
void MyApp::scheduleRebuild() {
  if (_rebuildScheduled) return;
  _rebuildScheduled = true;
  runLater(
      [this] {
        _rebuildScheduled = false;
        if (waitsForDialogs()) return;
        rebuild();
      },
      this);
}

// A dialog keeps the language it was built in: a new language waits until the dialogs open over the
// window have closed, so that no dialog mixes two languages or directions and the page beneath
// stays drawn; the new language comes with the close of the last one.
bool MyApp::waitsForDialogs() {
  const QLocale locale = l10n::resolveAppLocale(LocaleService::instance().locale().value());
  if (!_appliedLocale || *_appliedLocale == locale) return false;
  const QList<ModalOverlay*> open = ModalOverlay::keepingLanguage(this);
  if (open.isEmpty()) return false;
  for (ModalOverlay* overlay : open) {
    connect(overlay, &ModalOverlay::closed, this, &MyApp::scheduleRebuild, Qt::UniqueConnection);
    connect(overlay, &QObject::destroyed, this, &MyApp::scheduleRebuild, Qt::UniqueConnection);
  }
  return true;
}

void MyApp::rebuild() {
  const QLocale locale = l10n::resolveAppLocale(LocaleService::instance().locale().value());
  _appliedLocale = locale;
  setLocale(locale);
  setLayoutDirection(l10n::layoutDirection(locale));
  AppLocalizationsScope::install(this, AppLocalizationsDelegate::instance().load(locale));
  installToolkitTranslations(locale);
  // "System" follows the operating system's setting.
  const Brightness brightness = resolveBrightness(ThemeModeService::instance().mode().value(),
                                                  SystemColorScheme::instance().dark().value());
  // A change of brightness is animated: the old picture fades out over the new theme.
  const bool animate = _brightness && *_brightness != brightness && isVisible() && _content;
  const QPixmap before = animate ? grab() : QPixmap();
  _brightness = brightness;
  theme_install::install(AppTheme::forBrightness(brightness), this);

  HomeScaffold::Services services;
  if (_home) services.place = _home->place();
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  services.makePage = [](ShellTabId id, QWidget* parent) -> QWidget* {
    if (id == ShellTabId::scan) return new ScanLibraryPage(parent);
    // The Forms tab.
    if (id == ShellTabId::forms) return new FormsPage(parent);
    if (id == ShellTabId::settings) return new SettingsPage(parent);
    return nullptr;
  };
  ChromeServices chrome;
  // The job store is made at its first use (the Home tab's list, a recording), not for the chrome
  // before the first frame: a quit waits only for a store that exists by then.
  chrome.jobsAtQuit = [] { return LocalPipelineService::existing(); };
  _home = new HomeScaffold(std::move(services));
  _content = new DesktopChrome(_home, chrome);
  layout()->addWidget(_content);
  // A new child stands above its older siblings: the content goes to the bottom, below the open
  // overlays (a modal and its barrier, the snack messenger) that outlive the rebuild.
  _content->lower();
  if (animate) crossFadeFrom(this, before);
}

bool MyApp::focusNextPrevChild(bool next) {
  focus_order::moveInside(this, next);
  return true;
}
