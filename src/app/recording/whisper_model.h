// The seven Whisper models the system knows (int8 ONNX files for the recogniser): three
// Swedish-tuned and four multilingual ones, with their files, sizes and memory needs, and the rules
// that recommend one for the device's memory and the transcription language. The folders they are
// downloaded from are settings of the build.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct WhisperModel {
  QString id;           // folder name and preference value
  QString label;        // "Small", "Medium", "Large", "Turbo"
  QString displayName;
  QString baseUrl;      // each file is fetched from baseUrl + "/" + its name
  QString encoderFile;
  QString decoderFile;
  QString tokensFile;
  qint64 encoderBytes = 0;
  qint64 decoderBytes = 0;
  qint64 tokensBytes = 0;
  int minRamMb = 0;     // least total memory of the device the model is meant for
  bool swedishTuned = false;

  bool operator==(const WhisperModel&) const = default;
};

class WhisperModelRegistry {
 public:
  // The whole catalogue, in its fixed order (also the order downloaded models are collected in).
  static const QList<WhisperModel>& all();
  // Smallest to largest: Small, Medium, Large.
  static const QList<WhisperModel>& swedishFamily();
  // Smallest to largest: Small, Medium, Turbo, Large.
  static const QList<WhisperModel>& multilingualFamily();

  static std::optional<WhisperModel> tryById(const std::optional<QString>& id);
  // The entry with that id; the Swedish-tuned Medium model for an id outside the catalogue.
  static WhisperModel byIdOrFallback(const QString& id);

  // The tag trimmed and in lower case, split at "-" or "_", has "sv" as its first part.
  static bool isSwedishLanguage(const std::optional<QString>& tag);
  // The Swedish-tuned family for a Swedish tag, else the multilingual family.
  static const QList<WhisperModel>& modelsForLanguage(const std::optional<QString>& tag);
  // Large from 7168 MB, Small below 4096 MB, Medium between, of the family of the tag. Turbo never.
  static WhisperModel recommendedForLanguage(int ramMb, const std::optional<QString>& tag);
  // A downloaded model for a session: the preferred one when it is downloaded, else the largest
  // downloaded one of the recommended model's family that needs no more memory than the
  // recommended one, then (only when `allowMultilingual`) of the multilingual family; else none.
  static std::optional<WhisperModel> bestDownloaded(bool allowMultilingual, const QStringList& downloadedIds,
                                                    const std::optional<QString>& preferredId,
                                                    const WhisperModel& recommended);
};
