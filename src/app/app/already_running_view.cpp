#include "app/already_running_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/window_manager.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/system_color_scheme.h"
#include "ui/theme/theme_install.h"
#include "ui/theme/theme_mode_service.h"

AlreadyRunningView::AlreadyRunningView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AlreadyRunningView"));
  const QLocale locale = l10n::resolveAppLocale(LocaleService::instance().locale().value());
  setLocale(locale);
  setLayoutDirection(l10n::layoutDirection(locale));
  AppLocalizationsScope::install(this, AppLocalizationsDelegate::instance().load(locale));
  theme_install::install(AppTheme::forBrightness(resolveBrightness(ThemeModeService::instance().mode().value(),
                                                                   SystemColorScheme::instance().dark().value())),
                         this);
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  setWindowTitle(l10n.visit_keeping_alreadyRunningTitle());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(48, 48, 48, 48);
  column->setSpacing(16);
  column->addStretch(1);
  auto* title = new KvLabel({.text = l10n.visit_keeping_alreadyRunningTitle(), .fontSize = 22, .fontWeight = 600}, this);
  title->setObjectName(QStringLiteral("alreadyRunningTitle"));
  column->addWidget(title, 0, Qt::AlignHCenter);
  auto* body = new KvLabel(
      {.text = l10n.visit_keeping_alreadyRunningBody(), .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 4},
      this);
  body->setObjectName(QStringLiteral("alreadyRunningBody"));
  column->addWidget(body, 0, Qt::AlignHCenter);
  auto* close = new KvButton({.label = l10n.visit_keeping_alreadyRunningClose(),
                              .onPressed = [] { detach(WindowManager::instance().close(), "second start: close"); },
                              .primary = true},
                             this);
  close->setObjectName(QStringLiteral("alreadyRunningClose"));
  column->addWidget(close, 0, Qt::AlignHCenter);
  column->addStretch(1);
}
