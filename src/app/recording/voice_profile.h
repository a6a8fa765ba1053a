// The records of an enrolled voice profile and the consent given with it, and their JSON form (the
// local profile.json and its cloud copy). Keys are written in a fixed order; reading fills the
// optional keys with their defaults and fails (FormatError, TypeError) on text that is no JSON
// object, on a missing "profileId", "modelId", "dim" or "embedding", and on a value of the wrong
// type. A float vector travels as the standard Base64 text of its 32-bit little-endian floats.
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/time/precise_date_time.h"

struct VoiceConsent {
  static const QString kTextVersion;  // "voiceConsent.v1", the version of every new consent

  QString grantedAtIso;  // local time, ISO 8601 without a zone designator
  QString uid;           // who gave it; empty when nobody was signed in
  bool cloudBackup = false;
  QString textVersion = kTextVersion;

  static VoiceConsent fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const VoiceConsent&) const = default;
};

struct VoiceProfile {
  static const QString kDefaultWavFile;            // "enrollment.wav"
  static constexpr double kDefaultThreshold = 0.45;

  qint64 version = 1;
  QString profileId;
  QString modelId;
  qint64 dim = 0;
  std::vector<float> embedding;                    // normalised mean of the takes' embeddings
  std::vector<std::vector<float>> takeEmbeddings;  // one normalised embedding per take, in order
  double verifyScore = 0.0;
  double suggestedThreshold = kDefaultThreshold;
  PreciseDateTime createdAt;                       // local time
  QString enrollmentWavFile = kDefaultWavFile;
  VoiceConsent consent;

  static VoiceProfile fromJson(const nlohmann::ordered_json& json);
  // The UTF-8 text of profile.json, parsed; fails as fromJson does, and on text that is no JSON.
  static VoiceProfile fromJsonBytes(const QByteArray& utf8);
  // Fails (FormatError, in words for the user) when a vector of the profile does not have
  // `modelDim` values (by default its own "dim"): such a profile cannot be compared with what the
  // speaker model computes. Checked wherever a profile is read for use.
  void ensureFits(std::optional<qint64> modelDim = std::nullopt) const;
  nlohmann::ordered_json toJson() const;
  // profile.json as stored: compact UTF-8.
  QByteArray toJsonBytes() const;

  static QString encodeEmbedding(const std::vector<float>& values);
  // The whole floats the Base64 text holds; bytes past the last whole float are ignored. Fails
  // (FormatError) on text that is no Base64.
  static std::vector<float> decodeEmbedding(const QString& base64);

  // Floats compare by value.
  bool operator==(const VoiceProfile&) const = default;
};
