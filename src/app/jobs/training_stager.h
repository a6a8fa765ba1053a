// What a training sample is made of: its language (only Swedish, English and Ukrainian are
// captured), the terms to redact, the capture week, and the staging itself (anonymise, describe,
// encrypt), which runs on a background worker over plain data.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

#include "jobs/training_sample.h"
#include "odontogram/transcript_mark.h"

namespace training_stager {

// The language of a sample from the job's tag (trimmed, lower case): "sv", "en" and "uk" as they
// are; an empty tag or "auto" takes the language of the recognition model (Swedish-tuned models,
// and unknown ids beginning with "kb-whisper", give "sv"); anything else gives none.
std::optional<QString> resolveLang(const std::optional<QString>& languageTag, const std::optional<QString>& asrModelId);
// "explicit" when the tag itself names the language, else "model-default".
QString langSource(const std::optional<QString>& languageTag);
// The ISO-8601 week of the date, such as 2026-W50.
QString isoWeek(const QDate& date);
// The words of the patient's name longer than one character, then the trimmed personal number
// when there is one.
QStringList redactionTerms(const QString& patientName, const QString& patientSsn);
// The mark's JSON form without its offsets ("sentence" still to be redacted).
nlohmann::ordered_json markPayload(const TranscriptMark& mark);

}  // namespace training_stager

// Anonymises, describes and seals a sample; none when nothing of it may be kept. Throws when the
// encryption fails.
std::optional<StagedBundle> stageTrainingSample(const StageRequest& request);
