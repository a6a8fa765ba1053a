// The training outbox: one folder per staged sample under its root, bounded by age and size.
// Every file is written as "<name>.tmp" and renamed onto its name, so a crash never leaves a half
// written file under a final name. A folder without a valid task file is removed when the outbox
// is listed. All operations are synchronous and throw on a file-system failure.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include "jobs/training_outbox_repo_task.h"

class TrainingOutbox {
 public:
  static constexpr qint64 kByteCap = 524'288'000;  // 500 MiB
  static constexpr qint64 kMaxAgeSeconds = 2'592'000;  // 30 days

  TrainingOutbox(QString root, qint64 byteCap = kByteCap, qint64 maxAgeSeconds = kMaxAgeSeconds);

  const QString& root() const { return _root; }

  // Writes the sample's folder (the task file last) and gives its task.
  OutboxTask stage(const QByteArray& sealedAudio, const QByteArray& envelopeJson,
                   const nlohmann::ordered_json& indexDoc, const QString& lang, const QByteArray& sealedMeta,
                   const QString& ownerUid, const QString& sampleId);
  // Writes the task file again.
  void persistTask(const OutboxTask& task);
  // Every valid task, oldest first; invalid folders are deleted on the way.
  QList<OutboxTask> pending();
  // Deletes tasks older than the age cap, then the oldest ones while the rest exceeds the byte cap.
  void enforceCaps();
  // Deletes the sample's folder.
  void remove(const QString& sampleId);

  // Writes `bytes` to "<path>.tmp" and renames it onto `path`.
  static void writeAtomically(const QString& path, const QByteArray& bytes);

 private:
  QString _root;
  qint64 _byteCap;
  qint64 _maxAgeSeconds;
};
