// The training outbox: one folder per staged sample under its root, bounded by age and size.
// Every file is written whole under a temporary name (owner_only_file) and renamed onto its name,
// so a crash never leaves a half written file under a final name; the task file is written last.
//
// A listing takes only the tasks that read whole: the JSON library reads all of task.json, the
// task written back gives every member and value it held, it names its own folder, and its owner
// is an account of this device. Cleaning removes only what it knows to be its own: a folder
// without a task file that holds nothing but what a stage cut short writes, and of a sample that
// goes the files the outbox writes (anything else stays, and the folder with it). A task file that
// does not read whole deletes nothing: its bytes are kept aside beside it (set_aside; the copy
// names the task's owner when that is an account of this device, so that Home names it to that
// account, else to every one), its sample stays as it is, and it is named in the log at every
// listing while it is there. All operations are synchronous and throw on a file-system failure.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>

#include "jobs/training_outbox_repo_task.h"

class TrainingOutbox {
 public:
  static constexpr qint64 kByteCap = 524'288'000;  // 500 MiB
  static constexpr qint64 kMaxAgeSeconds = 2'592'000;  // 30 days

  // Whether an owner is an account of this device (known_owners); empty: every owner is.
  using OwnerKnown = std::function<bool(const QString&)>;

  TrainingOutbox(QString root, qint64 byteCap = kByteCap, qint64 maxAgeSeconds = kMaxAgeSeconds,
                 OwnerKnown ownerKnown = {});

  const QString& root() const { return _root; }

  // Writes the sample's folder (the task file last) and gives its task.
  OutboxTask stage(const QByteArray& sealedAudio, const QByteArray& envelopeJson,
                   const nlohmann::ordered_json& indexDoc, const QString& lang, const QByteArray& sealedMeta,
                   const QString& ownerUid, const QString& sampleId);
  // Writes the task file again.
  void persistTask(const OutboxTask& task);
  // Every task that reads whole, oldest first; what a stage cut short left is deleted on the way,
  // and task files that do not read whole are kept aside (see above).
  QList<OutboxTask> pending();
  // Where the task files that did not read whole at the last listing are kept.
  const QStringList& keptAside() const { return _keptAside; }
  // Deletes tasks older than the age cap, then the oldest ones while the rest exceeds the byte cap.
  void enforceCaps();
  // Deletes the sample's folder.
  void remove(const QString& sampleId);

  // Writes `bytes` whole to a temporary file beside `path` and renames it onto `path`.
  static void writeAtomically(const QString& path, const QByteArray& bytes);

 private:
  QString _root;
  qint64 _byteCap;
  qint64 _maxAgeSeconds;
  OwnerKnown _ownerKnown;
  QStringList _keptAside;
};
