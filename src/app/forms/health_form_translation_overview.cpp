/*
 * Indexes each language's questions by key and counts, for enabled languages, the base questions
 * without a usable label. All the work happens once in `from`; the accessors only look up the
 * result. Counts do not follow later edits, and adding or removing questions can invalidate the
 * stored pointers, so build a new overview after a change.
 */
#include "forms/health_form_translation_overview.h"

#include "accounts/form_languages.h"

namespace {
const std::vector<HealthQuestion> kNoQuestions;
}

HealthFormTranslationOverview HealthFormTranslationOverview::from(const OrderedMap<bool>& enabledLangs,
                                                                  const HealthQuestionsByLang& questionsByLang) {
  HealthFormTranslationOverview overview;
  const QString baseCode = FormLanguages::firstEnabledCode(enabledLangs).value_or(QStringLiteral("sv"));
  overview._base = questionsByLang.find(baseCode);

  for (const QString& code : FormLanguages::codes()) {
    // The lookup creates the entry, so a language without a list still gets an empty map.
    auto& byKey = overview._byLangAndKey[code];
    if (const auto* list = questionsByLang.find(code))
      for (const HealthQuestion& q : *list) byKey[q.key] = &q;  // the later of two with one key wins
  }
  for (const QString& code : FormLanguages::codes()) {
    int missing = 0;
    const bool enabled = enabledLangs.find(code) && *enabledLangs.find(code);
    if (enabled) {
      const auto& byKey = overview._byLangAndKey[code];
      // The base language is counted too, for its own blank labels. With base keys a, b, c and a
      // language holding a "Name" and b "  ", the count is 2.
      for (const HealthQuestion& q : overview.baseQuestions()) {
        const auto it = byKey.find(q.key);
        if (it == byKey.end() || it->second->label.trimmed().isEmpty()) ++missing;
      }
    }
    overview._missingByLang[code] = missing;
  }
  return overview;
}

const std::vector<HealthQuestion>& HealthFormTranslationOverview::baseQuestions() const {
  return _base ? *_base : kNoQuestions;
}

int HealthFormTranslationOverview::missingCount(const QString& code) const {
  const auto it = _missingByLang.find(code);
  return it == _missingByLang.end() ? 0 : it->second;
}

const HealthQuestion* HealthFormTranslationOverview::questionFor(const QString& code, const QString& key) const {
  const auto lang = _byLangAndKey.find(code);
  if (lang == _byLangAndKey.end()) return nullptr;
  const auto it = lang->second.find(key);
  return it == lang->second.end() ? nullptr : it->second;
}

// An empty result does not tell a missing question from a blank label; questionFor does.
QString HealthFormTranslationOverview::labelFor(const QString& code, const QString& key) const {
  const HealthQuestion* q = questionFor(code, key);
  return q ? q->label : QString();
}
