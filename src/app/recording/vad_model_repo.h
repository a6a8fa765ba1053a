// Where the voice-activity model comes from. The Silero model ships in the application's assets
// as "assets/silero_vad.onnx"; the speech library opens models by file path, so the model is
// copied to "<application-support>/silero_vad.onnx" and used from there. The copy is made when the
// file is missing, and remade when its size differs from the shipped asset's (a damaged copy
// would otherwise fail the check before every load); it is written to a temporary file and renamed,
// so an interrupted copy never stands under the final name.
#pragma once

#include <QString>
#include <functional>

#include "base/async/task.h"

class VadModelRepo {
 public:
  // The size of the shipped Silero model; other variants make the speech library end the process.
  static constexpr qint64 kModelBytes = 2327524;
  static QString assetPath() { return QStringLiteral(":/assets/silero_vad.onnx"); }

  using FolderSource = std::function<Task<QString>()>;

  // The application-support folder and the shipped asset.
  VadModelRepo();
  // Another folder and asset (tests).
  VadModelRepo(FolderSource supportFolder, QString assetPath);

  // The model file's path in the application-support folder, copied from the asset when needed.
  // Throws when the asset cannot be read or the copy cannot be written.
  Task<QString> ensureLocalModelPath() const;

  // "<support folder>/silero_vad.onnx".
  static QString modelFileInSupportDirectory(const QString& supportFolder);

 private:
  FolderSource _supportFolder;
  QString _assetPath;
};
