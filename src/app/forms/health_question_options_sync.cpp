/*
 * Applies an edit of one language's options to that language and carries its structural part over
 * to the same question in other enabled languages. The old and new lists are compared to classify
 * the edit, which is then replayed on each other list. Texts are never copied across, so new
 * options start empty there.
 */
#include "forms/health_question_options_sync.h"

#include <algorithm>
#include <optional>

#include "accounts/form_languages.h"

namespace {

enum class HealthQuestionOptionsChangeKind { labelOnly, append, remove, reshape };

// How an option list was edited, and how to replay that on another language's list.
struct HealthQuestionOptionsChange {
  HealthQuestionOptionsChangeKind kind;
  qsizetype newLength;
  // Set only for `remove`, the one case in which projectOnto dereferences it.
  std::optional<qsizetype> removedIndex;

  static HealthQuestionOptionsChange from(const QStringList& before, const QStringList& after) {
    const qsizetype n = before.size();
    const qsizetype m = after.size();
    // The length test comes first, so std::equal cannot run past `after`. An option inserted
    // before the end fails the comparison and becomes a reshape.
    if (m == n + 1 && std::equal(before.begin(), before.end(), after.begin()))
      return {HealthQuestionOptionsChangeKind::append, m, std::nullopt};
    if (n == m + 1) {
      // The first difference marks the removed option: A, B, C to A, C gives index 1. With no
      // difference it was the last one.
      qsizetype removed = n - 1;
      for (qsizetype i = 0; i < m; ++i) {
        if (before[i] != after[i]) {
          removed = i;
          break;
        }
      }
      return {HealthQuestionOptionsChangeKind::remove, m, removed};
    }
    if (m == n) return {HealthQuestionOptionsChangeKind::labelOnly, m, std::nullopt};
    return {HealthQuestionOptionsChangeKind::reshape, m, std::nullopt};
  }

  void projectOnto(QStringList& options) const {
    switch (kind) {
      case HealthQuestionOptionsChangeKind::labelOnly:
        return;
      case HealthQuestionOptionsChangeKind::append:
        options << QString();
        return;
      case HealthQuestionOptionsChangeKind::remove:
        // The last option when the index lies beyond this list; an empty list just gets the length.
        if (!options.isEmpty()) options.removeAt(std::min(*removedIndex, options.size() - 1));
        // Evens out a list whose length already differed: W, X, Y, Z with index 1 and new length 2
        // becomes W, Y, Z, then W, Y.
        fit(options);
        return;
      case HealthQuestionOptionsChangeKind::reshape:
        fit(options);
        return;
    }
  }

  // Empty texts added at the end, or the end cut off.
  void fit(QStringList& options) const {
    if (options.size() > newLength) options.resize(newLength);
    while (options.size() < newLength) options << QString();
  }
};

// The pointer leads into the vector and holds only while no questions are added or removed.
HealthQuestion* firstWithKey(std::vector<HealthQuestion>* list, const QString& key) {
  if (!list) return nullptr;
  const auto it = std::find_if(list->begin(), list->end(), [&](const HealthQuestion& q) { return q.key == key; });
  return it == list->end() ? nullptr : &*it;
}

}  // namespace

bool HealthQuestionOptionsSync::updateForLang(const OrderedMap<bool>& enabledLangs, const QString& key,
                                              const QString& lang, const QStringList& options,
                                              HealthQuestionsByLang& questionsByLang) {
  HealthQuestion* edited = firstWithKey(questionsByLang.find(lang), key);
  if (!edited) return false;

  // Must come before the assignment below, which overwrites the old options it compares.
  const HealthQuestionOptionsChange change = HealthQuestionOptionsChange::from(edited->options, options);
  edited->options = options;
  if (change.kind == HealthQuestionOptionsChangeKind::labelOnly) return true;

  // A language that lacks the question is skipped; none is created.
  for (const QString& other : FormLanguages::enabledCodes(enabledLangs, lang))
    if (HealthQuestion* q = firstWithKey(questionsByLang.find(other), key)) change.projectOnto(q->options);
  return true;
}
