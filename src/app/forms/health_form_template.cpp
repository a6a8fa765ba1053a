/*
 * Reads health form templates from JSON and writes them back. Reading is lenient about missing or
 * null members, which get defaults, and strict about containers of the wrong kind, which raise a
 * TypeError naming the path. HealthFormTemplate::fromJson walks the languages and hands each
 * question to HealthQuestion::fromJson; the toJson methods mirror this. Ordered JSON is used
 * throughout because the order of the members is the order of the questions. A form without an id
 * gets one by sorting its members, dumping them as text and hashing that text, so those three
 * steps together decide the ids of such forms.
 */
#include "forms/health_form_template.h"

#include <algorithm>

#include "base/errors/format_error.h"

using Json = nlohmann::ordered_json;

namespace {

// The languages considered when a form does not say which are enabled; their order here is the
// order in which those entries are inserted.
const QStringList& formLanguageCodes() {
  static const QStringList codes{QStringLiteral("sv"), QStringLiteral("en"), QStringLiteral("uk"),
                                 QStringLiteral("ar")};
  return codes;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

QString dumpCompact(const Json& json) {
  // One line without added whitespace, non-ASCII characters kept as they are, and invalid UTF-8
  // replaced instead of throwing. Derived ids are hashes of this text, so any change to the format
  // gives forms without an id a different one.
  return qs(json.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace));
}

// The text form of a JSON value: text as it is, anything else as its JSON text.
QString textForm(const Json& value) {
  // Text comes out without quotes, while the number 5 becomes "5" and true becomes "true".
  if (value.is_string()) return qs(value.get<std::string>());
  return dumpCompact(value);
}

// The member, or nullptr when it is absent or null.
const Json* member(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Absent and null both give nullptr, which callers treat as an empty part; any other kind throws.
// `where` is the path so far, giving messages such as "langs.sv.messages must be an object".
const Json* objectMember(const Json& object, const char* name, const QString& where) {
  const Json* value = member(object, name);
  if (value && !value->is_object())
    throw TypeError(QStringLiteral("%1.%2 must be an object").arg(where, QString::fromLatin1(name)));
  return value;
}

QString textOrEmpty(const Json* object, const char* name) {
  // Accepting nullptr lets callers pass on the result of objectMember unchecked: a form without
  // "thankYou" simply gets empty texts.
  if (!object) return {};
  const Json* value = member(*object, name);
  return value ? textForm(*value) : QString();
}

}  // namespace

QString hfqTypeToStr(HFQType type) {
  switch (type) {
    case HFQType::string: return QStringLiteral("string");
    case HFQType::longstring: return QStringLiteral("longstring");
    case HFQType::choice: return QStringLiteral("choice");
    case HFQType::multichoice: return QStringLiteral("multichoice");
  }
  // Reached only by a value outside the four enumerators; it matches the fallback of
  // hfqTypeFromStr.
  return QStringLiteral("string");
}

HFQType hfqTypeFromStr(const QString& text) {
  if (text == QLatin1String("longstring")) return HFQType::longstring;
  if (text == QLatin1String("choice")) return HFQType::choice;
  if (text == QLatin1String("multichoice")) return HFQType::multichoice;
  return HFQType::string;
}

HealthQuestion HealthQuestion::fromJson(const Json& json, const QString& key) {
  HealthQuestion q;
  q.key = key;
  const Json* type = member(json, "type");
  // A missing type is read as empty text and so becomes `string`. An unknown type does too, and is
  // written back as "string".
  q.type = hfqTypeFromStr(type ? textForm(*type) : QString());
  q.label = textOrEmpty(&json, "label");
  const Json* required = member(json, "required");
  // Only the JSON boolean true makes a question required; the text "true" or the number 1 does
  // not.
  q.required = required && required->is_boolean() && required->get<bool>();
  if (const Json* options = member(json, "options")) {
    if (!options->is_array()) throw TypeError(QStringLiteral("question '%1': options must be an array").arg(key));
    // Options need not be text: 3 is kept as "3", and a null entry as the text "null".
    for (const Json& option : *options) q.options << textForm(option);
  }
  if (const Json* inputType = member(json, "inputType")) q.inputType = textForm(*inputType);
  return q;
}

Json HealthQuestion::toJson() const {
  Json out = Json::object();
  out["type"] = ss(hfqTypeToStr(type));
  out["label"] = ss(label);
  // Left out when false, which reads back as false.
  if (required) out["required"] = true;
  // A choice question gets its list even when it is empty. For the text types the options are not
  // written, so they are lost once the question is saved.
  if (type == HFQType::choice || type == HFQType::multichoice) {
    Json list = Json::array();
    for (const QString& option : options) list.push_back(ss(option));
    out["options"] = std::move(list);
  }
  if (type == HFQType::string && inputType && !inputType->isEmpty()) out["inputType"] = ss(*inputType);
  return out;
}

HealthFormTemplate HealthFormTemplate::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("health form template must be an object"));
  HealthFormTemplate t;

  // Each language found here gets an entry in the question map and in all four text maps, with
  // empty values where the form says nothing.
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
          // Appended in member order, which ordered_json preserves; an unordered JSON type here
          // would lose the order of the questions.
          questions.push_back(HealthQuestion::fromJson(*q, qs(q.key())));
        }
      }
      t.questionsByLang.insert(code, std::move(questions));
      const Json* messages = objectMember(lang, "messages", QStringLiteral("langs.") + code);
      // Each level may be absent: without "messages" there is no "thankYou", and both texts below
      // become empty.
      const Json* thankYou = messages ? objectMember(*messages, "thankYou", QStringLiteral("langs.") + code + QStringLiteral(".messages")) : nullptr;
      const Json* actions = objectMember(lang, "actions", QStringLiteral("langs.") + code);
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
  // An empty object counts as absent, so the languages are then derived from the content. An
  // object with entries is taken as it stands, and languages it leaves out get no entry.
  if (enabled && !enabled->empty()) {
    for (auto it = enabled->begin(); it != enabled->end(); ++it) {
      if (!it->is_boolean()) throw TypeError(QStringLiteral("enabledLangs.%1 must be a boolean").arg(qs(it.key())));
      t.enabledLangs.insert(qs(it.key()), it->get<bool>());
    }
  } else {
    for (const QString& code : formLanguageCodes()) {
      const auto* questions = t.questionsByLang.find(code);
      const auto* title = t.titles.find(code);
      // A language is on when it has a question or a title that is not blank. Example: with two
      // questions in "sv", a title of only spaces in "en", a real title in "uk" and nothing in
      // "ar", "sv" and "uk" are on, "en" and "ar" off.
      const bool on = (questions && !questions->empty()) || (title && !title->trimmed().isEmpty());
      t.enabledLangs.insert(code, on);
    }
  }

  const Json* id = member(json, "id");
  // The id is derived from the JSON as it was read, not from the parsed template, so members the
  // parser ignores affect it too. Two forms with the same content get the same id.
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

  // A language without an entry in a text map is written with empty text, so every text member is
  // present in the output.
  const auto textFor = [](const OrderedMap<QString>& map, const QString& code) {
    const QString* v = map.find(code);
    return v ? ss(*v) : std::string();
  };
  Json langs = Json::object();
  // The question map decides which languages are written: a language that has only texts in the
  // other maps does not appear under "langs".
  for (const auto& [code, questions] : questionsByLang) {
    Json questionsJson = Json::object();
    // A repeated key keeps its first place and takes the later question's content.
    for (const HealthQuestion& q : questions) questionsJson[ss(q.key)] = q.toJson();
    Json lang = Json::object();
    lang["questions"] = std::move(questionsJson);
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

QString HealthFormTemplate::_fallbackTemplateId(const Json& json) {
  return QStringLiteral("legacy_") + _fnv1a32(dumpCompact(_canonicalizeForId(json)));
}

// Makes the derived id independent of member order: {"b":1,"a":[2,1]} and {"a":[2,1],"b":1} both
// become the latter. Arrays keep their order, so reordering options gives another id, whereas
// reordering questions, which are members, does not.
Json HealthFormTemplate::_canonicalizeForId(const Json& json) {
  if (json.is_object()) {
    std::vector<std::pair<QString, const Json*>> members;
    // Holds pointers into `json`, which stays unchanged during the call, so that sorting does not
    // copy whole subtrees.
    for (auto it = json.begin(); it != json.end(); ++it) members.emplace_back(qs(it.key()), &*it);
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::object();
    for (const auto& [name, value] : members) out[ss(name)] = _canonicalizeForId(*value);
    return out;
  }
  if (json.is_array()) {
    Json out = Json::array();
    for (const Json& item : json) out.push_back(_canonicalizeForId(item));
    return out;
  }
  return json;
}

// The order, xor first and then multiply, is what makes this FNV-1a. quint32 wraps modulo 2^32, as
// the hash requires. Each step takes a whole 16-bit unit, so text outside ASCII hashes differently
// from an FNV-1a over its UTF-8 bytes. Empty text gives "811c9dc5" and "a" gives "e40c292c".
QString HealthFormTemplate::_fnv1a32(const QString& text) {
  quint32 hash = 0x811C9DC5u;
  for (const QChar unit : text) {
    hash ^= unit.unicode();
    hash *= 16777619u;
  }
  // Padded with zeros to eight digits, so that derived ids all have the same length.
  return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}
