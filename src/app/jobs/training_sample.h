// The records of one training sample on its way from a finished on-device visit to the outbox:
// the plain request the background worker stages, the muted audio with its segment list, the
// sealed files with their envelope, and the bundle that goes into the outbox.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

#include "recording/transcript_turn.h"

// One recognizer segment of the sample as it is described in the metadata; the text travels only
// for a segment whose audio is kept.
struct TrainingSegmentInfo {
  qint64 startMs = 0;
  qint64 endMs = 0;
  int speaker = -1;
  QString label;
  bool kept = false;
  QString text;  // empty unless kept

  // "startMs", "endMs", "speaker", "label", "kept" and, only when kept, "text".
  nlohmann::ordered_json toJson() const;
};

// Everything the background worker needs, as plain data.
struct StageRequest {
  QString sampleId;
  QString lang;        // "sv", "en" or "uk"
  QString langSource;  // "explicit" or "model-default"
  QString modelId;     // "unknown" when the job names none
  std::optional<QString> speakerModelId;
  QString capturedIsoWeek;  // such as 2026-W50
  QByteArray wavBytes;
  QList<TranscriptTurn> asrSegments;
  std::optional<QList<TranscriptTurn>> turns;
  QStringList redactionTerms;
  QString rawTranscript;
  QString correctedTranscript;  // empty when the job has none
  QList<nlohmann::ordered_json> odontogramMarks;  // chart-mark payloads, sentences not yet redacted
  QString recipientPublicKeyBase64;  // the build's recipient key
};

struct AnonymizedSample {
  QByteArray wavBytes;  // a copy of the input, same length, muted outside the kept segments
  QList<TrainingSegmentInfo> segments;
  qint64 durationMs = 0;
  qint64 keptDurationMs = 0;
  int segmentsTotal = 0;
  int segmentsDropped = 0;
};

struct EncryptedTrainingSample {
  QByteArray sealedAudio;
  QByteArray sealedMeta;
  nlohmann::ordered_json envelope;
};

struct StagedBundle {
  QString sampleId;
  QString lang;
  QByteArray envelopeJson;
  QByteArray sealedMeta;
  QByteArray sealedAudio;
  nlohmann::ordered_json indexDoc;
};
