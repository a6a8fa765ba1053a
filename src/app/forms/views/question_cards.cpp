/*
 * Builds the cards of a question editor: one card for the core questions and one card for each
 * custom question, put together from small parts such as pills, chips and rows. The parts show the
 * question they are built with and do not change it; a tap or an edit goes out through a callback,
 * and the owner answers by updating or rebuilding the card. Label text is the exception: it lives
 * in a document or input widget handed in from outside. Type, input type and the more menu are
 * chosen in sheets whose answer arrives later as an index into the entries.
 */
#include "forms/views/question_cards.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "accounts/form_languages.h"
#include "forms/health_question_display.h"
#include "forms/views/health_form_dialogs.h"
#include "ui/l10n/catalogue_text.h"
#include "ui/l10n/view_catalogue.h"

namespace {

// These point to catalogue entries, not to finished text: the words are looked up by in() with the
// widget they are meant for.
const CatalogueText kRequired{&AppLocalizationsMessages::fbQuestions_required};
const CatalogueText kQuestionKey{&AppLocalizationsMessages::fbQuestions_questionKey};
const CatalogueText kDeleteLabel{&AppLocalizationsMessages::fbQuestions_deleteLabel};
const CatalogueText kInputType{&AppLocalizationsMessages::fbQuestions_inputType};
const CatalogueText kAddOptionLabel{&AppLocalizationsMessages::fbQuestions_addOptionLabel};
const CatalogueText kTextType{&AppLocalizationsMessages::fbQuestions_textType};
const CatalogueText kDate{&AppLocalizationsMessages::fbQuestions_date};
const CatalogueText kEmail{&AppLocalizationsMessages::fbQuestions_email};
const CatalogueText kNumber{&AppLocalizationsMessages::fbQuestions_number};

// The order matters: pickType lists its entries in it and turns the chosen index back into a type
// through this array, so index 2 is choice.
const HFQType kTypes[] = {HFQType::string, HFQType::longstring, HFQType::choice, HFQType::multichoice};

QString questionTypeIcon(HFQType type) {
  switch (type) {
    case HFQType::string:
      return QStringLiteral("short_text");
    case HFQType::longstring:
      return QStringLiteral("notes");
    case HFQType::choice:
      return QStringLiteral("radio_button_checked");
    case HFQType::multichoice:
      return QStringLiteral("check_box");
  }
  // Reached only for a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new type lacks its icon.
  return QStringLiteral("short_text");
}

// The row comes without a parent. The caller must add it to a layout or set it on a widget, which
// then owns it.
QHBoxLayout* bareRow(int spacing) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

FbElidedText* keyText(const FbTokens& tokens, const QString& key) {
  return new FbElidedText(key, fbMono(13, QFont::DemiBold), tokens.text);
}

// The "Required" tag of a locked core question: small, bold, in capitals, on the accent tint.
FbBadge* lockedTag(const FbTokens& tokens, const QWidget* context) {
  return new FbBadge(kRequired.in(context), tokens.accent, tokens.accentTint);
}

// A plain text field that grows with its lines, without a limit, and draws a hint (italic, in the
// accent colour) while it is empty.
class GrowingTextEdit : public QPlainTextEdit {
 public:
  GrowingTextEdit(QString hint, QColor hintColor) : _hint(std::move(hint)), _hintColor(std::move(hintColor)) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  // Takes the document to edit; with null the field keeps the one it was created with. Call it
  // once, after the font is set, since it connects the signal that keeps the height in step with
  // the text.
  void attach(QTextDocument* document) {
    if (document) {
      // QPlainTextEdit accepts only a document with this kind of layout, so it has to be in place
      // before setDocument. A document that already has one, say from an earlier editor, keeps it.
      if (!qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout()))
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
      setDocument(document);
    }
    // The parameter hides the method of the same name, hence this->. Without a margin, the height
    // in fit depends on the lines and its fixed 4 px alone.
    this->document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
    fit();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // The base class wraps the text to the new width first; fit then counts the new lines.
    QPlainTextEdit::resizeEvent(event);
    fit();
  }

  void paintEvent(QPaintEvent* event) override {
    QPlainTextEdit::paintEvent(event);
    if (!document()->isEmpty()) return;
    QPainter p(viewport());
    QFont italic = font();
    italic.setItalic(true);
    p.setFont(italic);
    p.setPen(_hintColor);
    const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    p.drawText(viewport()->rect(), static_cast<int>(side | Qt::AlignTop) | Qt::TextWordWrap, _hint);
  }

 private:
  // Sets the height to the number of wrapped lines times the rounded-up line spacing, plus 4 px.
  // With a spacing of 17.5, three lines give 3 × 18 + 4 = 58. An empty field is measured by its
  // hint instead: a hint 35 px high counts as two lines and gives 40. The resize this causes calls
  // fit again, which ends there because the height no longer changes.
  void fit() {
    int lines = 0;
    // A block that has not been laid out yet reports no lines, so each block counts as at least
    // one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
      lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    if (document()->isEmpty()) {
      // The hint may need more than one line at this width.
      const QRectF hint = QFontMetricsF(font()).boundingRect(QRectF(0, 0, std::max(1, viewport()->width()), 1e6),
                                                              Qt::TextWordWrap, _hint);
      lines = std::max(1, static_cast<int>(std::ceil(hint.height() / QFontMetricsF(font()).lineSpacing())));
    }
    const int line = static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()));
    setFixedHeight(lines * line + 4);
  }

  QString _hint;
  QColor _hintColor;
};

// Chips in rows from the reading start, a new row when the next chip does not fit.
class ChipWrap : public QWidget {
 public:
  static constexpr int kSpacing = 8;

  // The wrap becomes the chip's parent and so its owner. Adding does not place the chip; that
  // happens at the next resize, in the order of adding.
  void add(QWidget* chip) {
    chip->setParent(this);
    _chips << chip;
  }
  bool hasHeightForWidth() const override { return true; }
  // Only measures: with apply false, arrange moves nothing, so a layout may ask for any width.
  int heightForWidth(int width) const override { return arrange(width, false); }
  // The size of all chips in a single row, with a gap counted after each: chips of 50 and 70 px
  // give 50 + 8 + 70 + 8 = 136.
  QSize sizeHint() const override {
    int w = 0, h = 0;
    for (QWidget* c : _chips) {
      w += c->sizeHint().width() + kSpacing;
      h = std::max(h, c->sizeHint().height());
    }
    return {w, h};
  }
  // A minimum width of 0 lets the parent become narrower than one row of chips; the height then
  // grows with the extra rows.
  QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : sizeHint().width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int h = arrange(width(), true);
    // The wrapped height becomes the minimum, so a layout cannot cut off the lower rows. Setting
    // it only on a change avoids needless layout passes.
    if (h != minimumHeight()) setMinimumHeight(h);
  }

 private:
  // Walks through the chips with a running x and y and returns the total height, 0 without chips.
  // At width 200, chips of 90, 90 and 60 px, each 26 high, put the first two at 0 and 98; the
  // third would end at 196 + 60 = 256, so it starts a row at y 34 and the result is 60.
  int arrange(int width, bool apply) const {
    int x = 0, y = 0, rowHeight = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (QWidget* c : _chips) {
      // A chip wider than the row is cut to the row's width. As it then starts at x 0, the test
      // below adds no empty row before it.
      const QSize s = c->sizeHint().boundedTo(QSize(std::max(1, width), QWIDGETSIZE_MAX));
      if (x > 0 && x + s.width() > width) {
        x = 0;
        y += rowHeight + kSpacing;
        rowHeight = 0;
      }
      // Right to left mirrors x only: at width 200 a 90 px chip with x 98 lands at 200 - 98 - 90 =
      // 12. Row breaks and height stay the same.
      if (apply) c->setGeometry(rtl ? width - x - s.width() : x, y, s.width(), s.height());
      x += s.width() + kSpacing;
      rowHeight = std::max(rowHeight, s.height());
    }
    return y + rowHeight;
  }

  QList<QWidget*> _chips;
};

}  // namespace

// Leaves the label out so that CoreCard::update can keep a row, together with its label input,
// when nothing but the label differs. A new field that a row displays has to be compared here, or
// the row would go on showing the old value.
bool sameApartFromLabel(const HealthQuestion& a, const HealthQuestion& b) {
  return a.key == b.key && a.type == b.type && a.required == b.required && a.options == b.options &&
         a.inputType == b.inputType;
}

QString healthQuestionTypeName(HFQType type) {
  switch (type) {
    case HFQType::string:
      return l10n::catalogueFor(nullptr).formsPage_typeShortText();
    case HFQType::longstring:
      return l10n::catalogueFor(nullptr).formsPage_typeLongText();
    case HFQType::choice:
      return l10n::catalogueFor(nullptr).formsPage_typeSingleChoice();
    case HFQType::multichoice:
      return l10n::catalogueFor(nullptr).formsPage_typeMultipleChoice();
  }
  return l10n::catalogueFor(nullptr).formsPage_typeShortText();
}

// Values as stored in the question, not texts for display. pickInputType uses the position in this
// list as the sheet index, so entries and answers share its order.
const QStringList& healthQuestionInputTypes() {
  static const QStringList types{QStringLiteral("text"), QStringLiteral("date"), QStringLiteral("email"),
                                 QStringLiteral("number")};
  return types;
}

// A value outside the list is shown with the label of the text type, the same as "text" itself.
QString healthQuestionInputTypeLabel(const QString& inputType, const QWidget* context) {
  if (inputType == u"date") return kDate.in(context);
  if (inputType == u"email") return kEmail.in(context);
  if (inputType == u"number") return kNumber.in(context);
  return kTextType.in(context);
}

// ---- Core card ----

CoreQuestionRow::CoreQuestionRow(const FbTokens& tokens, const HealthQuestion& question, QWidget* labelInput,
                                 std::function<void(const HealthQuestion&, bool)> onRequiredChanged, QWidget* parent)
    : QWidget(parent), _question(question), _labelInput(labelInput) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 0);
  column->setSpacing(8);
  auto* line = bareRow(8);
  line->addWidget(new FbIcon(QStringLiteral("lock"), tokens.mutedText, 16));
  line->addWidget(keyText(tokens, question.key), 1);
  _badge = new FbBadge(HealthQuestionDisplay::typeBadgeLabel(question), tokens.mutedText, tokens.raisedSurface);
  line->addWidget(_badge);
  // These three keys get the tag in place of the switch, so their required state cannot be changed
  // from this row.
  const bool locked = question.key == u"firstname" || question.key == u"lastname" || question.key == u"personalId";
  if (locked) {
    _tag = lockedTag(tokens, this);
    line->addWidget(_tag);
  } else {
    // The callback gets the question as it was when the row was built; the new state is in the
    // bool alone. The copy keeps the lambda independent of the constructor's reference.
    _switch = new FbSwitch(tokens, question.required, [question, onRequiredChanged](bool value) {
      if (onRequiredChanged) onRequiredChanged(question, value);
    });
    line->addWidget(_switch);
  }
  column->addLayout(line);
  // Adding it to the layout makes the row its parent, so a label input is deleted together with
  // its row.
  if (labelInput) column->addWidget(labelInput);
}

CoreCard::CoreCard(const FbTokens& tokens, const std::vector<HealthQuestion>& questions, int pinnedCount,
                   const std::function<QWidget*(const HealthQuestion&)>& labelInputFor,
                   std::function<void(const HealthQuestion&, bool)> onRequiredChanged, QWidget* parent)
    : FbCard(tokens, nullptr, 16, parent),
      _tokens(tokens),
      _stripe(tokens.accent),
      _labelInputFor(labelInputFor),
      _onRequiredChanged(std::move(onRequiredChanged)) {
  auto* layout = column();
  layout->setSpacing(4);
  auto* head = bareRow(12);
  auto* lockTile = new FbBox(FbBox::Look{tokens.accentTint, Qt::transparent, 1, 10});
  lockTile->row()->setContentsMargins(8, 8, 8, 8);
  lockTile->row()->addWidget(new FbIcon(QStringLiteral("lock"), tokens.accent, 18));
  lockTile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  head->addWidget(lockTile, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new FbElidedText(l10n::catalogueFor(this).fbQuestions_coreFields(), fbFont(15, QFont::Bold), tokens.text));
  texts->addWidget(new FbElidedText(l10n::catalogueFor(this).fbQuestions_coreFieldsNote(static_cast<int>(questions.size())),
                                    fbFont(12.5), tokens.mutedText));
  head->addLayout(texts, 1);
  head->addWidget(new FbBadge(l10n::catalogueFor(this).fbQuestions_pinned(int(pinnedCount)), tokens.accent, tokens.accentTint), 0,
                  Qt::AlignTop);
  layout->addLayout(head);
  for (const HealthQuestion& q : questions) {
    // Passes the member, since the parameter was moved from in the initialiser list. _rows follows
    // the order of the questions, which update relies on when it pairs them by index.
    auto* row = new CoreQuestionRow(tokens, q, labelInputFor ? labelInputFor(q) : nullptr, _onRequiredChanged, this);
    _rows << row;
    layout->addWidget(row);
  }
}

// Replaces only the rows whose question changed, or which the caller calls stale, and leaves the
// others with their inputs untouched. A different number of questions returns false before
// anything is changed, and the caller then has to build a new card.
bool CoreCard::update(const std::vector<HealthQuestion>& questions,
                      const std::function<bool(const CoreQuestionRow*)>& stale) {
  if (questions.size() != static_cast<size_t>(_rows.size())) return false;
  for (qsizetype i = 0; i < _rows.size(); ++i) {
    const HealthQuestion& q = questions[static_cast<size_t>(i)];
    CoreQuestionRow* old = _rows[i];
    // stale may be empty; it is asked only when the question itself gives no reason to replace the
    // row.
    if (sameApartFromLabel(old->question(), q) && !(stale && stale(old))) continue;
    auto* row = new CoreQuestionRow(_tokens, q, _labelInputFor ? _labelInputFor(q) : nullptr, _onRequiredChanged, this);
    // replaceWidget hands back the layout item of the old row, which the caller must delete; the
    // old widget itself is still alive after this.
    delete column()->replaceWidget(old, row);
    _rows[i] = row;
    old->hide();
    // Deleted at once, with the label input it owns, so no pointer to the old row may be used
    // after this call. The new input was made before this point, and for a moment both exist.
    delete old;
    // A child created under a card that is already visible stays hidden until it is shown.
    row->show();
  }
  return true;
}

void CoreCard::paintEvent(QPaintEvent* event) {
  // The base class paints first, or its background would cover the stripe. The clip makes the ends
  // of the 3 px stripe follow the rounded corners.
  FbCard::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look().radius, look().radius);
  p.setClipPath(card);
  p.fillRect(QRectF(0, 0, width(), 3), _stripe);
}

// ---- Custom card parts ----

CustomQuestionDragRail::CustomQuestionDragRail(const FbTokens& tokens, int number, int position, QWidget* parent)
    : QWidget(parent), _position(position) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _handle = new QWidget;
  _handle->setObjectName(QStringLiteral("dragHandle"));
  _handle->setCursor(Qt::OpenHandCursor);
  auto* handleLayout = new QVBoxLayout(_handle);
  handleLayout->setContentsMargins(0, 0, 0, 0);
  handleLayout->addWidget(new FbIcon(QStringLiteral("drag_indicator"), tokens.mutedText, 20));
  column->addWidget(_handle, 0, Qt::AlignHCenter);
  _number =
      new FbElidedText(HealthQuestionDisplay::customQuestionIndexLabel(number), fbMono(11, QFont::Bold), tokens.mutedText);
  _number->setObjectName(QStringLiteral("questionNumber"));
  column->addWidget(_number, 0, Qt::AlignHCenter);
  column->addStretch(1);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

// Renumbers the rail in place after a move, without a rebuild. The number is what is displayed,
// while the position is what positionUnder returns; the caller keeps the two in step.
void CustomQuestionDragRail::setPosition(int number, int position) {
  _position = position;
  _number->setText(HealthQuestionDisplay::customQuestionIndexLabel(number));
}

// Finds the rail whose handle contains the widget by walking up its parents. From the icon, the
// first step reaches the handle and the second finds the rail as the handle's parent. The question
// number sits in the rail but outside the handle, so it gives nullopt, as do null and unrelated
// widgets.
std::optional<int> CustomQuestionDragRail::positionUnder(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    auto* rail = qobject_cast<const CustomQuestionDragRail*>(w->parentWidget());
    if (rail && w == rail->handle()) return rail->position();
  }
  return std::nullopt;
}

TypePill::TypePill(const FbTokens& tokens, HFQType type, std::function<void()> onTap, QWidget* parent)
    : FbBox(Look{tokens.raisedSurface, tokens.line, 1, 12}, std::move(onTap), parent) {
  auto* layout = row();
  layout->setContentsMargins(8, 3, 6, 3);
  layout->setSpacing(4);
  layout->addWidget(new FbIcon(questionTypeIcon(type), tokens.text, 14));
  layout->addWidget(new FbElidedText(healthQuestionTypeName(type), fbFont(12, QFont::DemiBold), tokens.text));
  layout->addWidget(new FbIcon(QStringLiteral("expand_more"), tokens.mutedText, 14));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CustomQuestionHeader::CustomQuestionHeader(const FbTokens& tokens, const HealthQuestion& question,
                                           std::function<void()> onTypeTap, std::function<void()> onMoreTap,
                                           QWidget* parent)
    : QWidget(parent) {
  auto* line = bareRow(8);
  // Set before the widgets are added, so that this header becomes their parent as they go in.
  setLayout(line);
  line->addWidget(keyText(tokens, question.key), 1);
  _pill = new TypePill(tokens, question.type, std::move(onTypeTap));
  line->addWidget(_pill);
  _more = new FbBox(FbBox::Look{Qt::transparent, tokens.line, 1, 8}, std::move(onMoreTap));
  _more->setObjectName(QStringLiteral("moreButton"));
  _more->row()->setContentsMargins(4, 4, 4, 4);
  _more->row()->addWidget(new FbIcon(QStringLiteral("more_horiz"), tokens.mutedText, 18));
  _more->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  line->addWidget(_more);
}

CustomQuestionLabelEditor::CustomQuestionLabelEditor(const FbTokens& tokens, const QString& langCode,
                                                     QTextDocument* controller,
                                                     std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  const QString name = FormLanguages::nativeName(langCode);
  _caption = new FbElidedText(l10n::catalogueFor(this).fbQuestions_labelCaption(name.toUpper()), fbFont(10.5, QFont::DemiBold),
                              tokens.mutedText);
  column->addWidget(_caption);
  _hint = l10n::catalogueFor(this).fbQuestions_labelHint(name);
  auto* edit = new GrowingTextEdit(_hint, tokens.accent);
  // Comes before attach, because fit measures with the font and nothing here calls it again for a
  // font change alone.
  edit->setFont(fbFont(15, QFont::DemiBold));
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, tokens.text);
  edit->setPalette(palette);
  edit->attach(controller);
  // Connected after attach, so putting in the document is not reported as an edit. Later changes
  // are reported whether they are typed or made to the document in code.
  connect(edit, &QPlainTextEdit::textChanged, this, [edit, onChanged = std::move(onChanged)] {
    if (onChanged) onChanged(edit->toPlainText());
  });
  _editor = edit;
  column->addWidget(edit);
}

CustomQuestionRequiredRow::CustomQuestionRequiredRow(const FbTokens& tokens, bool required,
                                                     std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), _line(tokens.line) {
  auto* line = bareRow(8);
  // Replaces the zero margins of bareRow; the 10 px on top keep the content clear of the line
  // drawn in paintEvent.
  line->setContentsMargins(0, 10, 0, 0);
  setLayout(line);
  // Mark and colour follow the value the row is built with, so a changed value needs a new row.
  auto* icon = new FbIcon(required ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                          required ? tokens.accent : tokens.mutedText, 18);
  icon->setObjectName(QStringLiteral("requiredMark"));
  line->addWidget(icon);
  line->addWidget(new FbElidedText(kRequired.in(this), fbFont(13, QFont::DemiBold), tokens.text), 1);
  _switch = new FbSwitch(tokens, required, std::move(onChanged));
  line->addWidget(_switch);
}

void CustomQuestionRequiredRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRectF(0, 0, width(), 1), _line);
}

OptionChip::OptionChip(const FbTokens& tokens, const QString& text, bool placeholder, std::function<void()> onTap,
                       std::function<void()> onRemove, QWidget* parent)
    : FbBox(Look{tokens.raisedSurface, tokens.line, 1, 12}, std::move(onTap), parent) {
  auto* layout = row();
  layout->setContentsMargins(12, 4, 4, 4);
  layout->setSpacing(6);
  QFont font = fbFont(13, QFont::Medium);
  font.setItalic(placeholder);
  // A dash stands in for the missing text, which gives an empty option something to see and tap.
  _text = new FbElidedText(placeholder ? QStringLiteral("—") : text, font, placeholder ? tokens.accent : tokens.text);
  // Lets a press on the text fall through to the chip, whose onTap handles it.
  _text->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(_text);
  _remove = new FbBox(Look{tokens.line, Qt::transparent, 1, 9}, std::move(onRemove));
  _remove->setObjectName(QStringLiteral("removeOption"));
  // The sizes belong together: 14 px of glyph and 2 px on each side make 18, and the radius of 9
  // is half of that, which gives a circle.
  _remove->setFixedSize(18, 18);
  auto* glyph = new FbIcon(QStringLiteral("close"), tokens.mutedText, 14);
  _remove->row()->setContentsMargins(2, 2, 2, 2);
  _remove->row()->addWidget(glyph);
  layout->addWidget(_remove);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

AddOptionChip::AddOptionChip(const FbTokens& tokens, std::function<void()> onTap, QWidget* parent)
    : FbBox(Look{Qt::transparent, tokens.line, 1, 13}, std::move(onTap), parent) {
  auto* layout = row();
  layout->setContentsMargins(10, 5, 12, 5);
  layout->setSpacing(4);
  layout->addWidget(new FbIcon(QStringLiteral("add"), tokens.accent, 16));
  layout->addWidget(new FbElidedText(kAddOptionLabel.in(this), fbFont(13, QFont::DemiBold), tokens.accent));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ChoiceOptionsEditor::ChoiceOptionsEditor(const FbTokens& tokens, const QStringList& options, std::function<void()> onAdd,
                                         std::function<void(int)> onEdit, std::function<void(int)> onRemove,
                                         QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(new FbElidedText(l10n::catalogueFor(this).fbQuestions_options(), fbFont(10.5, QFont::DemiBold), tokens.mutedText));
  auto* wrap = new ChipWrap;
  for (int i = 0; i < options.size(); ++i) {
    // Each chip reports the index it had when built, so options with equal text stay distinct.
    // After the first of three options is removed, the old third chip would still report 2
    // although its option is now at 1; the owner must rebuild the editor when the list changes.
    auto* chip = new OptionChip(
        tokens, options[i], options[i].isEmpty(), [onEdit, i] { if (onEdit) onEdit(i); },
        [onRemove, i] { if (onRemove) onRemove(i); }, this);
    _chips << chip;
    wrap->add(chip);
  }
  _add = new AddOptionChip(tokens, std::move(onAdd), this);
  // Added last, so it follows the options in the wrap; it is not part of _chips, where index and
  // option match.
  wrap->add(_add);
  column->addWidget(wrap);
}

InputTypeRow::InputTypeRow(const FbTokens& tokens, const QString& inputType, std::function<void()> onTap,
                           QWidget* parent)
    : QWidget(parent) {
  auto* line = bareRow(10);
  setLayout(line);
  line->addWidget(new FbElidedText(kInputType.in(this).toUpper(), fbFont(10.5, QFont::DemiBold),
                                   tokens.mutedText));
  line->addStretch(1);
  _pill = new FbBox(FbBox::Look{tokens.raisedSurface, tokens.line, 1, 12}, std::move(onTap));
  _pill->setObjectName(QStringLiteral("inputTypePill"));
  _pill->row()->setContentsMargins(10, 4, 6, 4);
  _pill->row()->setSpacing(4);
  _value = new FbElidedText(healthQuestionInputTypeLabel(inputType, this),
                            fbFont(12.5, QFont::DemiBold), tokens.text);
  _pill->row()->addWidget(_value);
  _pill->row()->addWidget(new FbIcon(QStringLiteral("expand_more"), tokens.mutedText, 14));
  _pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  line->addWidget(_pill);
}

// ---- Custom question card ----

CustomQuestionCard::CustomQuestionCard(const FbTokens& tokens, Props props, QWidget* parent)
    : FbCard(tokens, nullptr, 14, parent), _props(std::move(props)) {
  // Refers to the member, because the parameter has already been moved from.
  const HealthQuestion& q = _props.question;
  auto* outer = new QHBoxLayout;
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(12);
  column()->addLayout(outer);
  _rail = new CustomQuestionDragRail(tokens, _props.number, _props.position, this);
  outer->addWidget(_rail);
  auto* body = new QVBoxLayout;
  body->setSpacing(12);
  outer->addLayout(body, 1);

  _header = new CustomQuestionHeader(tokens, q, [this] { pickType(); }, [this] { showKebabMenu(); }, this);
  body->addWidget(_header);
  _labelEditor = new CustomQuestionLabelEditor(tokens, _props.langCode, _props.labelController, _props.onLabelChanged, this);
  body->addWidget(_labelEditor);
  // The type decides the middle part: options for both choice types, an input type for short text,
  // and neither for long text. A change of type therefore needs a new card.
  if (q.type == HFQType::choice || q.type == HFQType::multichoice) {
    _options = new ChoiceOptionsEditor(tokens, q.options, _props.onAddOption, _props.onEditOption,
                                       _props.onRemoveOption, this);
    body->addWidget(_options);
  } else if (q.type == HFQType::string) {
    _inputType = new InputTypeRow(tokens, q.inputType.value_or(QStringLiteral("text")), [this] { pickInputType(); }, this);
    body->addWidget(_inputType);
  }
  _required = new CustomQuestionRequiredRow(tokens, q.required, _props.onRequiredChanged, this);
  body->addWidget(_required);
}

// Position counts from 0 and the number shown from 1, so position 2 reads as question 3. Updating
// in place keeps the label editor alive when cards are reordered.
void CustomQuestionCard::setPosition(int position) {
  _props.position = position;
  _props.number = position + 1;
  _rail->setPosition(_props.number, position);
}

// The sheets answer after the card may have been rebuilt: each copies what it reports with.

ModalOverlay* CustomQuestionCard::pickType() {
  QList<HealthFormSheetEntry> entries;
  for (HFQType type : kTypes)
    entries << HealthFormSheetEntry{questionTypeIcon(type), healthQuestionTypeName(type), type == _props.question.type, false};
  return openHealthFormChoiceSheet(this, entries, [current = _props.question.type, report = _props.onTypeChosen](
                                                      std::optional<int> chosen) {
    // No value means the sheet closed without a choice.
    if (!chosen) return;
    const HFQType type = kTypes[*chosen];
    // Choosing the type already set reports nothing.
    if (type != current && report) report(type);
  });
}

ModalOverlay* CustomQuestionCard::showKebabMenu() {
  // The order fixes the indexes tested below: 0 renames the key and 1 deletes the question.
  const QList<HealthFormSheetEntry> entries{
      HealthFormSheetEntry{QStringLiteral("text_fields"), kQuestionKey.in(this), false, false},
      HealthFormSheetEntry{QStringLiteral("delete"), kDeleteLabel.in(this), false, true}};
  return openHealthFormChoiceSheet(this, entries, [rename = _props.onRename, remove = _props.onDelete](
                                                      std::optional<int> chosen) {
    // An empty answer equals neither index, so closing the sheet needs no test of its own.
    if (chosen == 0 && rename) rename();
    if (chosen == 1 && remove) remove();
  });
}

ModalOverlay* CustomQuestionCard::pickInputType() {
  // A question without an input type counts as "text": that entry is marked in the sheet, and
  // choosing it reports nothing.
  const QString current = _props.question.inputType.value_or(QStringLiteral("text"));
  QList<HealthFormSheetEntry> entries;
  for (const QString& type : healthQuestionInputTypes())
    entries << HealthFormSheetEntry{QString(), healthQuestionInputTypeLabel(type, this), type == current, false};
  return openHealthFormChoiceSheet(this, entries, [current, report = _props.onInputTypeChosen](std::optional<int> chosen) {
    if (!chosen) return;
    const QString type = healthQuestionInputTypes().at(*chosen);
    if (type != current && report) report(type);
  });
}
