// The job store file: "local_pipeline_jobs.json" in the documents folder, one compact JSON object
// {"version": 2, "jobs": [...]} holding every on-device job in the pipeline's list order. Every
// change rewrites the whole file. Version 2 marks a store whose jobs all say whose they are (an
// "ownerUid", null for a job recorded while nobody was signed in); version 1 is a store of before,
// whose jobs without one keep their old meaning.
//
// Reading: no file gives no jobs; an object without "jobs" gives no jobs, unless its last member is
// a list (the list of jobs under a damaged name, read as it); elements of "jobs" that are not
// objects are skipped (each of these is a read that is not whole). Text that is not JSON (or not UTF-8)
// before the list of jobs begins, a top value that is not an object and a "jobs" that is not a list
// fail the whole read. A job that does not read (text that is not JSON, a member of the wrong kind,
// a number beyond range, the file cut short inside it) fails the strict reads (`jobsFromBytes`,
// `readJobsFromDirectory`, `readJobs`); the store's own read (`readStore…`) keeps every other job
// and hands the text of each such job over as it stands (see job_store_json::parseStore).
//
// Writing replaces the file whole or not at all (a temporary file in the same folder, then a
// rename), and the file is readable by its owner only: it holds patients' names and identity
// numbers. Failures of reads and writes are passed on. The operations that take no folder do their
// file work on a worker thread; the others run where they are called.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async/task.h"
#include "jobs/local_recording_job.h"

class LocalPipelinePreferencesRepo {
 public:
  static const QString kFileName;  // "local_pipeline_jobs.json"

  struct Options {
    // The folder of the store; empty means AppDirs::documents.
    std::function<Task<QString>()> documentsFolder;
  };

  LocalPipelinePreferencesRepo();
  explicit LocalPipelinePreferencesRepo(Options options);

  Task<QList<LocalRecordingJob>> readJobsForCurrentPlatform() const { return readJobs(); }
  // The stored jobs; none when there is no file.
  Task<QList<LocalRecordingJob>> readJobs() const;
  Task<void> saveJobsForCurrentPlatform(QList<LocalRecordingJob> jobs) const { return saveJobs(std::move(jobs)); }
  // Replaces the store with the jobs, in their order.
  Task<void> saveJobs(QList<LocalRecordingJob> jobs) const;

  // The documents folder.
  Task<QString> documentsFolder() const;

  // A text of a job as it stands in a file or as written: bytes kept alive by `owner`.
  struct JobText {
    std::shared_ptr<const void> owner;
    std::string_view bytes;
  };
  // What the store's read found.
  struct StoreRead {
    QList<LocalRecordingJob> jobs;
    std::vector<JobText> texts;  // the stored text of each of `jobs`, in their order
    std::vector<std::vector<StoredVerbatimText>> verbatim;  // the texts of each read as they stood
    // The stored text of each job that could not be read, in the store's order, and the failure of
    // the first of them (it names no stored text).
    std::vector<QByteArray> unreadable;
    std::exception_ptr firstFailure;
    // Whether the read was whole (base/files/set_aside.h): the text is JSON throughout, the top
    // object holds "version" (1 or 2) and "jobs" and nothing else, and every job read whole
    // (job_store_whole.h; in a store of version 2 with its "ownerUid"). A store that is not is kept
    // aside before a write replaces it.
    bool whole = true;
    // Whether the top object was whole and its text JSON throughout; its jobs may not be.
    bool topWhole = true;
    // Whether one list of jobs was found and read (whatever damage it held): the visits that did
    // not read are known by number.
    bool listFound = false;
    int version = 0;  // the format mark; 0 when it did not read
    // Whether the stored text of each of `jobs` is exactly the text the writer makes of it.
    std::vector<bool> matched;
    // The ids of jobs that read, but not whole: something of their text is only in the file.
    QStringList partlyRead;
    // The ids of jobs whose owner could not be read, which no account may be given: the job store
    // gives them LocalRecordingJob::kOwnerUnreadable (the reads here, as the general reader, none).
    // Only a whole store of version 1, written before jobs had owners, gives a job without an
    // "ownerUid" no owner (see job_owners.h).
    QStringList ownerUnreadable;
  };
  // The store's format mark, written as its "version".
  static constexpr int kFormat = 2;
  static StoreRead storeFromBytes(QByteArray utf8);
  // The store of the folder, or none when there is no file.
  static std::optional<StoreRead> readStoreFromDirectory(const QString& folder);

  // The store's text, or none when the file does not exist.
  Task<std::optional<QString>> _readNativeJobsPayload() const;
  static std::optional<QString> readNativeJobsPayloadFromDirectory(const QString& folder);
  Task<void> _saveNativeJobsPayload(QString text) const;
  // Replaces the file's whole content with the text (UTF-8).
  static void saveNativeJobsPayloadToDirectory(const QString& folder, const QString& text);
  static void saveNativeJobsBytesToDirectory(const QString& folder, const QByteArray& utf8);
  // The same with the text of the jobs, written as it is made (saveJobs' way).
  static void saveNativeJobsToDirectory(const QString& folder, const QList<LocalRecordingJob>& jobs);

  // The stored text of each job of the last write, so that a rewrite makes anew only the text of
  // the jobs that changed since. One write at a time uses it.
  class JobTextCache {
   public:
    // The texts of the jobs in their order, taken from the cache for jobs equal to those it holds;
    // afterwards the cache holds these jobs only.
    std::vector<JobText> textsOf(const QList<LocalRecordingJob>& jobs);
    // Takes the jobs of a read with their stored texts (and the read's notes of texts as they
    // stood, which it moves out). A stored text is used only once it proved to be exactly the text
    // a write makes of its job (checked at its first use, far cheaper than making it); any other is
    // made anew then.
    void fill(StoreRead& read);

   private:
    struct Entry {
      LocalRecordingJob job;
      JobText text;
      bool checked = true;  // false for a stored text not yet compared with its job
      std::vector<StoredVerbatimText> verbatim;  // until it is
    };
    QHash<QString, Entry> _entries;
    QByteArray _zone;  // the local time zone the texts were made in
  };
  static void saveNativeJobsToDirectory(const QString& folder, const QList<LocalRecordingJob>& jobs,
                                        JobTextCache& cache);
  static QString nativeJobsFileInDirectory(const QString& folder);

  static QList<LocalRecordingJob> jobsFromPayload(const QString& text);
  static QList<LocalRecordingJob> jobsFromBytes(const QByteArray& utf8);
  static QString jobsPayloadFor(const QList<LocalRecordingJob>& jobs);
  static QByteArray jobsBytesFor(const QList<LocalRecordingJob>& jobs);

  // Reads the store of the folder: the jobs, or none when there is no file.
  static std::optional<QList<LocalRecordingJob>> readJobsFromDirectory(const QString& folder);

 private:
  Options _options;
};
