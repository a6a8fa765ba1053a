// The structural edits of the builder's state: which languages are on, which one is edited, and
// the questions that stay alike in every enabled language. Each hands the maps to the structure
// sync, then brings the label controllers, the views and the draft in line.
#include "accounts/form_languages.h"
#include "forms/health_form_builder_state.h"
#include "forms/health_question_options_sync.h"

namespace {

// Label controllers are kept under question key and language: key "age" in "sv" gives
// "label_age_sv". The "label_" start is what disposeEditorCtrls matches, so the two must change
// together.
QString labelKey(const QString& key, const QString& lang) { return QStringLiteral("label_") + key + u'_' + lang; }

}  // namespace

// Sets the label in the question and in its editor input, if that input has a controller; none is
// created here. setQuestionLabel changes the question alone and emits textEdited instead.
void HealthFormBuilderPageState::updateTranslationLabel(const QString& lang, const QString& key, const QString& text) {
  if (HealthQuestion* q = questionIn(lang, key)) q->label = text;
  if (HealthFormTextController* shown = existingCtrl(labelKey(key, lang))) shown->setText(text);
  Q_EMIT changed();
  saveDraft();
}

// A refused removal still emits changed, but leaves the controllers alone and writes no draft.
void HealthFormBuilderPageState::removeEverywhereByKey(const QString& key) {
  const HealthQuestionRemovalResult result =
      HealthQuestionStructureSync::removeEverywhereByKey(_enabledLangs, key, _questionsByLang);
  Q_EMIT changed();
  if (!result.allowed) {
    _deps.dialogs->showSnack(text("Core questions cannot be deleted", "Grundfrågor kan inte tas bort",
                                  "Базові питання неможливо видалити", "لا يمكن حذف الأسئلة الأساسية"));
    return;
  }
  // Goes through all codes, not just the enabled ones, since a language that is now off may still
  // have a controller for this key. disposeCtrl does nothing for a key it can't find.
  for (const QString& code : FormLanguages::codes()) disposeCtrl(labelKey(key, code));
  saveDraft();
}

void HealthFormBuilderPageState::updateStructureEverywhere(const QString& key, const HealthQuestionStructureChange& change) {
  const HealthQuestionStructureUpdateResult result = HealthQuestionStructureSync::updateEverywhere(
      _enabledLangs, key, _questionsByLang, change.newKey, change.type, change.required, change.inputType);
  if (result.keyChanged()) {
    // The same controllers move to the new key, so the inputs keep their text and cursor.
    for (const QString& code : FormLanguages::codes()) {
      auto node = _ctrls.extract(labelKey(result.previousKey, code));
      if (node.empty()) continue;
      node.key() = labelKey(result.key, code);
      // Renaming "age" to "years" turns "label_age_sv" into "label_years_sv". A controller already
      // under the new key has to leave first: the map refuses a node whose key is taken, and the
      // moved controller would then be destroyed with the node.
      disposeCtrl(node.key());
      _ctrls.insert(std::move(node));
    }
  }
  Q_EMIT changed();
  saveDraft();
}

void HealthFormBuilderPageState::updateOptionsForLang(const QString& key, const QString& lang, const QStringList& options) {
  HealthQuestionOptionsSync::updateForLang(_enabledLangs, key, lang, options, _questionsByLang);
  Q_EMIT changed();
  saveDraft();
}

void HealthFormBuilderPageState::reorderCustom(int oldIndex, int newIndex) {
  HealthQuestionStructureSync::reorderCustomEverywhere(_enabledLangs, oldIndex, newIndex, _questionsByLang);
  Q_EMIT changed();
  saveDraft();
}

void HealthFormBuilderPageState::addQuestion() {
  const HealthQuestionAddResult result =
      HealthQuestionStructureSync::addCustomQuestion(_selectedLang, _enabledLangs, _questionsByLang);
  // Listeners get the new key before the general changed signal.
  if (result.added && result.key) Q_EMIT questionAdded(*result.key);
  Q_EMIT changed();
  if (!result.added) {
    _deps.dialogs->showSnack(text("Enable at least one language to add questions",
                                  "Aktivera minst ett språk för att lägga till frågor",
                                  "Увімкніть принаймні одну мову, щоб додавати питання",
                                  "فعّل لغة واحدة على الأقل لإضافة الأسئلة"));
    return;
  }
  saveDraft();
}

void HealthFormBuilderPageState::enableLang(const QString& lang) {
  HealthQuestionStructureSync::enableLanguage(_enabledLangs, lang, _questionsByLang);
  Q_EMIT changed();
  saveDraft();
}

// The sync gets only the language flags here, so the questions of the disabled language stay in
// _questionsByLang.
void HealthFormBuilderPageState::disableLang(const QString& lang) {
  HealthQuestionStructureSync::disableLanguage(_enabledLangs, lang);
  Q_EMIT changed();
  saveDraft();
}

void HealthFormBuilderPageState::switchLang(const QString& lang) {
  if (lang == _selectedLang) return;
  _selectedLang = lang;
  Q_EMIT changed();
  // The draft records the selected language, so a switch alone is worth a save.
  saveDraft();
}

// Touches the maps only, with no signal and no draft write, so it can run in the middle of a
// larger change.
void HealthFormBuilderPageState::mirrorStructuresAcrossEnabled() {
  HealthQuestionStructureSync::mirrorAcrossEnabled(_enabledLangs, _questionsByLang);
}

void HealthFormBuilderPageState::ensureCorePresenceForEnabled() {
  HealthQuestionStructureSync::ensureCorePresenceForEnabled(_enabledLangs, _questionsByLang);
}
