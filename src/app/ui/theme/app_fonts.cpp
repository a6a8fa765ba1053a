#include "ui/theme/app_fonts.h"
#include "base/files/module_folder.h"
#include "ui/ui_log.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

namespace app_fonts {

namespace {
QStringList& registered() {
  static QStringList families;
  return families;
}

// The folder of the bundled font files, or an empty string when there is none.
QString fontsFolder() {
  for (const QString& folder : moduleDataFolders()) {
    const QString fonts = folder + QStringLiteral("/fonts");
    if (QFileInfo(fonts).isDir()) return fonts;
  }
  return {};
}

}  // namespace

void ensureLoaded() {
  static bool loaded = false;
  if (loaded || !qGuiApp) return;
  loaded = true;
  const QString folder = fontsFolder();
  const QStringList files = folder.isEmpty() ? QStringList() : QDir(folder).entryList(QDir::Files, QDir::Name);
  if (files.isEmpty()) {
    qCWarning(lcUi).noquote() << "Bundled fonts missing: no files under" << moduleDataFolders().join(QStringLiteral(", "));
  }
  for (const QString& name : files) {
    // By path: the font engine maps the file and reads what it needs, and only while it needs it.
    const int id = QFontDatabase::addApplicationFont(QDir(folder).filePath(name));
    if (id < 0) {
      qCWarning(lcUi).noquote() << QStringLiteral("Font registration failed: ") + name;
      continue;
    }
    for (const QString& family : QFontDatabase::applicationFontFamilies(id))
      if (!registered().contains(family)) registered() << family;
  }
}

QStringList registeredFamilies() { return registered(); }

QStringList fallbackFamilies() { return {kNotoSans, kNotoNaskhArabic}; }

}  // namespace app_fonts
