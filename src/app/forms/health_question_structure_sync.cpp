/*
 * Edits the question lists of a form's languages so that the enabled ones stay parallel. Adding,
 * removing, updating and reordering apply the same change to each enabled list, while mirroring
 * rebuilds the lists from one source language. Questions are matched across languages by key
 * alone, so a key has to be the same everywhere and is chosen once per operation, before the lists
 * are changed. Lists of disabled languages are not written, but their keys still count as taken.
 * The caller's maps are the only state.
 */
#include "forms/health_question_structure_sync.h"

#include <algorithm>

#include "accounts/form_languages.h"
#include "base/text/ecma_text.h"
#include "forms/health_question_sections.h"

namespace {

bool isKeyChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool isBlank(const QString& text) { return ecma::trimmed(text).isEmpty(); }

QString defaultLabel(const QString& key, const QString& lang) {
  return FormCore::defaultQuestionForLang(key, lang).label;
}

// The language's list, appended to the map when it has none. Appending may move the other lists of
// the map, so callers hold one such reference at a time.
std::vector<HealthQuestion>& listFor(HealthQuestionsByLang& questionsByLang, const QString& lang) {
  if (std::vector<HealthQuestion>* list = questionsByLang.find(lang)) return *list;
  questionsByLang.insert(lang, {});
  return *questionsByLang.find(lang);
}

// Of several questions with one key, the last one.
const HealthQuestion* lastWithKey(const std::vector<HealthQuestion>& list, const QString& key) {
  // Searching from the back finds the last occurrence; the pointer leads into the list and holds
  // only until that list changes.
  const auto it = std::find_if(list.rbegin(), list.rend(), [&](const HealthQuestion& q) { return q.key == key; });
  return it == list.rend() ? nullptr : &*it;
}

HealthQuestion* firstWithKey(std::vector<HealthQuestion>& list, const QString& key) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const HealthQuestion& q) { return q.key == key; });
  return it == list.end() ? nullptr : &*it;
}

// One question per key, at the place where the key first occurs, with the content of its last
// occurrence.
std::vector<HealthQuestion> distinctByKey(const std::vector<HealthQuestion>& list) {
  std::vector<HealthQuestion> out;
  // The first occurrence decides the place and the last one the content: for keys a, b, a the
  // result is the second a, then b.
  for (const HealthQuestion& q : list)
    if (!std::any_of(out.begin(), out.end(), [&](const HealthQuestion& seen) { return seen.key == q.key; }))
      out.push_back(*lastWithKey(list, q.key));
  return out;
}

// Cuts and pads at the end only, so the remaining texts keep their index: three options fitted to
// two lose the third, fitted to four they gain one empty text.
void fitOptions(QStringList& options, qsizetype count) {
  if (options.size() > count) options.resize(count);
  while (options.size() < count) options << QString();
}

}  // namespace

QString sanitizeKeyBase(const QString& text) {
  QString out = text;
  // False for an empty text from the start, so that an empty text gets no prefix.
  bool digitsOnly = !out.isEmpty();
  for (QChar& c : out) {
    if (!isKeyChar(c)) c = u'_';
    // Tests the character after its replacement: "12" becomes "q_12", but "1-2" becomes "1_2",
    // which is no longer digits only and stays without a prefix.
    if (c < u'0' || c > u'9') digitsOnly = false;
  }
  return digitsOnly ? QStringLiteral("q_") + out : out;
}

void HealthQuestionStructureSync::mirrorAcrossEnabled(const OrderedMap<bool>& enabledLangs,
                                                      HealthQuestionsByLang& questionsByLang) {
  if (const std::optional<QString> first = FormLanguages::firstEnabledCode(enabledLangs))
    mirrorFrom(*first, enabledLangs, questionsByLang);
}

void HealthQuestionStructureSync::mirrorFrom(const QString& sourceLang, const OrderedMap<bool>& enabledLangs,
                                             HealthQuestionsByLang& questionsByLang) {
  const std::vector<HealthQuestion>* sourceList = questionsByLang.find(sourceLang);
  // A copy, because the source language is usually among the enabled ones and has its own list
  // replaced in the loop, and because listFor may move the lists when it appends one. A source
  // language without a list counts as empty, which empties every enabled list.
  const std::vector<HealthQuestion> source = sourceList ? distinctByKey(*sourceList) : std::vector<HealthQuestion>{};

  for (const QString& lang : FormLanguages::enabledCodes(enabledLangs)) {
    std::vector<HealthQuestion>& list = listFor(questionsByLang, lang);
    std::vector<HealthQuestion> rebuilt;
    rebuilt.reserve(source.size());
    for (const HealthQuestion& from : source) {
      const bool core = FormCore::isCore(from.key);
      // The last occurrence, as in distinctByKey, so the source language keeps the same content
      // that the others are fitted to.
      if (const HealthQuestion* own = lastWithKey(list, from.key)) {
        HealthQuestion q = *own;
        q.type = from.type;
        q.required = from.required;
        q.inputType = from.inputType;
        fitOptions(q.options, from.options.size());
        if (core && isBlank(q.label)) q.label = defaultLabel(q.key, lang);
        rebuilt.push_back(std::move(q));
      } else {
        HealthQuestion q = from;
        q.label = core ? defaultLabel(from.key, lang) : QString();
        // Filling keeps the length, so the new question has as many options as the source, all
        // without text.
        q.options.fill(QString());
        rebuilt.push_back(std::move(q));
      }
    }
    // Replaced only once the rebuilding is done, since `own` points into the old contents.
    list = std::move(rebuilt);
  }
}

void HealthQuestionStructureSync::ensureCorePresenceForEnabled(const OrderedMap<bool>& enabledLangs,
                                                               HealthQuestionsByLang& questionsByLang) {
  for (const QString& lang : FormLanguages::enabledCodes(enabledLangs)) {
    std::vector<HealthQuestion>& list = listFor(questionsByLang, lang);
    // Each missing question goes to the very front, so several of them end up in reverse;
    // withCoreFirst at the end settles the order.
    for (const QString& key : FormCore::keys())
      if (!lastWithKey(list, key)) list.insert(list.begin(), FormCore::defaultQuestionForLang(key, lang));
    for (HealthQuestion& q : list)
      if (FormCore::isCore(q.key)) _applyCoreInvariants(q, lang);
    list = withCoreFirst(list);
  }
}

// Leaves `required` alone for "email" and "phone", the two core questions where the clinic may
// choose it. The same rules stand in updateEverywhere, so a change here is needed there too.
void HealthQuestionStructureSync::_applyCoreInvariants(HealthQuestion& question, const QString& lang) {
  const QString& key = question.key;
  question.type = HFQType::string;
  if (key == QLatin1String("firstname") || key == QLatin1String("lastname") || key == QLatin1String("personalId")) {
    question.inputType = QStringLiteral("text");
    question.required = true;
  } else if (key == QLatin1String("email")) {
    question.inputType = QStringLiteral("email");
  } else if (key == QLatin1String("phone")) {
    question.inputType = QStringLiteral("text");
  }
  if (isBlank(question.label)) question.label = defaultLabel(key, lang);
}

HealthQuestionAddResult HealthQuestionStructureSync::addCustomQuestion(const QString& selectedLang,
                                                                       const OrderedMap<bool>& enabledLangs,
                                                                       HealthQuestionsByLang& questionsByLang) {
  const QStringList enabled = FormLanguages::enabledCodes(enabledLangs);
  // The default result says that nothing was added and carries no key.
  if (enabled.isEmpty()) return {};

  const std::vector<HealthQuestion>* selected = questionsByLang.find(selectedLang);
  // The number comes from the selected language only: two custom questions there give "question3".
  // After earlier removals, or in another language, that key may be in use, and uniqueKeyFor then
  // makes it "question3_1".
  const QString base = HealthQuestionSections::from(selected ? *selected : std::vector<HealthQuestion>{}).nextCustomKeyBase();
  const QString key = uniqueKeyFor(base, questionsByLang);

  for (const QString& lang : enabled) {
    std::vector<HealthQuestion>& list = listFor(questionsByLang, lang);
    const auto lastCore =
        std::find_if(list.rbegin(), list.rend(), [](const HealthQuestion& q) { return FormCore::isCore(q.key); });
    // The base of a reverse iterator is the place just behind its element, so the new question
    // becomes the first custom one. In a list without core questions it goes to the end.
    const auto at = lastCore == list.rend() ? list.end() : lastCore.base();
    list.insert(at, HealthQuestion{key, HFQType::string, QString(), false, {}, QStringLiteral("text")});
  }
  return {true, key};
}

// Sanitises before looking, so the comparison is made with the form in which the key will be
// stored. The suffix consists of permitted characters and needs no second pass. Disabled languages
// are searched too, because enabling one later matches its old questions by key.
QString HealthQuestionStructureSync::uniqueKeyFor(const QString& base, const HealthQuestionsByLang& questionsByLang) {
  const auto taken = [&](const QString& key) {
    for (const auto& [lang, list] : questionsByLang)
      if (lastWithKey(list, key)) return true;
    return false;
  };
  QString key = sanitizeKeyBase(base);
  while (taken(key)) key += QStringLiteral("_1");
  return key;
}

HealthQuestionRemovalResult HealthQuestionStructureSync::removeEverywhereByKey(const OrderedMap<bool>& enabledLangs,
                                                                               const QString& key,
                                                                               HealthQuestionsByLang& questionsByLang) {
  // Refused before any list is touched. Below, a language without a list is skipped, not given
  // one.
  if (FormCore::isCore(key)) return {false};
  for (const QString& lang : FormLanguages::enabledCodes(enabledLangs))
    if (std::vector<HealthQuestion>* list = questionsByLang.find(lang))
      std::erase_if(*list, [&](const HealthQuestion& q) { return q.key == key; });
  return {true};
}

HealthQuestionStructureUpdateResult HealthQuestionStructureSync::updateEverywhere(
    const OrderedMap<bool>& enabledLangs, const QString& key, HealthQuestionsByLang& questionsByLang,
    const std::optional<QString>& newKey, std::optional<HFQType> type, std::optional<bool> isRequired,
    const std::optional<QString>& inputType) {
  std::optional<QString> askedKey = newKey;
  std::optional<QString> askedInputType = inputType;
  if (FormCore::isCore(key)) {
    // Asking for the present key makes the rename below do nothing, whatever the caller passed.
    // The string type also makes the loop clear any options.
    askedKey = key;
    type = HFQType::string;
    if (key == QLatin1String("firstname") || key == QLatin1String("lastname") || key == QLatin1String("personalId")) {
      askedInputType = QStringLiteral("text");
      isRequired = true;
    } else if (key == QLatin1String("email")) {
      askedInputType = QStringLiteral("email");
    } else if (key == QLatin1String("phone")) {
      askedInputType = QStringLiteral("text");
    }
  }

  QString target = key;
  if (askedKey) {
    const QString trimmed = ecma::trimmed(*askedKey);
    // The question's own key is excluded first, because uniqueKeyFor would find it taken and turn
    // "a" into "a_1". A blank new key leaves the old one. The target is fixed before the loop:
    // worked out per language, it would already be taken by the first list renamed.
    if (!trimmed.isEmpty() && trimmed != key) target = uniqueKeyFor(trimmed, questionsByLang);
  }

  for (const QString& lang : FormLanguages::enabledCodes(enabledLangs)) {
    std::vector<HealthQuestion>* list = questionsByLang.find(lang);
    HealthQuestion* q = list ? firstWithKey(*list, key) : nullptr;
    if (!q) continue;
    q->key = target;
    if (type) {
      q->type = *type;
      if (*type != HFQType::choice && *type != HFQType::multichoice) q->options.clear();
    }
    if (isRequired) q->required = *isRequired;
    if (askedInputType) q->inputType = *askedInputType;
  }
  // Reports the keys worked out above, also when no enabled list held the question.
  return {key, target};
}

void HealthQuestionStructureSync::reorderCustomEverywhere(const OrderedMap<bool>& enabledLangs, int oldIndex,
                                                          int newIndex, HealthQuestionsByLang& questionsByLang) {
  // The indexes are applied to each language's own custom section, so the same question moves
  // everywhere only while the lists have the same order.
  for (const QString& lang : FormLanguages::enabledCodes(enabledLangs))
    if (std::vector<HealthQuestion>* list = questionsByLang.find(lang))
      *list = HealthQuestionSections::from(*list).reorderCustom(oldIndex, newIndex);
}

void HealthQuestionStructureSync::enableLanguage(OrderedMap<bool>& enabledLangs, const QString& lang,
                                                 HealthQuestionsByLang& questionsByLang) {
  // Switched on first, because the two steps at the end go through the enabled languages and must
  // include this one.
  enabledLangs.insert(lang, true);
  const std::optional<QString> other = FormLanguages::firstEnabledCode(enabledLangs, lang);

  const std::vector<HealthQuestion>* own = questionsByLang.find(lang);
  if (!own || own->empty()) {
    std::vector<HealthQuestion> filled;
    if (!other) {
      for (const QString& key : FormCore::keys()) filled.push_back(FormCore::defaultQuestionForLang(key, lang));
    } else if (const std::vector<HealthQuestion>* source = questionsByLang.find(*other)) {
      // Built in a separate vector: listFor may append a list and thereby move the one `source`
      // points to.
      filled = _questionsForNewLanguage(*source, lang);
    }
    listFor(questionsByLang, lang) = std::move(filled);
  }

  // Must come before the mirroring, which drops every question the source lacks: the source has to
  // hold all core questions by then.
  ensureCorePresenceForEnabled(enabledLangs, questionsByLang);
  // The languages that were already on keep their structure: a list left from an earlier time gives
  // only its texts, also when its language comes first. Otherwise re-enabling a language would drop
  // everywhere the questions added while it was off.
  mirrorFrom(other.value_or(lang), enabledLangs, questionsByLang);
}

void HealthQuestionStructureSync::disableLanguage(OrderedMap<bool>& enabledLangs, const QString& lang) {
  enabledLangs.insert(lang, false);
}

std::vector<HealthQuestion> HealthQuestionStructureSync::_questionsForNewLanguage(
    const std::vector<HealthQuestion>& source, const QString& lang) {
  std::vector<HealthQuestion> out;
  out.reserve(source.size());
  for (const HealthQuestion& from : source) {
    HealthQuestion q = from;
    // Option texts stay as copied, and mirrorFrom then finds these questions as the language's own
    // and keeps the texts. Left to mirrorFrom alone, the new questions would get empty options.
    q.label = FormCore::isCore(from.key) ? defaultLabel(from.key, lang) : QString();
    out.push_back(std::move(q));
  }
  return out;
}
