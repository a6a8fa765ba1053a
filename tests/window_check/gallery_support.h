// What the gallery tools share: the check of their argument and display, and the picture of the
// whole screen (a grab of one widget would hide what is drawn over it, such as menus and modals).
#pragma once

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <optional>
#include <vector>

#include "support/firestore_emulator.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

namespace gallery {

// The folder for the pictures, made if missing; nothing (after a message) when the tool was started
// without one or away from a real X display (the scripts in scripts/lib run it under xvfb-run).
inline std::optional<QString> pictureFolder(int argc, char** argv, const char* tool) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder for the pictures>\n", tool);
    return std::nullopt;
  }
  if (QGuiApplication::platformName() != u"xcb") {
    std::fprintf(stderr, "%s needs a real X display (run scripts/lib/%s.sh)\n", tool, tool);
    return std::nullopt;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  return folder;
}

// pictureFolder for a gallery over the document-database emulator: also nothing (after the reason)
// when the emulator cannot be used.
inline std::optional<QString> pictureFolderOverEmulator(int argc, char** argv, const char* tool) {
  std::optional<QString> folder = pictureFolder(argc, argv, tool);
  if (!folder) return std::nullopt;
  if (const auto why = FirestoreEmulator::missingReason()) {
    std::fprintf(stderr, "%s\n", qPrintable(*why));
    return std::nullopt;
  }
  return folder;
}

// A gallery's window in one look: its layout direction, the theme of `brightness`, the texts of
// `locale` and the app's background, at 1280 × 900 from the screen's corner.
inline void dressWindow(QWidget* window, Brightness brightness, Qt::LayoutDirection direction, const QString& locale) {
  window->setLayoutDirection(direction);
  theme_install::install(AppTheme::forBrightness(brightness), window);
  AppLocalizationsScope::install(window, lookupAppLocalizations(locale));
  window->setGeometry(0, 0, 1280, 900);
  window->setAutoFillBackground(true);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, AppTheme::forBrightness(brightness).scaffoldBackground);
  window->setPalette(palette);
}

// The height of a gallery's window: `wanted`, or the screen's height on a shorter screen, so that a
// run with GALLERY_SCREEN=1280x720x24 shows whole windows of the default window size.
inline int windowHeight(int wanted) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? std::min(wanted, screen->geometry().height()) : wanted;
}

// Saves the whole screen as <folder>/<name>.png and says so.
// Paints every shown window now and hands the result to the display server, so that a picture
// taken next holds what the views draw at this moment (no waiting for a later paint).
inline void paintNow() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->repaint();
  QGuiApplication::sync();
}

inline bool shoot(const QString& folder, const QString& name) {
  paintNow();
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  const QString path = folder + u'/' + name + QStringLiteral(".png");
  const bool ok = screen.save(path);
  std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
  return ok;
}

// One look of a gallery: its texts, theme brightness and layout direction, and the picture's name.
template <typename Texts>
struct Variant {
  const char* name;
  const Texts* texts;
  Brightness brightness;
  Qt::LayoutDirection direction;
};

// The languages that GALLERY_LANGUAGES names ("sv,uk,ar"), each once in the light theme, in
// place of the usual looks: the sample texts of `arabic` for Arabic (from right to left), of
// `english` for the others, under the language's catalogue.
template <typename Texts>
std::vector<Variant<Texts>> languageLooks(const Texts& english, const Texts& arabic) {
  static std::deque<Texts> texts;
  static std::deque<std::string> names;
  std::vector<Variant<Texts>> variants;
  const QStringList codes =
      qEnvironmentVariable("GALLERY_LANGUAGES").split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString& code : codes) {
    const bool arabicCode = code == QLatin1String("ar");
    texts.push_back(arabicCode ? arabic : english);
    texts.back().locale = code;
    names.push_back(code.toStdString());
    variants.push_back({names.back().c_str(), &texts.back(), Brightness::Light,
                        arabicCode ? Qt::RightToLeft : Qt::LeftToRight});
  }
  return variants;
}

// English light and dark, then Arabic from right to left light and, unless left out, dark; or the
// languages of GALLERY_LANGUAGES when it is set and the texts name their language.
template <typename Texts>
std::vector<Variant<Texts>> looks(const Texts& english, const Texts& arabic, bool arabicDark = true) {
  if constexpr (requires(Texts t) { t.locale = QString(); }) {
    if (qEnvironmentVariableIsSet("GALLERY_LANGUAGES")) return languageLooks(english, arabic);
  }
  std::vector<Variant<Texts>> variants{
      {"light", &english, Brightness::Light, Qt::LeftToRight},
      {"dark", &english, Brightness::Dark, Qt::LeftToRight},
      {"arabic-rtl", &arabic, Brightness::Light, Qt::RightToLeft},
  };
  if (arabicDark) variants.push_back({"arabic-rtl-dark", &arabic, Brightness::Dark, Qt::RightToLeft});
  return variants;
}

// Builds `Gallery(texts, brightness, direction)` for each look, with the application's layout
// direction set first, shows its window and, once it is exposed and its posted events are sent,
// hands it to `shoot`, which says whether its pictures were made. False when any look failed.
template <typename Gallery, typename Texts, typename Shoot>
bool showEach(const std::vector<Variant<Texts>>& variants, Shoot&& shoot) {
  bool ok = true;
  for (const Variant<Texts>& v : variants) {
    QApplication::setLayoutDirection(v.direction);
    Gallery made(*v.texts, v.brightness, v.direction);
    made.window->show();
    if (!QTest::qWaitForWindowExposed(made.window.get())) {
      std::fprintf(stderr, "the %s window did not show\n", v.name);
      ok = false;
      continue;
    }
    QCoreApplication::sendPostedEvents();
    ok &= shoot(made, v);
  }
  return ok;
}

}  // namespace gallery
