// Dictation end to end once: speech made by espeak-ng played into a real input device (a
// PulseAudio pipe source), captured by the recorder, cut by the real voice-activity detector and
// handed to a scripted decoder, becomes an entry once its text has settled.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "findings_test_support.h"
#include "odontogram/dictation_controller.h"
#include "platform/speech/sherpa_onnx_library.h"
#include "support/async_test.h"
#include "support/host_microphone.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace dictation_end_to_end_test {

TEST(DictationEndToEnd, SpokenPhraseBecomesAnEntry) {
  if (QStandardPaths::findExecutable("espeak-ng").isEmpty() || QStandardPaths::findExecutable("sox").isEmpty())
    GTEST_SKIP() << "espeak-ng or sox is not installed";
  QString whyNot;
  PulseAudioServer* server = PulseAudioEnvironment::server(&whyNot);
  ASSERT_TRUE(server) << whyNot.toStdString();

  QTemporaryDir dir;
  const QString spoken = dir.filePath("spoken.wav");
  const QString source = dir.filePath("source16k.wav");
  ASSERT_EQ(QProcess::execute("espeak-ng", {"-v", "sv", "-w", spoken, "karies sexton mesialt"}), 0);
  // Silence after the phrase, so that the detector closes its segment.
  ASSERT_EQ(QProcess::execute("sox", {spoken, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", source,
                                      "pad", "0.5", "2.5"}),
            0);

  HungFindingsPeer peer;
  FindingsRepository repo(QStringLiteral("19121212-1212"), {}, peer.options());
  int decoded = 0;
  DictationController::Services services;
  services.recognizers = [&](QString language, WhisperModel model, StreamingRecognizer::TextCallback onText) {
    StreamingRecognizer::Services r = StreamingRecognizer::defaultServices();
    r.recognize = [&decoded](std::vector<float> samples, QString, WhisperModel) -> Task<std::optional<QString>> {
      ++decoded;
      if (samples.size() < 1600) co_return std::nullopt;
      co_return QStringLiteral("karies 16 mesialt");
    };
    const QString folder = dir.path();
    r.vadModels = VadModelRepo([folder]() -> Task<QString> { co_return folder; }, VadModelRepo::assetPath());
    r.detectors = [](const VadSettings& settings, const QString& path) -> std::unique_ptr<VoiceActivityDetector> {
      static SherpaOnnxLibrary shipped(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
      return SherpaVoiceActivityDetector::create(shipped, settings, path, VadModelRepo::kModelBytes);
    };
    r.correct = [](const QString& t) { return t; };
    return std::make_unique<StreamingRecognizer>(language, model, std::move(onText), StreamingRecognizer::Options{},
                                                 std::move(r));
  };
  services.modelDownloaded = [](WhisperModel) -> Task<bool> { co_return true; };
  services.newWavPath = [&dir]() -> Task<QString> { co_return dir.filePath("odontogram_dict_1.wav"); };

  HostRecordPlugin host;
  DictationController dictation(QStringLiteral("clinicA"), QStringLiteral("sv"), repo, services);
  runTask(dictation.start());
  ASSERT_EQ(dictation.state(), DictationState::listening);
  ASSERT_TRUE(spinUntil([&] { return server->recordStreams() > 0; }, 20000)) << "the capture never connected";
  ASSERT_TRUE(server->feed(source));

  ASSERT_TRUE(spinUntil([&] { return !dictation.entries().isEmpty(); }, 60000))
      << "no entry; segments decoded: " << decoded << ", text: " << dictation.fullText().size() << " chars";
  const DictationEntry entry = dictation.entries().front();
  EXPECT_EQ(entry.parsed.fdi, 16);
  EXPECT_EQ(entry.parsed.type, FindingType::caries);
  EXPECT_EQ(surfacesShorthand(entry.parsed.surfaces), "M");
  EXPECT_EQ(dictation.entries().size(), 1);

  runTask(dictation.dispose());
  repo.dispose();
  EXPECT_TRUE(spinUntil([&] { return server->recordStreams() == 0; }, 20000)) << "the capture stayed open";
}

}  // namespace dictation_end_to_end_test
