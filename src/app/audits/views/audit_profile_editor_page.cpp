/*
 * Builds the checklist form and turns the user's edits into one stored result. Text changes in the
 * markdown controller run through markdownChanged(), which caps the text and then refreshes the
 * counter, the editor height, the Save button and the preview. save() hands copies of the fields
 * to a static coroutine that knows the page through a QPointer, so the page may go away while the
 * store works. Saving and leaving both end in finish(), which reports once;
 * pushAuditProfileEditor() puts the page in an overlay and makes that report awaitable.
 */
#include "audits/views/audit_profile_editor_page.h"

#include <QCoroFuture>
#include <algorithm>
#include <QHBoxLayout>
#include <QPainter>
#include <QPromise>
#include <QScrollArea>
#include <QVBoxLayout>

#include "audits/audits_log.h"
#include "audits/views/audit_texts.h"
#include "audits/visit_audit_markdown.h"
#include "audits/visit_audit_store.h"
#include "base/async/stream.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_text_field.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kRuleIcon{0xF1C2};        // rule

// A label in one fixed colour of the theme's colour scheme.
KvLabel* schemeLabel(const QString& text, const QColor& color, double size, int weight, QWidget* parent) {
  return new KvLabel(KvLabel::Props{.text = text, .fontSize = size, .fontWeight = weight, .color = color, .maxLines = 6},
                     parent);
}

}  // namespace

// The controllers read their first text from _initial, not from the parameter, which has been
// moved from by then. This relies on _initial being declared before _name and _markdown in the
// class.
AuditProfileEditorPage::AuditProfileEditorPage(VisitAuditStore& store, std::optional<VisitAuditProfile> initial,
                                               Close close, QWidget* parent)
    : QWidget(parent),
      _store(store),
      _initial(std::move(initial)),
      _close(std::move(close)),
      _name(new KvTextController(_initial ? _initial->name : QString(), this)),
      _markdown(new KvTextController(_initial ? _initial->markdown : QString(), this)) {
  setObjectName(QStringLiteral("auditProfileEditorPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Top bar: back, title, Save.
  auto* bar = new QWidget(this);
  auto* barLine = new QHBoxLayout(bar);
  barLine->setContentsMargins(16, 12, 16, 12);
  barLine->setSpacing(12);
  barLine->addWidget(new KvIconButton(KvIconButton::Props{kBackIcon, [this] { leave(); }, 40, {}}, bar));
  barLine->addWidget(new KvLabel(KvLabel::Props{.text = audit_texts::editorTitle.in(parent), .fontSize = 18,
                                                .fontWeight = 700},
                                 bar),
                     1);
  // Made without an action; the markdownChanged() call at the end of the constructor gives it one
  // if the initial text can be saved.
  _save = new KvButton(KvButton::Props{audit_texts::editorSave.in(parent), {}, {}, true, true}, bar);
  barLine->addWidget(_save);
  column->addWidget(bar);

  // The scrolling body.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget();
  body->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QVBoxLayout(body);
  content->setContentsMargins(24, 12, 24, 32);
  content->setSpacing(16);

  content->addWidget(new KvTextInput(KvTextInput::Props{audit_texts::nameField.in(parent), _name, {}, 1}, body));
  auto* markdownInput =
      new KvTextInput(KvTextInput::Props{audit_texts::markdownField.in(parent), _markdown, {}, kMinLines}, body);
  // The cast gives null when the input's editor is of another type, so the uses of _markdownEditor
  // test it first.
  _markdownEditor = qobject_cast<KvTextArea*>(markdownInput->editor());
  if (_markdownEditor) _markdownEditor->setFont(KVText::mono(13).font(_markdownEditor->font()));
  content->addWidget(markdownInput);
  _counter = new KvLabel(KvLabel::Props{.text = {}, .fontSize = 12, .color = &KvTokens::mutedText}, body);
  // Keeps "120/20000" in this order when the interface runs right to left.
  _counter->setLayoutDirection(Qt::LeftToRight);
  auto* counterLine = new QHBoxLayout();
  counterLine->addStretch(1);
  counterLine->addWidget(_counter);
  content->addLayout(counterLine);

  const AppColorScheme& scheme = AppTheme::of(parent).colorScheme;
  content->addWidget(schemeLabel(audit_texts::previewHeading.in(parent), scheme.primary, 15, 700, body));
  auto* previewBox = new QWidget(body);
  _preview = new QVBoxLayout(previewBox);
  _preview->setContentsMargins(0, 0, 0, 0);
  _preview->setSpacing(6);
  content->addWidget(previewBox);
  content->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  // Connected before the first call, because an initial text above the limit is cut there with
  // setText(), and the refresh then depends on the signal coming back. The direct call is needed
  // too: the initial text was set before anything listened.
  connect(_markdown, &KvTextController::textChanged, this, &AuditProfileEditorPage::markdownChanged);
  markdownChanged();
}

// A blank name does not block saving, since save() replaces it with the default name.
bool AuditProfileEditorPage::canSave() const { return !_saving && !_markdown->text().trimmed().isEmpty(); }

void AuditProfileEditorPage::markdownChanged() {
  // The size counts UTF-16 units, so a character outside the basic plane, such as many emoji, uses
  // two of the 20,000.
  if (_markdown->text().size() > kMaxMarkdownCharacters) {
    _markdown->setText(_markdown->text().left(kMaxMarkdownCharacters));  // comes back here once
    // The nested call made by setText() has already refreshed everything with the shortened text.
    return;
  }
  _counter->setText(QStringLiteral("%1/%2").arg(_markdown->text().size()).arg(kMaxMarkdownCharacters));
  fitMarkdownEditor();
  updateSaveButton();
  rebuildPreview();
}

// The height follows the line breaks, not wrapped lines. An empty text asks for 2 lines and gets
// 10, 12 breaks (13 lines) give 14, and 30 breaks ask for 32 and get 18.
void AuditProfileEditorPage::fitMarkdownEditor() {
  if (!_markdownEditor) return;
  // One line more than the text holds, so that a text within the limits shows without scrolling.
  const int lines = std::clamp(int(_markdown->text().count(QLatin1Char('\n'))) + 2, kMinLines, kMaxLines);
  _markdownEditor->setFixedHeight(_markdownEditor->heightForLines(lines));
}

// Must run after every change of _saving or of the text, because the button holds the answer
// canSave() gave at that moment.
void AuditProfileEditorPage::updateSaveButton() {
  KvButton::Props props = _save->props();
  props.onPressed = canSave() ? std::function<void()>([this] { save(); }) : std::function<void()>();
  _save->setProps(std::move(props));
}

// Throws the old preview away and parses the whole text again, so no row can survive from an
// earlier text.
void AuditProfileEditorPage::rebuildPreview() {
  while (QLayoutItem* item = _preview->takeAt(0)) {
    // takeAt() hands over the layout item alone, and deleting that item does not delete its
    // widget, so both are released here.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // These point to widgets just marked for deletion; a note that is not made again below must read
  // as null.
  _noRules = nullptr;
  _overLimit = nullptr;
  _previewTitles.clear();
  QWidget* box = _preview->parentWidget();
  const VisitAuditChecklist checklist = parseVisitAuditMarkdown(_markdown->text());
  if (checklist.rules.isEmpty()) {
    _noRules = new KvLabel(KvLabel::Props{.text = audit_texts::previewNoRules.in(this),
                                          .fontSize = 13,
                                          .color = &KvTokens::mutedText,
                                          .maxLines = 4},
                           box);
    QFont italic;
    italic.setItalic(true);
    _noRules->setFont(italic);
    _preview->addWidget(_noRules);
    return;
  }
  for (const VisitAuditRule& rule : checklist.rules) {
    auto* row = new QWidget(box);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new SettingsGlyph(SettingsGlyph::Props{kRuleIcon, &KvTokens::mutedText, 16}, row), 0,
                    Qt::AlignTop);
    line->addWidget(new KvLabel(KvLabel::Props{.text = rule.title, .fontSize = 14, .maxLines = 3}, row), 1);
    _preview->addWidget(row);
    _previewTitles << rule.title;
  }
  if (checklist.truncated) {
    // Stands below the rules that were read, so it appears together with them and never beside the
    // hint for an empty list.
    _overLimit = schemeLabel(audit_texts::previewOverLimit.in(this), AppTheme::of(this).colorScheme.error, 13, 400, box);
    _preview->addWidget(_overLimit);
  }
}

void AuditProfileEditorPage::save() {
  if (!canSave()) return;
  // Set before the coroutine starts, so that a second press is refused by canSave() while the
  // first save runs.
  _saving = true;
  updateSaveButton();
  QString name = _name->text().trimmed();
  if (name.isEmpty()) name = audit_texts::defaultName.in(this);
  // An edited checklist keeps its source and id; a new one is stored as custom and passes no id.
  const VisitAuditProfileSource source = _initial ? _initial->source : VisitAuditProfileSource::custom;
  const std::optional<QString> id = _initial ? std::optional<QString>(_initial->id) : std::nullopt;
  detach(runSave(QPointer<AuditProfileEditorPage>(this), &_store, _markdown->text(), name, source, id),
         "audit checklist save");
}

// The parameters are taken by value because a coroutine keeps them in its own frame across the
// wait. The store is a plain pointer and has to be valid when saveProfile() is called on it.
Task<void> AuditProfileEditorPage::runSave(QPointer<AuditProfileEditorPage> page, VisitAuditStore* store,
                                           QString markdown, QString name, VisitAuditProfileSource source,
                                           std::optional<QString> id) {
  std::optional<VisitAuditProfile> saved;
  try {
    Task<VisitAuditProfile> saving = store->saveProfile(std::move(markdown), std::move(name), source, std::move(id));
    saved = co_await std::move(saving);
  } catch (...) {
    qCWarning(lcAudits).noquote() << QStringLiteral("audit checklist save failed: ") +
                                         describeError(std::current_exception());
  }
  // The page may have been destroyed during the wait; nothing of it may be touched before this
  // test. After a failure `saved` is empty, so the page becomes editable for another attempt.
  if (!page) co_return;
  page->_saving = false;
  page->updateSaveButton();
  if (saved) page->finish(std::move(saved));
}

void AuditProfileEditorPage::leave() { finish(std::nullopt); }

// The flag is set before the callback, so a call that comes back from inside it returns at once. A
// save that ends after leave() finds the flag set and reports nothing more.
void AuditProfileEditorPage::finish(std::optional<VisitAuditProfile> result) {
  if (_closed) return;
  _closed = true;
  if (_close) _close(std::move(result));
}

// The overlay's barrier is transparent, so the page has to paint its own background to cover the
// window behind it.
void AuditProfileEditorPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), KvTokens::of(this).pageBackground);
}

Task<std::optional<VisitAuditProfile>> pushAuditProfileEditor(QWidget* context, VisitAuditStore& store,
                                                              std::optional<VisitAuditProfile> initial) {
  auto promise = std::make_shared<QPromise<std::optional<VisitAuditProfile>>>();
  promise->start();
  // The page, the closing overlay and its destruction can all report, and the first one wins.
  // After a save, the saved checklist is set first and the empty result from closing is ignored.
  auto settle = [promise](std::optional<VisitAuditProfile> result) {
    if (promise->future().isFinished()) return;
    promise->addResult(std::move(result));
    promise->finish();
  };
  // The page's callback is created while open() is still running, before the overlay pointer
  // exists. The shared holder lets it see the pointer assigned afterwards, and the QPointer inside
  // becomes null when the overlay is deleted.
  auto overlay = std::make_shared<QPointer<ModalOverlay>>();
  ModalOverlay::Options options;
  options.barrierColor = Qt::transparent;
  options.slideFraction = 0.02;
  *overlay = ModalOverlay::open(context, options, [&](QWidget* parent) -> QWidget* {
    return new AuditProfileEditorPage(
        store, std::move(initial),
        [settle, overlay](std::optional<VisitAuditProfile> result) {
          // Settling comes before closing: the closed signal settles with none, and if it came
          // first the saved checklist would be lost.
          settle(std::move(result));
          if (*overlay) (*overlay)->close();
        },
        parent);
  });
  (*overlay)->setObjectName(QStringLiteral("auditProfileEditor"));
  QObject::connect(overlay->data(), &ModalOverlay::closed, [settle] { settle(std::nullopt); });
  // Covers an overlay deleted along with its window without having been closed; otherwise the
  // awaiting caller would never resume.
  QObject::connect(overlay->data(), &QObject::destroyed, [settle] { settle(std::nullopt); });
  QFuture<std::optional<VisitAuditProfile>> future = promise->future();
  std::optional<VisitAuditProfile> result = co_await future;
  co_return result;
}
