// A window set up as the root view sets up the application's: a catalogue scope, the theme, the
// locale with its layout direction and a snack messenger. Views of the login card are opened on it
// with fakes behind them.
#pragma once

#include <QAbstractAnimation>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_resolution.h"
#include "support/async_test.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "accounts/login/login_card.h"
#include "accounts/login/login_fakes.h"
#include "accounts/login/login_page.h"
#include "ui/widgets/modal_overlay.h"
#include "support/test_paths.h"

class LoginTestWindow {
 public:
  explicit LoginTestWindow(const QString& language = QStringLiteral("en"), bool dark = false, QSize size = {1280, 860}) {
    window.resize(size);
    setLanguage(language);
    theme_install::install(AppTheme::forBrightness(dark ? Brightness::Dark : Brightness::Light), &window);
    new SnackMessenger(&window);
    window.show();
  }

  // What the root view does on a change of language.
  void setLanguage(const QString& language) {
    const QLocale locale(language);
    window.setLocale(locale);
    window.setLayoutDirection(l10n::layoutDirection(locale));
    AppLocalizationsScope::install(&window, AppLocalizationsDelegate::instance().load(locale));
  }

  ModalOverlay* open(bool requireSignIn = true) {
    overlay = showLoginModal(&window, requireSignIn, deps, auth);
    page = static_cast<LoginPage*>(overlay->content());
    return overlay;
  }
  LoginCard* card() const { return page->card(); }
  LoginCardController& controller() const { return page->card()->controller(); }
  template <typename T>
  T* find(const QString& name) const {
    return overlay->findChild<T*>(name);
  }
  // Whether the dialog stands still: its fade-in and entrance have ended and no cross-fade runs
  // (a cross-fade's animations go with the content that faded out).
  bool settled() const {
    if (!overlay) return true;
    if (overlay->content()->graphicsEffect() || page->frame()->isEntering()) return false;
    return overlay->findChildren<QAbstractAnimation*>().isEmpty();
  }
  // Lets the pending layout work run and the transitions end.
  void settle() {
    pumpEvents(5);
    EXPECT_TRUE(spinUntil([this] { return settled(); })) << "the login dialog's transitions never ended";
  }

  // Saves the window as build/screenshots/<name>.png and gives the path.
  QString screenshot(const QString& name) {
    QDir().mkpath(QStringLiteral(DR_BINARY_DIR "/screenshots"));
    const QString path = QStringLiteral(DR_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png");
    window.grab().save(path);
    return path;
  }

  FakeLoginAuth auth;
  FakeLoginDependencies deps;
  QWidget window;
  ModalOverlay* overlay = nullptr;
  LoginPage* page = nullptr;
};
