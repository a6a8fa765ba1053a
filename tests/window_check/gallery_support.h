// What the gallery tools share: the check of their argument and display, and the picture of the
// whole screen (a grab of one widget would hide what is drawn over it, such as menus and modals).
#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <cstdio>
#include <optional>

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

// Saves the whole screen as <folder>/<name>.png and says so.
inline bool shoot(const QString& folder, const QString& name) {
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  const QString path = folder + u'/' + name + QStringLiteral(".png");
  const bool ok = screen.save(path);
  std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
  return ok;
}

}  // namespace gallery
