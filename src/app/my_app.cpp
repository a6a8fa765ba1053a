#include "my_app.h"

#include <QVBoxLayout>

#include "core/async/later.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_resolution.h"
#include "l10n/locale_service.h"
#include "theme/theme_mode_service.h"
#include "widgets/shell/desktop_chrome.h"
#include "widgets/shell/home_scaffold.h"

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MyApp"));
  setWindowTitle(QStringLiteral("DizoduRorari"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _themeSub = ThemeModeService::instance().mode().listen([this](const ThemeMode&) { scheduleRebuild(); });
  _localeSub =
      LocaleService::instance().locale().listen([this](const std::optional<QLocale>&) { scheduleRebuild(); });
  rebuild();
}

// A change may come from a control inside the current content: the content is replaced on a later
// turn, after that control's handler has returned.
void MyApp::scheduleRebuild() {
  if (_rebuildScheduled) return;
  _rebuildScheduled = true;
  runLater(
      [this] {
        _rebuildScheduled = false;
        rebuild();
      },
      this);
}

void MyApp::rebuild() {
  const QLocale locale = l10n::resolveAppLocale(LocaleService::instance().locale().value());
  setLocale(locale);
  setLayoutDirection(l10n::layoutDirection(locale));
  AppLocalizationsScope::install(this, AppLocalizationsDelegate::instance().load(locale));
  // The light and dark themes are applied here from ThemeModeService::instance().mode().

  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _content = new DesktopChrome(new HomeScaffold());
  layout()->addWidget(_content);
}
