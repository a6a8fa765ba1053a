/*
 * Draws a line edit whose icon, label and busy spinner share one set of pixel sizes. updateMargins
 * keeps the typed text clear of them, and paintEvent adds icon and label on top of what QLineEdit
 * has painted. The spinner is a child widget whose existence is the busy state; the margins follow
 * it and the layout direction, and its position also follows the field's size. The validator
 * strips characters instead of refusing input, and the wrapper stacks message, field and a help
 * text made on first use.
 */
#include "accounts/login/login_input_field.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme/app_style.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/material_symbols.h"
#include "ui/widgets/circular_progress_indicator.h"

namespace {
constexpr int kFieldPadding = 12;
constexpr int kIconSize = 20;
constexpr int kIconGap = 10;
constexpr int kFloatingLabelTop = 7;
constexpr int kSpinnerSize = 18;
}  // namespace

LoginInputField::LoginInputField(const QString& iconName, QWidget* parent) : QLineEdit(parent), _iconName(iconName) {
  setProperty(AppStyle::kOwnTextMarginsProperty, true);
  setMinimumHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  updateMargins();
}

void LoginInputField::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
  update();
}

void LoginInputField::setHint(const QString& hint) {
  _hint = hint;
  // Without focus the label rests where the placeholder would be drawn, so the hint goes in only
  // while the field has focus; focusInEvent and focusOutEvent switch it later.
  if (hasFocus()) setPlaceholderText(_hint);
}

void LoginInputField::setBusy(bool busy) {
  if (busy == isBusy()) return;
  if (busy) {
    _spinner = new CircularProgressIndicator(this);
    _spinner->setObjectName(QStringLiteral("fieldSpinner"));
    _spinner->setFixedSize(kSpinnerSize, kSpinnerSize);
    placeSpinner();
    _spinner->show();
  } else {
    // Deleting the child also clears the QPointer, so isBusy() already answers false when
    // updateMargins runs next.
    delete _spinner;
  }
  updateMargins();
}

bool LoginInputField::isBusy() const { return !_spinner.isNull(); }

QSize LoginInputField::sizeHint() const { return {QLineEdit::sizeHint().width(), kHeight}; }
QSize LoginInputField::minimumSizeHint() const { return {QLineEdit::minimumSizeHint().width(), kHeight}; }

bool LoginInputField::labelFloats() const { return hasFocus() || !text().isEmpty(); }

void LoginInputField::updateMargins() {
  // With an icon this is 12 - 2 + 20 + 10 = 40, while paintEvent starts the label at 42; QLineEdit
  // insets its text by a further 2, which brings both to the same edge.
  const int start = kFieldPadding - 2 + (_iconName.isEmpty() ? 0 : kIconSize + kIconGap);
  const int end = kFieldPadding - 2 + (isBusy() ? kSpinnerSize + kIconGap : 0);
  // Text margins are given left and right: the leading side follows the layout direction.
  if (layoutDirection() == Qt::RightToLeft) {
    // The 14 at the top pushes the typed text down, which leaves room for the floated label above
    // it.
    setTextMargins(end, 14, start, 0);
  } else {
    setTextMargins(start, 14, end, 0);
  }
}

void LoginInputField::placeSpinner() {
  if (!_spinner) return;
  const int y = (height() - kSpinnerSize) / 2;
  // In a field 300 wide the spinner starts at 300 - 12 - 18 = 270 from left to right, and at 12
  // from right to left.
  const int x = layoutDirection() == Qt::RightToLeft ? kFieldPadding : width() - kFieldPadding - kSpinnerSize;
  _spinner->move(x, y);
}

void LoginInputField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  placeSpinner();
}

void LoginInputField::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) {
    updateMargins();
    placeSpinner();
  }
}

bool LoginInputField::event(QEvent* event) {
  const bool handled = QLineEdit::event(event);
  // The application's style leaves these margins alone (see the constructor); another style may
  // set its own when it polishes the field.
  if (event->type() == QEvent::Polish) updateMargins();
  return handled;
}

void LoginInputField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  setPlaceholderText(_hint);
  update();
}

void LoginInputField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  setPlaceholderText(QString());
  update();
}

void LoginInputField::paintEvent(QPaintEvent* event) {
  // The base class paints first, because its background would otherwise cover the icon and label.
  QLineEdit::paintEvent(event);
  const AppTheme& theme = AppTheme::of(this);
  const AppColorScheme& cs = theme.colorScheme;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QColor muted = cs.onSurfaceVariant;
  if (!isEnabled()) muted.setAlphaF(0.5);

  int textStart = kFieldPadding;
  if (!_iconName.isEmpty()) {
    const int x = rtl ? width() - kFieldPadding - kIconSize : kFieldPadding;
    material_symbols::paint(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), _iconName,
                            hasFocus() ? cs.primary : muted);
    textStart += kIconSize + kIconGap;
  }
  if (_label.isEmpty()) return;
  const int textEnd = kFieldPadding + (isBusy() ? kSpinnerSize + kIconGap : 0);
  // A busy field 300 wide with an icon leaves 300 - 42 - 40 = 218 for the label; longer labels are
  // elided, so they do not run under the spinner.
  const int labelWidth = width() - textStart - textEnd;
  const int x = rtl ? textEnd : textStart;
  // The painter mirrors a leading alignment itself when the field runs right to left.
  const Qt::Alignment side = Qt::AlignLeading;
  if (labelFloats()) {
    const TextStyle style = theme.inputDecoration.floatingLabelStyle.withColor(hasFocus() ? cs.primary : muted);
    p.setFont(style.font(font()));
    p.setPen(*style.color);
    const QRect r(x, kFloatingLabelTop, labelWidth, p.fontMetrics().height());
    p.drawText(r, side | Qt::AlignVCenter, p.fontMetrics().elidedText(_label, Qt::ElideRight, labelWidth));
  } else {
    const TextStyle style = theme.inputDecoration.labelStyle.withColor(muted);
    p.setFont(style.font(font()));
    p.setPen(*style.color);
    const QRect r(x, 0, labelWidth, height());
    p.drawText(r, side | Qt::AlignVCenter, p.fontMetrics().elidedText(_label, Qt::ElideRight, labelWidth));
  }
}

// Rewrites the input in place and moves the cursor back by one for each character dropped before
// it. "12a-3" with the cursor at 4 becomes "12-3" with the cursor at 3.
QValidator::State DigitsAndHyphenValidator::validate(QString& input, int& pos) const {
  QString kept;
  kept.reserve(input.size());
  int newPos = pos;
  for (int i = 0; i < input.size(); ++i) {
    const QChar c = input[i];
    if ((c >= u'0' && c <= u'9') || c == u'-') {
      kept.append(c);
    } else if (i < pos) {
      --newPos;
    }
  }
  input = kept;
  pos = qBound(0, newPos, int(kept.size()));
  // Whatever is left passes, the empty text included, so the validator does not block an edit;
  // checking the number's form is not done here.
  return Acceptable;
}

LoginFieldWithError::LoginFieldWithError(QWidget* field, QWidget* parent) : QWidget(parent), _field(field) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  _message = new QLabel(this);
  _message->setObjectName(QStringLiteral("fieldMessage"));
  // Plain text keeps markup characters in a message from being interpreted.
  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  const AppTheme& theme = AppTheme::of(parent);
  theme.textTheme.bodySmall.withWeight(700).withColor(theme.colorScheme.error).applyTo(_message);
  _message->hide();
  layout->addWidget(_message);
  field->setParent(this);
  layout->addWidget(field);
}

void LoginFieldWithError::setMessage(const std::optional<QString>& message) {
  _message->setText(message.value_or(QString()));
  // A present but empty message still shows the label; only nullopt hides it.
  _message->setVisible(message.has_value());
}

std::optional<QString> LoginFieldWithError::message() const {
  // isHidden() looks at the label's own flag. isVisible() would also be false while a parent is
  // hidden, and a set message would then be reported as missing.
  if (_message->isHidden()) return std::nullopt;
  return _message->text();
}

void LoginFieldWithError::setHelperText(const QString& text) {
  // Later calls reuse the label and change only its text and height limit.
  if (!_helper) {
    _helper = new QLabel(this);
    _helper->setObjectName(QStringLiteral("fieldHelper"));
    _helper->setTextFormat(Qt::PlainText);
    _helper->setWordWrap(true);
    const AppTheme& theme = AppTheme::of(parentWidget());
    theme.textTheme.bodySmall.withColor(theme.colorScheme.onSurfaceVariant).applyTo(_helper);
    layout()->addWidget(_helper);
  }
  _helper->setText(text);
  // Up to two lines.
  _helper->setMaximumHeight(2 * _helper->fontMetrics().lineSpacing() + 2);
}
