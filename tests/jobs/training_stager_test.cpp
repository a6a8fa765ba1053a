/*
 * Checks the steps that turn a finished recording into an uploadable training sample: choosing its
 * language, naming its week, collecting the terms to redact, and the staging itself. The small
 * helpers are tested with tables of input and expected output. The staging test builds one request
 * in which the patient's name occurs in the audio segments, the turns, the transcripts and a tooth
 * mark, seals it, opens it again with the Python script and looks for what must be gone and what
 * must remain.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "jobs/training_anonymizer.h"
#include "jobs/training_stager.h"
#include "training_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace training_stager_test {

using namespace training_test;
using Json = nlohmann::ordered_json;

namespace {

std::optional<QString> opt(const char* text) {
  // A null pointer means no value, while "" gives a value that is present but empty; the language
  // table uses both.
  if (!text) return std::nullopt;
  return QString::fromUtf8(text);
}

// Keeps the object's own order, so comparing with a list checks the order of the members along
// with their names.
QStringList keysOf(const Json& object) {
  QStringList keys;
  for (const auto& item : object.items()) keys << QString::fromStdString(item.key());
  return keys;
}

}  // namespace

TEST(TrainingStager, ResolvesTheSampleLanguage) {
  // A tag of sv, en or uk decides by itself, after trimming and lowering the case, even against a
  // Swedish model. With "auto", an empty tag or none, the model decides. Any other tag, such as
  // "de" or "sv-SE", yields no language although the model is Swedish.
  const struct {
    const char* tag;
    const char* model;
    const char* lang;  // none: no capture
    const char* source;
  } rows[] = {
      {"auto", "kb-whisper-small-int8", "sv", "model-default"},
      {" SV ", nullptr, "sv", "explicit"},
      {"en", "kb-whisper-small-int8", "en", "explicit"},
      {"uk", nullptr, "uk", "explicit"},
      {"de", "kb-whisper-small-int8", nullptr, "model-default"},
      {"sv-SE", "kb-whisper-small-int8", nullptr, "model-default"},
      {nullptr, "whisper-small-int8", nullptr, "model-default"},  // a known multilingual model
      {"", "kb-whisper-tiny-custom", "sv", "model-default"},       // unknown, of the Swedish family
      {"auto", "my-model", nullptr, "model-default"},
      {"auto", nullptr, nullptr, "model-default"},
  };
  for (const auto& row : rows) {
    const auto lang = training_stager::resolveLang(opt(row.tag), opt(row.model));
    EXPECT_EQ(lang, opt(row.lang)) << (row.tag ? row.tag : "<none>") << " / " << (row.model ? row.model : "<none>");
    // The source depends on the tag alone, so it reads "model-default" even in rows where no
    // language results.
    EXPECT_EQ(training_stager::langSource(opt(row.tag)), QString::fromLatin1(row.source)) << (row.tag ? row.tag : "<none>");
  }
}

TEST(TrainingStager, CaptureWeekAndRedactionTerms) {
  // ISO weeks belong to the year that holds their Thursday: Friday 1 January 2021 still falls in
  // week 53 of 2020, and Monday 30 December 2024 already opens week 1 of 2025. The week number is
  // padded to two digits.
  const struct {
    QDate date;
    const char* week;
  } weeks[] = {
      {QDate(2026, 12, 15), "2026-W51"}, {QDate(2021, 1, 1), "2020-W53"}, {QDate(2024, 12, 30), "2025-W01"},
      {QDate(2026, 1, 5), "2026-W02"},
  };
  for (const auto& row : weeks) EXPECT_EQ(training_stager::isoWeek(row.date), QString::fromLatin1(row.week));

  // The name is split at blanks and the single letter "B" is dropped, while the identity number is
  // trimmed and kept in one piece, hyphen included.
  EXPECT_EQ(training_stager::redactionTerms(QStringLiteral("  Anna  B  Svensson "), QStringLiteral(" 19800101-1234 ")),
            (QStringList{QStringLiteral("Anna"), QStringLiteral("Svensson"), QStringLiteral("19800101-1234")}));
  EXPECT_TRUE(training_stager::redactionTerms(QString(), QStringLiteral("  ")).isEmpty());
}

// The whole staging: what the recipient opens is the muted audio and a metadata object without
// the patient's personal data.
TEST(TrainingStager, StagedSampleOpensToMutedAudioAndCleanMetadata) {
  const RecipientKeys keys = makeRecipientKeys();
  StageRequest request;
  request.sampleId = QStringLiteral("5f0c1d2e-3a4b-4c5d-8e6f-708192a3b4c5");
  request.lang = QStringLiteral("sv");
  request.langSource = QStringLiteral("explicit");
  request.modelId = QStringLiteral("kb-whisper-small-int8");
  request.capturedIsoWeek = QStringLiteral("2026-W51");
  // Eight seconds at 32 bytes a millisecond, with no zero byte in the data, so a zero found later
  // can come only from muting.
  request.wavBytes = loudWav(8'000);
  // The middle segment holds a redaction term. The turns have slightly different times from the
  // segments, which shows below which of the two a value was taken from.
  request.asrSegments = {seg(0.0, 3.0, "karies på sexan"), seg(3.5, 5.0, "Svensson sa något", 1), seg(5.5, 7.5, "bra så")};
  request.turns = QList<TranscriptTurn>{seg(0.0, 3.2, "karies på sexan"), seg(3.2, 5.2, "Svensson sa något", 1),
                                        seg(5.2, 7.6, "bra så")};
  request.redactionTerms = {QStringLiteral("Anna"), QStringLiteral("Svensson")};
  request.rawTranscript = QStringLiteral("karies på sexan Svensson sa något bra så");
  request.correctedTranscript = QStringLiteral("Karies på sexan. Svensson sa något. Bra så där.");
  TranscriptMark mark;
  mark.fdi = 16;
  mark.type = FindingType::caries;
  // The name stands inside the mark's sentence, so the marks need redacting as well as the
  // transcript.
  mark.sentence = QStringLiteral("Anna har karies på 16");
  mark.start = 0;
  mark.end = 10;
  request.odontogramMarks = {training_stager::markPayload(mark)};
  request.recipientPublicKeyBase64 = QString::fromLatin1(keys.publicKey.toBase64());

  const auto bundle = stageTrainingSample(request);
  ASSERT_TRUE(bundle);
  QTemporaryDir dir;
  const auto write = [&](const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  write("envelope.json", bundle->envelopeJson);
  write("meta.json.enc", bundle->sealedMeta);
  write("audio.wav.enc", bundle->sealedAudio);
  const QString out = dir.filePath(QStringLiteral("open"));
  ASSERT_EQ(openWithPython(keys.privateKey, dir.path(), out), QString());

  QFile audioFile(QDir(out).filePath(QStringLiteral("audio.wav")));
  ASSERT_TRUE(audioFile.open(QIODevice::ReadOnly));
  const QByteArray audio = audioFile.readAll();
  // The same inputs run through the anonymizer directly must give identical bytes, so sealing and
  // opening add or lose nothing.
  EXPECT_EQ(audio, anonymizeSample(request.turns, request.redactionTerms, request.wavBytes, request.asrSegments)->wavBytes);
  // One second lies in the kept segment from 0 to 3 s, four seconds in the dropped one from 3.5 to
  // 5 s.
  EXPECT_TRUE(soundAt(audio, 1'000));
  EXPECT_FALSE(soundAt(audio, 4'000));  // the segment that names the patient

  QFile metaFile(QDir(out).filePath(QStringLiteral("meta.json")));
  ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
  const QByteArray metaBytes = metaFile.readAll();
  // Searches the raw bytes, so a name in any member is found, including one not checked by itself
  // below.
  EXPECT_FALSE(metaBytes.contains("Svensson"));
  EXPECT_FALSE(metaBytes.contains("Anna"));
  const Json meta = Json::parse(metaBytes.toStdString());
  EXPECT_EQ(keysOf(meta), QStringList({"schema", "schemaVersion", "sampleId", "lang", "langSource", "modelId",
                                       "speakerModelId", "redactorVersion", "capturedIsoWeek", "audio", "segments",
                                       "segmentsTotal", "segmentsDropped", "textSource", "turns", "werEstimate",
                                       "context"}));
  EXPECT_EQ(meta["schema"], "dizodurorari.training.v2");
  // The request sets no speaker model; the member is still written, as null.
  EXPECT_TRUE(meta["speakerModelId"].is_null());
  // The kept duration is the sum of the two kept segments, 3000 ms and 2000 ms, without the 150 ms
  // of padding.
  EXPECT_EQ(meta["audio"].dump(),
            R"({"format":"wav","sampleRate":16000,"channels":1,"bitsPerSample":16,"durationMs":8000,)"
            R"("keptDurationMs":5000,"muting":"keep-list","padMs":150})");
  EXPECT_EQ(meta["segmentsTotal"], 3);
  EXPECT_EQ(meta["segmentsDropped"], 1);
  ASSERT_EQ(meta["turns"].size(), 2u);  // the turn that names the patient is left out
  // This was the third turn of the request; its times are the turn's 5.2 and 7.6 s, not the
  // segment's 5.5 and 7.5.
  EXPECT_EQ(meta["turns"][1].dump(), R"({"startMs":5200,"endMs":7600,"speaker":0,"label":"dentist","text":"bra så"})");
  // One missing word out of the nine in the corrected text; differences in case and punctuation do
  // not count as errors.
  EXPECT_DOUBLE_EQ(meta["werEstimate"].get<double>(), 1.0 / 9);  // "där" is missing from the raw text
  EXPECT_EQ(meta["context"]["correctedTranscriptRedacted"], "Karies på sexan. [REDACTED] sa något. Bra så där.");
  EXPECT_EQ(meta["context"]["odontogramMarks"].dump(),
            R"([{"fdi":16,"type":"caries","surfaces":[],"sentence":"[REDACTED] har karies på 16"}])");

  // The index document holds measures, identifiers and hashes, but no turns, transcript or
  // context.
  EXPECT_EQ(keysOf(bundle->indexDoc),
            QStringList({"schemaVersion", "lang", "modelId", "speakerModelId", "durationMs", "keptDurationMs",
                         "segmentsTotal", "segmentsDropped", "werEstimate", "capturedIsoWeek", "keyId", "suite",
                         "audioSha256Plain", "metaSha256Plain"}));
  const Json envelope = Json::parse(bundle->envelopeJson.toStdString());
  // Both must carry the same hash of the unsealed metadata, which ties the index document to the
  // envelope.
  EXPECT_EQ(bundle->indexDoc["metaSha256Plain"], envelope["files"]["meta"]["sha256Plain"]);
}

}  // namespace training_stager_test
