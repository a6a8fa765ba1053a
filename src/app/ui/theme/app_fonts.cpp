#include "ui/theme/app_fonts.h"
#include "base/files/resource_bytes.h"
#include "ui/ui_log.h"

#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

namespace app_fonts {

namespace {
QStringList& registered() {
  static QStringList families;
  return families;
}
}  // namespace

void ensureLoaded() {
  static bool loaded = false;
  if (loaded || !qGuiApp) return;
  loaded = true;
  const QDir dir(QStringLiteral(":/theme/fonts"));
  const QStringList files = dir.entryList(QDir::Files, QDir::Name);
  if (files.isEmpty()) qCWarning(lcUi).noquote() << "Bundled fonts missing: no files under :/theme/fonts";
  for (const QString& name : files) {
    // From the bundled bytes in place: registering by path would copy every file into memory.
    const int id = QFontDatabase::addApplicationFontFromData(resourceBytes(dir.filePath(name)));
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
