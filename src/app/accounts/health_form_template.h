// A health-declaration template: a named form with, per language, a title, its questions, the
// thank-you texts and the two button labels, plus the languages it is offered in. Its JSON form
// (members in a fixed order; each language's "questionOrder" lists its question keys in order) is
// what the template storage and the user document keep; the published payload is what the
// form-hosting service gets.
//
// A template is a value: every copy owns its maps, lists, questions and option lists, so editing a
// copy never changes the source.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <vector>

#include "accounts/health_question.h"
#include "base/text/ordered_map.h"

struct HealthFormTemplate {
  QString id;
  QString name;
  OrderedMap<QString> titles;
  OrderedMap<std::vector<HealthQuestion>> questionsByLang;
  OrderedMap<QString> thankYouHeadingByLang;
  OrderedMap<QString> thankYouBodyByLang;
  OrderedMap<QString> submitLabelByLang;
  OrderedMap<QString> submitAnotherLabelByLang;
  // A missing code counts as disabled.
  OrderedMap<bool> enabledLangs;

  // TypeError when a part of the form has the wrong kind (see the .cpp); members it does not know
  // are ignored. A form without "id" gets a stable id derived from its content ("legacy_…").
  static HealthFormTemplate fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  // The trimmed name, or "Untitled form" when nothing is left.
  static QString normalizedName(const QString& name);
  // A template from the builder's loose fields; the question lists get every language (see
  // _copyQuestionsByLang).
  static HealthFormTemplate fromEditableState(const QString& id, const QString& name, const OrderedMap<QString>& titles,
                                              const OrderedMap<std::vector<HealthQuestion>>& questionsByLang,
                                              const OrderedMap<QString>& thankYouHeadingByLang,
                                              const OrderedMap<QString>& thankYouBodyByLang,
                                              const OrderedMap<QString>& submitLabelByLang,
                                              const OrderedMap<QString>& submitAnotherLabelByLang,
                                              const OrderedMap<bool>& enabledLangs, bool normalizeName = false);
  // A copy of the lists in their order, then an empty list for each form language without one.
  static OrderedMap<std::vector<HealthQuestion>> _copyQuestionsByLang(
      const OrderedMap<std::vector<HealthQuestion>>& questionsByLang);
  // A copy of everything; no languages are added.
  HealthFormTemplate deepCopy() const;
  // Every non-empty list becomes the five core questions in their order (an existing one as it is,
  // of several with one key the last; a missing one with the language's default), then the other
  // questions in their order. Empty lists stay empty.
  void ensureCoreQuestions();
  // The form that is previewed and published: a copy with its core questions ensured.
  HealthFormTemplate publishReadyCopy() const;

  QStringList enabledLanguageCodes() const;
  // The code when it is enabled (or when nothing is), else the first enabled language.
  QString effectiveLangFor(const QString& code) const;

  // The "template" of a form-hosting request: the enabled languages that have questions (just "en"
  // when none has), each with its own form, built from the publish-ready copy.
  nlohmann::ordered_json buildPublishedOverridePayload() const;
  // One language's form, from effectiveLangFor(code). Only an absent text takes the English default;
  // an empty one is sent empty.
  nlohmann::ordered_json buildTemplateForLang(const QString& code) const;

  // "legacy_" followed by the FNV-1a hash of the form's canonical JSON text.
  static QString _fallbackTemplateId(const nlohmann::ordered_json& json);
  // Objects with their members sorted by name (UTF-16 code units), at every depth.
  static nlohmann::ordered_json _canonicalizeForId(const nlohmann::ordered_json& json);
  // 32-bit FNV-1a over the UTF-16 code units, as 8 lower-case hexadecimal digits.
  static QString _fnv1a32(const QString& text);

  bool operator==(const HealthFormTemplate&) const = default;
};
