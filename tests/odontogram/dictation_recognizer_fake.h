// The streaming recognizer chart dictation gets in tests and galleries: its voice detector is
// scripted and its recognition answers nothing, so the only texts are those the test hands to the
// recognizer's text callback itself.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "recording/streaming_recognizer.h"
#include "recording/vad_test_audio.h"
#include "support/fake_timers.h"

inline std::unique_ptr<StreamingRecognizer> silentDictationRecognizer(QString language, WhisperModel model,
                                                                      StreamingRecognizer::TextCallback onText,
                                                                      const QString& vadFolder,
                                                                      std::shared_ptr<vad_test::DetectorLog> log,
                                                                      FakeTimers& timers) {
  StreamingRecognizer::Services r;
  r.recognize = [](std::vector<float>, QString, WhisperModel) -> Task<std::optional<QString>> {
    co_return std::nullopt;
  };
  r.vadModels = VadModelRepo([vadFolder]() -> Task<QString> { co_return vadFolder; }, VadModelRepo::assetPath());
  r.detectors = [log](const VadSettings&, const QString&) -> std::unique_ptr<VoiceActivityDetector> {
    return std::make_unique<vad_test::ScriptedDetector>(log);
  };
  r.timers = timers.factory();
  r.correct = [](const QString& t) { return t; };
  return std::make_unique<StreamingRecognizer>(std::move(language), std::move(model), std::move(onText),
                                               StreamingRecognizer::Options{}, r);
}
