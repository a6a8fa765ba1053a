/*
 * Keeps a fixed table of model descriptions and answers questions about it: look up by id, group
 * by language, choose by memory. The table is built on first use, and the two family lists are
 * copies of its entries, picked out by id. A language tag is reduced to Swedish or not, which
 * selects the family; the memory size then selects the entry within it. The choice among
 * downloaded models walks the same family lists from the back, so their order is part of the
 * logic.
 */
#include "recording/whisper_model.h"

#include "model_sources_config.h"

namespace {

// One size serves every entry: entry() fills it in for all models, so a model with a token table
// of another length would need its own parameter.
constexpr qint64 kTokensBytes = 816730;
// These limits are used twice, as minRamMb in the catalogue and as thresholds in
// recommendedForLanguage. Sharing them keeps a recommended model's own memory need within the
// memory it was recommended for.
constexpr int kMediumRamMb = 4096;
constexpr int kLargeRamMb = 7168;

// Derives the three file names from one prefix: "small" gives "small-encoder.int8.onnx",
// "small-decoder.int8.onnx" and "small-tokens.txt". The names serve both as download names and as
// names on disk, so a changed prefix makes files already downloaded count as missing.
WhisperModel entry(const char* id, const char* label, const char* displayName, const char* baseUrl,
                   const char* filePrefix, qint64 encoderBytes, qint64 decoderBytes, int minRamMb, bool swedishTuned) {
  const QString prefix = QString::fromLatin1(filePrefix);
  return WhisperModel{
      .id = QString::fromLatin1(id),
      .label = QString::fromLatin1(label),
      .displayName = QString::fromLatin1(displayName),
      .baseUrl = QString::fromLatin1(baseUrl),
      .encoderFile = prefix + QStringLiteral("-encoder.int8.onnx"),
      .decoderFile = prefix + QStringLiteral("-decoder.int8.onnx"),
      .tokensFile = prefix + QStringLiteral("-tokens.txt"),
      .encoderBytes = encoderBytes,
      .decoderBytes = decoderBytes,
      .tokensBytes = kTokensBytes,
      .minRamMb = minRamMb,
      .swedishTuned = swedishTuned,
  };
}

// For ids written in this file only: an id that isn't in the catalogue reaches Q_UNREACHABLE,
// which is undefined behaviour. Ids from outside go through tryById. The reference points into the
// static catalogue and stays valid after the call.
const WhisperModel& byId(const char* id) {
  for (const WhisperModel& model : WhisperModelRegistry::all())
    if (model.id == QLatin1String(id)) return model;
  Q_UNREACHABLE();
}

}  // namespace

const QList<WhisperModel>& WhisperModelRegistry::all() {
  using namespace build_config;
  static const QList<WhisperModel> catalogue{
      entry("kb-whisper-small-int8", "Small", "KB-Whisper Small (Swedish-tuned, int8)", kWhisperKbModelsUrl,
            "kb-whisper-small", 112413422, 262200764, 0, true),
      entry("kb-whisper-medium-int8", "Medium", "KB-Whisper Medium (Swedish-tuned, int8)", kWhisperKbModelsUrl,
            "kb-whisper-medium", 374139799, 571012312, kMediumRamMb, true),
      entry("kb-whisper-large-int8", "Large", "KB-Whisper Large (Swedish-tuned, int8)", kWhisperKbModelsUrl,
            "kb-whisper-large", 766590129, 1008196358, kLargeRamMb, true),
      entry("whisper-small-int8", "Small", "Whisper Small (multilingual, int8)", kWhisperSmallModelUrl, "small",
            112442483, 262226114, 0, false),
      entry("whisper-medium-int8", "Medium", "Whisper Medium (multilingual, int8)", kWhisperMediumModelUrl, "medium",
            374196283, 571059257, kMediumRamMb, false),
      entry("whisper-turbo-int8", "Turbo", "Whisper Large-v3-Turbo (multilingual, int8)", kWhisperTurboModelUrl,
            "turbo", 674716297, 361080764, kLargeRamMb, false),
      entry("whisper-large-int8", "Large", "Whisper Large-v3 (multilingual, int8)", kWhisperLargeModelUrl, "large",
            766671982, 1008265203, kLargeRamMb, false),
  };
  return catalogue;
}

const QList<WhisperModel>& WhisperModelRegistry::swedishFamily() {
  static const QList<WhisperModel> family{byId("kb-whisper-small-int8"), byId("kb-whisper-medium-int8"),
                                          byId("kb-whisper-large-int8")};
  return family;
}

const QList<WhisperModel>& WhisperModelRegistry::multilingualFamily() {
  // Turbo and Large have the same minRamMb, so their order here decides between them:
  // bestDownloaded searches from the back and takes Large when both are downloaded.
  static const QList<WhisperModel> family{byId("whisper-small-int8"), byId("whisper-medium-int8"),
                                          byId("whisper-turbo-int8"), byId("whisper-large-int8")};
  return family;
}

std::optional<WhisperModel> WhisperModelRegistry::tryById(const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const WhisperModel& model : all())
    if (model.id == *id) return model;
  return std::nullopt;
}

WhisperModel WhisperModelRegistry::byIdOrFallback(const QString& id) {
  if (auto model = tryById(id)) return *model;
  return byId("kb-whisper-medium-int8");
}

bool WhisperModelRegistry::isSwedishLanguage(const std::optional<QString>& tag) {
  if (!tag) return false;
  const QString lower = tag->trimmed().toLower();
  // Takes the part before the first separator: " sv_SE " becomes "sv_se", end stops at 2 and "sv"
  // matches. "swe" has no separator, is compared whole and fails; an empty tag fails too.
  qsizetype end = 0;
  while (end < lower.size() && lower[end] != QLatin1Char('-') && lower[end] != QLatin1Char('_')) ++end;
  return QStringView(lower).left(end) == QLatin1String("sv");
}

const QList<WhisperModel>& WhisperModelRegistry::modelsForLanguage(const std::optional<QString>& tag) {
  return isSwedishLanguage(tag) ? swedishFamily() : multilingualFamily();
}

WhisperModel WhisperModelRegistry::recommendedForLanguage(int ramMb, const std::optional<QString>& tag) {
  const bool swedish = isSwedishLanguage(tag);
  // With 8192 MB, "sv-SE" gives the Swedish-tuned Large; with 6000 MB, "en" passes both limits and
  // gives the multilingual Medium.
  if (ramMb >= kLargeRamMb) return byId(swedish ? "kb-whisper-large-int8" : "whisper-large-int8");
  if (ramMb < kMediumRamMb) return byId(swedish ? "kb-whisper-small-int8" : "whisper-small-int8");
  return byId(swedish ? "kb-whisper-medium-int8" : "whisper-medium-int8");
}

std::optional<WhisperModel> WhisperModelRegistry::bestDownloaded(bool allowMultilingual,
                                                                 const QStringList& downloadedIds,
                                                                 const std::optional<QString>& preferredId,
                                                                 const WhisperModel& recommended) {
  // The preference wins without a memory check. A downloaded id that the catalogue doesn't know
  // falls through to the search below.
  if (preferredId && downloadedIds.contains(*preferredId)) {
    if (auto preferred = tryById(preferredId)) return preferred;
  }
  auto largestFitting = [&](const QList<WhisperModel>& family) -> std::optional<WhisperModel> {
    for (auto it = family.crbegin(); it != family.crend(); ++it) {
      // Compares with the recommended model's need, not with the device's memory. If Medium (4096)
      // is recommended and Large and Small are downloaded, Large (7168) is skipped and Small is
      // returned.
      if (it->minRamMb > recommended.minRamMb) continue;
      if (downloadedIds.contains(it->id)) return *it;
    }
    return std::nullopt;
  };
  if (auto own = largestFitting(recommended.swedishTuned ? swedishFamily() : multilingualFamily())) return own;
  if (allowMultilingual) return largestFitting(multilingualFamily());
  return std::nullopt;
}
