/*
 * Builds and paints a titled card from a header row and a column of body widgets. The constructor
 * makes the section the parent of the views it is given and lays them out, while the card's
 * background and border are painted beneath them. Colours are looked up from the theme at each
 * paint, so a repaint is enough to pick up another theme.
 */
#include "ui/page/page_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/kv/kv_paint.h"
#include "ui/theme/app_theme.h"

namespace {

// The title: one line, cut with an ellipsis, in the on-surface colour of the section's theme.
class SectionTitle : public QWidget {
 public:
  SectionTitle(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    // Ignored lets the layout give the title any width, so a long title is cut instead of widening
    // the card.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    TextStyle{{}, 17, 700, -0.2, {}}.applyTo(this);
    setAccessibleName(text);
  }
  QString text() const { return _text; }
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()}; }
  QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(AppTheme::of(this).colorScheme.onSurface);
    // Cut again at each paint for the current width; `_text` keeps the full title for `text()`.
    const QString shown = kv_paint::elidedLine(_text, font(), width(), layoutDirection());
    painter.drawText(QRectF(rect()), shown, kv_paint::lineOption(shown, layoutDirection()));
  }

 private:
  QString _text;
};

// The icon, tinted with the on-surface-variant colour of the section's theme.
class SectionIcon : public QWidget {
 public:
  SectionIcon(const QIcon& icon, QWidget* parent) : QWidget(parent), _icon(icon) {
    setFixedSize(PageSection::kIconSize, PageSection::kIconSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_icon.isNull()) return;
    const qreal dpr = devicePixelRatioF();
    QPixmap tinted = _icon.pixmap(size(), dpr);
    {
      QPainter p(&tinted);
      // SourceIn keeps the icon's alpha and replaces its colour, so only the opaque parts take the
      // tint. The block ends this painter before the pixmap is drawn.
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(tinted.rect(), AppTheme::of(this).colorScheme.onSurfaceVariant);
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), tinted);
  }

 private:
  QIcon _icon;
};

}  // namespace

PageSection::PageSection(const QString& title, const QIcon& icon, QList<QWidget*> body, QWidget* trailing,
                         QWidget* parent)
    : QWidget(parent), _title(new SectionTitle(title, this)), _trailing(trailing) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  header->addWidget(new SectionIcon(icon, this), 0, Qt::AlignVCenter);
  // The title starts 46 from the card's left edge: 16 padding, 20 icon and 10 gap. A null icon
  // paints nothing but keeps its place.
  header->addSpacing(kIconGap);
  header->addWidget(_title, 1, Qt::AlignVCenter);
  if (_trailing) {
    _trailing->setParent(this);
    header->addWidget(_trailing, 0, Qt::AlignVCenter);
  }
  column->addLayout(header);
  column->addSpacing(kBodyGap);
  for (QWidget* child : body) {
    if (!child) continue;
    child->setParent(this);
    column->addWidget(child);
  }
}

// The cast holds because the constructor is the one place that sets `_title`, and it creates a
// SectionTitle.
QString PageSection::title() const { return static_cast<SectionTitle*>(_title)->text(); }

void PageSection::paintEvent(QPaintEvent*) {
  const AppColorScheme& cs = AppTheme::of(this).colorScheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 1-pixel border lies inside the card's bounds.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, kRadius, kRadius);
  painter.fillPath(shape, cs.surface);
  // At a width of 100 the outline runs from 0.5 to 99.5, so the pen of width 1 covers 0 to 100 and
  // is not clipped.
  painter.setPen(QPen(cs.outlineVariant, 1));
  painter.drawPath(shape);
}
