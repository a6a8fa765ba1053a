/*
 * Shows a health form the way a patient meets it, with answers, language chips, submitting and a
 * thank-you view, and can put that preview into a dialog. The template in _form and the state in
 * _model decide what is drawn, so handlers change the model first and then call rebuild. rebuild
 * compares the current Frame with the one last drawn: a difference remakes the whole content
 * through rebuildAll, while an equal one lets updateQuestions replace only the question blocks
 * that no longer match. The text editors are kept per question key in _editors and move from block
 * to block, so typed text survives both ways. Typing goes a shorter way: it stores the answer and
 * lets refreshMissing adjust the required marks in place.
 */
#include "forms/views/health_form_preview.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QCoroFuture>
#include <QFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPromise>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "accounts/form_languages.h"
#include "base/text/date_fmt.h"
#include "base/time/app_clock.h"
#include "forms/views/fb_primitives.h"
#include "forms/views/fb_tokens.h"
#include "ui/l10n/catalogue_text.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/modal_overlay.h"

namespace {

// The patient's form keeps these colours in the light and the dark theme alike.
const QColor kText(0xFF1F1916u);
const QColor kMuted(0xFF7A6F66u);
const QColor kLine(0xFFE8DFD3u);
const QColor kAccent(0xFFC8533Au);
const QColor kFill(0xFFFBF9F5u);
const QColor kError(0xFFB3372Bu);
const QColor kAmber(0xFFB07229u);
const QColor kAmberTint(0xFFFBF1E4u);
const QColor kDialogBackground(0xFFF1ECE4u);

// What a patient sees where the form leaves a text unset, in the form's language.
const CatalogueText kDefaultTitle{&AppLocalizationsMessages::fbPreview_defaultTitle};
const CatalogueText kDefaultSubmit{&AppLocalizationsMessages::fbPreview_defaultSubmit};
const CatalogueText kDefaultThanksHeading{&AppLocalizationsMessages::fbPreview_defaultThanksHeading};
const CatalogueText kDefaultThanksBody{&AppLocalizationsMessages::fbPreview_defaultThanksBody};
const CatalogueText kDefaultSubmitAnother{&AppLocalizationsMessages::fbPreview_defaultSubmitAnother};
const CatalogueText kBadge{&AppLocalizationsMessages::fbPreview_badge};
const CatalogueText kDisclaimer{&AppLocalizationsMessages::fbPreview_disclaimer};
const CatalogueText kNoLanguage{&AppLocalizationsMessages::fbPreview_noLanguage};
const CatalogueText kNotSet{&AppLocalizationsMessages::fbPreview_notSet};
const CatalogueText kDialogTitle{&AppLocalizationsMessages::fbPreview_dialogTitle};

// Gives the colour without its alpha, as style sheets and rich text take it: kAccent becomes
// #c8533a.
QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

// Wraps by default. Callers that need one line, such as the badge and the chips, turn wrapping
// off, and the question caption switches the format to rich text itself.
QLabel* label(const QString& text, double px, int weight, const QColor& color, QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);  // template texts are shown as written, never as markup
  l->setFont(fbFont(px, weight));
  l->setWordWrap(true);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

// A template text in the shown language: the default when the template has none, the not-set
// text in italic when it has a blank one.
QLabel* templateText(const OrderedMap<QString>& texts, const QString& lang, const CatalogueText& fallback, double px,
                     int weight, const QColor& color, const QWidget* context, QColor notSetColor = kMuted) {
  const QString* text = texts.find(lang);
  // The default follows the form's language, as a patient would read it. The not-set note below
  // goes by the interface's catalogue instead, since it speaks to the person building the form.
  if (!text) return label(fallback.inLanguage(lang), px, weight, color);
  // Blanks count as unset: a title of two spaces shows the note and not an empty line.
  if (text->trimmed().isEmpty()) {
    QLabel* l = label(kNotSet.in(context), px, QFont::Normal, notSetColor);
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    return l;
  }
  return label(*text, px, weight, color);
}

// One style sheet serves both kinds of editor. A missing answer colours the resting and the
// focused border alike, so the mark stays visible while the patient is in the field.
QString fieldStyle(bool missing) {
  return QStringLiteral(
             "QLineEdit, QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
             " padding: 6px 10px; }"
             " QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid %4; }")
      .arg(hex(kFill), hex(kText), hex(missing ? kError : kLine), hex(missing ? kError : kAccent));
}

// A one-line read-only field that opens the date picker when tapped, or from the keyboard with
// Space, Enter, F4 or Alt+Down.
class DateField : public QLineEdit {
 public:
  DateField(std::function<void()> onTap) : _onTap(std::move(onTap)) {
    // Keeps typed characters out; the text changes only when code sets it, as pickDate does.
    setReadOnly(true);
    // A layout inside the line edit holds the icon at the trailing end, and the stretch before it
    // takes the remaining width.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->addStretch(1);
    row->addWidget(new FbIcon(QStringLiteral("calendar_today"), kMuted, 18));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLineEdit::mouseReleaseEvent(event);
    // Opens on release, and only while the pointer is still over the field, so a press dragged
    // away from it opens nothing.
    if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    // Down alone is left to the line edit; it opens the picker only together with Alt.
    const bool opens = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F4 ||
                       (key == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier));
    if (opens && _onTap) {
      _onTap();
      // Returning without the base call consumes the key, so Enter on the field does not also act
      // on something around it.
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

 private:
  std::function<void()> _onTap;
};

// Sets each role the preview draws with, so a dark theme around it does not show through. The
// preview passes the palette to its children; the calendar stands in an overlay and therefore gets
// it separately.
void applyLightPalette(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::WindowText, kText);
  p.setColor(QPalette::Base, kFill);
  p.setColor(QPalette::AlternateBase, kFill);
  p.setColor(QPalette::Text, kText);
  p.setColor(QPalette::Button, Qt::white);
  p.setColor(QPalette::ButtonText, kText);
  p.setColor(QPalette::Highlight, kAccent);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, kMuted);
  w->setPalette(p);
}

}  // namespace

// The starting language is the one asked for, or else the form's effective one for Swedish. The
// model's initialiser reads _form and _initialLang, so both have to be initialised before it.
HealthFormPreview::HealthFormPreview(HealthFormTemplate form, std::optional<QString> initialLang,
                                     std::function<void(const QString&)> onLanguageChanged, QWidget* parent)
    : QWidget(parent),
      _form(std::move(form)),
      _initialLang(std::move(initialLang)),
      _onLanguageChanged(std::move(onLanguageChanged)),
      _model(_initialLang ? *_initialLang : _form.effectiveLangFor(QStringLiteral("sv"))) {
  setMaximumWidth(kMaxWidth);
  applyLightPalette(this);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  // There is no content yet, so this first call always ends in rebuildAll.
  rebuild();
}

bool HealthFormPreview::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The interface texts come from the catalogue of the widgets around the preview: made before it
  // had a parent, they are made again once it has one.
  if (event->type() == QEvent::ParentChange && _content) rebuildAll();
  return handled;
}

// Takes a changed template while the preview stays open. The order matters: form and language are
// set first because shownQuestions depends on both, then the answers are reconciled with those
// questions, and only then are the widgets brought up to date.
void HealthFormPreview::setInputs(HealthFormTemplate form, std::optional<QString> initialLang) {
  _form = std::move(form);
  // Only a changed initial language overrides the one on show. If "sv" is passed again after a tap
  // on the English chip, the preview stays in English.
  if (initialLang && initialLang != _initialLang) _model.language = *initialLang;
  _initialLang = std::move(initialLang);
  for (const QString& key : _model.reconcile(shownQuestions())) {
    // A line edit needs no signal blocker: its handler listens to textEdited, which is not sent
    // when code changes the text.
    if (auto* line = qobject_cast<QLineEdit*>(_editors.value(key).data())) line->clear();
    if (auto* text = qobject_cast<QPlainTextEdit*>(_editors.value(key).data())) {
      const QSignalBlocker quiet(text);  // the answer is gone already; clearing must not bring it back
      text->clear();
    }
  }
  rebuild();
}

// _model.language keeps the language that was asked for, even when the form does not have it
// enabled; this is the one actually drawn. The notice in rebuildAll appears when the two differ.
QString HealthFormPreview::shownLanguage() const { return _form.effectiveLangFor(_model.language); }

// The reference points into _form and holds only until the form is replaced, as setInputs does.
const std::vector<HealthQuestion>& HealthFormPreview::shownQuestions() const {
  // A static empty list gives the reference something lasting to point to when the shown language
  // has no questions.
  static const std::vector<HealthQuestion> none;
  const auto* list = _form.questionsByLang.find(shownLanguage());
  return list ? *list : none;
}

// Before the first attempt to submit nothing counts as missing, so an untouched form shows no red.
QStringList HealthFormPreview::missingNow() const {
  return _model.submitAttempted ? _model.missingRequired(shownQuestions()) : QStringList();
}

// Collects what the parts outside the question blocks are drawn from. A new text or state shown
// there has to be added here too, or a change to it would leave the old widgets standing.
HealthFormPreview::Frame HealthFormPreview::frameNow() const {
  const QString shown = shownLanguage();
  const auto textIn = [&shown](const OrderedMap<QString>& texts) {
    // An absent text and an empty one must stay apart: the first is drawn as the default, the
    // second as the not-set note, so a change from one to the other has to alter the frame.
    const QString* text = texts.find(shown);
    return text ? std::optional<QString>(*text) : std::nullopt;
  };
  return Frame{FormLanguages::enabledCodes(_form.enabledLangs),
               shown,
               _model.language,
               _model.submitted,
               textIn(_form.titles),
               textIn(_form.submitLabelByLang),
               textIn(_form.thankYouHeadingByLang),
               textIn(_form.thankYouBodyByLang),
               textIn(_form.submitAnotherLabelByLang)};
}

// Records what a question block looks like, to be compared with the blocks on screen. Typed text
// is left out, because the editor holds it itself and a new letter is no reason to make a new
// block.
HealthFormPreview::ShownQuestion HealthFormPreview::describe(const HealthQuestion& question, bool missing) const {
  ShownQuestion described;
  described.question = question;
  described.missing = missing;
  // -1 stands for no option chosen, since positions start at 0.
  if (question.type == HFQType::choice) described.chosen = _model.singleChoiceAnswers.value(question.key, -1);
  if (question.type == HFQType::multichoice) described.ticked = _model.multiChoiceAnswers.value(question.key);
  return described;
}

void HealthFormPreview::rebuild() {
  const Frame frame = frameNow();
  if (!_content || _frame != frame) return rebuildAll();
  // _formView is null while the thank-you view or the no-language note is shown; there are no
  // question blocks to update then.
  if (_formView) updateQuestions();
}

// Moves editors out of content that is about to be deleted, by making them hidden children of the
// preview itself. A null block releases all of them, otherwise only those inside the block.
// Skipping this would delete the editors with their old parent.
void HealthFormPreview::releaseEditors(QWidget* block) {
  for (const QPointer<QWidget>& editor : std::as_const(_editors)) {
    if (!editor || (block && !block->isAncestorOf(editor))) continue;
    editor->hide();
    editor->setParent(this);
  }
}

// Matches the wanted questions with the blocks on screen, reuses those that still look right,
// builds the others, drops the leftovers and finally puts everything in order.
void HealthFormPreview::updateQuestions() {
  // The cast relies on buildForm giving the form view a QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(_formView->layout());
  const QStringList missing = missingNow();
  std::vector<ShownQuestion> next;
  // Marks the old blocks already reused. It keeps a block from serving two questions, and its
  // entry, once moved out, from being read again.
  std::vector<bool> taken(_shown.size(), false);
  for (const HealthQuestion& question : shownQuestions()) {
    ShownQuestion wanted = describe(question, missing.contains(question.key));
    // The block of the same place first, then of any other place (a question moved).
    std::optional<size_t> found;
    // The number of entries collected so far is the position of the question at hand.
    const size_t at = next.size();
    if (at < _shown.size() && !taken[at] && _shown[at].block && _shown[at].shows(wanted)) found = at;
    // When blocks A, B, C should become C, A, B, the question C finds its block at 2, A finds 0
    // and B finds 1: all three are reused, and only their order changes below.
    for (size_t i = 0; !found && i < _shown.size(); ++i)
      if (!taken[i] && _shown[i].block && _shown[i].shows(wanted)) found = i;
    if (found) {
      taken[*found] = true;
      next.push_back(std::move(_shown[*found]));
      continue;
    }
    // Building takes the question's editor over: adding it to the new block's layout gives it a
    // new parent, so it leaves the old block at this point.
    wanted.block = buildQuestion(question, wanted.missing);
    // Kept so that refreshMissing can show or hide the message later without searching for it.
    wanted.message = wanted.block->findChild<QLabel*>(QStringLiteral("healthPreviewRequired_") + question.key);
    next.push_back(std::move(wanted));
  }
  // The blocks no longer shown go after the new ones took their editors.
  for (size_t i = 0; i < _shown.size(); ++i) {
    QWidget* old = taken[i] ? nullptr : _shown[i].block.data();
    if (!old) continue;
    // An editor can still sit in an old block, for instance when its question was removed or has
    // become a choice. It is rescued before the block is deleted.
    releaseEditors(old);
    column->removeWidget(old);
    old->hide();
    old->deleteLater();  // a tap in it may have asked for this update
  }
  for (size_t i = 0; i < next.size(); ++i) {
    QWidget* block = next[i].block;
    // The blocks follow the other items of the form: with language chips and a title above them
    // _firstBlockAt is 2, so the first question belongs at layout index 2.
    const int index = _firstBlockAt + static_cast<int>(i);
    const QLayoutItem* item = column->itemAt(index);
    // Positions are filled from the top, so everything before this index is final, and a block
    // already in place is left untouched.
    if (item && item->widget() == block) continue;
    // Takes a reused block out of its old position first; a new block is not in the layout yet,
    // and the call does nothing.
    column->removeWidget(block);
    column->insertWidget(index, block);
    // A widget added to a parent that is already visible stays hidden until it is shown.
    block->show();
  }
  _shown = std::move(next);
}

// Replaces everything below the preview itself. It runs at the start, when the frame has changed
// and when the preview gets a new parent.
void HealthFormPreview::rebuildAll() {
  // The editors outlive the content they sit in.
  releaseEditors(nullptr);
  if (_content) {
    _content->hide();
    // Deletion waits for the event loop, because the tap that led here may come from a chip or
    // button inside this content whose handler is still running.
    _content->deleteLater();
  }
  // Stored with the content made from it, so that the next rebuild compares with what is on
  // screen.
  _frame = frameNow();
  _formView = nullptr;
  // These entries describe blocks of the old content; buildForm fills the list again if the form
  // is shown.
  _shown.clear();
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(buildChrome());

  const QStringList enabled = FormLanguages::enabledCodes(_form.enabledLangs);
  const QString shown = shownLanguage();
  // Without an enabled language the card says so itself, and a notice about one disabled language
  // would add nothing.
  if (!enabled.isEmpty() && _model.language != shown) {
    auto* notice = new FbBox(FbBox::Look{kAmberTint, kAmber, 1, 10});
    notice->setObjectName(QStringLiteral("healthPreviewLangNotice"));
    notice->row()->setContentsMargins(12, 10, 12, 10);
    notice->row()->setSpacing(8);
    notice->row()->addWidget(new FbIcon(QStringLiteral("info"), kAmber, 18), 0, Qt::AlignTop);
    notice->row()->addWidget(label(l10n::catalogueFor(this).fbPreview_langDisabledNote(FormLanguages::nativeName(_model.language),
                                                                                    FormLanguages::nativeName(shown)),
                                   12.5, QFont::Medium, kAmber),
                             1);
    column->addWidget(notice);
  }

  auto* card = new FbBox(FbBox::Look{Qt::white, kLine, 1, 18, QColor(0, 0, 0, 20)});
  card->column()->setContentsMargins(20, 20, 20, 20);
  if (enabled.isEmpty()) {
    QLabel* empty = label(kNoLanguage.in(this), 13.5, QFont::Normal, kMuted);
    empty->setObjectName(QStringLiteral("healthPreviewNoLanguage"));
    card->column()->addWidget(empty);
  } else {
    // The form reads in its own language's direction: from right to left in Arabic, whatever the
    // interface's language, with the radio marks and check boxes on the side the labels start.
    card->setLayoutDirection(l10n::layoutDirection(QLocale(shownLanguage())));
    card->column()->addWidget(_model.submitted ? buildThankYou() : buildForm());
  }
  column->addWidget(card);
  // The stretch takes the height left over, so the card stays at the top with its natural height.
  column->addStretch(1);
  _column->addWidget(_content);
  // Needed when the preview is already on screen, where new children are not shown by themselves.
  _content->show();
}

QWidget* HealthFormPreview::buildChrome() {
  auto* chrome = new QWidget;
  auto* row = new QHBoxLayout(chrome);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // An alpha of 28 out of 255 turns the accent colour into a light tint behind the badge's word.
  auto* badge = new FbBox(FbBox::Look{QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 28), Qt::transparent, 0, 6});
  badge->row()->setContentsMargins(8, 3, 8, 3);
  QLabel* word = label(kBadge.in(this).toUpper(), 10.5, QFont::Bold, kAccent);
  word->setWordWrap(false);
  badge->row()->addWidget(word);
  row->addWidget(badge, 0, Qt::AlignTop);
  row->addWidget(label(kDisclaimer.in(this), 11.5, QFont::Normal, kMuted), 1);
  return chrome;
}

// Builds the chips, the title, the question blocks and the submit button, and notes where the
// blocks start, so that updateQuestions can exchange them later without touching the rest.
QWidget* HealthFormPreview::buildForm() {
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("healthPreviewForm"));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  const QString shown = shownLanguage();

  const QStringList enabled = FormLanguages::enabledCodes(_form.enabledLangs);
  // With a single enabled language there is nothing to choose, so the chips appear from two on.
  if (enabled.size() > 1) {
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString& code : enabled) {
      const bool on = code == shown;
      QPointer<HealthFormPreview> self(this);
      auto* chip = new FbBox(FbBox::Look{on ? kAccent : QColor(Qt::transparent), on ? kAccent : kLine, 1, 16}, [self, code] {
        if (!self) return;
        self->_model.language = code;
        // Copied before the rebuild and called last: the callback may do anything, even delete the
        // preview, and no member is touched after it. The tapped chip itself is replaced by the
        // rebuild but lives until the event loop runs again.
        const auto callback = self->_onLanguageChanged;
        self->rebuild();
        if (callback) callback(code);
      });
      chip->setObjectName(QStringLiteral("healthPreviewChip_") + code);
      chip->row()->setContentsMargins(12, 5, 12, 5);
      QLabel* name = label(FormLanguages::nativeName(code), 12.5, on ? QFont::DemiBold : QFont::Medium, on ? QColor(Qt::white) : kMuted);
      name->setWordWrap(false);
      chip->row()->addWidget(name);
      chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
  }

  QLabel* title = templateText(_form.titles, shown, kDefaultTitle, 19, QFont::ExtraBold, kText, this);
  title->setObjectName(QStringLiteral("healthPreviewTitle"));
  column->addWidget(title);

  const QStringList missing = missingNow();
  _formView = form;
  // Counted before the first block is added, so it is 2 with chips and title and 1 with the title
  // alone.
  _firstBlockAt = column->count();
  for (const HealthQuestion& question : shownQuestions()) {
    // Each block is recorded together with the state it was drawn from, which is what
    // updateQuestions compares with next time.
    ShownQuestion shownQuestion = describe(question, missing.contains(question.key));
    shownQuestion.block = buildQuestion(question, shownQuestion.missing);
    shownQuestion.message =
        shownQuestion.block->findChild<QLabel*>(QStringLiteral("healthPreviewRequired_") + question.key);
    column->addWidget(shownQuestion.block);
    _shown.push_back(std::move(shownQuestion));
  }

  auto* submitButton = new FbBox(FbBox::Look{kAccent, kAccent, 0, 12}, [this] { submit(); });
  submitButton->setObjectName(QStringLiteral("healthPreviewSubmit"));
  submitButton->setFixedHeight(44);
  // The not-set note is normally muted grey; on the accent-coloured button it is white at 204 of
  // 255, that is 80 percent, instead.
  QLabel* submitText = templateText(_form.submitLabelByLang, shown, kDefaultSubmit, 14, QFont::Bold, Qt::white, this,
                                    QColor(255, 255, 255, 204));
  submitText->setAlignment(Qt::AlignCenter);
  submitButton->row()->addWidget(submitText);
  column->addWidget(submitButton);
  return form;
}

QWidget* HealthFormPreview::buildThankYou() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("healthPreviewThankYou"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 12, 0, 12);
  column->setSpacing(10);
  const QString shown = shownLanguage();
  // A radius of 26 on a square of 52 makes a full circle.
  auto* mark = new FbBox(FbBox::Look{QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 28), Qt::transparent, 0, 26});
  mark->setFixedSize(52, 52);
  mark->row()->setContentsMargins(0, 0, 0, 0);
  mark->row()->addWidget(new FbIcon(QStringLiteral("check"), kAccent, 28), 0, Qt::AlignCenter);
  column->addWidget(mark, 0, Qt::AlignHCenter);
  for (QLabel* l : {templateText(_form.thankYouHeadingByLang, shown, kDefaultThanksHeading, 18, QFont::ExtraBold, kText, this),
                    templateText(_form.thankYouBodyByLang, shown, kDefaultThanksBody, 13,
                                 QFont::Normal, kMuted, this)}) {
    l->setAlignment(Qt::AlignCenter);
    column->addWidget(l);
  }
  // resetForm changes the submitted state, so the rebuild it ends with remakes the content.
  auto* again = new FbBox(FbBox::Look{Qt::white, kLine, 1, 12}, [this] { resetForm(); });
  again->setObjectName(QStringLiteral("healthPreviewSubmitAnother"));
  again->setFixedHeight(40);
  again->row()->setContentsMargins(16, 0, 16, 0);
  QLabel* againText =
      templateText(_form.submitAnotherLabelByLang, shown, kDefaultSubmitAnother, 13, QFont::DemiBold, kText, this);
  againText->setWordWrap(false);
  again->row()->addWidget(againText);
  column->addWidget(again, 0, Qt::AlignHCenter);
  return view;
}

// Builds the caption, the input for the question's type and the required message. The object names
// carry the question's key, and the one of the message is used to find it again.
QWidget* HealthFormPreview::buildQuestion(const HealthQuestion& question, bool missing) {
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("healthPreviewQuestion_") + question.key);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  QLabel* caption;
  // A question without a label is named by its key and the not-set note, so the person building
  // the form can tell which one it is. The required star is left out in this case.
  if (question.label.trimmed().isEmpty()) {
    caption = label(question.key + u' ' + kNotSet.in(this), 13.5, QFont::Normal, kMuted);
    QFont f = caption->font();
    f.setItalic(true);
    caption->setFont(f);
  } else {
    // The label is escaped before the star's markup is added, because the caption is shown as rich
    // text: a label such as "Weight < 50 kg" would otherwise be read as the start of a tag.
    caption = label(question.label.toHtmlEscaped() +
                        (question.required ? QStringLiteral(" <b style=\"color:%1\">*</b>").arg(hex(kAccent)) : QString()),
                    13.5, QFont::DemiBold, kText);
    caption->setTextFormat(Qt::RichText);
  }
  column->addWidget(caption);

  switch (question.type) {
    case HFQType::string:
    case HFQType::longstring:
      column->addWidget(textField(question));
      break;
    case HFQType::choice:
    case HFQType::multichoice: {
      const bool multi = question.type == HFQType::multichoice;
      for (int i = 0; i < question.options.size(); ++i) {
        // The default of -1 matches no position, so an unanswered single choice draws every option
        // unchosen.
        const bool chosen = multi ? _model.multiChoiceAnswers.value(question.key).contains(i)
                                  : _model.singleChoiceAnswers.value(question.key, -1) == i;
        // The handler gets its own copy of the key, because `question` refers into the form, which
        // setInputs may replace.
        const QString key = question.key;
        // A chosen option keeps the accent border even while the question is missing; the error
        // colour goes to the options not chosen.
        auto* row = new FbBox(FbBox::Look{chosen ? QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 18) : kFill,
                                          chosen ? kAccent : (missing ? kError : kLine), 1, 10},
                              [this, key, i, multi] {
                                if (multi)
                                  _model.toggleMulti(key, i);
                                else
                                  _model.singleChoiceAnswers[key] = i;
                                // The changed choice no longer matches the recorded block, so the
                                // rebuild makes a new one for this question and leaves the others
                                // standing.
                                rebuild();
                              });
        row->setObjectName(QStringLiteral("healthPreviewOption_%1_%2").arg(key).arg(i));
        row->row()->setContentsMargins(10, 8, 10, 8);
        row->row()->setSpacing(8);
        const QString icon = multi ? (chosen ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"))
                                   : (chosen ? QStringLiteral("radio_button_checked")
                                             : QStringLiteral("radio_button_unchecked"));
        row->row()->addWidget(new FbIcon(icon, chosen ? kAccent : kMuted, 18));
        const QString& option = question.options.at(i);
        QLabel* text = option.trimmed().isEmpty() ? label(kNotSet.in(this), 13, QFont::Normal, kMuted)
                                                  : label(option, 13, QFont::Normal, kText);
        if (option.trimmed().isEmpty()) {
          QFont f = text->font();
          f.setItalic(true);
          text->setFont(f);
        }
        row->row()->addWidget(text, 1);
        column->addWidget(row);
      }
      break;
    }
  }

  // Every question gets the message, hidden unless an answer is missing, so that it can appear
  // later without a new block.
  QLabel* message = label(healthFormRequiredMessage(shownLanguage()), 11, QFont::DemiBold, kError);
  message->setObjectName(QStringLiteral("healthPreviewRequired_") + question.key);
  message->setVisible(missing);
  column->addWidget(message);
  return block;
}

// Returns the editor kept for this key, or makes one if there is none or its kind no longer fits.
// The caller has to put it into a layout, which gives it its new parent.
QWidget* HealthFormPreview::textField(const HealthQuestion& question) {
  const QString key = question.key;
  QWidget* editor = _editors.value(key).data();
  const bool isDate = question.type == HFQType::string && question.inputType == QStringLiteral("date");
  const bool isLong = question.type == HFQType::longstring;
  // A question that changed kind gets an editor of its new kind; the text stays with the key.
  const bool fits = editor && (isLong ? qobject_cast<QPlainTextEdit*>(editor) != nullptr
                                      : (qobject_cast<QLineEdit*>(editor) != nullptr &&
                                         (dynamic_cast<DateField*>(editor) != nullptr) == isDate));
  // A date field is also a QLineEdit, so the check goes both ways: a date question refuses a plain
  // line edit, and a plain text question refuses a date field.
  if (!fits) {
    if (editor) editor->deleteLater();
    // A new editor starts from the stored answer, so text typed into a one-line field is still
    // there after the question becomes a long one.
    const QString text = _model.textAnswers.value(key);
    if (isLong) {
      auto* edit = new QPlainTextEdit(text);
      const int line = edit->fontMetrics().lineSpacing();
      // Between three and five lines plus 20 pixels for padding and border: with a line spacing of
      // 18 that is 74 to 110 pixels.
      edit->setMinimumHeight(3 * line + 20);
      edit->setMaximumHeight(5 * line + 20);
      // Connected after the text was given to the constructor, so filling the editor does not
      // count as typing. textChanged also reports changes made by code, which is why the places
      // that clear this editor block its signals.
      connect(edit, &QPlainTextEdit::textChanged, this, [this, key, edit] {
        _model.textAnswers[key] = edit->toPlainText();
        refreshMissing();
      });
      editor = edit;
    } else if (isDate) {
      // No text signal is connected here: pickDate writes the answer to the model itself.
      auto* edit = new DateField([this, key] { pickDate(key); });
      edit->setText(text);
      editor = edit;
    } else {
      auto* edit = new QLineEdit(text);
      // textEdited reports only what the user types, so setText and clear leave the model alone.
      connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& value) {
        _model.textAnswers[key] = value;
        refreshMissing();
      });
      editor = edit;
    }
    editor->setObjectName(QStringLiteral("healthPreviewField_") + key);
    editor->setFont(fbFont(13.5));
    // Replaces the pointer to an editor of the old kind, which is already on its way to deletion.
    _editors.insert(key, editor);
  }
  // Set on every call and not only for a new editor, because a question can change from email to
  // number while its line edit is kept.
  if (auto* line = qobject_cast<QLineEdit*>(editor); line && !isDate) {
    const QString type = question.inputType.value_or(QString());
    line->setInputMethodHints(type == u"email"    ? Qt::ImhEmailCharactersOnly
                              : type == u"number" ? Qt::ImhFormattedNumbersOnly
                                                  : Qt::ImhNone);
  }
  editor->setStyleSheet(fieldStyle(missingNow().contains(key)));
  // releaseEditors hid a kept editor explicitly, and that lasts through a change of parent, so it
  // has to be shown again.
  editor->show();
  return editor;
}

// Brings the required marks in line with the answers while the patient types. It changes only
// visibility and style, so the editor in use is not moved and keeps its focus. Emptying a required
// field after a failed submit brings the mark back.
void HealthFormPreview::refreshMissing() {
  if (!_model.submitAttempted || !_content) return;
  const QStringList missing = missingNow();
  for (ShownQuestion& shown : _shown) {
    const bool isMissing = missing.contains(shown.question.key);
    if (shown.missing == isMissing) continue;
    // The record has to follow the screen; otherwise the next updateQuestions would take this
    // block for an outdated one and replace it.
    shown.missing = isMissing;
    if (shown.message) shown.message->setVisible(isMissing);
    if (QWidget* editor = _editors.value(shown.question.key).data()) editor->setStyleSheet(fieldStyle(isMissing));
  }
}

// The model decides, and rebuild draws the outcome: a submitted form changes the frame and brings
// the thank-you view, otherwise the blocks whose missing state changed are remade.
void HealthFormPreview::submit() {
  _model.trySubmit(shownQuestions());
  rebuild();
}

void HealthFormPreview::resetForm() {
  _model.reset();
  // The editors live longer than the views, so resetting the model is not enough: without this
  // loop the old texts would come back with the form.
  for (const QPointer<QWidget>& editor : std::as_const(_editors)) {
    if (auto* line = qobject_cast<QLineEdit*>(editor.data())) line->clear();
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor.data())) {
      const QSignalBlocker quiet(text);
      text->clear();
    }
  }
  rebuild();
}

// Opens a calendar over the preview for one date question. The chosen day goes to the model, to
// the field and to the required marks, in that order, before the calendar closes.
void HealthFormPreview::pickDate(const QString& key) {
  // One picker at a time: a further tap or key press while it is set does nothing.
  if (_datePicker) return;
  _pickerDefaults = HealthFormDatePickerDefaults::resolve(
      AppClock::now(), HealthFormDatePickerDefaults::parseAnswer(_model.textAnswers.value(key)));
  // A local copy, so the builder below does not depend on the member.
  const HealthFormDatePickerDefaults dates = _pickerDefaults;
  const QLocale locale(shownLanguage());
  // The calendar lives in an overlay and may send a date after the preview is gone; the handler
  // checks this weak pointer first.
  QPointer<HealthFormPreview> self(this);
  ModalOverlay::Options options;
  options.barrierDismissible = true;
  _datePicker = ModalOverlay::open(this, options, [&](QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* grid = new QVBoxLayout(holder);
    grid->setAlignment(Qt::AlignCenter);
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("healthPreviewCalendar"));
    applyLightPalette(calendar);
    calendar->setLocale(locale);
    calendar->setMinimumDate(dates.first);
    calendar->setMaximumDate(dates.last);
    // Set after the range, so that the selection is made within it.
    calendar->setSelectedDate(dates.initial);
    calendar->setGridVisible(false);
    calendar->setMinimumSize(320, 280);
    // A click, or Enter on the day chosen with the arrow keys.
    const auto choose = [self, key](QDate date) {
      if (!self) return;
      // The date formatter takes a date with a time, so midnight of the chosen day stands for the
      // date.
      const QString text = date_fmt::ymd(QDateTime(date, QTime(0, 0)));
      self->_model.textAnswers[key] = text;
      if (auto* line = qobject_cast<QLineEdit*>(self->_editors.value(key).data())) {
        // Setting the text from code sends no textEdited, and date fields are not connected to it
        // anyway, so the model was written separately above.
        line->setText(text);
        line->deselect();
      }
      self->refreshMissing();
      if (self->_datePicker) self->_datePicker->close();
      // Returns the keyboard to the field the picker was opened from, so tabbing goes on from
      // there.
      if (QWidget* field = self->_editors.value(key).data()) field->setFocus(Qt::OtherFocusReason);
    };
    // The holder is the context of both connections, so they end with the overlay's content.
    QObject::connect(calendar, &QCalendarWidget::clicked, holder, choose);
    QObject::connect(calendar, &QCalendarWidget::activated, holder, choose);
    grid->addWidget(calendar);
    return holder;
  });
  // Gives the calendar the keyboard as soon as it is open, so the arrow keys work without a click
  // first.
  if (auto* calendar = _datePicker ? _datePicker->findChild<QCalendarWidget*>() : nullptr)
    calendar->setFocus(Qt::OtherFocusReason);
}

namespace {

// The dialog panel takes the presses on itself so that only a press beside it dismisses.
FbBox* previewPanel() {
  auto* panel = new FbBox(FbBox::Look{kDialogBackground, Qt::transparent, 0, 20}, [] {});
  panel->setObjectName(QStringLiteral("healthPreviewDialog"));
  panel->setMaximumSize(520, 780);
  return panel;
}

}  // namespace

// The preview takes the form by value and so shows it as it was at opening. It gets no language
// callback: a language chosen here stays inside the dialog.
ModalOverlay* openHealthFormPreviewDialog(QWidget* context, const HealthFormTemplate& form,
                                          const std::optional<QString>& initialLang, std::function<void()> closed) {
  ModalOverlay::Options options;
  options.barrierDismissible = true;
  ModalOverlay* overlay = ModalOverlay::open(context, options, [&](QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* centre = new QVBoxLayout(holder);
    centre->setContentsMargins(16, 16, 16, 16);
    FbBox* panel = previewPanel();
    panel->column()->setContentsMargins(0, 12, 0, 0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 0, 8, 0);
    QLabel* title = label(kDialogTitle.in(parent), 16, QFont::Bold, kText);
    title->setObjectName(QStringLiteral("healthPreviewDialogTitle"));
    head->addWidget(title, 1);
    auto* close = new FbBox(FbBox::Look{Qt::transparent, Qt::transparent, 0, 18}, [holder] {
      // The overlay's pointer is not known while its content is being built, so the button finds
      // it when tapped by climbing from the holder through its parents.
      for (QWidget* w = holder; w; w = w->parentWidget())
        if (auto* o = qobject_cast<ModalOverlay*>(w)) return o->close();
    });
    close->setObjectName(QStringLiteral("healthPreviewDialogClose"));
    close->row()->setContentsMargins(8, 8, 8, 8);
    close->row()->addWidget(new FbIcon(QStringLiteral("close"), kText, 20));
    head->addWidget(close);
    panel->column()->addLayout(head);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(16, 16, 16, 16);
    // Centred between stretches rather than by alignment: the scroll area asks the height for the
    // width the preview really gets, so wrapped labels never squeeze the rows below them.
    auto* middle = new QHBoxLayout;
    // Two stretches with nothing between them yet: the preview goes in at index 1 at the end, with
    // a weight of 100 against 1 on each side.
    middle->addStretch(1);
    middle->addStretch(1);
    innerColumn->addLayout(middle);
    innerColumn->addStretch(1);
    scroll->setWidget(inner);
    // The scroll area fills its page with the theme's colours (setWidget turns the fill on): the
    // panel's own light background stays visible under the preview instead, in any theme.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    panel->column()->addWidget(scroll, 1);
    panel->resize(520, 780);
    // Centred both ways, as large as it may be: the stretches take only what the panel leaves.
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    // The panel gets 100 parts of 102 until it reaches its maximum width of 520; beyond that the
    // two stretches share the rest and keep it centred.
    across->addWidget(panel, 100);
    across->addStretch(1);
    centre->addStretch(1);
    centre->addLayout(across, 100);
    centre->addStretch(1);
    // Made last, inside the overlay, so that its texts follow the window's catalogue from the start.
    middle->insertWidget(1, new HealthFormPreview(form, initialLang, {}, inner), 100);
    return holder;
  });
  // An empty `closed` is allowed and connects nothing.
  if (overlay && closed) QObject::connect(overlay, &ModalOverlay::closed, overlay, std::move(closed));
  return overlay;
}

// Takes the form by value so that it stays in the coroutine's frame. The promise carries no
// result: the closed signal finishes it, which resumes the waiting coroutine.
Task<void> showHealthFormPreview(QWidget* context, HealthFormTemplate form, std::optional<QString> initialLang) {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  openHealthFormPreviewDialog(context, form, initialLang, [promise] { promise->finish(); });
  co_await future;
  co_return;
}
