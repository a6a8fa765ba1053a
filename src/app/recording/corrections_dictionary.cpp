/*
 * Replaces misheard words in recognised text by running two lists of compiled regular expressions
 * over it, and renews those lists from a cached and a remote JSON file. The pair lists and their
 * compiled rules are shared state that must change together: _applyPayload recompiles whichever
 * list it replaces, and apply reads just the rules. sync goes from cache to stored generation to
 * remote fetch, then applies a new file before writing it to the cache.
 */
#include "recording/corrections_dictionary.h"

#include <QLoggingCategory>
#include <exception>

#include "base/async/stream.h"

// Logged with the on-device jobs, which apply the dictionary.
Q_LOGGING_CATEGORY(lcCorrectionsDictionary, "app.jobs")

namespace {

// No ASCII letter, digit or underscore and no Swedish letter just before / just after.
const QString kNotAfterWordChar = QStringLiteral("(?<![A-Za-z0-9_åäöÅÄÖ])");
// Both guards are lookarounds, so they consume nothing: in "hll hll" the single space serves as
// the boundary for both words, and both are replaced.
const QString kNotBeforeWordChar = QStringLiteral("(?![A-Za-z0-9_åäöÅÄÖ])");

void logToCategory(const QString& line) { qCInfo(lcCorrectionsDictionary).noquote() << line; }

// Every match of the pattern replaced by `right` as it stands: no back-references, no "$1".
QString replaceLiterally(const QString& text, const QRegularExpression& pattern, const QString& right) {
  // Matching runs on the original text, so a replacement is not scanned again by the same rule.
  // For "en karis." the match spans 3 to 8: "en " is copied, "karies" added, and the loop leaves
  // "." for the tail copy.
  QRegularExpressionMatchIterator it = pattern.globalMatch(text);
  if (!it.hasNext()) return text;
  QString out;
  qsizetype from = 0;
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += QStringView(text).mid(from, match.capturedStart() - from);
    out += right;
    from = match.capturedEnd();
  }
  out += QStringView(text).mid(from);
  return out;
}

}  // namespace

CorrectionsDictionary::CorrectionsDictionary(CorrectionsDictionaryRepo repo)
    : _repo(std::move(repo)), _wordMap(defaultWordMap()), _stemMap(defaultStemMap()) {
  // Compiling the defaults here lets apply work before sync has run, or when it fails.
  _wordRules = _compile(_wordMap, true);
  _stemRules = _compile(_stemMap, false);
}

CorrectionsDictionary& CorrectionsDictionary::instance() {
  // The object is never deleted, so code running during static destruction can still use it.
  static CorrectionsDictionary* dictionary = new CorrectionsDictionary();
  return *dictionary;
}

CorrectionPairs CorrectionsDictionary::defaultWordMap() {
  return {
      {QStringLiteral("tentor"), QStringLiteral("tänder")},
      {QStringLiteral("hll"), QStringLiteral("höll")},
      {QStringLiteral("karis"), QStringLiteral("karies")},
      {QStringLiteral("råttfylld"), QStringLiteral("rotfylld")},
      {QStringLiteral("råttfyllning"), QStringLiteral("rotfyllning")},
      {QStringLiteral("okklusalt"), QStringLiteral("ocklusalt")},
  };
}

// With no guard at the end, the rest of the word survives: "tandstödet" becomes "tandstenet". Case
// is ignored when matching but not carried over, so "Tandstöd" becomes "tandsten".
CorrectionPairs CorrectionsDictionary::defaultStemMap() {
  return {{QStringLiteral("tandstöd"), QStringLiteral("tandsten")}};
}

std::vector<CorrectionsDictionary::Rule> CorrectionsDictionary::_compile(const CorrectionPairs& pairs,
                                                                        bool wholeWord) {
  std::vector<Rule> rules;
  for (const auto& [wrong, right] : pairs) {
    // An empty wrong form would match between any two non-letters and scatter its right form
    // through the text.
    if (wrong.isEmpty()) {
      logToCategory(QStringLiteral("⚠️ corrections pair skipped: empty wrong form"));
      continue;
    }
    QRegularExpression pattern(kNotAfterWordChar + wrong + (wholeWord ? kNotBeforeWordChar : QString()),
                               QRegularExpression::CaseInsensitiveOption);
    // A bad pattern costs its own pair; the remaining pairs are still compiled, in their order.
    if (!pattern.isValid()) {
      logToCategory(QStringLiteral("⚠️ corrections pair skipped: \"%1\" is not a valid pattern (%2)")
                        .arg(wrong, pattern.errorString()));
      continue;
    }
    rules.push_back(Rule{std::move(pattern), right});
  }
  return rules;
}

// Rules feed one another: with a→b listed before b→c, "a" ends as "c", while the reverse order
// gives "b". Reordering pairs can therefore change the result.
QString CorrectionsDictionary::apply(const QString& text) const {
  QString out = text;
  for (const Rule& rule : _wordRules) out = replaceLiterally(out, rule.pattern, rule.right);
  for (const Rule& rule : _stemRules) out = replaceLiterally(out, rule.pattern, rule.right);
  return out;
}

// An absent part keeps the current value, while a present one replaces its whole list without
// merging. An empty "word" object therefore clears the word rules, defaults included.
void CorrectionsDictionary::_applyPayload(const CorrectionsDictionaryPayload& payload) {
  if (payload.version) _version = *payload.version;
  if (payload.word) {
    _wordMap = *payload.word;
    _wordRules = _compile(_wordMap, true);
  }
  if (payload.stem) {
    _stemMap = *payload.stem;
    _stemRules = _compile(_stemMap, false);
  }
}

Task<bool> CorrectionsDictionary::_loadCache() {
  try {
    Task<std::optional<CorrectionsDictionaryPayload>> read = _repo.readCachedPayloadForCurrentPlatform();
    const std::optional<CorrectionsDictionaryPayload> payload = co_await std::move(read);
    if (!payload) co_return true;
    // A partly read payload is still applied, so its usable pairs serve until the download.
    _applyPayload(*payload);
    if (payload->readInFull) co_return true;
    logToCategory(QStringLiteral("⚠️ corrections cache read in part: what it dropped comes back with the next "
                                 "download of the cloud's copy"));
  } catch (...) {
    logToCategory(QStringLiteral("⚠️ corrections cache ignored: ") + describeError(std::current_exception()) +
                  QStringLiteral("; the cloud's copy is downloaded again"));
  }
  co_return false;
}

Task<std::optional<QString>> CorrectionsDictionary::_readGen() {
  try {
    Task<std::optional<QString>> read = _repo.readCachedGenerationForCurrentPlatform();
    const std::optional<QString> generation = co_await std::move(read);
    co_return generation;
  } catch (...) {
    // Without a generation the fetch has nothing to match, so the file is downloaded.
    logToCategory(QStringLiteral("⚠️ corrections cache generation ignored: ") + describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

Task<void> CorrectionsDictionary::_writeCache(QByteArray bytes, std::optional<QString> generation) {
  try {
    Task<void> save = _repo.saveCachedBytesForCurrentPlatform(std::move(bytes), std::move(generation));
    co_await std::move(save);
  } catch (...) {
    // A failed write is just logged, since the new pairs are already in use in memory.
    logToCategory(QStringLiteral("⚠️ corrections cache write failed: ") + describeError(std::current_exception()));
  }
}

Task<void> CorrectionsDictionary::sync(LogFunction log) {
  if (!log) log = &logToCategory;
  const bool cacheInFull = co_await _loadCache();
  try {
    // The generation of a cache that did not read in full does not spare the download.
    std::optional<QString> known;
    if (cacheInFull) known = co_await _readGen();
    Task<std::optional<RemoteCorrectionsFile>> fetch = _repo.fetchUpdatedCorrectionsForCurrentPlatform(known);
    const std::optional<RemoteCorrectionsFile> remote = co_await std::move(fetch);
    if (!remote) co_return;
    if (!remote->bytes) {
      log(QStringLiteral("🔤 corrections up to date (gen=%1, v=%2)")
              .arg(remote->generation.value_or(QString()))
              .arg(_version));
      co_return;
    }
    log(QStringLiteral("🔤 newer corrections found — downloading…"));
    // Parsing throws before anything is applied or saved, so an unreadable download leaves both
    // the current pairs and the cache as they were.
    _applyPayload(CorrectionsDictionaryRepo::payloadFromBytes(*remote->bytes));
    Task<void> write = _writeCache(*remote->bytes, remote->generation);
    co_await std::move(write);
    // The counts come from the pair lists, so pairs that _compile skipped are included.
    log(QStringLiteral("🔤 corrections updated: v=%1 (%2 word + %3 stem)")
            .arg(_version)
            .arg(_wordMap.size())
            .arg(_stemMap.size()));
  } catch (...) {
    const QString error = describeError(std::current_exception());
    try {
      // The caller's log function may itself throw; the fallback below then reports the line
      // instead of letting that exception out of sync.
      log(QStringLiteral("⚠️ corrections sync skipped (using cache/defaults): ") + error);
    } catch (...) {
      logToCategory(QStringLiteral("⚠️ corrections sync skipped (using cache/defaults): ") + error);
    }
  }
}
