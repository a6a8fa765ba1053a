// The dictionary of words the speech recognizer keeps getting wrong: ordered pairs of a wrong form
// and its right text, as whole words and as word beginnings. It starts with built-in defaults;
// `sync` lays the cached copy over them and then the remote file when its generation changed.
// `sync` never fails: whatever goes wrong leaves the pairs it had and is reported as one line.
//
// A wrong form is pattern source (it may hold pattern syntax) and is matched ignoring case; a right
// form is plain text, put in literally. A wrong form that is empty or not a valid pattern is left
// out of `apply` (logged once when the pairs are taken up).
#pragma once

#include <QRegularExpression>
#include <QString>
#include <functional>
#include <vector>

#include "base/async/task.h"
#include "recording/corrections_dictionary_repo.h"

class CorrectionsDictionary {
 public:
  using LogFunction = std::function<void(const QString&)>;

  explicit CorrectionsDictionary(CorrectionsDictionaryRepo repo = CorrectionsDictionaryRepo());
  CorrectionsDictionary(const CorrectionsDictionary&) = delete;
  CorrectionsDictionary& operator=(const CorrectionsDictionary&) = delete;

  // The process-wide dictionary, created on first use.
  static CorrectionsDictionary& instance();

  static CorrectionPairs defaultWordMap();
  static CorrectionPairs defaultStemMap();

  // The text with every whole-word pair applied in order, then every word-beginning pair.
  QString apply(const QString& text) const;

  // Loads the cache, then fetches and applies the remote file when it changed. Each outcome is
  // one line through `log` (by default the "app.jobs" log).
  Task<void> sync(LogFunction log = {});

  const CorrectionPairs& wordMap() const { return _wordMap; }
  const CorrectionPairs& stemMap() const { return _stemMap; }
  qint64 version() const { return _version; }

 private:
  struct Rule {
    QRegularExpression pattern;
    QString right;
  };

  // Whether the cache read in full (or there is none): a cache that did not is no reason to skip
  // the download of the file it copies.
  Task<bool> _loadCache();
  Task<std::optional<QString>> _readGen();
  Task<void> _writeCache(QByteArray bytes, std::optional<QString> generation);
  void _applyPayload(const CorrectionsDictionaryPayload& payload);
  static std::vector<Rule> _compile(const CorrectionPairs& pairs, bool wholeWord);

  CorrectionsDictionaryRepo _repo;
  CorrectionPairs _wordMap;
  CorrectionPairs _stemMap;
  qint64 _version = 0;
  std::vector<Rule> _wordRules;
  std::vector<Rule> _stemRules;
};
