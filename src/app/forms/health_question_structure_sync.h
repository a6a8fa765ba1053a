// Keeps one question structure across the enabled languages of a form while the clinic edits one
// language at a time: the same keys in the same order, with the same type, required flag, input type
// and number of options; only labels and option texts differ per language.
//
// Every operation works in place on the caller's maps: a language's list that is already in the map
// stays the same vector object (its contents are replaced), so a reference to it stays valid. A
// list is created (appended to the map) only for an enabled language that has none; forms made by
// the builder hold an entry for every language, so there nothing is appended. Questions are values:
// an operation may rebuild a list from updated copies of its questions.
//
// The first enabled language in the fixed order (sv, en, uk, ar) is the source of the structure,
// except while a language is being enabled: then the languages already enabled stay the source.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "accounts/health_question.h"
#include "base/text/ordered_map.h"

using HealthQuestionsByLang = OrderedMap<std::vector<HealthQuestion>>;

struct HealthQuestionAddResult {
  bool added = false;
  std::optional<QString> key;
};

struct HealthQuestionRemovalResult {
  // False when the key is a core key; nothing was removed then.
  bool allowed = false;
};

struct HealthQuestionStructureUpdateResult {
  QString previousKey;
  QString key;
  bool keyChanged() const { return previousKey != key; }
};

// Every character outside a–z, A–Z, 0–9 and "_" becomes "_" (per UTF-16 code unit); a result of
// digits only gets "q_" in front. An empty text stays empty.
QString sanitizeKeyBase(const QString& text);

class HealthQuestionStructureSync {
 public:
  // Rebuilds every enabled language's list in the order of the first enabled language's keys: a
  // question the language has keeps its label and the texts of the options it keeps and takes type,
  // required flag, input type and option count from the source; a missing one is created with an
  // empty label (the default label for a core key) and empty options; questions whose key the
  // source lacks are dropped. A blank core label gets the default label.
  static void mirrorAcrossEnabled(const OrderedMap<bool>& enabledLangs, HealthQuestionsByLang& questionsByLang);

  // Every enabled language gets the five core questions first, in their order and with their
  // fixed settings (of several with one core key only the last remains); the others follow in
  // their order.
  static void ensureCorePresenceForEnabled(const OrderedMap<bool>& enabledLangs,
                                           HealthQuestionsByLang& questionsByLang);

  // The fixed settings of a core question, and its default label when its label is blank.
  static void _applyCoreInvariants(HealthQuestion& question, const QString& lang);

  // Inserts an empty one-line question after the core questions of every enabled language. Its key
  // counts the custom questions of the selected language. Nothing is added while no language is
  // enabled.
  static HealthQuestionAddResult addCustomQuestion(const QString& selectedLang, const OrderedMap<bool>& enabledLangs,
                                                   HealthQuestionsByLang& questionsByLang);

  // The sanitised base, with "_1" appended as often as a question of any language (enabled or
  // not) already has the key.
  static QString uniqueKeyFor(const QString& base, const HealthQuestionsByLang& questionsByLang);

  // Removes every question with the key from the enabled languages; disabled languages keep
  // theirs. A core key is refused. A key that no list holds is still a success.
  static HealthQuestionRemovalResult removeEverywhereByKey(const OrderedMap<bool>& enabledLangs, const QString& key,
                                                           HealthQuestionsByLang& questionsByLang);

  // Changes the first question with the key in every enabled language; an absent value leaves its
  // field as it is. A new key is made unique; a type other than the choice types clears the
  // options. A core question keeps its key and its fixed settings whatever is asked; only the
  // required flag of "email" and "phone" can change. Labels are not touched; disabled languages
  // keep the old key.
  static HealthQuestionStructureUpdateResult updateEverywhere(const OrderedMap<bool>& enabledLangs, const QString& key,
                                                              HealthQuestionsByLang& questionsByLang,
                                                              const std::optional<QString>& newKey = std::nullopt,
                                                              std::optional<HFQType> type = std::nullopt,
                                                              std::optional<bool> isRequired = std::nullopt,
                                                              const std::optional<QString>& inputType = std::nullopt);

  // HealthQuestionSections::reorderCustom in every enabled language that has a list.
  static void reorderCustomEverywhere(const OrderedMap<bool>& enabledLangs, int oldIndex, int newIndex,
                                      HealthQuestionsByLang& questionsByLang);

  // Turns the language on. An empty (or missing) list is filled: with the five core questions when
  // no other language is enabled, else with the first other enabled language's questions (core
  // labels in this language, custom labels empty, option texts copied). Then the core questions are
  // put in place and the structure is mirrored from the languages already enabled, so a list kept
  // from an earlier time contributes only its labels and option texts for the keys still present.
  static void enableLanguage(OrderedMap<bool>& enabledLangs, const QString& lang, HealthQuestionsByLang& questionsByLang);

  // Turns the language off; its list stays as it is and is no longer mirrored.
  static void disableLanguage(OrderedMap<bool>& enabledLangs, const QString& lang);

  // Copies of the questions for a language that has none yet.
  static std::vector<HealthQuestion> _questionsForNewLanguage(const std::vector<HealthQuestion>& source,
                                                              const QString& lang);

 private:
  static void mirrorFrom(const QString& sourceLang, const OrderedMap<bool>& enabledLangs,
                         HealthQuestionsByLang& questionsByLang);
};
