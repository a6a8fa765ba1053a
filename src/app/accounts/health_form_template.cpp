/*
 * Converts a health form between its stored JSON, its in-memory value and the payload for
 * publishing. Reading checks the kind of the nested parts, restores the question order, and
 * derives the enabled languages and an id where the JSON has none. Publishing works on a copy
 * whose core questions are completed first, picks the enabled languages that have questions, and
 * builds one form per language from that same copy. Titles, questions, texts and flags sit in
 * separate maps joined only by language code, so a language can be present in one and absent from
 * another.
 */
#include "accounts/health_form_template.h"

#include <algorithm>

#include "accounts/form_languages.h"
#include "accounts/json_text.h"
#include "base/errors/format_error.h"
#include "base/text/ecma_text.h"

using Json = nlohmann::ordered_json;
using namespace form_json;

namespace {

// The questions in the order the template's "questionOrder" names their keys; a question it does
// not name keeps its place after those it names, in the order of the questions map.
std::vector<HealthQuestion> inStoredOrder(std::vector<HealthQuestion> questions, const Json& order) {
  // For questions a, b, c and the order ["c", "x", "a"] the result is c, a, b: "x" matches nothing
  // and is passed over, and b follows because the order does not name it. No question is lost,
  // whatever the order list holds.
  std::vector<HealthQuestion> ordered;
  ordered.reserve(questions.size());
  std::vector<bool> placed(questions.size(), false);
  for (const Json& entry : order) {
    if (!entry.is_string()) continue;
    const QString key = qs(entry.get<std::string>());
    for (size_t i = 0; i < questions.size(); ++i) {
      // `placed` is tested before the key because a placed question has been moved from and its
      // key can no longer be relied on. It also makes a key listed twice in the order harmless:
      // the second mention finds no unplaced question with that key.
      if (placed[i] || questions[i].key != key) continue;
      placed[i] = true;
      ordered.push_back(std::move(questions[i]));
      break;
    }
  }
  for (size_t i = 0; i < questions.size(); ++i)
    if (!placed[i]) ordered.push_back(std::move(questions[i]));
  return ordered;
}

}  // namespace

// Each language keeps its question keys in order under "questionOrder", beside the questions map:
// a document database need not keep the member order of a map. A template stored without that list
// is read in the map's member order, as before.
HealthFormTemplate HealthFormTemplate::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("health form template must be an object"));
  HealthFormTemplate t;

  if (const Json* langs = objectMember(json, "langs", QStringLiteral("template"))) {
    for (auto it = langs->begin(); it != langs->end(); ++it) {
      const QString code = qs(it.key());
      if (!it->is_object()) throw TypeError(QStringLiteral("langs.%1 must be an object").arg(code));
      const Json& lang = *it;
      std::vector<HealthQuestion> questions;
      if (const Json* qs_ = objectMember(lang, "questions", QStringLiteral("langs.") + code)) {
        for (auto q = qs_->begin(); q != qs_->end(); ++q) {
          if (!q->is_object())
            throw TypeError(QStringLiteral("langs.%1.questions.%2 must be an object").arg(code, qs(q.key())));
          questions.push_back(HealthQuestion::fromJson(*q, qs(q.key())));
        }
      }
      // A "questionOrder" that is not an array is ignored rather than rejected, and the questions
      // stay in map order.
      if (const Json* order = member(lang, "questionOrder"); order && order->is_array())
        questions = inStoredOrder(std::move(questions), *order);
      t.questionsByLang.insert(code, std::move(questions));
      const Json* messages = objectMember(lang, "messages", QStringLiteral("langs.") + code);
      const Json* thankYou = messages ? objectMember(*messages, "thankYou", QStringLiteral("langs.") + code + QStringLiteral(".messages")) : nullptr;
      const Json* actions = objectMember(lang, "actions", QStringLiteral("langs.") + code);
      // These four entries are inserted for every language under "langs", even one without
      // "messages" or "actions". For such a language the text counts as present, so
      // buildTemplateForLang does not use its English default.
      t.thankYouHeadingByLang.insert(code, textOrEmpty(thankYou, "heading"));
      t.thankYouBodyByLang.insert(code, textOrEmpty(thankYou, "body"));
      t.submitLabelByLang.insert(code, textOrEmpty(actions, "submit"));
      t.submitAnotherLabelByLang.insert(code, textOrEmpty(actions, "submitAnother"));
    }
  }

  if (const Json* titles = objectMember(json, "titles", QStringLiteral("template"))) {
    for (auto it = titles->begin(); it != titles->end(); ++it) {
      if (!it->is_string()) throw TypeError(QStringLiteral("titles.%1 must be text").arg(qs(it.key())));
      t.titles.insert(qs(it.key()), qs(it->get<std::string>()));
    }
  }

  const Json* enabled = objectMember(json, "enabledLangs", QStringLiteral("template"));
  // An empty "enabledLangs" is treated like a missing one: the flags are then derived from the
  // content instead of leaving every language disabled.
  if (enabled && !enabled->empty()) {
    for (auto it = enabled->begin(); it != enabled->end(); ++it) {
      if (!it->is_boolean()) throw TypeError(QStringLiteral("enabledLangs.%1 must be a boolean").arg(qs(it.key())));
      t.enabledLangs.insert(qs(it.key()), it->get<bool>());
    }
  } else {
    for (const QString& code : FormLanguages::codes()) {
      const auto* questions = t.questionsByLang.find(code);
      const auto* title = t.titles.find(code);
      // A language counts as enabled when it has at least one question or a title that is not
      // blank. With questions only under "sv" and a title of spaces under "uk", "sv" becomes true
      // and the other three codes get an explicit false.
      const bool on = (questions && !questions->empty()) || (title && !title->trimmed().isEmpty());
      t.enabledLangs.insert(code, on);
    }
  }

  const Json* id = member(json, "id");
  // The derived id hashes the JSON as it was passed in, not the parsed template. Members this type
  // ignores therefore count too, and any change of content gives the form a new input to the hash,
  // while a mere change of member order does not.
  t.id = id ? textForm(*id) : _fallbackTemplateId(json);
  const Json* name = member(json, "name");
  t.name = name ? textForm(*name) : QStringLiteral("Untitled form");
  return t;
}

Json HealthFormTemplate::toJson() const {
  Json out = Json::object();
  out["id"] = ss(id);
  out["name"] = ss(name);
  Json titlesJson = Json::object();
  for (const auto& [code, title] : titles) titlesJson[ss(code)] = ss(title);
  out["titles"] = std::move(titlesJson);
  Json enabledJson = Json::object();
  for (const auto& [code, on] : enabledLangs) enabledJson[ss(code)] = on;
  out["enabledLangs"] = std::move(enabledJson);

  const auto textFor = [](const OrderedMap<QString>& map, const QString& code) {
    const QString* v = map.find(code);
    return v ? ss(*v) : std::string();
  };
  Json langs = Json::object();
  // Only languages with an entry in questionsByLang are written under "langs", even if that entry
  // is an empty list. Thank-you texts and button labels of a language without an entry are not
  // saved, which is why fromEditableState adds empty lists for the form languages.
  for (const auto& [code, questions] : questionsByLang) {
    Json questionsJson = Json::object();
    Json order = Json::array();
    // A repeated key keeps its first place and takes the later question's content.
    for (const HealthQuestion& q : questions) {
      // The test must come before the assignment below, which creates the member; the other way
      // round no key would ever reach `order`.
      if (!questionsJson.contains(ss(q.key))) order.push_back(ss(q.key));
      questionsJson[ss(q.key)] = q.toJson();
    }
    Json lang = Json::object();
    lang["questions"] = std::move(questionsJson);
    // The document database does not keep the member order of a map: the order goes with it.
    lang["questionOrder"] = std::move(order);
    lang["messages"] = Json::object();
    lang["messages"]["thankYou"] = Json::object();
    lang["messages"]["thankYou"]["heading"] = textFor(thankYouHeadingByLang, code);
    lang["messages"]["thankYou"]["body"] = textFor(thankYouBodyByLang, code);
    lang["actions"] = Json::object();
    lang["actions"]["submit"] = textFor(submitLabelByLang, code);
    lang["actions"]["submitAnother"] = textFor(submitAnotherLabelByLang, code);
    langs[ss(code)] = std::move(lang);
  }
  out["langs"] = std::move(langs);
  return out;
}

QString HealthFormTemplate::normalizedName(const QString& name) {
  const QString trimmed = ecma::trimmed(name);
  return trimmed.isEmpty() ? QStringLiteral("Untitled form") : trimmed;
}

HealthFormTemplate HealthFormTemplate::fromEditableState(
    const QString& id, const QString& name, const OrderedMap<QString>& titles,
    const OrderedMap<std::vector<HealthQuestion>>& questionsByLang, const OrderedMap<QString>& thankYouHeadingByLang,
    const OrderedMap<QString>& thankYouBodyByLang, const OrderedMap<QString>& submitLabelByLang,
    const OrderedMap<QString>& submitAnotherLabelByLang, const OrderedMap<bool>& enabledLangs, bool normalizeName) {
  // The values are matched to the fields by position, so this list must follow the declaration
  // order in the header. The four text maps near the end share one type, and swapping two of them
  // would still compile.
  return HealthFormTemplate{
      id,
      normalizeName ? normalizedName(name) : name,
      titles,
      _copyQuestionsByLang(questionsByLang),
      thankYouHeadingByLang,
      thankYouBodyByLang,
      submitLabelByLang,
      submitAnotherLabelByLang,
      enabledLangs,
  };
}

OrderedMap<std::vector<HealthQuestion>> HealthFormTemplate::_copyQuestionsByLang(
    const OrderedMap<std::vector<HealthQuestion>>& questionsByLang) {
  OrderedMap<std::vector<HealthQuestion>> out = questionsByLang;
  for (const QString& code : FormLanguages::codes())
    if (!out.contains(code)) out.insert(code, {});
  return out;
}

// Maps, vectors and QStringList copy their contents (QStringList detaches on its first change), so
// a plain copy shares nothing that an edit could reach.
HealthFormTemplate HealthFormTemplate::deepCopy() const { return *this; }

void HealthFormTemplate::ensureCoreQuestions() {
  for (const QString& code : questionsByLang.keys()) {
    std::vector<HealthQuestion>& list = *questionsByLang.find(code);
    // An empty list means the language has no form yet. Filling in core questions here would make
    // buildPublishedOverridePayload treat that language as having questions and publish it.
    if (list.empty()) continue;
    std::vector<HealthQuestion> rewritten;
    rewritten.reserve(list.size() + FormCore::keys().size());
    for (const QString& key : FormCore::keys()) {
      // Searching from the back finds the last question with the key, the same choice
      // withCoreFirst makes.
      const auto last = std::find_if(list.rbegin(), list.rend(), [&](const HealthQuestion& q) { return q.key == key; });
      rewritten.push_back(last != list.rend() ? *last : FormCore::defaultQuestionForLang(key, code));
    }
    for (const HealthQuestion& q : list)
      if (!FormCore::isCore(q.key)) rewritten.push_back(q);
    // `rewritten` is a separate list because `list` is read until this point, both for the core
    // questions and for the others.
    list = std::move(rewritten);
  }
}

HealthFormTemplate HealthFormTemplate::publishReadyCopy() const {
  HealthFormTemplate copy = deepCopy();
  copy.ensureCoreQuestions();
  return copy;
}

QStringList HealthFormTemplate::enabledLanguageCodes() const { return FormLanguages::enabledCodes(enabledLangs); }

QString HealthFormTemplate::effectiveLangFor(const QString& code) const {
  return FormLanguages::effectiveCode(enabledLangs, code);
}

namespace {

Json nativeNamesOf(const QStringList& codes) {
  Json out = Json::object();
  for (const QString& code : codes) {
    const QString* name = FormLanguages::nativeNames().find(code);
    out[ss(code)] = ss(name ? *name : code);
  }
  return out;
}

std::string textOr(const OrderedMap<QString>& map, const QString& code, const QString& fallback) {
  const QString* text = map.find(code);
  return ss(text ? *text : fallback);
}

}  // namespace

Json HealthFormTemplate::buildPublishedOverridePayload() const {
  const HealthFormTemplate ready = publishReadyCopy();
  QStringList published;
  for (const QString& code : ready.enabledLanguageCodes()) {
    const auto* list = ready.questionsByLang.find(code);
    // With "en" and "ar" enabled but questions only under "ar", just "ar" is published and becomes
    // the default locale.
    if (list && !list->empty()) published << code;
  }
  // Keeps the list from being empty, which published.first() below requires.
  if (published.isEmpty()) published << QStringLiteral("en");

  Json templatesByLang = Json::object();
  for (const QString& code : published) templatesByLang[ss(code)] = ready.buildTemplateForLang(code);
  Json out = Json::object();
  out["defaultLocale"] = ss(published.first());
  out["languages"] = nativeNamesOf(published);
  out["templatesByLang"] = std::move(templatesByLang);
  return out;
}

Json HealthFormTemplate::buildTemplateForLang(const QString& code) const {
  const QString e = effectiveLangFor(code);
  Json questions = Json::object();
  if (const auto* list = questionsByLang.find(e))
    for (const HealthQuestion& q : *list) questions[ss(q.key)] = q.toJson();

  Json out = Json::object();
  out["titles"] = Json::object();
  out["titles"]["form"] = textOr(titles, e, QStringLiteral("Health Declaration"));
  out["languages"] = nativeNamesOf(enabledLanguageCodes());
  out["questions"] = std::move(questions);
  out["messages"] = Json::object();
  out["messages"]["thankYou"] = Json::object();
  out["messages"]["thankYou"]["heading"] = textOr(thankYouHeadingByLang, e, QStringLiteral("Thank you!"));
  out["messages"]["thankYou"]["body"] = textOr(
      thankYouBodyByLang, e, QStringLiteral("Your declaration has been safely submitted. We appreciate your time."));
  out["actions"] = Json::object();
  out["actions"]["submit"] = textOr(submitLabelByLang, e, QStringLiteral("Submit"));
  out["actions"]["submitAnother"] = textOr(submitAnotherLabelByLang, e, QStringLiteral("Submit another response"));
  return out;
}

QString HealthFormTemplate::_fallbackTemplateId(const Json& json) {
  return QStringLiteral("legacy_") + _fnv1a32(dumpCompact(_canonicalizeForId(json)));
}

Json HealthFormTemplate::_canonicalizeForId(const Json& json) {
  if (json.is_object()) {
    std::vector<std::pair<QString, const Json*>> members;
    for (auto it = json.begin(); it != json.end(); ++it) members.emplace_back(qs(it.key()), &*it);
    // Names are compared as QString. Comparing the UTF-8 text instead could sort characters beyond
    // U+FFFF differently, and so change the ids of forms that have none stored.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Distinct names (they come from one object): appended in order, not looked up one by one.
    Json out = Json::object();
    auto& sorted = out.get_ref<Json::object_t&>();
    for (const auto& [name, value] : members) sorted.emplace_back(ss(name), _canonicalizeForId(*value));
    return out;
  }
  // Array order is content: two forms that differ only in "questionOrder" or in the order of a
  // question's options are hashed from different texts.
  if (json.is_array()) {
    Json out = Json::array();
    for (const Json& item : json) out.push_back(_canonicalizeForId(item));
    return out;
  }
  return json;
}

QString HealthFormTemplate::_fnv1a32(const QString& text) {
  // Unsigned 32-bit multiplication wraps, and the hash relies on that. Empty text leaves the start
  // value, "811c9dc5"; "a" gives "e40c292c". Each step takes a whole 16-bit unit, so text outside
  // ASCII hashes differently from FNV-1a over its UTF-8 bytes.
  quint32 hash = 0x811C9DC5u;
  for (const QChar unit : text) {
    hash ^= unit.unicode();
    hash *= 16777619u;
  }
  // Zero-padded to a fixed width: a hash of 0xABC becomes "00000abc".
  return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}
