/*
 * Turns a finished job's plain data into a sealed sample ready for the outbox. The namespace
 * helpers prepare fields of the request (language, week, redaction terms, marks).
 * stageTrainingSample then mutes the audio, describes it in a metadata document, seals both, and
 * repeats part of the description in an unsealed index document. The code here writes no file and
 * keeps no state between calls, so it can run on a worker.
 */
#include "jobs/training_stager.h"

#include <QRegularExpression>
#include <cmath>

#include "base/text/pii_redactor.h"
#include "base/text/wer.h"
#include "jobs/training_anonymizer.h"
#include "jobs/training_crypto.h"
#include "recording/whisper_model.h"

using Json = nlohmann::ordered_json;

namespace training_stager {

namespace {
QString normalizedTag(const std::optional<QString>& tag) { return tag.value_or(QString()).trimmed().toLower(); }
bool isExplicit(const QString& tag) {
  return tag == u"sv" || tag == u"en" || tag == u"uk";
}
}  // namespace

std::optional<QString> resolveLang(const std::optional<QString>& languageTag, const std::optional<QString>& asrModelId) {
  const QString tag = normalizedTag(languageTag);
  if (isExplicit(tag)) return tag;
  // Another language named outright, such as "de", ends here; the model is not asked to override
  // it.
  if (!tag.isEmpty() && tag != u"auto") return std::nullopt;
  if (const auto model = WhisperModelRegistry::tryById(asrModelId)) {
    // For a model the registry knows, its answer is final. One that is not Swedish-tuned does not
    // tell which language was spoken, so the sample has none.
    if (model->swedishTuned) return QStringLiteral("sv");
    return std::nullopt;
  }
  if (asrModelId && asrModelId->startsWith(u"kb-whisper")) return QStringLiteral("sv");
  return std::nullopt;
}

QString langSource(const std::optional<QString>& languageTag) {
  return isExplicit(normalizedTag(languageTag)) ? QStringLiteral("explicit") : QStringLiteral("model-default");
}

QString isoWeek(const QDate& date) {
  int year = 0;
  // weekNumber sets `year` to the year the week belongs to, which can differ from the date's own:
  // 2027-01-01 gives 2026-W53. Week 5 is padded to W05.
  const int week = date.weekNumber(&year);
  return QStringLiteral("%1-W%2").arg(year).arg(week, 2, 10, QLatin1Char('0'));
}

QStringList redactionTerms(const QString& patientName, const QString& patientSsn) {
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
  QStringList terms;
  const QString name = patientName.trimmed();
  if (!name.isEmpty()) {
    // "Anna B Berg" gives the terms "Anna" and "Berg"; the initial is left out.
    for (const QString& word : name.split(whiteSpace, Qt::SkipEmptyParts))
      if (word.size() > 1) terms.append(word);
  }
  const QString ssn = patientSsn.trimmed();
  if (!ssn.isEmpty()) terms.append(ssn);
  return terms;
}

Json markPayload(const TranscriptMark& mark) {
  Json json = mark.toJson();
  json.erase("start");
  json.erase("end");
  return json;
}

}  // namespace training_stager

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

std::optional<StagedBundle> stageTrainingSample(const StageRequest& request) {
  // Runs first because everything sealed below uses its muted copy; the request's own audio is not
  // read again.
  const std::optional<AnonymizedSample> sample =
      anonymizeSample(request.turns, request.redactionTerms, request.wavBytes, request.asrSegments);
  if (!sample) return std::nullopt;

  Json cleanTurns = Json::array();
  if (request.turns && TranscriptTurn::hasSpeakers(*request.turns)) {
    for (const TranscriptTurn& turn : *request.turns) {
      // A turn that holds personal data is dropped whole, not redacted. A turn without text has
      // nothing to check and keeps its times and speaker.
      if (!turn.text.isEmpty() && training_anonymizer::holdsPersonalData(turn.text, request.redactionTerms)) continue;
      Json t = Json::object();
      // Turn times are in seconds; rounding makes 1.2346 into 1235 ms where truncation would give
      // 1234.
      t["startMs"] = std::llround(turn.start * 1000.0);
      t["endMs"] = std::llround(turn.end * 1000.0);
      t["speaker"] = turn.speaker;
      t["label"] = utf8(turn.label());
      t["text"] = utf8(turn.text);
      cleanTurns.push_back(std::move(t));
    }
  }

  const QString contextText = request.correctedTranscript.isEmpty() ? request.rawTranscript : request.correctedTranscript;
  // Without a corrected transcript the raw one is compared with itself, which gives an error rate
  // of 0. Both texts are unredacted here, but only the number leaves this step.
  const double werEstimate = wer::wordErrorRate(request.rawTranscript, contextText);

  Json audio = Json::object();
  audio["format"] = "wav";
  audio["sampleRate"] = 16000;
  audio["channels"] = 1;
  audio["bitsPerSample"] = 16;
  audio["durationMs"] = sample->durationMs;
  audio["keptDurationMs"] = sample->keptDurationMs;
  audio["muting"] = "keep-list";
  audio["padMs"] = training_anonymizer::kPadMs;

  Json segments = Json::array();
  for (const TrainingSegmentInfo& info : sample->segments) segments.push_back(info.toJson());

  Json context = Json::object();
  context["correctedTranscriptRedacted"] = utf8(PiiRedactor::redact(contextText, request.redactionTerms));
  if (!request.odontogramMarks.isEmpty()) {
    Json marks = Json::array();
    // Each mark is taken by value, so redacting it leaves the request's own marks as they were.
    for (Json mark : request.odontogramMarks) {
      const QString sentence = QString::fromStdString(mark.value("sentence", std::string()));
      mark["sentence"] = utf8(PiiRedactor::redact(sentence, request.redactionTerms));
      marks.push_back(std::move(mark));
    }
    context["odontogramMarks"] = std::move(marks);
  }

  // A missing speaker model is written as null, so the key is present in both documents.
  const Json speakerModel = request.speakerModelId ? Json(utf8(*request.speakerModelId)) : Json(nullptr);
  Json meta = Json::object();
  meta["schema"] = "dizodurorari.training.v2";
  meta["schemaVersion"] = 2;
  meta["sampleId"] = utf8(request.sampleId);
  meta["lang"] = utf8(request.lang);
  meta["langSource"] = utf8(request.langSource);
  meta["modelId"] = utf8(request.modelId);
  meta["speakerModelId"] = speakerModel;
  meta["redactorVersion"] = 2;
  meta["capturedIsoWeek"] = utf8(request.capturedIsoWeek);
  meta["audio"] = std::move(audio);
  meta["segments"] = std::move(segments);
  meta["segmentsTotal"] = sample->segmentsTotal;
  meta["segmentsDropped"] = sample->segmentsDropped;
  meta["textSource"] = "calibrated_windows";
  if (!cleanTurns.empty()) meta["turns"] = std::move(cleanTurns);
  meta["werEstimate"] = werEstimate;
  meta["context"] = std::move(context);

  // The metadata must be complete by this line: these bytes are what gets sealed.
  const QByteArray metaBytes = QByteArray::fromStdString(meta.dump());
  const EncryptedTrainingSample sealed =
      encryptTrainingSample(sample->wavBytes, metaBytes, request.sampleId, request.recipientPublicKeyBase64);

  // The index is not sealed, so it carries durations, counts and hashes but no transcript text,
  // turns or segment list.
  Json index = Json::object();
  index["schemaVersion"] = 2;
  index["lang"] = utf8(request.lang);
  index["modelId"] = utf8(request.modelId);
  index["speakerModelId"] = speakerModel;
  index["durationMs"] = sample->durationMs;
  index["keptDurationMs"] = sample->keptDurationMs;
  index["segmentsTotal"] = sample->segmentsTotal;
  index["segmentsDropped"] = sample->segmentsDropped;
  index["werEstimate"] = werEstimate;
  index["capturedIsoWeek"] = utf8(request.capturedIsoWeek);
  // `sealed` is const, so a lookup cannot add a missing key: the envelope must already hold keyId,
  // suite and both plain hashes.
  index["keyId"] = sealed.envelope["keyId"];
  index["suite"] = sealed.envelope["suite"];
  index["audioSha256Plain"] = sealed.envelope["files"]["audio"]["sha256Plain"];
  index["metaSha256Plain"] = sealed.envelope["files"]["meta"]["sha256Plain"];

  StagedBundle bundle;
  bundle.sampleId = request.sampleId;
  bundle.lang = request.lang;
  bundle.envelopeJson = QByteArray::fromStdString(sealed.envelope.dump());
  bundle.sealedMeta = sealed.sealedMeta;
  bundle.sealedAudio = sealed.sealedAudio;
  bundle.indexDoc = std::move(index);
  return bundle;
}
