/*
 * Finds data files beside the binary that holds this code: the loader names that binary from a
 * function's address, and its data folder is searched before the application's.
 */
#include "base/files/module_folder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

QString moduleFolder() {
#if defined(_WIN32)
  HMODULE module = nullptr;
  // The handle is not counted, so no FreeLibrary is due.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&moduleFolder), &module)) {
    return {};
  }
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(module, path, DWORD(std::size(path)));
  // A path cut to fit returns the full buffer size, 1040, and counts as no folder.
  if (length == 0 || length >= std::size(path)) return {};
  return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
#else
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&moduleFolder), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
#endif
}

QStringList moduleDataFolders() {
  QStringList folders;
  if (const QString own = moduleFolder(); !own.isEmpty()) folders << own + QStringLiteral("/data");
  if (QCoreApplication::instance()) {
    const QString app = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    // For code linked into the executable both paths are equal, and one is kept.
    if (!folders.contains(app)) folders << app;
  }
  return folders;
}

QString moduleDataFile(const QString& relativePath) {
  for (const QString& folder : moduleDataFolders()) {
    const QString path = folder + QLatin1Char('/') + relativePath;
    // A folder of that name is passed over.
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}
