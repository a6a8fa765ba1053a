/*
 * Makes sure the voice-activity model exists as a real file and returns its path.
 * ensureLocalModelPath finds the support folder, then has copyAssetIfNeeded compare and copy on a
 * pool thread, so that file access does not block the caller. Errors travel back inside a
 * CopyOutcome and are thrown again to whoever awaits the path.
 */
#include "recording/vad_model_repo.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include "base/errors/app_exception.h"
#include "base/files/app_dirs.h"

Q_LOGGING_CATEGORY(lcVadModel, "app.recording")

namespace {

// Carries a failure between threads as a value; a null `error` means the copy is in place.
struct CopyOutcome {
  std::exception_ptr error;
};

// Runs on a worker: copies the asset to `target` unless a copy of the asset's size is there.
CopyOutcome copyAssetIfNeeded(const QString& assetPath, const QString& target) {
  try {
    QFile asset(assetPath);
    if (!asset.open(QIODevice::ReadOnly)) {
      throw AppException(
          QStringLiteral("The voice-activity model asset %1 cannot be read: %2").arg(assetPath, asset.errorString()));
    }
    const QFileInfo existing(target);
    if (existing.exists()) {
      // Only the size is compared, not the content. A file of another size, or something that is
      // not a file, falls through to the warning and a new copy.
      if (existing.isFile() && existing.size() == asset.size()) return {};
      qCWarning(lcVadModel).noquote() << QStringLiteral("The voice-activity model copy has %1 bytes instead of %2; "
                                                        "copying it again")
                                             .arg(existing.size())
                                             .arg(asset.size());
    }
    const QByteArray bytes = asset.readAll();
    // readAll reports no failure by itself and returns what it could read, so a short result is
    // the sign of a read error.
    if (bytes.size() != asset.size()) {
      throw AppException(QStringLiteral("The voice-activity model asset %1 cannot be read: %2")
                             .arg(assetPath, asset.errorString()));
    }
    QSaveFile out(target);
    // The order matters: commit is reached only after a full write. On an earlier failure
    // QSaveFile discards its temporary file and leaves an existing target as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
      throw AppException(
          QStringLiteral("The voice-activity model cannot be written to %1: %2").arg(target, out.errorString()));
    }
    qCInfo(lcVadModel).noquote() << "Voice-activity model copied to" << target;
    return {};
  } catch (...) {
    return {std::current_exception()};
  }
}

}  // namespace

VadModelRepo::VadModelRepo() : VadModelRepo(&AppDirs::support, assetPath()) {}

VadModelRepo::VadModelRepo(FolderSource supportFolder, QString assetPath)
    : _supportFolder(std::move(supportFolder)), _assetPath(std::move(assetPath)) {}

QString VadModelRepo::modelFileInSupportDirectory(const QString& supportFolder) {
  return supportFolder + QStringLiteral("/silero_vad.onnx");
}

Task<QString> VadModelRepo::ensureLocalModelPath() const {
  // Copied before the first co_await; after it no member is read.
  const QString asset = _assetPath;
  Task<QString> folderLookup = _supportFolder();
  const QString folder = co_await std::move(folderLookup);
  const QString target = modelFileInSupportDirectory(folder);
  QFuture<CopyOutcome> copying = QtConcurrent::run(copyAssetIfNeeded, asset, target);
  const CopyOutcome outcome = co_await copying;
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return target;
}
