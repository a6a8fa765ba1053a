/*
 * Shows the form builder as an editor with an optional preview pane, and opens it as a modal
 * route. The page owns the state object; user actions reach it through callbacks, and its signals
 * lead either to one queued rebuild or to small changes in place. A rebuild compares what each
 * part of the editor last showed with what it should show now, remakes or updates only the parts
 * that differ, and then brings the pane, the Tab order and the focused input up to date. The state
 * in turn calls on the page for its dialogs and messages. When the page finishes, its result is
 * stored first and handed to the opener once the overlay has closed or gone.
 */
#include "forms/views/health_form_builder_page.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPromise>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <utility>

#include "forms/health_form_templates_repo.h"
#include "forms/views/custom_question_list.h"
#include "forms/views/fb_frame.h"
#include "forms/views/health_form_dialogs.h"
#include "forms/views/health_form_preview.h"
#include "forms/views/question_cards.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

namespace {

// Gives an empty string when no catalogue is found from the widget. The state receives the result
// once, as the page is constructed.
QString interfaceLanguageOf(const QWidget* context) {
  const AppLocalizations* catalogue = AppLocalizations::of(context);
  return catalogue ? catalogue->localeName() : QString();
}

// Walks up from the page's parent to the nearest overlay. Null means that the page is not shown in
// one; finish() then only emits its signal.
ModalOverlay* routeOf(const QWidget* page) {
  for (QWidget* w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* overlay = qobject_cast<ModalOverlay*>(w)) return overlay;
  }
  return nullptr;
}

// The side pane: the raised surface with a hairline on the edge that faces the editor.
class PreviewPane : public QWidget {
 public:
  PreviewPane(const FbTokens& tokens, QWidget* parent) : QWidget(parent), _fill(tokens.raisedSurface), _line(tokens.line) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), _fill);
    // The pane is the last item of the row, so it lies right of the editor in a left-to-right
    // layout and left of it in a mirrored one; the line moves to the other edge accordingly.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - 1 : 0;
    p.fillRect(QRect(x, 0, 1, height()), _line);
  }

 private:
  QColor _fill;
  QColor _line;
};

// The focused text input of `root`, with the document it shows and its cursor.
struct FocusedInput {
  // The input is remembered by its document, not by its widget: a rebuild may delete the widget,
  // while the document belongs to the state and can turn up in the new one. Null means that no
  // input had the focus.
  QTextDocument* document = nullptr;
  int anchor = 0;
  int position = 0;
};

FocusedInput focusedInputIn(const QWidget* root) {
  // The window's focus child, also while another window is active: it gets the focus back then.
  auto* editor = qobject_cast<QPlainTextEdit*>(root ? root->window()->focusWidget() : nullptr);
  if (!editor || !root || !root->isAncestorOf(editor)) return {};
  // Anchor and position are both kept so that a selection comes back, not just the caret.
  const QTextCursor cursor = editor->textCursor();
  return {editor->document(), cursor.anchor(), cursor.position()};
}

// Gives the focus to the first input that shows the remembered document. The document is used only
// after an editor turned out to show it, so one that went away during the rebuild simply finds no
// match and the focus is left alone.
void refocus(const QWidget* root, const FocusedInput& focused) {
  if (!focused.document) return;
  for (QPlainTextEdit* editor : root->findChildren<QPlainTextEdit*>()) {
    if (editor->document() != focused.document) continue;
    // characterCount() includes the closing paragraph separator, so the last valid position is one
    // less. For "Hej" it is 4 - 1 = 3, and a remembered position of 5 is brought back to 3; an
    // empty document gives 0.
    const int length = focused.document->characterCount() - 1;
    QTextCursor cursor(focused.document);
    // The anchor goes first and the position follows with KeepAnchor, which keeps the direction of
    // a selection: anchor 5 and position 2 stay a backward selection.
    cursor.setPosition(std::clamp(focused.anchor, 0, length));
    cursor.setPosition(std::clamp(focused.position, 0, length), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->setFocus(Qt::OtherFocusReason);
    return;
  }
}

}  // namespace

HealthFormBuilderPage::HealthFormBuilderPage(std::optional<HealthFormTemplate> formTemplate, Options options,
                                             QWidget* parent)
    : QWidget(parent), _tokens(FbTokens::of(parent)) {
  setObjectName(QStringLiteral("healthFormBuilderPage"));
  std::shared_ptr<HealthFormBuilderStore> store = options.store;
  if (!store) store = std::make_shared<HealthFormRepoBuilderStore>(std::make_shared<HealthFormTemplatesRepo>());
  // The page passes itself in as the one that shows the state's dialogs and messages. The state is
  // only started at the end of this constructor, when the messenger and the editor exist.
  _state = std::make_unique<HealthFormBuilderPageState>(HealthFormBuilderPageState::Deps{
      std::move(store), this, interfaceLanguageOf(parent), std::move(options.newId)});

  _row = new QHBoxLayout(this);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(0);
  // The host stays for the life of the page and takes the width that the pane leaves. The editor
  // is built inside it.
  _editorHost = new QWidget;
  auto* hostLayout = new QVBoxLayout(_editorHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  _row->addWidget(_editorHost, 1);
  _messenger = new SnackMessenger(this);

  connect(_state.get(), &HealthFormBuilderPageState::changed, this, &HealthFormBuilderPage::scheduleRebuild);
  // A question added with the button at the bottom of the list shows where it landed.
  connect(_state.get(), &HealthFormBuilderPageState::questionAdded, this, [this](const QString& key) {
    // This only notes the key; the next rebuild scrolls to the card. The stored scroll place is
    // dropped so that a remade list does not go back to it.
    _revealKey = key;
    _scrollPositions.erase(QStringLiteral("fb-questions"));
  });
  // The preview follows each keystroke; the editor (and the focus in it) stays.
  connect(_state.get(), &HealthFormBuilderPageState::textEdited, this, [this] {
    // A queued rebuild brings the pane up to date itself, so taking another snapshot of the form
    // here would be wasted work.
    if (!_rebuildQueued) syncPane();
  });
  connect(_state.get(), &HealthFormBuilderPageState::draftNotSavedChanged, this, [this] {
    if (_draftNotice) _draftNotice->setVisible(_state->draftNotSaved());
  });
  // A keystroke in the name changes the app bar's title in place; the preview does not show the name.
  connect(_state.get(), &HealthFormBuilderPageState::nameEdited, this, [this] {
    if (!_rebuildQueued && _appBar) _appBar->titleView()->setText(_state->name());
  });
  // Built directly, not queued, so that the signals start() may send find a complete editor. The
  // connections above have to be made before it as well.
  rebuild();
  _state->start(std::move(formTemplate));
}

// Left to themselves, the child widgets would be deleted by the base class, after the members and
// so after the state and its documents. Disconnecting first keeps signals sent during the teardown
// from reaching a page that is half gone.
HealthFormBuilderPage::~HealthFormBuilderPage() {
  disconnect(_state.get(), nullptr, this, nullptr);
  // The views show the state's documents: they go first.
  delete _editor;
  delete _pane;
}

// ---- Building ----

void HealthFormBuilderPage::scheduleRebuild() {
  // Several changes in one turn of the event loop end in one rebuild. The delay also matters for
  // lifetime: a rebuild deletes views, and the change may come from a callback of the very view
  // that is to go. With the page as context, the call is dropped if the page is destroyed first.
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void HealthFormBuilderPage::rebuild() {
  // Cleared at the start, so that a change raised while rebuilding queues another pass instead of
  // being lost.
  _rebuildQueued = false;
  // Has to be read before refreshEditor() deletes views, the focused one perhaps among them.
  const FocusedInput focused = focusedInputIn(this);
  // Settled once for the whole pass: the app bar, the Messages tab and the pane all read this
  // value, and resizeEvent() compares against it.
  _builtWithPane = paneShowing();
  if (!_editor) {
    _editor = buildEditor();
    _editorHost->layout()->addWidget(_editor);
  }
  refreshEditor();
  // Only now are the views that showed the discarded documents replaced; released any earlier, a
  // live input would still point to them.
  _state->releaseDisposedCtrls();
  syncPane();
  // Comes after syncPane(), because the inputs of the pane must exist before they can be ordered.
  groupFocusChain();
  refocus(this, focused);
  // The exchange empties the key, so it is tried once even when no card matches it.
  if (_revealKey) revealQuestion(*std::exchange(_revealKey, std::nullopt));
}

// Tells whether `key` differs from the one kept in `shown`, and stores it if so. An empty `shown`,
// or one holding another type, counts as different. Because of the storing, call it once per pass
// and where it is sure to run: the conditions below put it left of `||` or in a variable of its
// own.
template <typename Key>
bool HealthFormBuilderPage::stale(std::any& shown, const Key& key) {
  if (const Key* last = std::any_cast<Key>(&shown); last && *last == key) return false;
  shown = key;
  return true;
}

void HealthFormBuilderPage::revealQuestion(const QString& key) {
  if (!_questionsTab || !_questionsTab->customList()) return;
  for (CustomQuestionCard* card : _questionsTab->customList()->cards()) {
    if (card->questionKey() != key) continue;
    // Once the new list is laid out: its place is known only then.
    QTimer::singleShot(0, card, [card, tab = QPointer<HealthFormBuilderQuestionsTab>(_questionsTab)] {
      // The card is the context of the timer, so the call is dropped if the card goes first; the
      // tab needs this check of its own.
      if (!tab) return;
      // Carries out the pending layout at once. Otherwise the scroll would aim at the place the
      // card had before.
      if (QWidget* content = tab->widget(); content && content->layout()) content->layout()->activate();
      tab->ensureWidgetVisible(card, 0, 24);
    });
    return;
  }
}

// The returned function finds the state's document for a key, and is handed to the views as they
// are made. It holds a plain pointer to the state, which works because the destructor deletes the
// views first.
FbCtrl HealthFormBuilderPage::ctrlFunction() {
  HealthFormBuilderPageState* state = _state.get();
  return [state](const QString& key, const QString& text) { return state->ctrl(key, text)->document(); };
}

FbPromptText HealthFormBuilderPage::promptFunction() {
  QPointer<HealthFormBuilderPage> self(this);
  // The function may be called after the page is gone. It then answers with no value, so that the
  // waiting caller still gets its reply.
  return [self](const QString& title, const QString& initial, std::function<void(std::optional<QString>)> done) {
    if (!self) return done(std::nullopt);
    openHealthFormTextPromptDialog(self, title, initial, std::nullopt, std::move(done));
  };
}

QWidget* HealthFormBuilderPage::buildEditor() {
  HealthFormBuilderPageState* s = _state.get();
  // Made inside the page, so that every view finds the window's catalogue and theme as it is built.
  auto* editor = new QWidget(_editorHost);
  editor->setObjectName(QStringLiteral("healthFormBuilderEditor"));
  auto* column = new QVBoxLayout(editor);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The app bar and the tab bar are not made here: refreshEditor() inserts them at positions 0 and
  // 1, above this stack.
  _stack = new QStackedWidget(editor);
  column->addWidget(_stack, 1);
  _draftNotice = new FbDraftNotice(_tokens, editor);
  _draftNotice->setVisible(s->draftNotSaved());
  column->addWidget(_draftNotice);
  _bottomBar = new FbBottomBar(
      _tokens, [this] { detach(saveAndClose(), "health form builder: saving"); },
      [s] { detach(s->discard(), "health form builder: discarding the draft"); }, 0, editor);
  column->addWidget(_bottomBar);
  // A new editor has no tabs yet, so what the old ones showed is forgotten and the next
  // refreshEditor() makes each of them.
  _shownTabs.fill(std::any());
  _shownQuestions.reset();
  _shownTranslations.reset();
  return editor;
}

// Each part of the editor is made anew only when what it shows changed: a tab switch changes the
// tab bar, a question's change the tabs that list the questions, and the other tabs (with their
// inputs, scroll places and focus) stay as they are.
void HealthFormBuilderPage::refreshEditor() {
  HealthFormBuilderPageState* s = _state.get();
  auto* column = static_cast<QVBoxLayout*>(_editor->layout());
  // Puts a new bar where the old one was; `index` counts only the first time. replaceWidget()
  // hands back the old layout item, which the caller has to delete. The old widget is deleted at
  // once, not later, so it is gone before the rebuild goes on.
  const auto place = [column](QWidget* old, QWidget* fresh, int index) {
    if (old) {
      delete column->replaceWidget(old, fresh);
      old->hide();
      delete old;
    } else {
      column->insertWidget(index, fresh);
    }
  };

  // The key is only whether the pane shows. The title is left out because it can be set in place,
  // so a new name does not cost a new bar.
  if (stale(_shownAppBar, _builtWithPane) || !_appBar) {
    auto* appBar = new FbAppBar(_tokens,
                                {.title = s->name(),
                                 .onBack = [this] { goBack(); },
                                 .onSave = [this] { detach(saveAndClose(), "health form builder: saving"); },
                                 .onPreview = [this] { onPreviewPressed(); },
                                 .previewShowing = _builtWithPane},
                                _editor);
    place(_appBar, appBar, 0);
    _appBar = appBar;
  } else {
    _appBar->titleView()->setText(s->name());
  }
  if (stale(_shownTabBar, s->tabIndex()) || !_tabBar) {
    auto* tabBar = new FbTabBar(_tokens, s->tabIndex(), [s](int index) { s->setTabIndex(index); }, _editor);
    place(_tabBar, tabBar, 1);
    _tabBar = tabBar;
  }

  // Part of the keys for the Setup, Questions and Messages tabs, whose inputs show documents of
  // the state: a new generation makes them look again even when the texts are equal.
  const int generation = s->ctrlGeneration();
  const QString lang = s->selectedLang();
  const std::vector<HealthQuestion>* listed = s->questionsByLang().find(lang);
  const std::vector<HealthQuestion> questions = listed ? *listed : std::vector<HealthQuestion>{};
  // The new tab goes in before the old one is taken out, so the later tabs keep their indexes. In
  // the first pass the tabs are added in the order 0 to 3, which makes the stack index equal to
  // the tab index.
  const auto refresh = [this](int index, QWidget* fresh) {
    if (QWidget* old = _stack->widget(index)) {
      _stack->insertWidget(index, fresh);
      _stack->removeWidget(old);
      old->hide();
      delete old;
    } else {
      _stack->insertWidget(index, fresh);
    }
  };
  if (stale(_shownTabs[0], std::tuple(generation, s->templates(), s->templateId(), s->name(), s->enabledLangs())))
    refresh(0, _setupTab = makeSetupTab());
  // The questions and translations tabs are made anew for another language or set of languages;
  // new questions reach the tab made before, which changes only the cards and rows they changed.
  // A document taken away (a question removed or renamed, a template applied) remakes the inputs
  // that showed it.
  const bool questionsFrame = stale(_shownTabs[1], std::tuple(lang, s->enabledLangs()));
  // Worked out before the condition on purpose: inside it, a true `questionsFrame` would skip this
  // call, and the outdated key would cause a needless update in the next pass.
  const bool questionsContent = stale(_shownQuestions, std::tuple(generation, questions, s->titles()));
  // The tab is remade for a new frame, when there is none yet, or when its update() answers false.
  if (questionsFrame || !_questionsTab ||
      (questionsContent && !_questionsTab->update(questionsProps(lang, questions))))
    refresh(1, _questionsTab = makeQuestionsTab(lang, questions));
  // The selected language is not part of this key, so switching languages leaves the translations
  // tab standing. New questions are passed to its update().
  const bool translationsFrame = stale(_shownTabs[2], s->enabledLangs());
  const bool translationsContent = stale(_shownTranslations, s->questionsByLang());
  if (translationsFrame || !_translationsTab) refresh(2, _translationsTab = makeTranslationsTab());
  else if (translationsContent) _translationsTab->update(translationsProps());
  if (stale(_shownTabs[3], std::tuple(generation, lang, s->enabledLangs(), s->thankYouHeadingByLang(),
                                      s->thankYouBodyByLang(), s->submitLabelByLang(), s->submitAnotherLabelByLang(),
                                      _builtWithPane)))
    refresh(3, _messagesTab = makeMessagesTab(lang));
  // There are four tabs; an index outside 0 to 3 shows the nearest one.
  _stack->setCurrentIndex(std::clamp(s->tabIndex(), 0, 3));
}

HealthFormBuilderSetupTab* HealthFormBuilderPage::makeSetupTab() {
  HealthFormBuilderPageState* s = _state.get();
  const FbCtrl ctrl = ctrlFunction();
  HealthFormBuilderSetupTab::Props setup;
  setup.templates = s->templates();
  setup.templateId = s->templateId();
  setup.name = s->name();
  setup.ctrl = ctrl;
  setup.enabledLangs = s->enabledLangs();
  // Set only when there are templates to choose from, which matches the early return in
  // openTemplatePicker(). The delete callback below is likewise left empty while there is no
  // template id.
  if (!s->templates().empty()) setup.onPickTemplate = [this] { openTemplatePicker(); };
  setup.onNewBlank = [s] { s->newBlank(); };
  if (s->templateId())
    setup.onDeleteTemplate = [s] { detach(s->deleteCurrentTemplate(), "health form builder: deleting the template"); };
  setup.onNameChanged = [s](const QString& name) { s->setName(name); };
  setup.onLanguageChanged = [s](const QString& code, bool on) { s->handleSetupLanguageChanged(code, on); };
  setup.onPrintQr = [this] { showQrPrintingComingSoon(); };
  // The tabs share this map of the page, so a remade tab can find the place its predecessor was
  // scrolled to. It outlives them, since the destructor deletes the editor before the members go.
  setup.scrollPositions = &_scrollPositions;
  return new HealthFormBuilderSetupTab(_tokens, std::move(setup), _stack);
}

HealthFormBuilderQuestionsTab* HealthFormBuilderPage::makeQuestionsTab(const QString& lang, const std::vector<HealthQuestion>& list) {
  return new HealthFormBuilderQuestionsTab(_tokens, questionsProps(lang, list), _stack);
}

// Used both to make the tab and to update it, so the two ways cannot drift apart in data or
// callbacks.
HealthFormBuilderQuestionsTab::Props HealthFormBuilderPage::questionsProps(const QString& lang,
                                                                           const std::vector<HealthQuestion>& list) {
  HealthFormBuilderPageState* s = _state.get();
  const FbCtrl ctrl = ctrlFunction();
  const FbPromptText prompt = promptFunction();
  HealthFormBuilderQuestionsTab::Props questions;
  questions.lang = lang;
  questions.enabledLangs = s->enabledLangs();
  questions.questions = list;
  questions.titles = s->titles();
  questions.ctrl = ctrl;
  questions.setTitle = [s](const QString& l, const QString& text) { s->setTitle(l, text); };
  questions.setLabel = [s](const QString& l, const QString& key, const QString& text) { s->setQuestionLabel(l, key, text); };
  questions.onSwitchLang = [s](const QString& code) { s->switchLang(code); };
  questions.onAdd = [s] { s->addQuestion(); };
  questions.onReorder = [s](int from, int to) { s->reorderCustom(from, to); };
  // The change carries just the one property the user touched, here and in the two callbacks
  // below, and goes through updateStructureEverywhere(). Option texts differ by language and are
  // sent with a language code instead.
  questions.onRequiredChanged = [s](const QString& key, bool required) {
    HealthQuestionStructureChange change;
    change.required = required;
    s->updateStructureEverywhere(key, change);
  };
  questions.onTypeChosen = [s](const QString& key, HFQType type) {
    HealthQuestionStructureChange change;
    change.type = type;
    s->updateStructureEverywhere(key, change);
  };
  questions.onInputTypeChosen = [s](const QString& key, const QString& inputType) {
    HealthQuestionStructureChange change;
    change.inputType = inputType;
    s->updateStructureEverywhere(key, change);
  };
  questions.onOptionsChanged = [s](const QString& key, const QString& l, const QStringList& options) {
    s->updateOptionsForLang(key, l, options);
  };
  questions.promptText = prompt;
  questions.onRename = [s](const QString& key) { detach(s->promptRename(key), "health form builder: renaming"); };
  questions.onDelete = [this](const QString& key) { confirmDeleteCustom(key); };
  questions.scrollPositions = &_scrollPositions;
  return questions;
}

HealthFormBuilderTranslationsTab* HealthFormBuilderPage::makeTranslationsTab() {
  return new HealthFormBuilderTranslationsTab(_tokens, translationsProps(), _stack);
}

HealthFormBuilderTranslationsTab::Props HealthFormBuilderPage::translationsProps() {
  HealthFormBuilderPageState* s = _state.get();
  const FbPromptText prompt = promptFunction();
  HealthFormBuilderTranslationsTab::Props translations;
  translations.enabledLangs = s->enabledLangs();
  translations.questionsByLang = s->questionsByLang();
  translations.promptText = prompt;
  translations.onUpdateLabel = [s](const QString& code, const QString& key, const QString& text) {
    s->updateTranslationLabel(code, key, text);
  };
  translations.scrollPositions = &_scrollPositions;
  return translations;
}

HealthFormBuilderMessagesTab* HealthFormBuilderPage::makeMessagesTab(const QString& lang) {
  HealthFormBuilderPageState* s = _state.get();
  const FbCtrl ctrl = ctrlFunction();
  HealthFormBuilderMessagesTab::Props messages;
  messages.lang = lang;
  messages.enabledLangs = s->enabledLangs();
  messages.thankYouHeadingByLang = s->thankYouHeadingByLang();
  messages.thankYouBodyByLang = s->thankYouBodyByLang();
  messages.submitLabelByLang = s->submitLabelByLang();
  messages.submitAnotherLabelByLang = s->submitAnotherLabelByLang();
  messages.ctrl = ctrl;
  messages.setThankYouHeading = [s](const QString& l, const QString& text) { s->setThankYouHeading(l, text); };
  messages.setThankYouBody = [s](const QString& l, const QString& text) { s->setThankYouBody(l, text); };
  messages.setSubmitLabel = [s](const QString& l, const QString& text) { s->setSubmitLabel(l, text); };
  messages.setSubmitAnotherLabel = [s](const QString& l, const QString& text) { s->setSubmitAnotherLabel(l, text); };
  messages.onSwitchLang = [s](const QString& code) { s->switchLang(code); };
  // The value settled in rebuild(), not a fresh reading, so that this tab agrees with the pane
  // that is really on show.
  messages.paneShowing = _builtWithPane;
  messages.onOpenFullPreview = [this] { openFullPreview(); };
  messages.scrollPositions = &_scrollPositions;
  return new HealthFormBuilderMessagesTab(_tokens, std::move(messages), _stack);
}

void HealthFormBuilderPage::syncPane() {
  // Follows the value of the last rebuild, so a keystroke between a resize and its rebuild cannot
  // add or remove the pane on its own. The preview lives inside the pane, so its pointer is
  // cleared along with it.
  if (!_builtWithPane) {
    if (_pane) {
      delete _pane;
      _pane = nullptr;
      _preview = nullptr;
    }
    return;
  }
  HealthFormTemplate snapshot = _state->snapshotTemplate();
  if (_pane) {
    // The preview does not show the internal name: a keystroke in it leaves the preview as it is.
    HealthFormTemplate shown = snapshot;
    // Takes over the old name so that the comparison ignores it. If only the name went from "A" to
    // "AB", the two are equal and the preview is left alone; any other difference passes the new
    // inputs on.
    shown.name = _panePreviewInputs.first.name;
    if (shown == _panePreviewInputs.first && _state->selectedLang() == _panePreviewInputs.second) return;
    // Has to come before the next line, which moves the snapshot away.
    _panePreviewInputs = {snapshot, _state->selectedLang()};
    _preview->setInputs(std::move(snapshot), _state->selectedLang());
    return;
  }
  _panePreviewInputs = {snapshot, _state->selectedLang()};
  _pane = new PreviewPane(_tokens, this);
  _pane->setObjectName(QStringLiteral("healthFormBuilderPane"));
  _pane->setFixedWidth(kPaneWidth);
  auto* paneLayout = new QVBoxLayout(_pane);
  // Leaves one pixel free on the side of the editor, where PreviewPane paints its line; the scroll
  // area would cover it. The next line swaps the side for a mirrored layout.
  paneLayout->setContentsMargins(1, 0, 0, 0);
  if (layoutDirection() == Qt::RightToLeft) paneLayout->setContentsMargins(0, 0, 1, 0);
  auto* scroll = new QScrollArea(_pane);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  body->setAutoFillBackground(false);
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(kPanePadding, kPanePadding, kPanePadding, kPanePadding);
  HealthFormBuilderPageState* s = _state.get();
  _preview =
      new HealthFormPreview(snapshot, s->selectedLang(), [s](const QString& code) { s->switchLang(code); }, body);
  bodyLayout->addWidget(_preview, 0, Qt::AlignHCenter | Qt::AlignTop);
  bodyLayout->addStretch(1);
  scroll->setWidget(body);
  // Like the body, the viewport paints no background, so the pane's own fill shows through.
  scroll->viewport()->setAutoFillBackground(false);
  paneLayout->addWidget(scroll);
  _row->addWidget(_pane);
}

// Makes Tab pass through all inputs of the editor before those of the pane. New widgets join the
// end of the focus chain, so a tab remade after the pane would otherwise come after it. Without a
// pane there is nothing to separate.
void HealthFormBuilderPage::groupFocusChain() {
  if (!_pane) return;
  // Take each group's inputs in their present order along the chain, then link the editor's
  // inputs to one another and on to the pane's.
  QList<QWidget*> editorInputs;
  QList<QWidget*> paneInputs;
  QWidget* w = nextInFocusChain();
  // The chain is a ring, so the walk ends when it is back at the page; the guard stops it if that
  // does not happen.
  for (int guard = 0; w && w != this && guard < 100000; ++guard, w = w->nextInFocusChain()) {
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    if (_editor->isAncestorOf(w)) editorInputs << w;
    else if (_pane->isAncestorOf(w)) paneInputs << w;
  }
  const QList<QWidget*> ordered = editorInputs + paneInputs;
  // Links neighbours pairwise: editor inputs a and b with a pane input c give a to b, then b to c.
  // Fewer than two inputs leave the chain as it is.
  for (qsizetype i = 1; i < ordered.size(); ++i) QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

void HealthFormBuilderPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), _tokens.pageBackground);
}

void HealthFormBuilderPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only a width that crosses the limit for the pane leads to a rebuild; other resizes keep the
  // views.
  if (paneShowing() != _builtWithPane) scheduleRebuild();
}

// ---- Flow ----

void HealthFormBuilderPage::finish(std::optional<HealthFormTemplate> result) {
  // The first call wins; later ones neither emit nor close again.
  if (_finished) return;
  _finished = true;
  // Emitted before the route closes, because the opener stores the result on this signal and
  // delivers it when the overlay has closed.
  Q_EMIT finished(result);
  if (ModalOverlay* route = routeOf(this)) route->close();
}

Task<void> HealthFormBuilderPage::saveAndClose() {
  if (_finished) co_return;
  // The page may be destroyed while the save is under way, so after the wait nothing of it may be
  // touched until this pointer has been checked.
  QPointer<HealthFormBuilderPage> self(this);
  Task<std::optional<HealthFormTemplate>> saving = _state->saveAndClose();
  std::optional<HealthFormTemplate> saved = co_await std::move(saving);
  // The check of `self` has to stay first, since the last one reads a member. An empty result
  // leaves the page open for further editing.
  if (!self || !saved || self->_finished) co_return;
  const ModalOverlay* route = routeOf(self);
  // The route is already on its way out by another path, so its outcome is left as it is.
  if (route && route->isClosing()) co_return;
  self->finish(std::move(saved));
}

void HealthFormBuilderPage::onPreviewPressed() {
  // The state gets the present width and answers whether it dealt with the press by way of the
  // pane; if not, the preview opens as a dialog.
  if (!_state->togglePreviewPane(width())) openFullPreview();
}

ModalOverlay* HealthFormBuilderPage::openFullPreview() {
  // The dialog gets a snapshot, that is, the form as it stands at the press.
  return openHealthFormPreviewDialog(this, _state->snapshotTemplate(), _state->selectedLang());
}

ModalOverlay* HealthFormBuilderPage::openTemplatePicker() {
  if (_state->templates().empty()) return nullptr;
  HealthFormBuilderPageState* s = _state.get();
  // The sheet's callbacks hold the page weakly, so a choice made after the page has gone does
  // nothing.
  QPointer<HealthFormBuilderPage> self(this);
  HealthFormTemplatePickerProps props;
  props.currentId = s->templateId();
  props.templates = s->templates();
  props.onNewBlank = [self] {
    if (self) self->_state->newBlank();
  };
  props.onPick = [self](const HealthFormTemplate& picked) {
    if (self) self->_state->applyTemplate(picked);
  };
  return openHealthFormTemplatePickerSheet(this, std::move(props), _tokens);
}

void HealthFormBuilderPage::confirmDeleteCustom(const QString& key) {
  detach(_state->confirmDeleteCustom(key), "health form builder: deleting a question");
}

void HealthFormBuilderPage::showQrPrintingComingSoon() { _state->showQrPrintingComingSoon(); }

// ---- Dialogs of the state ----

Task<std::optional<QString>> HealthFormBuilderPage::promptText(QString title, QString initial,
                                                               std::optional<QString> hint) {
  // The state waits on this and the two confirmations below. Nothing of the page is used after the
  // wait, which matters because the page may be gone by then; keep it so when adding steps.
  Task<std::optional<QString>> asking = showHealthFormTextPromptDialog(this, title, initial, hint);
  std::optional<QString> answer = co_await std::move(asking);
  co_return answer;
}

Task<bool> HealthFormBuilderPage::confirmDeleteCustomQuestion(QString key) {
  Task<bool> asking = showHealthFormCustomQuestionDeleteConfirmationDialog(this, key);
  const bool confirmed = co_await std::move(asking);
  co_return confirmed;
}

Task<bool> HealthFormBuilderPage::confirmDeleteTemplate(QString name) {
  Task<bool> asking = showHealthFormTemplateDeleteConfirmationDialog(this, name);
  const bool confirmed = co_await std::move(asking);
  co_return confirmed;
}

void HealthFormBuilderPage::showSnack(const QString& text) { _messenger->showSnackBar(text); }

// ---- Route ----

HealthFormBuilderPage* openHealthFormBuilderPage(QWidget* context, std::optional<HealthFormTemplate> formTemplate,
                                                 HealthFormBuilderPage::Options options,
                                                 std::function<void(std::optional<HealthFormTemplate>)> done) {
  ModalOverlay::Options look;
  look.barrierColor = Qt::transparent;
  look.transitionMs = 160;
  // Set by the lambda while open() runs; the connections below use it as soon as open() returns.
  HealthFormBuilderPage* page = nullptr;
  ModalOverlay* overlay = ModalOverlay::open(context, look, [&](QWidget* parent) {
    page = new HealthFormBuilderPage(std::move(formTemplate), std::move(options), parent);
    return page;
  });
  overlay->setObjectName(QStringLiteral("healthFormBuilderRoute"));
  // Shared by the connections below, so it lives as long as one of them does. The result stays
  // empty when the route ends without finished(), for instance when it is dismissed.
  struct Outcome {
    std::optional<HealthFormTemplate> result;
    std::function<void(std::optional<HealthFormTemplate>)> done;
    void deliver() {
      // The exchange empties `done` before calling it. The overlay reports closed and later
      // destroyed, and the second call then finds nothing to run.
      if (auto once = std::exchange(done, {})) once(std::move(result));
    }
  };
  auto outcome = std::make_shared<Outcome>();
  outcome->done = std::move(done);
  QObject::connect(page, &HealthFormBuilderPage::finished, page,
                   [outcome](const std::optional<HealthFormTemplate>& finished) { outcome->result = finished; });
  // Closed after its fade, or gone with its window without closing: either way the route has ended.
  QObject::connect(overlay, &ModalOverlay::closed, overlay, [outcome] { outcome->deliver(); });
  QObject::connect(overlay, &QObject::destroyed, [outcome] { outcome->deliver(); });
  return page;
}

Task<std::optional<HealthFormTemplate>> showHealthFormBuilderPage(QWidget* context,
                                                                  std::optional<HealthFormTemplate> formTemplate,
                                                                  HealthFormBuilderPage::Options options) {
  // Held through a shared pointer because QPromise can only be moved, while a std::function needs
  // a callable that can be copied.
  auto promise = std::make_shared<QPromise<std::optional<HealthFormTemplate>>>();
  promise->start();
  QFuture<std::optional<HealthFormTemplate>> future = promise->future();
  openHealthFormBuilderPage(context, std::move(formTemplate), std::move(options),
                            [promise](std::optional<HealthFormTemplate> result) {
                              // A route that ended without a template adds a result too, an empty
                              // optional, so the wait below has a value to read in either case. It
                              // runs once, as Outcome calls `done` once.
                              promise->addResult(std::move(result));
                              promise->finish();
                            });
  std::optional<HealthFormTemplate> result = co_await future;
  co_return result;
}
