// The typefaces bundled with the application: font files in the "fonts" folder of the module's data
// folder (see base/files/module_folder.h), which the build fills.
#pragma once

#include <QString>
#include <QStringList>

namespace app_fonts {

inline const QString kInter = QStringLiteral("Inter");
inline const QString kJetBrainsMono = QStringLiteral("JetBrains Mono");
inline const QString kNotoSans = QStringLiteral("Noto Sans");
inline const QString kNotoNaskhArabic = QStringLiteral("Noto Naskh Arabic");

// Registers the bundled font files with the font database once per process. Needs a
// QGuiApplication; before one exists it does nothing (and tries again on the next call).
void ensureLoaded();

// The families registered from the bundled files (empty before `ensureLoaded` ran).
QStringList registeredFamilies();

// The families that back up a style's own family for scripts it lacks (Arabic, …).
QStringList fallbackFamilies();

}  // namespace app_fonts
