/*
 * Draws and lays out the small widgets a read-only form view is put together from: language pills,
 * a question type badge, a captioned value, a dashed button and a container for one or two
 * columns. The pills, badge, value box and button take theme colours and build their children
 * once, at construction, while their paint handlers draw the frames behind. Clicks leave through
 * callbacks handed in at construction; a pill's selection is fixed then too, so showing another
 * choice takes a new strip. The container places its two children by hand, so its size answers and
 * its placement must follow the same breakpoint and child heights.
 */
#include "forms/views/forms_page_kit.h"

#include <QAbstractButton>

#include <QBoxLayout>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "accounts/form_languages.h"
#include "forms/views/fb_primitives.h"
#include "forms/views/fb_tokens.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/rounded_outline.h"

namespace {

// Dynamic property names through which a pill's state is read from outside: LangPill is local to
// this source, so FormsLangStrip's static readers get only a QWidget pointer and ask for these.
constexpr char kSelectedProperty[] = "formsPillSelected";
constexpr char kMutedProperty[] = "formsPillMuted";

// One pill of the language strip: the code in capitals and the native name. A button: Tab
// reaches it, the pointer, Space, Return and Enter press it.
class LangPill : public QAbstractButton {
 public:
  // `enabled` affects only the look: a pill of a language that is switched off still takes focus
  // and calls `onTap`, so that language can be chosen too.
  LangPill(const QString& code, bool selected, bool enabled, std::function<void()> onTap, QWidget* parent)
      : QAbstractButton(parent), _selected(selected), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("formsLangPill_") + code);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The callback runs inside the pill's own click signal, so it must not delete the pill
    // directly; `_onTap` would be destroyed while it runs.
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (_onTap) _onTap();
    });
    setProperty(kSelectedProperty, selected);
    // Selection wins over the off state. A selected language missing from the enabled map is drawn
    // in the accent ink and is not muted; unselected, the same language gets the muted ink.
    setProperty(kMutedProperty, !selected && !enabled);
    setCursor(Qt::PointingHandCursor);
    const KvTokens& tokens = KvTokens::of(parent);
    const QColor ink = selected ? tokens.accent : enabled ? tokens.text : tokens.mutedText;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(6);
    // A code without a native name shows the code itself, so the pill and its accessible name are
    // not left without text.
    const QString name = FormLanguages::nativeNames().find(code) ? *FormLanguages::nativeNames().find(code) : code;
    auto* codeText = new FbElidedText(code.toUpper(), fbMono(11, QFont::Bold), ink, this);
    auto* nameText = new FbElidedText(name, fbFont(13), ink, this);
    // Fixed width keeps both texts at their size hint; otherwise a tight row could squeeze them.
    codeText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    nameText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(codeText);
    row->addWidget(nameText);
    setAccessibleName(name);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& tokens = KvTokens::of(this);
    // Half the height as radius makes the ends full half circles at whatever height the layout
    // gives.
    const double radius = height() / 2.0;
    if (_selected) kv_paint::paintBox(p, rect(), radius, tokens.accentTint, tokens.accent, 1.5);
    else kv_paint::paintBox(p, rect(), radius, tokens.surface, tokens.line, 1);
  }

 private:
  bool _selected;
  std::function<void()> _onTap;
};

// The switch has no default, so a compiler can warn when a new type is not handled. The return
// after it serves a value outside the enumeration and matches the fallback of typeName(), which
// keeps icon and word in agreement.
QString typeIcon(HFQType type) {
  switch (type) {
    case HFQType::string: return QStringLiteral("short_text");
    case HFQType::longstring: return QStringLiteral("notes");
    case HFQType::choice: return QStringLiteral("radio_button_checked");
    case HFQType::multichoice: return QStringLiteral("check_box");
  }
  return QStringLiteral("short_text");
}

}  // namespace

// ---- FormsLangStrip ----

FormsLangStrip::FormsLangStrip(const QString& selected, const OrderedMap<bool>& enabledLangs,
                               std::function<void(const QString&)> onSelect, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("formsLangStrip"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kSpacing);
  // The pills follow the order of FormLanguages::codes(), not that of the map, and a language the
  // map lacks still gets one.
  for (const QString& code : FormLanguages::codes()) {
    const bool* flag = enabledLangs.find(code);
    // A missing entry counts as off, just like a stored false. If `selected` equals none of the
    // codes, no pill is marked.
    auto* pill = new LangPill(code, code == selected, flag && *flag,
                              [onSelect, code] {
                                if (onSelect) onSelect(code);
                              },
                              this);
    _pills << pill;
    row->addWidget(pill);
  }
}

// A widget that never had the property set yields an invalid variant, which reads as false; the
// pointer itself must not be null.
bool FormsLangStrip::pillSelected(const QWidget* pill) { return pill->property(kSelectedProperty).toBool(); }
bool FormsLangStrip::pillMuted(const QWidget* pill) { return pill->property(kMutedProperty).toBool(); }

// ---- FormsTypePill ----

QString FormsTypePill::typeName(HFQType type) {
  switch (type) {
    case HFQType::string: return l10n::catalogueFor(nullptr).formsPage_typeShortText();
    case HFQType::longstring: return l10n::catalogueFor(nullptr).formsPage_typeLongText();
    case HFQType::choice: return l10n::catalogueFor(nullptr).formsPage_typeSingleChoice();
    case HFQType::multichoice: return l10n::catalogueFor(nullptr).formsPage_typeMultipleChoice();
  }
  return l10n::catalogueFor(nullptr).formsPage_typeShortText();
}

// The type's name is looked up once, here, and kept in `_text`; a later change of the question or
// the language does not reach an existing badge.
FormsTypePill::FormsTypePill(const HealthQuestion& question, QWidget* parent)
    : QWidget(parent), _text(typeName(question.type)) {
  setObjectName(QStringLiteral("formsTypePill"));
  const KvTokens& tokens = KvTokens::of(parent);
  auto* box = new FbBox(FbBox::Look{.fill = tokens.raisedSurface, .radius = 8}, {}, this);
  box->row()->setContentsMargins(7, 2, 8, 2);
  box->row()->setSpacing(4);
  box->row()->addWidget(new FbIcon(typeIcon(question.type), tokens.mutedText, 13, box));
  auto* label = new FbElidedText(_text, fbFont(11.5, QFont::DemiBold), tokens.mutedText, box);
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  box->row()->addWidget(label);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(box);
  // Fixed in both directions, so a wide row leaves the badge at the size its content asks for.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- FormsFieldDisplay ----

FormsFieldDisplay::FormsFieldDisplay(const QString& icon, const QString& caption, const QString& value,
                                     QWidget* parent)
    : QWidget(parent), _value(value) {
  setObjectName(QStringLiteral("formsFieldDisplay"));
  const KvTokens& tokens = KvTokens::of(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(12);
  row->addWidget(new FbIcon(icon, tokens.mutedText, 21, this), 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout();
  column->setSpacing(3);
  column->addWidget(new KvEyebrow({.text = caption}, this));
  auto* valueText = new KvLabel({.text = value, .fontSize = 14}, this);
  valueText->setObjectName(QStringLiteral("formsFieldValue"));
  column->addWidget(valueText);
  // The stretch gives the text column the spare width, which pushes the lock to the far edge.
  row->addLayout(column, 1);
  // The box shows a value that is edited in the form builder: a lock and a filled face tell it
  // from a text field that takes typing.
  auto* lock = new FbIcon(QStringLiteral("lock"), tokens.mutedText, 16, this);
  lock->setObjectName(QStringLiteral("formsFieldReadOnly"));
  row->addWidget(lock, 0, Qt::AlignVCenter);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
}

void FormsFieldDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KvTokens& tokens = KvTokens::of(this);
  kv_paint::paintBox(p, rect(), 14, tokens.raisedSurface, tokens.line, 1.5);
}

// ---- FormsDashedRRectPainter ----

QPainterPath FormsDashedRRectPainter::contour(const QSizeF& size) const {
  // A pen straddles its path, so the contour is drawn in by half the stroke to keep the line
  // inside the widget. With a stroke of 2 and a width of 100, the path runs from 1 to 99 and the
  // ink from 0 to 100.
  const double inset = kStroke / 2;
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(inset, inset), size).adjusted(0, 0, -2 * inset, -2 * inset), kRadius, kRadius);
  return path;
}

// Gives the start and end of the dashes along an outline of `length`. It passes the same dash and
// period as paint(), so the two must be changed together.
QList<QPair<double, double>> FormsDashedRRectPainter::dashes(double length) {
  QList<QPair<double, double>> out;
  for (const OutlineDash& dash : outlineDashes(length, kDash, kPeriod)) out.append(qMakePair(dash.start, dash.end));
  return out;
}

void FormsDashedRRectPainter::paint(QPainter& painter, const QSizeF& size) const {
  strokeOutlineDashes(painter, contour(size), QPen(_color, kStroke), kDash, kPeriod);
}

// ---- FormsDashedButton ----

FormsDashedButton::FormsDashedButton(const QString& icon, const QString& label, std::function<void()> onPressed,
                                     QWidget* parent)
    : QAbstractButton(parent), _label(label), _onPressed(std::move(onPressed)) {
  setObjectName(QStringLiteral("formsDashedButton"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(label);
  // Hands the outline's corner radius to the keyboard focus code, so the value has one source.
  setProperty(keyboard_focus::kCornerRadiusProperty, FormsDashedRRectPainter::kRadius);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onPressed) _onPressed();
  });
  setAttribute(Qt::WA_Hover);
  const KvTokens& tokens = KvTokens::of(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(8);
  // Equal stretches on both sides keep icon and label centred as the button expands.
  row->addStretch(1);
  row->addWidget(new FbIcon(icon, tokens.accent, 18, this), 0, Qt::AlignVCenter);
  auto* text = new FbElidedText(label, fbFont(14, QFont::DemiBold), tokens.accent, this);
  text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row->addWidget(text, 0, Qt::AlignVCenter);
  row->addStretch(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FormsDashedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KvTokens& tokens = KvTokens::of(this);
  // The hover fill goes down first, since painted after the dashes it would cover them.
  if (_hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(tokens.raisedSurface);
    p.drawRoundedRect(QRectF(rect()), FormsDashedRRectPainter::kRadius, FormsDashedRRectPainter::kRadius);
  }
  FormsDashedRRectPainter(tokens.line).paint(p, size());
}

void FormsDashedButton::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void FormsDashedButton::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}


// ---- FormsTwoColumn ----

FormsTwoColumn::FormsTwoColumn(QWidget* left, QWidget* right, int breakpoint, QWidget* parent)
    : QWidget(parent), _left(left), _right(right), _breakpoint(breakpoint) {
  setObjectName(QStringLiteral("formsTwoColumn"));
  _left->setParent(this);
  _right->setParent(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

namespace {

// A child whose height depends on its width, such as wrapped text, is asked for that width;
// another child answers with its size hint, whatever the width.
int childHeight(const QWidget* child, int width) {
  return child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
}

}  // namespace

// Side by side the taller child decides; stacked, the heights and the gap add up. With children of
// 120 and 80 and a gap of 16, that is 120 against 216.
int FormsTwoColumn::heightForWidth(int width) const {
  if (sideBySideAt(width, _breakpoint)) {
    const int column = (width - kGap) / 2;
    return std::max(childHeight(_left, column), childHeight(_right, column));
  }
  return childHeight(_left, width) + kGap + childHeight(_right, width);
}

QSize FormsTwoColumn::sizeHint() const {
  // The preferred width is at least the breakpoint. Children of 300 and 250 with a gap of 16 need
  // 566, so a breakpoint of 700 gives 700.
  const int width = std::max(_left->sizeHint().width() + kGap + _right->sizeHint().width(), _breakpoint);
  return {width, heightForWidth(width)};
}

QSize FormsTwoColumn::minimumSizeHint() const {
  // The wider child alone sets the minimum, not the sum of both, so the container can shrink far
  // enough to stack them.
  return {std::max(_left->minimumSizeHint().width(), _right->minimumSizeHint().width()), 0};
}

void FormsTwoColumn::resizeEvent(QResizeEvent*) { place(); }

// Must choose between columns and stack by the same test as heightForWidth(), or the height
// reserved would belong to the other arrangement.
void FormsTwoColumn::place() {
  const int width = this->width();
  _sideBySide = sideBySideAt(width, _breakpoint);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  if (_sideBySide) {
    const int column = (width - kGap) / 2;
    // The second column takes what the halving left over, so no pixel is lost. For a width of 801
    // and a gap of 16, the columns are 392 and 393 wide.
    const int second = width - column - kGap;
    QRect first(0, 0, column, childHeight(_left, column));
    QRect other(column + kGap, 0, second, childHeight(_right, second));
    // Right to left, the columns swap sides but keep their widths: in the same example the first
    // moves to 409 and the other to 0, leaving the gap from 393 to 409.
    if (rtl) {
      first.moveLeft(width - column);
      other.moveLeft(0);
    }
    _left->setGeometry(first);
    _right->setGeometry(other);
  } else {
    const int top = childHeight(_left, width);
    _left->setGeometry(0, 0, width, top);
    _right->setGeometry(0, top + kGap, width, childHeight(_right, width));
  }
  // Has the parent layout ask for the height again, since it depends on the new width. This
  // settles by itself: being given the same size again raises no further resize event.
  updateGeometry();
}
