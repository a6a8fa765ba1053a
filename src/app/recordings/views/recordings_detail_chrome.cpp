/*
 * Builds and lays out the frame around a recording's detail: a fixed head above a scrolling body,
 * all inside one card. The title line paints its own text, and its measuring, eliding and painting
 * share the same two fonts, so what is measured is what is drawn. The constructor assembles
 * everything once from the props. After that, a resize of the head makes the actions' width limit
 * be worked out again from the title line's size hint, and the audio strip can be swapped in
 * place.
 */
#include "recordings/views/recordings_detail_chrome.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_color.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_wrap_layout.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/text_style.h"
#include "ui/theme/symbol_icons.h"

namespace {

// Joined to the front of the secondary title wherever that is measured, elided or read out, so the
// gap takes its width from the secondary font and counts against the room left.
const QString kSecondaryGap = QStringLiteral("   ");
// The left and right values are also subtracted in fitActions.
constexpr QMargins kHeadPadding(24, 22, 24, 0);
constexpr QMargins kBodyPadding(24, 20, 24, 24);

}  // namespace

RecordingsTitleLine::RecordingsTitleLine(QString title, bool placeholder, QString secondary, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _placeholder(placeholder), _secondary(std::move(secondary)) {
  // Ignored lets the row make the line narrower or wider than its hint; the hint still matters,
  // because fitActions reads it directly.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // Its text is painted: screen readers read the title and the secondary title from here.
  setAccessibleName(_secondary.isEmpty() ? _title : _title + kSecondaryGap + _secondary);
}

QFont RecordingsTitleLine::titleFont() const {
  QFont f = TextStyle{.fontSize = kTitleSize, .fontWeight = 700, .letterSpacing = kTitleSpacing}.font(font());
  f.setItalic(_placeholder);
  return f;
}

QFont RecordingsTitleLine::secondaryFont() const { return KVText::mono(kSecondarySize).font(font()); }

RecordingsTitleLine::Shown RecordingsTitleLine::shownAt(int width) const {
  const QFontMetricsF title(titleFont());
  const QFontMetricsF secondary(secondaryFont());
  const double titleWidth = title.horizontalAdvance(_title);
  // A title that is itself cut leaves no room for the secondary one. With a 300 px title, a width
  // of 250 gives the elided title alone, while a width of 400 leaves 100 px for gap and secondary
  // title.
  if (titleWidth > width) return {title.elidedText(_title, Qt::ElideRight, width), {}};
  if (_secondary.isEmpty()) return {_title, {}};
  const double room = width - titleWidth;
  const QString rest = secondary.elidedText(kSecondaryGap + _secondary, Qt::ElideRight, room);
  // Three spaces and an ellipsis say nothing: leave the secondary title out then.
  if (rest.trimmed().isEmpty() || rest.trimmed() == QStringLiteral("…")) return {_title, {}};
  return {_title, rest};
}

QSize RecordingsTitleLine::sizeHint() const {
  const QFontMetricsF title(titleFont());
  const QFontMetricsF secondary(secondaryFont());
  double width = title.horizontalAdvance(_title);
  if (!_secondary.isEmpty()) width += secondary.horizontalAdvance(kSecondaryGap + _secondary);
  // Rounded up, since shownAt compares against a whole-pixel width: 180.3 + 60.4 gives 241, and
  // rounding down to 240 would elide text at its natural width.
  return {qCeil(width), qCeil(qMax(title.height(), secondary.height()))};
}

QSize RecordingsTitleLine::minimumSizeHint() const { return {0, sizeHint().height()}; }

void RecordingsTitleLine::paintEvent(QPaintEvent*) {
  const KvTokens& tokens = KvTokens::of(this);
  const Shown shown = shownAt(width());
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFontMetricsF titleMetrics(titleFont());
  const QFontMetricsF secondaryMetrics(secondaryFont());
  // Centres the title's ascent and descent in the height; with height 30, ascent 21 and descent 6
  // the baseline is 22.5. The smaller secondary title sits on the same baseline.
  const double baseline = (height() + titleMetrics.ascent() - titleMetrics.descent()) / 2.0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double titleWidth = titleMetrics.horizontalAdvance(shown.title);

  painter.setFont(titleFont());
  painter.setPen(_placeholder ? tokens.mutedText : tokens.text);
  const double titleX = rtl ? width() - titleWidth : 0;
  painter.drawText(QPointF(titleX, baseline), shown.title);
  if (shown.secondary.isEmpty()) return;

  const double secondaryWidth = secondaryMetrics.horizontalAdvance(shown.secondary);
  painter.setFont(secondaryFont());
  painter.setPen(tokens.mutedText);
  const double secondaryX = rtl ? titleX - secondaryWidth : titleWidth;
  painter.drawText(QPointF(secondaryX, baseline), shown.secondary);
}

RecordingsDetailChrome::RecordingsDetailChrome(Props props, QWidget* parent) : QWidget(parent) {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* head = new QWidget();
  _head = head;
  auto* headColumn = new QVBoxLayout(head);
  headColumn->setContentsMargins(kHeadPadding);
  headColumn->setSpacing(0);

  auto* headerRow = new QHBoxLayout();
  headerRow->setContentsMargins(0, 0, 0, 0);
  // fitActions repeats this 12 beside the back arrow's size, so both must change together.
  headerRow->setSpacing(12);
  if (props.onBack) {
    _back = new KvIconButton({.icon = kBackIcon, .onTap = props.onBack, .size = kBackSize});
    headerRow->addWidget(_back, 0, Qt::AlignVCenter);
  }
  auto* titles = new QVBoxLayout();
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(4);
  _eyebrow = new KvEyebrow({.text = props.eyebrow, .fontSize = kEyebrowSize});
  // A long eyebrow must not set a minimum width for the titles column.
  _eyebrow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _title = new RecordingsTitleLine(props.title, props.titleIsPlaceholder, props.secondaryTitle);
  // Centred against the actions, which may wrap onto more rows than the titles take.
  titles->addStretch(1);
  titles->addWidget(_eyebrow);
  titles->addWidget(_title);
  titles->addStretch(1);
  headerRow->addLayout(titles, 1);
  if (!props.actions.isEmpty()) {
    _actions = new QWidget();
    auto* wrap = new KvWrapLayout(kActionSpacing, kActionSpacing, _actions);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (QWidget* action : props.actions) wrap->addWidget(action);
    headerRow->addSpacing(kActionsGap - 2 * headerRow->spacing());
    headerRow->addWidget(_actions, 0, Qt::AlignVCenter);
    // The actions' limit depends on the head's width, known only once the head is laid out.
    head->installEventFilter(this);
  }
  headColumn->addLayout(headerRow);

  if (props.audioStrip) {
    headColumn->addSpacing(kSectionGap);
    headColumn->addWidget(props.audioStrip);
    // Set only when a strip is given, so replaceAudioStrip can swap a strip but not add a first
    // one.
    _strip = props.audioStrip;
  }
  if (props.tabs) {
    headColumn->addSpacing(kSectionGap);
    headColumn->addWidget(props.tabs, 0, Qt::AlignLeading);
  }
  column->addWidget(head);

  // The body keeps to the top-left corner and to at most 720 px of the pane's width.
  auto* bodyHolder = new QWidget();
  auto* bodyRow = new QHBoxLayout(bodyHolder);
  bodyRow->setContentsMargins(0, 0, 0, 0);
  auto* bodyColumn = new QVBoxLayout();
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  if (props.body) {
    props.body->setMaximumWidth(kBodyMaxWidth);
    bodyColumn->addWidget(props.body);
  }
  // Takes the spare height, so a short body stays at the top.
  bodyColumn->addStretch(1);
  bodyRow->addLayout(bodyColumn, 1);
  bodyHolder->setMaximumWidth(kBodyMaxWidth);
  auto* bodyOuter = new QWidget();
  auto* bodyOuterRow = new QHBoxLayout(bodyOuter);
  bodyOuterRow->setContentsMargins(0, 0, 0, 0);
  // At 1000 px the holder stops at 720 and the stretch after it takes the other 280, which keeps
  // the body at the leading edge.
  bodyOuterRow->addWidget(bodyHolder, 1);
  bodyOuterRow->addStretch(0);
  _scroll = new KvPaneScroll(bodyOuter, kBodyPadding);
  // The stretch factor gives the body the height the head leaves, and the head stays put while the
  // body scrolls.
  column->addWidget(_scroll, 1);

  _card = new KvCard(content, {.padding = QMargins(), .clip = true});
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_card);
}

bool RecordingsDetailChrome::eventFilter(QObject* watched, QEvent* event) {
  // Wrapping may change the head's height and bring another resize, but the limit comes from
  // widths alone, so it comes out the same and the layout settles.
  if (watched == _head && event->type() == QEvent::Resize) fitActions();
  return QWidget::eventFilter(watched, event);
}

// The title line, cut with an ellipsis only where it must, takes the room it needs first: the
// actions give up theirs, down to their widest view, and wrap onto more rows.
void RecordingsDetailChrome::fitActions() {
  if (!_actions) return;
  // For a head 800 px wide: 800 - 24 - 24 - 28 = 724, or 672 with the back arrow. A 400 px title
  // then leaves the actions 272. A 600 px title would leave 72, so the widest action's width
  // applies instead and the title is elided.
  int row = _head->width() - kHeadPadding.left() - kHeadPadding.right() - kActionsGap;
  if (_back) row -= kBackSize + 12;
  const int widest = _actions->layout()->minimumSize().width();
  _actions->setMaximumWidth(qMax(widest, row - _title->sizeHint().width()));
}

void RecordingsDetailChrome::replaceAudioStrip(QWidget* strip) {
  if (!_strip || !strip) return;
  QWidget* old = _strip;
  QLayout* holder = old->parentWidget()->layout();
  // replaceWidget hands back the old layout item, which is the caller's to delete; the old widget
  // is not deleted with it.
  if (QLayoutItem* item = holder->replaceWidget(old, strip)) delete item;
  _strip = strip;
  // Deleted at once, not later, so this must not be called from code still running inside the old
  // strip.
  delete old;
}
