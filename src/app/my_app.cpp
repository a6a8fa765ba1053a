#include "my_app.h"

#include <QVBoxLayout>

#include "core/async/later.h"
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

QList<QLocale> MyApp::supportedLocales() {
  return {QLocale(QLocale::English), QLocale(QLocale::Swedish), QLocale(QLocale::Ukrainian),
          QLocale(QLocale::Arabic)};
}

QLocale MyApp::resolveLocale(const std::optional<QLocale>& chosen, const QStringList& deviceLanguages) {
  const QList<QLocale> supported = supportedLocales();
  auto match = [&](QLocale::Language language) -> std::optional<QLocale> {
    for (const QLocale& l : supported)
      if (l.language() == language) return l;
    return std::nullopt;
  };
  if (chosen) {
    if (auto l = match(chosen->language())) return *l;
  }
  for (const QString& tag : deviceLanguages) {
    if (auto l = match(QLocale(tag).language())) return *l;
  }
  return supported.first();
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
  const QLocale locale =
      resolveLocale(LocaleService::instance().locale().value(), QLocale::system().uiLanguages());
  setLocale(locale);
  setLayoutDirection(locale.textDirection());
  // The light and dark themes are applied here from ThemeModeService::instance().mode().

  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _content = new DesktopChrome(new HomeScaffold());
  layout()->addWidget(_content);
}
