/*
 * Builds the contents of the form builder's setup, questions, translations and messages tabs on a
 * shared scroll area that puts back and remembers its position. Inputs show text documents
 * obtained through the `ctrl` callback under a string key, and edits go out through the callbacks
 * in the tab's `Props`. The setup and messages tabs do their work in their constructors. The
 * questions and translations tabs also have an `update` that compares the new data with what is on
 * screen and keeps the views that still match. The questions tab can refuse an update by returning
 * false, while the translations tab takes whatever it is given.
 */
#include "forms/views/health_form_builder_tabs.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "accounts/form_languages.h"
#include "forms/health_question_sections.h"
#include "forms/views/custom_question_list.h"
#include "forms/views/fb_language_strip.h"
#include "forms/views/question_cards.h"
#include "forms/views/setup_cards.h"
#include "ui/l10n/catalogue_text.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/view_helpers.h"

namespace {

// Setup
const CatalogueText kFormName{&AppLocalizationsMessages::fbTabs_formName};
const CatalogueText kNameCaption{&AppLocalizationsMessages::fbTabs_nameCaption};
// Questions
const CatalogueText kEditingLabelsIn{&AppLocalizationsMessages::fbTabs_editingLabelsIn};
const CatalogueText kYourQuestions{&AppLocalizationsMessages::fbTabs_yourQuestions};
const CatalogueText kAdd{&AppLocalizationsMessages::fbTabs_add};
const CatalogueText kAddQuestion{&AppLocalizationsMessages::fbTabs_addQuestion};
const CatalogueText kAddOption{&AppLocalizationsMessages::fbTabs_addOption};
// Translations
const CatalogueText kStatusTitle{&AppLocalizationsMessages::fbTabs_statusTitle};
const CatalogueText kStatusSubtitle{&AppLocalizationsMessages::fbTabs_statusSubtitle};
const CatalogueText kLabelsTitle{&AppLocalizationsMessages::fbTabs_labelsTitle};
const CatalogueText kLabelsSubtitle{&AppLocalizationsMessages::fbTabs_labelsSubtitle};
// Messages
const CatalogueText kEditingCopyIn{&AppLocalizationsMessages::fbTabs_editingCopyIn};
const CatalogueText kThanksTitle{&AppLocalizationsMessages::fbTabs_thanksTitle};
const CatalogueText kThanksSubtitle{&AppLocalizationsMessages::fbTabs_thanksSubtitle};
const CatalogueText kButtonsTitle{&AppLocalizationsMessages::fbTabs_buttonsTitle};
const CatalogueText kSubmitCaption{&AppLocalizationsMessages::fbTabs_submitCaption};
const CatalogueText kSubmitAnotherCaption{&AppLocalizationsMessages::fbTabs_submitAnotherCaption};
const CatalogueText kPreviewTitle{&AppLocalizationsMessages::fbTabs_previewTitle};
const CatalogueText kPreviewSubtitle{&AppLocalizationsMessages::fbTabs_previewSubtitle};
const CatalogueText kOpenFullPreview{&AppLocalizationsMessages::fbTabs_openFullPreview};

QString labelCaption(const QString& code) { return l10n::catalogueFor(nullptr).fbTabs_labelCaption(formLanguageNativeName(code)); }

// A caption that names the form language `code`.
using NamedCaption = QString (AppLocalizationsMessages::*)(const QString&) const;
// The caption is passed as a pointer to a catalogue member, so one helper serves the title,
// heading and body captions. The catalogue is looked up from `context`, and the member is then
// called with the native name of `code`.
QString withName(NamedCaption caption, const QWidget* context, const QString& code) {
  return (l10n::catalogueFor(context).*caption)(formLanguageNativeName(code));
}

// A language without an entry reads as an empty text, so callers cannot tell "not there" from
// "left empty". An input opened for such a language starts blank.
QString valueIn(const OrderedMap<QString>& map, const QString& code) {
  const QString* value = map.find(code);
  return value ? *value : QString();
}

// A card (inner padding 14) holding `content`, with the card's gap below it.
void addCard(QVBoxLayout* column, const FbTokens& tokens, QWidget* content) {
  column->addWidget(new FbCard(tokens, content, 14));
  column->addSpacing(FbCard::kGapBelow);
}

// The defaults give a one-line input with no upper line limit; the thank-you body asks for 2 to 4
// lines. `controller` is null when the tab was given no `ctrl` callback.
FbInput* input(const FbTokens& tokens, const QString& caption, QTextDocument* controller,
               std::function<void(const QString&)> onChanged, int minLines = 1, std::optional<int> maxLines = {}) {
  return new FbInput(tokens, FbInput::Props{caption, controller, std::move(onChanged), minLines, maxLines});
}

}  // namespace

// A code without a native name is returned unchanged, so a caption still names the language by its
// code and does not end in a gap.
QString formLanguageNativeName(const QString& code) {
  const QString* name = FormLanguages::nativeNames().find(code);
  return name ? *name : code;
}

// ---- FbTabScroll ----

FbTabScroll::FbTabScroll(const FbTokens& tokens, QString storageKey, FbScrollPositions* positions, QWidget* parent)
    : QScrollArea(parent), _storageKey(std::move(storageKey)) {
  // The storage key doubles as the object name, so it has to differ between tabs: two tabs with
  // the same key would also share one stored position.
  setObjectName(_storageKey);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  // The content widget fills itself from the `Window` role, so the page colour is set on its own
  // palette. As the area resizes its widget, that colour also covers the space below short
  // content.
  content->setAutoFillBackground(true);
  QPalette palette = content->palette();
  palette.setColor(QPalette::Window, tokens.pageBackground);
  content->setPalette(palette);
  _body = new QVBoxLayout(content);
  _body->setContentsMargins(16, 16, 16, 24);
  // Spacing is zero because the tabs add their gaps explicitly with `addSpacing`; a layout spacing
  // would be added on top of each of those.
  _body->setSpacing(0);
  setWidget(content);

  // Without a position map neither connection below is made: the tab opens at the top and
  // remembers nothing. With one, the map is kept as a plain pointer and written on scrolling, so
  // it must outlive the tab.
  if (!positions) return;
  // A stored 0 needs no restoring, since a new area already stands at the top. Leaving
  // `_pendingRestore` empty in that case lets scrolling be recorded at once.
  if (const auto it = positions->find(_storageKey); it != positions->end() && it->second > 0)
    _pendingRestore = it->second;
  // The stored position is put back once the content is tall enough for it; from then on every
  // scroll is remembered.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    // With 600 stored, a first range up to 200 is passed over, because `setValue(600)` would be
    // cut to 200. When the range reaches 900 the bar goes to 600. `std::exchange` clears the
    // pending value before `setValue` runs, so the `valueChanged` it raises is already recorded
    // and a later range change does not jump back.
    if (_pendingRestore && max >= *_pendingRestore) {
      verticalScrollBar()->setValue(*std::exchange(_pendingRestore, std::nullopt));
    }
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this, positions](int value) {
    // While a restore is pending, interim values of the bar are not written; otherwise the 0 of a
    // half-built tab could replace the position still waiting to be put back.
    if (!_pendingRestore) (*positions)[_storageKey] = value;
  });
}

// ---- Setup ----

HealthFormBuilderSetupTab::HealthFormBuilderSetupTab(const FbTokens& tokens, Props props, QWidget* parent)
    : FbTabScroll(tokens, QStringLiteral("fb-setup"), props.scrollPositions, parent) {
  QVBoxLayout* column = body();
  // Without a template id the template card gets no delete callback, and the QR card further down
  // is given the draft payload in place of the id. In the same way, an empty template list leaves
  // the card without a pick callback.
  const bool hasId = props.templateId.has_value();
  _template = new TemplateCard(tokens,
                               TemplateCard::Props{props.templates, props.templateId,
                                                   props.templates.empty() ? nullptr : props.onPickTemplate,
                                                   props.onNewBlank, hasId ? props.onDeleteTemplate : nullptr},
                               widget());
  column->addWidget(_template);
  column->addSpacing(FbCard::kGapBelow);

  auto* nameContent = new QWidget(widget());
  auto* nameColumn = bareColumn(nameContent, 12);
  nameColumn->addWidget(new FbSectionTitle(tokens, QStringLiteral("02"), kFormName.in(this)));
  // The form's name has one document for all languages, so its key carries no language suffix,
  // unlike the title, label and message keys.
  _name = input(tokens, kNameCaption.in(this), props.ctrl ? props.ctrl(QStringLiteral("formName"), props.name) : nullptr,
                props.onNameChanged);
  nameColumn->addWidget(_name);
  addCard(column, tokens, nameContent);

  _languages = new LanguagesCard(tokens, props.enabledLangs, props.onLanguageChanged, widget());
  column->addWidget(_languages);
  column->addSpacing(FbCard::kGapBelow);
  _qr = new PatientQrCard(tokens, props.templateId.value_or(QString::fromUtf16(kHealthFormDraftQrPayload)),
                          props.onPrintQr, widget());
  column->addWidget(_qr);
  // The trailing stretch takes up spare height in a tall window, so the cards stay at the top with
  // their own heights.
  column->addStretch(1);
}

// ---- Questions and Messages: the head and the editing area ----

FbLanguageEditingTab::FbLanguageEditingTab(const FbTokens& tokens, const QString& storageKey,
                                           FbScrollPositions* positions, const QString& caption, const QString& lang,
                                           const OrderedMap<bool>& enabledLangs,
                                           std::function<void(const QString&)> onSwitchLang, QWidget* parent)
    : FbTabScroll(tokens, storageKey, positions, parent), _blocked(fbLanguageDisabled(enabledLangs, lang)) {
  // Whether the language is blocked is settled once, in the initializer list, and the banner and
  // the dimming follow from it here. A change of language or of the enabled languages therefore
  // needs a new tab; the questions tab's `update` returns false for exactly that.
  QVBoxLayout* column = body();
  column->addWidget(new EditingHeader(tokens, caption, widget()));
  column->addSpacing(8);
  _strip = new FbLanguageStrip(tokens, lang, enabledLangs, std::move(onSwitchLang), widget());
  column->addWidget(_strip);
  column->addSpacing(14);
  if (_blocked) {
    _banner = new FbDisabledBanner(tokens, lang, widget());
    column->addWidget(_banner);
    column->addSpacing(14);
  }
  _area = new QWidget(widget());
  _area->setObjectName(QStringLiteral("editingArea"));
  _areaLayout = bareColumn(_area, 0);
  if (_blocked) {
    // Dimmed and deaf to taps and typing; the head above stays usable to pick another language.
    auto* dim = new QGraphicsOpacityEffect(_area);
    dim->setOpacity(kDisabledOpacity);
    _area->setGraphicsEffect(dim);
    // Qt passes the disabled state on to children, including those added later. The derived
    // constructors fill this area only after this constructor has ended, and their inputs still
    // come out disabled.
    _area->setEnabled(false);
  }
  column->addWidget(_area);
  column->addStretch(1);
}

// ---- Questions ----

HealthFormBuilderQuestionsTab::HealthFormBuilderQuestionsTab(const FbTokens& tokens, Props props, QWidget* parent)
    : FbLanguageEditingTab(tokens, QStringLiteral("fb-questions"), props.scrollPositions,
                           kEditingLabelsIn.in(parent), props.lang, props.enabledLangs, props.onSwitchLang, parent),
      _tokens(tokens),
      _props(std::move(props)),
      _optionTitle(kAddOption.in(this)) {
  // The base class took its parts of `props` before the rest was moved into `_props`, so from here
  // on `props` must not be read. `lang` is a copy because the lambda below outlives this
  // constructor.
  const QString lang = _props.lang;
  QVBoxLayout* column = area();

  auto* titleContent = new QWidget(editingArea());
  bareColumn(titleContent, 0);
  // The document is asked for under `title_` plus the language code. `update` asks with the same
  // key to find out whether this input still shows the current document, so the two have to stay
  // alike.
  _title = input(tokens, withName(&AppLocalizationsMessages::fbTabs_formTitle, this, lang),
                 ctrl(QStringLiteral("title_") + lang, valueIn(_props.titles, lang)),
                 [setTitle = _props.setTitle, lang](const QString& text) {
                   if (setTitle) setTitle(lang, text);
                 });
  titleContent->layout()->addWidget(_title);
  addCard(column, tokens, titleContent);

  // One question list feeds both parts of the tab: core questions go into a single card, custom
  // ones into a reorderable list with a card for each.
  const HealthQuestionSections sections = HealthQuestionSections::from(_props.questions);
  _core = makeCoreCard(sections.core());
  column->addWidget(_core);
  column->addSpacing(FbCard::kGapBelow);

  _add = new AccentSmallButton(tokens, QStringLiteral("add"), kAdd.in(this), _props.onAdd, editingArea());
  column->addWidget(
      new FbSectionTitle(tokens, QStringLiteral("custom"), kYourQuestions.in(this), std::nullopt, _add, editingArea()));
  column->addSpacing(6);

  // `_list` exists only while there are custom questions, and `update` keeps to the same rule. The
  // list must be made before its cards, because `makeCard` passes `_list` as their parent.
  if (!sections.custom().empty()) {
    _list = new CustomQuestionList(_props.onReorder, editingArea());
    QList<CustomQuestionCard*> cards;
    int position = 0;
    // `position` counts from 0 among the custom questions alone, and `makeCard` shows it as
    // `position + 1`. The first custom question is therefore number 1, however many core questions
    // precede it.
    for (const HealthQuestion& q : sections.custom()) cards << makeCard(q, position++);
    _list->setCards(cards);
    column->addWidget(_list);
  }
  // The ghost is made even when there are no custom questions. `update` relies on that, using its
  // place in the layout to insert a list that appears later.
  _ghost = new AddQuestionGhost(tokens, kAddQuestion.in(this), _props.onAdd, editingArea());
  column->addWidget(_ghost);
}

// Null means that no `ctrl` callback was given. The checks in `update` take a null document as
// nothing to compare and leave the input as it is.
QTextDocument* HealthFormBuilderQuestionsTab::ctrl(const QString& key, const QString& text) const {
  return _props.ctrl ? _props.ctrl(key, text) : nullptr;
}

// Question `q1` in language `en` gives `label_q1_en`. Core rows, custom cards and the stale checks
// in `update` all build the key here, so they ask for the same document.
QString HealthFormBuilderQuestionsTab::labelKey(const QString& questionKey) const {
  return QStringLiteral("label_") + questionKey + u'_' + _props.lang;
}

// The returned function holds copies of the callback, the language and the key, so it does not
// depend on the tab or on `_props`. The fixed language stays right because `update` refuses a
// change of language.
std::function<void(const QString&)> HealthFormBuilderQuestionsTab::labelSetter(const QString& key) const {
  return [setLabel = _props.setLabel, lang = _props.lang, key](const QString& text) {
    if (setLabel) setLabel(lang, key, text);
  };
}

CoreCard* HealthFormBuilderQuestionsTab::makeCoreCard(const std::vector<HealthQuestion>& core) {
  // The row factory is handed to the card and reads `_props` through the tab at the time it runs,
  // so after an `update` it uses the new callbacks. The guarded pointer turns null once the tab is
  // destroyed, and the factory then returns no input.
  QPointer<HealthFormBuilderQuestionsTab> self(this);
  const FbTokens tokens = _tokens;
  return new CoreCard(
      tokens, core, static_cast<int>(core.size()),
      [self, tokens](const HealthQuestion& q) -> QWidget* {
        if (!self) return nullptr;
        return new FbInput(tokens, FbInput::Props{labelCaption(self->_props.lang), self->ctrl(self->labelKey(q.key), q.label),
                                                  self->labelSetter(q.key), 1, std::nullopt, true, tokens.surface});
      },
      [onRequired = _props.onRequiredChanged](const HealthQuestion& q, bool required) {
        if (onRequired) onRequired(q.key, required);
      },
      editingArea());
}

// Makes the card of one custom question, with callbacks bound to its key and to copies taken now.
// The option callbacks edit a copy of the `options` captured here and report the whole new list,
// not a single change. They are right only while the question's options stay the same, which is
// why `update` remakes a card when anything but its label differs.
CustomQuestionCard* HealthFormBuilderQuestionsTab::makeCard(const HealthQuestion& q, int position) {
  const Props& props = _props;
  const QString lang = props.lang;
  const QString key = q.key;
  const QStringList options = q.options;
  const QString optionTitle = _optionTitle;
  const auto onOptionsChanged = [report = props.onOptionsChanged, key, lang](const QStringList& list) {
    if (report) report(key, lang, list);
  };
  CustomQuestionCard::Props card;
  card.question = q;
  card.number = position + 1;
  card.langCode = lang;
  card.labelController = ctrl(labelKey(key), q.label);
  card.position = position;
  card.onLabelChanged = labelSetter(key);
  card.onRequiredChanged = [f = props.onRequiredChanged, key](bool v) {
    if (f) f(key, v);
  };
  card.onTypeChosen = [f = props.onTypeChosen, key](HFQType t) {
    if (f) f(key, t);
  };
  card.onInputTypeChosen = [f = props.onInputTypeChosen, key](const QString& t) {
    if (f) f(key, t);
  };
  card.onAddOption = [prompt = props.promptText, optionTitle, options, onOptionsChanged] {
    if (!prompt) return;
    prompt(optionTitle, QString(), [options, onOptionsChanged](std::optional<QString> typed) {
      // No value means the prompt ended without a text, which is different from an empty one, and
      // the options stay as they were.
      if (!typed) return;
      // A typed "  Yes " is added as "Yes", and a text of blanks alone adds nothing. Editing an
      // existing option does not trim.
      const QString option = typed->trimmed();
      if (option.isEmpty()) return;
      QStringList next = options;
      next << option;
      onOptionsChanged(next);
    });
  };
  card.onEditOption = [prompt = props.promptText, optionTitle, options, onOptionsChanged](int at) {
    // The check covers the access in the later callback too: `next` is copied from the same
    // captured `options`, so an index valid now is still valid when the prompt is answered,
    // whatever happened to the form meanwhile.
    if (!prompt || at < 0 || at >= options.size()) return;
    prompt(optionTitle, options[at], [options, at, onOptionsChanged](std::optional<QString> typed) {
      if (!typed) return;
      QStringList next = options;
      next[at] = *typed;  // as typed, also when empty (validation reports it at saving)
      onOptionsChanged(next);
    });
  };
  card.onRemoveOption = [options, onOptionsChanged](int at) {
    if (at < 0 || at >= options.size()) return;
    QStringList next = options;
    next.removeAt(at);
    onOptionsChanged(next);
  };
  card.onRename = [f = props.onRename, key] {
    if (f) f(key);
  };
  card.onDelete = [f = props.onDelete, key] {
    if (f) f(key);
  };
  auto* view = new CustomQuestionCard(_tokens, std::move(card), _list);
  view->setObjectName(QStringLiteral("cq_") + key);
  return view;
}

// Brings the tab up to date in place and returns true, or returns false when it has to be made
// anew. Language and enabled languages come first, since the strip, the banner and the disabled
// area are set up only in the constructor. A false return may come after `_props` was already
// replaced, so the old tab should not be kept in use after it.
bool HealthFormBuilderQuestionsTab::update(Props props) {
  if (props.lang != _props.lang || props.enabledLangs != _props.enabledLangs) return false;
  _props = std::move(props);
  const QString& lang = _props.lang;
  // The inputs show the page's documents: a text changed elsewhere (the translations tab) reaches
  // them. An input whose document the page has taken away is made anew with the new one.
  const QTextDocument* title = ctrl(QStringLiteral("title_") + lang, valueIn(_props.titles, lang));
  if (title && _title->editor()->document() != title) return false;
  const auto showsOld = [this](const QString& key, const QString& label, const QPlainTextEdit* editor) {
    // Asks the page for the label's document and reports whether the editor shows a different one.
    // Without a document there is nothing to compare and the view counts as current; with a
    // document but no editor it counts as stale.
    const QTextDocument* document = ctrl(labelKey(key), label);
    return document && (!editor || editor->document() != document);
  };

  const HealthQuestionSections sections = HealthQuestionSections::from(_props.questions);
  const auto staleRow = [&showsOld](const CoreQuestionRow* row) {
    // The factory's return type is a plain widget, hence the cast. A label input that is not an
    // `FbInput` leaves the editor null, so its row counts as stale as soon as the page has a
    // document for it.
    const auto* input = qobject_cast<const FbInput*>(row->labelInput());
    return showsOld(row->question().key, row->question().label, input ? input->editor() : nullptr);
  };
  if (!_core->update(sections.core(), staleRow)) {
    CoreCard* fresh = makeCoreCard(sections.core());
    // `replaceWidget` puts the new card in the old one's place and returns the old layout item,
    // which the caller owns, hence the `delete`. The old card itself is not deleted with that
    // item: it remains a child of the editing area until it is hidden and deleted below.
    delete area()->replaceWidget(_core, fresh);
    _core->hide();
    delete _core;
    _core = fresh;
    _core->show();
  }
  // The documents are not used here; the calls are made to hand over the labels of the new list.
  // The check above passes the label held by the row, which may be older than the one in `_props`.
  for (const HealthQuestion& q : sections.core()) ctrl(labelKey(q.key), q.label);

  const std::vector<HealthQuestion>& custom = sections.custom();
  if (custom.empty()) {
    if (_list) {
      // The list leaves the layout before it is deleted, and `_list` is reset so that a later
      // update with custom questions makes a new one.
      area()->removeWidget(_list);
      _list->hide();
      delete _list;
      _list = nullptr;
    }
    return true;
  }
  if (!_list) {
    _list = new CustomQuestionList(_props.onReorder, editingArea());
    // Inserting at the ghost's index puts the list between the section title and the ghost, where
    // the constructor would have put it.
    area()->insertWidget(area()->indexOf(_ghost), _list);
    _list->show();
  }
  // A card stays (moved to the question's place, with its number) while its question changed at
  // most its label; a card whose question changed otherwise is made anew, the card of a question
  // no longer listed goes.
  QList<CustomQuestionCard*> shown = _list->cards();
  QList<CustomQuestionCard*> cards;
  for (size_t i = 0; i < custom.size(); ++i) {
    const HealthQuestion& q = custom[i];
    const int position = static_cast<int>(i);
    // The card of the same place first, then of any other place.
    qsizetype found = -1;
    // A null entry stands for a card already taken by an earlier question. Besides an equal
    // question apart from the label, the card must also show the page's current document, or
    // typing would go into one the page has dropped.
    const auto keeps = [&](const CustomQuestionCard* card) {
      return card && sameApartFromLabel(card->question(), q) &&
             !showsOld(q.key, q.label, card->labelEditor()->editor());
    };
    if (position < shown.size() && keeps(shown[position])) found = position;
    // With cards A, B, C and the new order A, C, question A matches at place 0. C fails against B
    // at place 1, is then found at place 2 and is renumbered to position 1. B is claimed by no
    // question.
    for (qsizetype j = 0; found < 0 && j < shown.size(); ++j)
      if (keeps(shown[j])) found = j;
    if (found < 0) {
      cards << makeCard(q, position);
      continue;
    }
    // Emptying the slot keeps two questions from claiming the same card.
    CustomQuestionCard* card = std::exchange(shown[found], nullptr);
    if (card->position() != position) card->setPosition(position);
    cards << card;
  }
  // The list receives the complete set in its final order, kept and new cards mixed, so a pure
  // reordering goes through here without making a card.
  _list->setCards(cards);
  return true;
}

// ---- Translations ----

TranslationsCell::TranslationsCell(const FbTokens& tokens, const QString& code, const QString& label, bool enabled,
                                   std::function<void()> onEdit, QWidget* parent)
    : FbBox(Look{Qt::transparent, Qt::transparent, 0, 8, std::nullopt, enabled ? 1.0 : kDisabledOpacity},
            enabled ? std::move(onEdit) : std::function<void()>{}, parent) {
  auto* line = row();
  line->setContentsMargins(4, 3, 4, 3);
  line->setSpacing(0);
  auto* codeView = new FbElidedText(code.toUpper(), fbMono(10.5), tokens.mutedText);
  codeView->setFixedWidth(kCodeWidth);
  line->addWidget(codeView);
  // Only an enabled language can be missing a label, and a label of blanks alone counts as
  // missing. A disabled language shows its label if it has one and a plain dash if it is empty.
  const bool missing = enabled && label.trimmed().isEmpty();
  if (missing) {
    QFont italic = fbFont(13);
    italic.setItalic(true);
    _text = new FbElidedText(QStringLiteral("— missing —"), italic, tokens.accent);
  } else {
    _text = new FbElidedText(!enabled && label.isEmpty() ? QStringLiteral("—") : label, fbFont(13), tokens.text);
  }
  line->addWidget(_text, 1);
}

TranslationsRow::TranslationsRow(const FbTokens& tokens, const HealthQuestion& question, bool core, bool hairlineAbove,
                                 const QStringList& codes, const OrderedMap<bool>& enabledLangs,
                                 const std::function<QString(const QString&)>& labelFor,
                                 const std::function<void(const QString&)>& onEdit, QWidget* parent)
    : QWidget(parent), _key(question.key), _line(tokens.line), _hairline(hairlineAbove) {
  // `_look` records what this row draws, and `rowLook` computes the same record for a question
  // without building a widget. Both must fill the same fields in the same language order; if one
  // goes its own way, the rows no longer compare equal and are remade on every update.
  _look.key = question.key;
  _look.core = core;
  _look.hairlineAbove = hairlineAbove;
  auto* column = bareColumn(this, 2);
  column->setContentsMargins(12, 10, 12, 10);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(0, 0, 0, 2);
  head->setSpacing(6);
  if (core) {
    QColor muted = tokens.mutedText;
    // The factor scales the alpha the colour already has: an opaque muted colour becomes 0.7, one
    // at 0.5 becomes 0.35.
    muted.setAlphaF(muted.alphaF() * 0.7);
    _lock = new FbIcon(QStringLiteral("lock"), muted, 13);
    head->addWidget(_lock);
  }
  head->addWidget(new FbElidedText(question.key, fbMono(11, QFont::Bold), tokens.text), 1);
  column->addLayout(head);
  for (const QString& code : codes) {
    const QString label = labelFor(code);
    const bool enabled = !fbLanguageDisabled(enabledLangs, code);
    _look.labels << label;
    _look.enabled << enabled;
    // The cell gets its own copy of `onEdit` and the code, because the references passed to this
    // constructor may be gone by the time it is tapped. The cell itself drops the callback when
    // the language is disabled.
    auto* cell = new TranslationsCell(tokens, code, label, enabled, [onEdit, code] { onEdit(code); });
    _cells << cell;
    column->addWidget(cell);
  }
}

void TranslationsRow::paintEvent(QPaintEvent*) {
  // The line is drawn inside the row's own top pixel and not as a separate widget, so adding or
  // removing rows leaves no stray separators. It is part of the row's look, as the first row has
  // none.
  if (!_hairline) return;
  QPainter p(this);
  p.fillRect(QRectF(0, 0, width(), 1), _line);
}

int CompletionTile::percent(int total, int missing) {
  // A form without questions gives 0 and avoids dividing by zero.
  if (total <= 0) return 0;
  // The cast comes before the division, which would otherwise be done in whole numbers. With 8
  // questions and 3 missing, 5 / 8 * 100 is 62.5, and `lround` takes the half away from zero to
  // 63.
  return static_cast<int>(std::lround(static_cast<double>(total - missing) / total * 100.0));
}

CompletionTile::CompletionTile(const FbTokens& tokens, const QString& code, const QString& nativeName, bool enabled,
                               int total, int missing, QWidget* parent)
    : FbBox(Look{tokens.raisedSurface, tokens.line, 1, 12, std::nullopt, enabled ? 1.0 : kDisabledOpacity}, {}, parent),
      _enabled(enabled),
      _total(total),
      _missing(missing) {
  auto* column = this->column();
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  auto* codeView = new FbBox(Look{tokens.surface, Qt::transparent, 1, 6});
  codeView->row()->setContentsMargins(6, 2, 6, 2);
  codeView->row()->addWidget(new FbElidedText(code.toUpper(), fbMono(10, QFont::Bold), tokens.mutedText));
  codeView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  head->addWidget(codeView);
  head->addWidget(new FbElidedText(nativeName, fbFont(12), tokens.mutedText), 1);
  column->addLayout(head);
  const int p = percent(total, missing);
  // The figure turns sage only for an enabled language at 100; a disabled one shows a dash in the
  // normal text colour, whatever its counts.
  _figureColor = enabled && p == 100 ? tokens.sage : tokens.text;
  if (enabled) {
    _figure = new FbElidedText(QString::number(p) + u'%', fbFont(22, QFont::Bold), _figureColor);
    _line = new FbElidedText(missing != 0 ? l10n::catalogueFor(this).fbTabs_missingCount(missing) : l10n::catalogueFor(this).fbTabs_complete(),
                             fbFont(12), tokens.mutedText);
  } else {
    _figure = new FbElidedText(QStringLiteral("—"), fbFont(22, QFont::Bold), tokens.text);
    _line = new FbElidedText(l10n::catalogueFor(this).fbTabs_disabled(), fbFont(12), tokens.mutedText);
  }
  column->addWidget(_figure);
  column->addWidget(_line);
}

HealthFormBuilderTranslationsTab::HealthFormBuilderTranslationsTab(const FbTokens& tokens, Props props,
                                                                   QWidget* parent)
    : FbTabScroll(tokens, QStringLiteral("fb-translations"), props.scrollPositions, parent),
      _tokens(tokens),
      _props(std::move(props)) {
  // The overview points into this tab's own copy of the lists.
  _overview = HealthFormTranslationOverview::from(_props.enabledLangs, _props.questionsByLang);
  QVBoxLayout* column = body();

  auto* status = new QWidget(widget());
  auto* statusColumn = bareColumn(status, 12);
  statusColumn->addWidget(new FbSectionTitle(tokens, QStringLiteral("overview"), kStatusTitle.in(this),
                                             kStatusSubtitle.in(this)));
  _tileRow = new QHBoxLayout;
  _tileRow->setSpacing(8);
  // Tiles are made in the order of `FormLanguages::codes()`, and `update` pairs tile and language
  // by index, so `_tiles` must keep that order. The equal stretch shares the row's width among
  // them.
  for (const QString& code : FormLanguages::codes()) {
    CompletionTile* tile = makeTile(code);
    _tiles << tile;
    _tileRow->addWidget(tile, 1);
  }
  statusColumn->addLayout(_tileRow);
  addCard(column, tokens, status);

  column->addWidget(new FbSectionTitle(tokens, QStringLiteral("side-by-side"), kLabelsTitle.in(this),
                                       kLabelsSubtitle.in(this)));
  column->addSpacing(6);
  auto* table = new FbBox(FbBox::Look{tokens.surface, tokens.line, 1, 16}, {}, widget());
  table->setObjectName(QStringLiteral("translationsTable"));
  _rowsLayout = table->column();
  _rowsLayout->setContentsMargins(0, 2, 0, 2);
  _rowsLayout->setSpacing(0);
  bool first = true;
  for (const HealthQuestion& q : _overview.baseQuestions()) {
    TranslationsRow* row = makeRow(q, first);
    _rows << row;
    _rowsLayout->addWidget(row);
    first = false;
  }
  column->addWidget(table);
  column->addStretch(1);
}

CompletionTile* HealthFormBuilderTranslationsTab::makeTile(const QString& code) const {
  return new CompletionTile(_tokens, code, formLanguageNativeName(code), !fbLanguageDisabled(_props.enabledLangs, code),
                            _overview.totalQuestions(), _overview.missingCount(code));
}

// The look a row for this question would have now, for comparing with the rows on screen. Whether
// it comes first is part of it, because that decides the line above the row.
TranslationsRow::Look HealthFormBuilderTranslationsTab::rowLook(const HealthQuestion& question, bool first) const {
  TranslationsRow::Look look;
  look.key = question.key;
  look.core = FormCore::isCore(question.key);
  look.hairlineAbove = !first;
  for (const QString& code : FormLanguages::codes()) {
    look.labels << _overview.labelFor(code, question.key);
    look.enabled << !fbLanguageDisabled(_props.enabledLangs, code);
  }
  return look;
}

// Both callbacks go through the tab and not through copied lists. `labelFor` is used while the row
// is being built, `edit` when a cell is tapped, so a row kept through several updates still opens
// its prompt with the latest label.
TranslationsRow* HealthFormBuilderTranslationsTab::makeRow(const HealthQuestion& question, bool first) {
  const QString key = question.key;
  return new TranslationsRow(
      _tokens, question, FormCore::isCore(key), !first, FormLanguages::codes(), _props.enabledLangs,
      [this, key](const QString& code) { return _overview.labelFor(code, key); },
      [this, key](const QString& code) { edit(code, key); });
}

// Unlike the questions tab, this one also follows a change of the enabled languages in place: the
// flags are part of what the tiles and rows are compared by, so the affected ones are replaced.
void HealthFormBuilderTranslationsTab::update(Props props) {
  _props = std::move(props);
  // The rows ask the overview when tapped: it follows the new lists at once.
  _overview = HealthFormTranslationOverview::from(_props.enabledLangs, _props.questionsByLang);

  const QStringList& codes = FormLanguages::codes();
  for (qsizetype i = 0; i < _tiles.size() && i < codes.size(); ++i) {
    const QString& code = codes[i];
    if (_tiles[i]->shows(!fbLanguageDisabled(_props.enabledLangs, code), _overview.totalQuestions(),
                         _overview.missingCount(code)))
      continue;
    CompletionTile* tile = makeTile(code);
    CompletionTile* old = _tiles[i];
    // The new tile takes over the old one's slot in the row, including its stretch. The returned
    // layout item belongs to the caller, and the old tile has to be deleted separately.
    delete _tileRow->replaceWidget(old, tile);
    old->hide();
    delete old;
    tile->show();
    _tiles[i] = tile;
  }

  // A row that shows the same as before stays (the one of the same place first, then of any
  // other); the others are made anew, and the column holds the rows in the new order.
  QList<TranslationsRow*> shown = _rows;
  QList<TranslationsRow*> rows;
  bool first = true;
  for (const HealthQuestion& q : _overview.baseQuestions()) {
    // With rows A, B, C and A removed, B becomes first and needs no line above it, so its look
    // differs and it is made anew. C is not at place 1 but is found at place 2 and kept.
    const TranslationsRow::Look look = rowLook(q, first);
    const qsizetype at = rows.size();
    qsizetype found = at < shown.size() && shown[at] && shown[at]->look() == look ? at : -1;
    for (qsizetype j = 0; found < 0 && j < shown.size(); ++j)
      if (shown[j] && shown[j]->look() == look) found = j;
    // The claimed slot is emptied so that one row is not used twice. `makeRow` runs only when no
    // row matched.
    rows << (found >= 0 ? std::exchange(shown[found], nullptr) : makeRow(q, first));
    first = false;
  }
  // This walks `_rows`, not `shown`, whose claimed entries are null by now. The leftover rows must
  // go before the next loop, which takes layout index i to mean row i.
  for (TranslationsRow* old : std::as_const(_rows)) {
    if (rows.contains(old)) continue;
    _rowsLayout->removeWidget(old);
    old->hide();
    delete old;
  }
  // After step i, the layout's first i + 1 places hold the first i + 1 rows. If the layout holds C
  // and the rows are B, C, then B is inserted at 0, which moves C to 1, where the next step finds
  // it in place. For a new row `removeWidget` has nothing to take out.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const QLayoutItem* item = _rowsLayout->itemAt(static_cast<int>(i));
    if (item && item->widget() == rows[i]) continue;
    _rowsLayout->removeWidget(rows[i]);
    _rowsLayout->insertWidget(static_cast<int>(i), rows[i]);
    rows[i]->show();
  }
  _rows = rows;
}

// Opens the prompt for one label. The language and the key are checked against the current state
// at the time of the tap, not that of when the row was made.
void HealthFormBuilderTranslationsTab::edit(const QString& code, const QString& key) {
  if (fbLanguageDisabled(_props.enabledLangs, code) || !_props.promptText) return;
  const HealthQuestion* question = _overview.questionFor(code, key);
  if (!question) return;  // the key is missing in that language: nothing to edit
  // The callback copies the setter, the code and the key and does not hold the tab, so an answer
  // is still delivered if the tab was remade while the prompt was open. No value means no change.
  _props.promptText(labelCaption(code), question->label,
                    [update = _props.onUpdateLabel, code, key](std::optional<QString> typed) {
                      if (typed && update) update(code, key, *typed);  // as typed, also when empty
                    });
}

// ---- Messages ----

SubmitRowPreview::SubmitRowPreview(const FbTokens& tokens, const QString& submitLabel,
                                   const QString& submitAnotherLabel, QWidget* parent)
    : QWidget(parent), _bottom(tokens.pageBackground), _border(tokens.line) {
  auto* column = bareColumn(this, 10);
  column->setContentsMargins(16, 16, 16, 16);
  _primary = new PreviewPrimaryButton(tokens, submitLabel);
  _secondary = new PreviewSecondaryButton(tokens, submitAnotherLabel);
  column->addWidget(_primary);
  column->addWidget(_secondary);
}

void SubmitRowPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient shade(0, 0, 0, height());
  shade.setColorAt(0, Qt::white);
  shade.setColorAt(1, _bottom);
  QPainterPath box;
  // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the border whole inside
  // the widget: at a width of 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  p.fillPath(box, shade);
  p.setPen(QPen(_border, 1));
  p.drawPath(box);
}

HealthFormBuilderMessagesTab::HealthFormBuilderMessagesTab(const FbTokens& tokens, Props props, QWidget* parent)
    : FbLanguageEditingTab(tokens, QStringLiteral("fb-messages"), props.scrollPositions, kEditingCopyIn.in(parent),
                           props.lang, props.enabledLangs, props.onSwitchLang, parent) {
  const QString lang = props.lang;
  QVBoxLayout* column = area();
  // This helper captures by reference, which holds only because it is called within this
  // constructor. It must not be stored in a callback, since `props` ends with the constructor.
  const auto ctrl = [&](const QString& prefix, const OrderedMap<QString>& map) -> QTextDocument* {
    return props.ctrl ? props.ctrl(prefix + lang, valueIn(map, lang)) : nullptr;
  };
  // Turns a setter that takes language and text into the text-only handler an input expects.
  // Unlike `ctrl` above, it copies the setter and the language, because the handler runs long
  // after this constructor. An empty setter makes typing report nothing.
  const auto store = [lang](std::function<void(const QString&, const QString&)> setter) {
    return [setter = std::move(setter), lang](const QString& text) {
      if (setter) setter(lang, text);
    };
  };

  auto* thanks = new QWidget(editingArea());
  auto* thanksColumn = bareColumn(thanks, 0);
  thanksColumn->addWidget(new FbSectionTitle(tokens, QStringLiteral("thanks"), kThanksTitle.in(this),
                                             kThanksSubtitle.in(this)));
  thanksColumn->addSpacing(12);
  _heading = input(tokens, withName(&AppLocalizationsMessages::fbTabs_headingCaption, this, lang),
                   ctrl(QStringLiteral("thanksHeading_"), props.thankYouHeadingByLang), store(props.setThankYouHeading));
  thanksColumn->addWidget(_heading);
  thanksColumn->addSpacing(10);
  _body = input(tokens, withName(&AppLocalizationsMessages::fbTabs_bodyCaption, this, lang), ctrl(QStringLiteral("thanksBody_"), props.thankYouBodyByLang),
                store(props.setThankYouBody), 2, 4);
  thanksColumn->addWidget(_body);
  addCard(column, tokens, thanks);

  auto* buttons = new QWidget(editingArea());
  auto* buttonsColumn = bareColumn(buttons, 0);
  buttonsColumn->addWidget(new FbSectionTitle(tokens, QStringLiteral("buttons"), kButtonsTitle.in(this)));
  buttonsColumn->addSpacing(12);
  _submit = input(tokens, kSubmitCaption.in(this), ctrl(QStringLiteral("submit_"), props.submitLabelByLang),
                  store(props.setSubmitLabel));
  buttonsColumn->addWidget(_submit);
  buttonsColumn->addSpacing(10);
  _submitAnother = input(tokens, kSubmitAnotherCaption.in(this),
                         ctrl(QStringLiteral("submitAnother_"), props.submitAnotherLabelByLang),
                         store(props.setSubmitAnotherLabel));
  buttonsColumn->addWidget(_submitAnother);
  addCard(column, tokens, buttons);

  auto* preview = new QWidget(editingArea());
  auto* previewColumn = bareColumn(preview, 0);
  previewColumn->addWidget(new FbSectionTitle(tokens, QStringLiteral("preview"), kPreviewTitle.in(this),
                                              kPreviewSubtitle.in(this)));
  previewColumn->addSpacing(12);
  // The preview is given the label texts held now, not the documents of the inputs above, so it is
  // not tied to their editors.
  _preview = new SubmitRowPreview(tokens, valueIn(props.submitLabelByLang, lang),
                                  valueIn(props.submitAnotherLabelByLang, lang));
  previewColumn->addWidget(_preview);
  // The button is made only when the preview pane is not showing. That is decided here once, so a
  // tab built with the pane open has no such button to reveal when the pane closes.
  if (!props.paneShowing) {
    previewColumn->addSpacing(10);
    _fullPreview = new FbPillButton(tokens, QStringLiteral("visibility"), kOpenFullPreview.in(this), std::nullopt,
                                    std::nullopt, props.onOpenFullPreview);
    previewColumn->addWidget(_fullPreview, 0, Qt::AlignLeading);
  }
  addCard(column, tokens, preview);
}
