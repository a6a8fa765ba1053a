/*
 * Shows a transcript in a rounded card and keeps its end in view. setText passes the text to
 * applyText, which chooses between it and the listening placeholder and has applyStyle set fonts
 * and colours; the scroll to the end follows on a later turn of the event loop. The catalogue
 * texts are cached and compared again at each showing. The icon and the on-device badge are small
 * widgets that paint themselves.
 */
#include "shell/live_transcript_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/kv/kv_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/material_symbols.h"

namespace {

// A fixed-size icon glyph of the icon font.
class GlyphIcon : public QWidget {
 public:
  GlyphIcon(QString name, int size, QWidget* parent = nullptr) : QWidget(parent), _name(std::move(name)) {
    setFixedSize(size, size);
  }
  // Whoever sets this must call update() too, as applyStyle does; a plain field causes no repaint.
  QColor color;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    material_symbols::paint(p, QRectF(rect()), _name, color);
  }

 private:
  QString _name;
};

QColor onSurfaceVariant(const AppColorScheme& s) { return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface; }

}  // namespace

LiveTranscriptBox::LiveTranscriptBox(Props props, QWidget* parent)
    : QWidget(parent),
      _props(std::move(props)),
      _titleLabel(new QLabel()),
      _bodyLabel(new QLabel()),
      _scroll(new QScrollArea()) {
  auto* outer = new QVBoxLayout(this);
  // The margin lies outside the drawn card and the 16 inside it: with a margin of 10 the card
  // begins at 10 and its content at 26. paintEvent takes off only the margin.
  outer->setContentsMargins(_props.margin + QMargins(16, 16, 16, 16));
  outer->setSpacing(10);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(6);
  auto* icon = new GlyphIcon(QStringLiteral("subtitles"), 16);
  icon->setObjectName(QStringLiteral("liveTranscriptIcon"));
  header->addWidget(icon);
  _titleLabel->setTextFormat(Qt::PlainText);
  // Ignored keeps a long title from widening the box; the title gets the width that the icon and
  // the badge leave.
  _titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header->addWidget(_titleLabel, 1);
  header->addWidget(new OnDevicePill());
  outer->addLayout(header);

  // Plain text shows characters such as < and & in a transcript as they are, instead of reading
  // them as markup.
  _bodyLabel->setTextFormat(Qt::PlainText);
  _bodyLabel->setWordWrap(true);
  _bodyLabel->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  _bodyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _scroll->setWidget(_bodyLabel);
  // The label follows the viewport's width, which lets the text wrap and grow downwards only;
  // without this, hiding the horizontal bar could leave text out of reach.
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setMinimumHeight(48);
  _scroll->viewport()->setAutoFillBackground(false);
  _bodyLabel->setAutoFillBackground(false);
  outer->addWidget(_scroll, 1);

  _scrollAnimation.setTargetObject(_scroll->verticalScrollBar());
  _scrollAnimation.setPropertyName("value");
  _scrollAnimation.setDuration(kScrollMs);
  _scrollAnimation.setEasingCurve(QEasingCurve::OutCubic);
  // The content may still have grown while the animation ran: end at its end.
  connect(&_scrollAnimation, &QAbstractAnimation::finished, this, [this] {
    QScrollBar* bar = _scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
  });

  // Comes last because applyStyle finds the icon among the box's descendants, and it becomes one
  // only when the header joins the outer layout.
  applyTexts();
}

void LiveTranscriptBox::applyTexts() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  _title = l10n.shell_liveTranscriptTitle();
  _listening = l10n.shell_liveTranscriptListening();
  applyText();
}

void LiveTranscriptBox::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Built before it was placed, the box may have taken the texts of another scope.
  if (l10n::catalogueFor(this).shell_liveTranscriptTitle() != _title) applyTexts();
}

// `text` is the whole transcript, not an addition to it. An unchanged text returns early and so
// does not start the scrolling anew.
void LiveTranscriptBox::setText(const QString& text) {
  if (text == _props.text) return;
  _props.text = text;
  applyText();
  scrollToEndLater();
}

void LiveTranscriptBox::applyText() {
  // Text of nothing but white space counts as empty; other text is shown untrimmed.
  _placeholder = _props.text.trimmed().isEmpty();
  _bodyLabel->setText(_placeholder ? _listening : _props.text);
  applyStyle();
}

void LiveTranscriptBox::applyStyle() {
  // Should the styling below bring a style or palette change back to this box, changeEvent would
  // call in here again; the flag ends that nested call.
  if (_styling) return;
  _styling = true;
  const AppTheme& theme = AppTheme::of(this);
  const AppColorScheme& s = theme.colorScheme;
  const QColor muted = onSurfaceVariant(s);
  _titleLabel->setText(_title.toUpper());
  TextStyle{.fontSize = 11, .fontWeight = 700, .letterSpacing = 0.6, .color = muted}.applyTo(_titleLabel);
  if (auto* icon = findChild<GlyphIcon*>(QStringLiteral("liveTranscriptIcon"))) {
    icon->color = muted;
    icon->update();
  }
  const TextStyle body = _placeholder ? TextStyle{.fontSize = 15, .fontWeight = 400, .color = muted}
                                      : TextStyle{.fontSize = 16, .fontWeight = 400, .color = s.onSurface};
  body.applyTo(_bodyLabel);
  QFont f = _bodyLabel->font();
  // Set in both cases, so that the first real text takes the placeholder's italics off again.
  f.setItalic(_placeholder);
  _bodyLabel->setFont(f);
  _styling = false;
}

void LiveTranscriptBox::scrollToEndLater() {
  // Once the new text is laid out the end is known.
  QPointer<LiveTranscriptBox> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    QScrollBar* bar = self->_scroll->verticalScrollBar();
    // A newer text takes over from a running animation at the place it has reached: if the bar is
    // at 120 on its way to 140 and the end is now 200, it runs from 120 to 200. Stopping early
    // does not emit finished, so the bar does not jump to the end first.
    self->_scrollAnimation.stop();
    self->_scrollAnimation.setStartValue(bar->value());
    self->_scrollAnimation.setEndValue(bar->maximum());
    self->_scrollAnimation.start();
  });
}

// The labels and the icon hold colours copied from the theme and must be given them again; the
// card reads the theme at each paint.
void LiveTranscriptBox::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyStyle();
}

void LiveTranscriptBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  // The half pixel puts the 1-wide border wholly on one row of pixels: a line centred at 0.5
  // covers 0 to 1.
  const QRectF box = QRectF(rect()).marginsRemoved(_props.margin.toMarginsF()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(s.outlineVariant, 1));
  p.setBrush(s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface);
  p.drawRoundedRect(box, 16, 16);
}

OnDevicePill::OnDevicePill(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

// Shared by sizeHint and paintEvent, so the text is measured in the font it is drawn in.
QFont OnDevicePill::badgeFont() const {
  return TextStyle{.fontSize = 10, .fontWeight = 600, .letterSpacing = 0.4}.font(font());
}

QSize OnDevicePill::sizeHint() const {
  const QFontMetricsF m(badgeFont());
  // Padding 8, dot 6, gap 6, the text, padding 8: a text 50 wide gives 78. paintEvent uses the
  // same numbers, so change them together.
  const double w = 8 + 6 + 6 + m.horizontalAdvance(l10n::catalogueFor(this).shell_onDeviceBadge()) + 8;
  return {int(std::ceil(w)), int(std::ceil(m.height() + 4))};
}

void OnDevicePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = AppTheme::of(this).colorScheme.primary;
  QColor fill = primary;
  fill.setAlphaF(0.12);
  const QRectF r(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // In a width of 78 the dot covers 8 to 14, or 64 to 70 when laid out from right to left.
  const double dotX = rtl ? r.right() - 8 - 6 : r.left() + 8;
  p.setBrush(primary);
  p.drawEllipse(QRectF(dotX, r.center().y() - 3, 6, 6));
  p.setFont(badgeFont());
  p.setPen(primary);
  // Leaves out 20 on the dot's side and 8 on the other, which is just the measured text width: 78
  // leaves 50.
  const QRectF text = rtl ? r.adjusted(8, 0, -(8 + 6 + 6), 0) : r.adjusted(8 + 6 + 6, 0, -8, 0);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading, l10n::catalogueFor(this).shell_onDeviceBadge());
}
