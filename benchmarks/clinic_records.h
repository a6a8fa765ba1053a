// The records a clinic's history is built from in the benchmarks that run at a clinic's real size:
// a patient's chart as the app caches it and a health form in every language of the forms.
#pragma once

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <vector>

#include "accounts/form_languages.h"
#include "accounts/health_form_template.h"
#include "odontogram/finding.h"

namespace clinic_records {

// Runs the task to its end on this thread's event loop.
template <typename T>
T await(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// A patient's chart as the app caches it, written by `user`: about 4,400 characters of findings.
inline QList<Finding> chartOf(const QString& user, int patient, int revision) {
  QList<Finding> findings;
  for (int i = 0; i < 14; ++i) {
    Finding f;
    f.id = QStringLiteral("f-%1-%2").arg(patient).arg(i);
    f.fdi = 11 + (i % 8) + 10 * (i / 8 % 4);
    f.type = i % 3 == 0 ? FindingType::caries : FindingType::watch;
    f.note = QStringLiteral("Karies distalt, kontroll om ett halvår (%1)").arg(revision);
    f.createdAt = PreciseDateTime(QDateTime(QDate(2026, 1, 1).addDays(patient % 300), QTime(9, 0), Qt::UTC), 0);
    f.createdBy = user;
    f.source = FindingSource::manual;
    f.recordingId = QStringLiteral("rec-%1.wav").arg(patient);
    f.utterance = QStringLiteral("karies på %1 distalt").arg(f.fdi);
    f.revision = revision;
    findings << f;
  }
  return findings;
}

// A Swedish clinic's form: the core questions and `questions` of its own, in every language.
inline HealthFormTemplate form(int questions) {
  HealthFormTemplate t;
  t.id = QStringLiteral("bench");
  t.name = QStringLiteral("Vuxna");
  for (const QString& code : FormLanguages::codes()) {
    t.enabledLangs.insert(code, true);
    std::vector<HealthQuestion> list;
    for (const QString& key : FormCore::keys()) list.push_back(FormCore::defaultQuestionForLang(key, code));
    for (int i = 0; i < questions; ++i) {
      HealthQuestion q;
      q.key = QStringLiteral("question_%1").arg(i);
      q.label = QStringLiteral("Fråga %1 (%2): har du haft detta de senaste fem åren?").arg(i).arg(code);
      list.push_back(q);
    }
    t.questionsByLang.insert(code, list);
  }
  return t;
}

}  // namespace clinic_records
