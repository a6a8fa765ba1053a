/*
 * Shows a patient's findings on a dental chart of two arches, with a legend and a panel for the
 * selected tooth. The constructor builds the widgets once and, when there is a patient, a findings
 * repository seeded with draft marks and loaded after the first frame. Repository changes, tooth
 * taps and language changes all lead to _refresh(), which picks the message, the spinner or the
 * chart and pushes findings, selection and texts into the widgets. Taps travel back from a cell
 * through its onTap to selectTooth(). The nested widgets paint themselves from what they were last
 * given.
 */
#include "recordings/views/recordings_odontogram_tab.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/async/task.h"
#include "base/time/app_clock.h"
#include "odontogram/finding_type_meta.h"
#include "odontogram/views/finding_type_label.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_color.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/material_symbols.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/rounded_outline.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kCloseIcon{0xE5CD};  // close

// The types the legend explains; a lone watch finding is coloured on the chart all the same.
constexpr std::array<FindingType::Value, 5> kLegendTypes{FindingType::caries, FindingType::restoration,
                                                         FindingType::crown, FindingType::endo, FindingType::missing};

// The order in which a tooth's findings decide its look.
constexpr std::array<FindingType::Value, 6> kPrimaryOrder{FindingType::missing, FindingType::caries, FindingType::endo,
                                                          FindingType::crown,   FindingType::restoration,
                                                          FindingType::watch};

QFont styleFont(const QWidget* w, double size, int weight) {
  return TextStyle{.fontSize = size, .fontWeight = weight}.font(w->font());
}

}  // namespace

// ---- dashed outline ----

QList<RecordingsOdontogramTab::DashedRRectPainter::Dash> RecordingsOdontogramTab::DashedRRectPainter::dashes(
    double length) {
  // Takes the same dash and period as paint(), so the two describe one pattern.
  return outlineDashes(length, kDash, kPeriod);
}

void RecordingsOdontogramTab::DashedRRectPainter::paint(QPainter& painter, const QSizeF& size) const {
  constexpr double kInset = kStrokeWidth / 2;
  // A box no larger than the stroke would leave an empty or negative rectangle after the inset, so
  // nothing is drawn. The inset of half a stroke keeps the whole line within the given size.
  if (size.width() <= 2 * kInset || size.height() <= 2 * kInset) return;
  const QPainterPath path =
      roundedOutlineClockwise(QRectF(kInset, kInset, size.width() - 2 * kInset, size.height() - 2 * kInset), _radius);
  strokeOutlineDashes(painter, path, QPen(_color, kStrokeWidth), kDash, kPeriod);
}

// ---- tooth cell ----

RecordingsOdontogramTab::ToothCell::ToothCell(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QString::number(_props.fdi));
}

void RecordingsOdontogramTab::ToothCell::setProps(Props props) {
  _props = std::move(props);
  update();
}

// The square starts one glow margin in from the cell's corner, leaving room for the selection glow
// around it. Painting takes its positions from here, and Arch::place() makes the widget larger by
// the same margin.
QRectF RecordingsOdontogramTab::ToothCell::square() const {
  return {double(kGlowMargin), double(kGlowMargin), _props.size, _props.size};
}

// Measured at weight 800, the weight of a selected number, whatever the current state. Selecting a
// tooth therefore does not change the height that the arch reserves.
int RecordingsOdontogramTab::ToothCell::numberHeight() const {
  return int(std::ceil(QFontMetricsF(KVText::mono(kNumberSize, std::nullopt, 800).font(font())).height()));
}

// Paints from back to front: glow, box, dashes, centre mark, number. The glow has to come first
// because it also fills the area under the square. Everything depends on _props, so setProps()
// only needs to ask for a repaint.
void RecordingsOdontogramTab::ToothCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KvTokens& t = KvTokens::of(this);
  const QRectF sq = square();
  const std::optional<FindingType> type =
      _props.primary ? std::optional<FindingType>(_props.primary->type) : std::nullopt;
  const bool missing = type && *type == FindingType::missing;
  // A missing tooth draws no colour of its type.
  const std::optional<QColor> typeColor =
      type && !missing ? std::optional<QColor>(FindingTypeMeta::color(*type)) : std::nullopt;

  if (_props.selected) {
    // The glow reaches exactly to the edge of the margin. Adding the spread to the radius keeps
    // its corners parallel to those of the square.
    const double spread = kGlowMargin;
    p.setPen(Qt::NoPen);
    p.setBrush(t.accentTint);
    p.drawRoundedRect(sq.adjusted(-spread, -spread, spread, spread), kRadius + spread, kRadius + spread);
  }
  const QColor fill = missing ? QColor(Qt::transparent) : typeColor ? kvWithOpacity(*typeColor, 0.2) : t.surface;
  QColor border = t.line;
  // Selection decides the border before the finding does, so a selected missing tooth gets a solid
  // accent border. Its fill stays transparent and lets the glow show through.
  if (_props.selected) {
    border = t.accent;
  } else if (missing) {
    border = Qt::transparent;
  } else if (typeColor) {
    border = *typeColor;
  }
  kv_paint::paintBox(p, sq, kRadius, fill, border, kBorder);
  // The dashes stand in for the border of an unselected missing tooth, whose solid border is
  // transparent.
  if (missing && !_props.selected) {
    p.save();
    // DashedRRectPainter draws from the origin, so the painter is moved to the square first and
    // restored for what follows.
    p.translate(sq.topLeft());
    DashedRRectPainter(t.line, kRadius).paint(p, sq.size());
    p.restore();
  }

  if (missing) {
    constexpr double kIcon = 13;
    // The direction is fixed so that the mark is the same in a right-to-left layout.
    material_symbols::paint(p, QRectF(sq.center() - QPointF(kIcon / 2, kIcon / 2), QSizeF(kIcon, kIcon)), kCloseIcon,
                            t.mutedText, Qt::LeftToRight);
  } else if (typeColor) {
    // The mark scales with the cell: a square of 30 gets a mark of 11.4.
    const double side = 0.38 * _props.size;
    p.setPen(Qt::NoPen);
    p.setBrush(*typeColor);
    p.drawRoundedRect(QRectF(sq.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), 4, 4);
  }

  p.setFont(KVText::mono(kNumberSize, std::nullopt, _props.selected ? 800 : 600).font(font()));
  p.setPen(_props.selected ? t.accent : t.mutedText);
  p.drawText(QRectF(0, sq.bottom() + kNumberGap, width(), numberHeight()), Qt::AlignHCenter | Qt::AlignTop,
             QString::number(_props.fdi));
}

void RecordingsOdontogramTab::ToothCell::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the cell cancels the tap. Other buttons, and cells without an action, go on
  // to the base class.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _props.onTap) {
    // The tap redraws the arch, which gives this cell new props: run a copy.
    const std::function<void()> onTap = _props.onTap;
    onTap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// ---- views of the tab ----

// Centred muted text over a few lines, with room above and below.
class RecordingsOdontogramTab::CentredMessage : public QWidget {
 public:
  static constexpr int kPadding = 40;

  explicit CentredMessage(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  const QString& text() const { return _text; }
  void setText(const QString& text) {
    // _refresh() sets the text on every pass; leaving early here spares a relayout when it is
    // unchanged.
    if (text == _text) return;
    _text = text;
    updateGeometry();
    update();
  }
  bool hasHeightForWidth() const override { return true; }
  // The padding counts twice, above and below: a text 34 high makes the widget 34 + 80 = 114 high.
  int heightForWidth(int width) const override { return textHeight(width) + 2 * kPadding; }
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(320)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(textFont());
    p.setPen(KvTokens::of(this).mutedText);
    // Uses the same font, wrapping and horizontal alignment as textHeight(), so the text fits the
    // height that was measured for it.
    p.drawText(QRect(0, kPadding, width(), height() - 2 * kPadding), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               _text);
  }

 private:
  QFont textFont() const { return styleFont(this, 13.5, 400); }
  int textHeight(int width) const {
    // The rectangle is made very tall so that the width alone shapes the text. A width of 0 or
    // less is measured as 1.
    return QFontMetrics(textFont())
        .boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::AlignHCenter | Qt::TextWordWrap, _text)
        .height();
  }

  QString _text;
};

// One arch: sixteen cells and the midline between the halves, laid out by the arch's width inside a
// margin as wide as the cells' glow.
class RecordingsOdontogramTab::Arch : public QWidget {
 public:
  Arch(const std::array<int, 16>& teeth, QWidget* parent) : QWidget(parent) {
    // The cells keep their screen order in a right-to-left layout too, since the sides of the
    // mouth do not swap with the language.
    setLayoutDirection(Qt::LeftToRight);
    setContentsMargins(ToothCell::kGlowMargin, ToothCell::kGlowMargin, ToothCell::kGlowMargin,
                       ToothCell::kGlowMargin);
    // Not a fixed height: a layout would hold a fixed widget to its size hint, not to the height
    // its width needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The order of the array is the order on screen from left to right. The position in _cells
    // matters later: place() puts the midline before index 8.
    for (int fdi : teeth) _cells.append(new ToothCell({.fdi = fdi}, this));
    // Created after the cells, so it is stacked above them where their margins reach over it.
    _midline = new Midline(this);
  }

  ToothCell* cell(int fdi) const {
    for (ToothCell* c : _cells) {
      if (c->props().fdi == fdi) return c;
    }
    // Null tells the caller that the tooth is not in this arch; the tab then asks the other one.
    return nullptr;
  }
  QWidget* midline() const { return _midline; }

  // Sets each cell's finding and selection; `tap` selects a tooth.
  void apply(const std::function<std::optional<Finding>(int)>& primaryOf, int selected,
             const std::function<void(int)>& tap) {
    for (ToothCell* c : _cells) {
      const int fdi = c->props().fdi;
      // The props are replaced as a whole, so the size must be carried over. It is set by place(),
      // which runs on a resize and not on a refresh; without the copy the cell would lose its
      // laid-out size.
      c->setProps({.fdi = fdi,
                   .size = c->props().size,
                   .primary = primaryOf(fdi),
                   .selected = fdi == selected,
                   .onTap = [tap, fdi] { tap(fdi); }});
    }
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int inner = width - 2 * ToothCell::kGlowMargin;
    // Follows the same steps as place(): take off the margins, find the cell size, hold it to at
    // least 1, then add the row height. If the two differed, cells would be cut off or leave a
    // gap. Rounding up keeps a fraction of a pixel from being lost.
    return int(std::ceil(rowHeight(std::max(1.0, cellSizeFor(inner))))) + 2 * ToothCell::kGlowMargin;
  }
  QSize sizeHint() const override { return {487, heightForWidth(487)}; }
  // At width 0 the cell size is worked out from a negative inner width, and the lower bound of 1
  // in heightForWidth() keeps the result usable.
  QSize minimumSizeHint() const override { return {0, heightForWidth(0)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  class Midline : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(QRectF((width() - 1) / 2.0, 0, 1, height()), KvTokens::of(this).line);
    }
  };

  // Any cell would do, as the cells share the arch's font; the first one is asked.
  int numberHeight() const { return _cells.front()->numberHeight(); }
  // The row's height: the cells (square, gap, number) and the midline, bottom-aligned.
  double rowHeight(double size) const {
    // Whichever is taller sets the row: a cell with its number below, or the midline with its
    // extra length. Both are then placed against the bottom of that height.
    return std::max(size + ToothCell::kNumberGap + numberHeight(), size + kMidlineExtra);
  }

  void place() {
    const QRect area = contentsRect();
    const double size = std::max(1.0, cellSizeFor(area.width()));
    const double row = rowHeight(size);
    const double cellHeight = size + ToothCell::kNumberGap + numberHeight();
    const double midlineHeight = size + kMidlineExtra;
    // x stays fractional and is rounded only for each geometry, so errors do not add up. Sixteen
    // cells of 25.4 rounded one by one to 25 would end 6.4 pixels short.
    double x = area.left();
    for (int i = 0; i < _cells.size(); ++i) {
      // The midline takes the place of the gap between the eighth and ninth cells. A row therefore
      // has sixteen cells, fourteen gaps and one midline, which the cell size has to allow for.
      if (i == 8) {
        _midline->setGeometry(int(std::lround(x)), int(std::lround(area.top() + row - midlineHeight)),
                              int(kMidlineWidth), int(std::lround(midlineHeight)));
        x += kMidlineWidth;
      } else if (i > 0) {
        x += kCellGap;
      }
      ToothCell* c = _cells[i];
      // Copies the current props and changes the size alone, so a resize keeps the finding, the
      // selection and the tap action.
      ToothCell::Props props = c->props();
      props.size = size;
      c->setProps(std::move(props));
      const int m = ToothCell::kGlowMargin;
      // The widget is moved back by the margin and widened by two, so that square() lands on x.
      // Neighbouring widgets overlap where the gap is narrower than two margins; the squares
      // themselves do not.
      c->setGeometry(int(std::lround(x)) - m, int(std::lround(area.top() + row - cellHeight)) - m,
                     int(std::ceil(size)) + 2 * m, int(std::ceil(cellHeight)) + 2 * m);
      x += size;
    }
  }

  QList<ToothCell*> _cells;
  Midline* _midline;
};

// The line between the arches: a rule, the caption with 12 px on each side, and a rule.
class RecordingsOdontogramTab::OcclusalLine : public QWidget {
 public:
  explicit OcclusalLine(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  void setText(const QString& text) {
    _text = text;
    updateGeometry();
    update();
  }
  QSize sizeHint() const override {
    const QFontMetrics m(textFont());
    return {m.horizontalAdvance(_text) + 2 * kGap, m.height()};
  }
  // The width may shrink to nothing, because painting shortens the rules first and then elides the
  // caption.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const KvTokens& t = KvTokens::of(this);
    const QFontMetricsF m(textFont());
    const double room = std::max(0, width() - 2 * kGap);
    const double full = std::ceil(m.horizontalAdvance(_text));
    // With a width of 300 and a caption of 80, the caption starts at 110, the left rule covers 0
    // to 98 and the right one 202 to 300. At a width of 100 with a caption of 90, the caption is
    // held to 76 and both rules have length 0.
    const double textWidth = std::min(full, room);
    const double left = std::round((width() - textWidth) / 2);
    const double y = std::floor(height() / 2.0);
    p.fillRect(QRectF(0, y, std::max(0.0, left - kGap), 1), t.line);
    const double after = left + textWidth + kGap;
    p.fillRect(QRectF(after, y, std::max(0.0, width() - after), 1), t.line);
    p.setFont(textFont());
    p.setPen(t.mutedText);
    // Cut only what does not fit the whole width; the text's own advance always fits its box.
    const QString shown = full <= room ? _text : m.elidedText(_text, Qt::ElideRight, room);
    // One spare pixel on each side, together with TextDontClip, keeps rounding from cutting the
    // outer letters.
    p.drawText(QRectF(left - 1, 0, textWidth + 2, height()), Qt::AlignCenter | Qt::TextDontClip, shown);
  }

 private:
  static constexpr int kGap = 12;
  QFont textFont() const { return styleFont(this, 10, 400); }
  QString _text;
};

// The finding types with their swatches, wrapping into runs from the start side.
class RecordingsOdontogramTab::Legend : public QWidget {
 public:
  static constexpr int kSwatch = 13;
  static constexpr int kSwatchGap = 7;
  static constexpr int kEntrySpacing = 16;
  static constexpr int kRunSpacing = 10;
  static constexpr double kRadius = 4;

  explicit Legend(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void setLabels(QList<QString> labels) {
    _labels = std::move(labels);
    updateGeometry();
    update();
  }
  bool hasHeightForWidth() const override { return true; }
  // Without a list, arrange() only measures. Painting calls the same function, so the measured
  // height matches what is drawn.
  int heightForWidth(int width) const override { return arrange(width, nullptr); }
  QSize sizeHint() const override { return {400, heightForWidth(400)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(400)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = KvTokens::of(this);
    QList<QRectF> boxes;
    arrange(width(), &boxes);
    p.setFont(textFont());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < boxes.size(); ++i) {
      const QRectF box = boxes[i];
      // Box i belongs to label i and to kLegendTypes[i]. The labels must therefore come in the
      // order of that array and not outnumber it, as _refresh() ensures by building them from it.
      const FindingType type = kLegendTypes[size_t(i)];
      // The swatch sits at the start side of its entry, which is the right end in a right-to-left
      // layout. The text takes the rest of the box on the other side.
      const double swatchLeft = rtl ? box.right() - kSwatch : box.left();
      const QRectF swatch(swatchLeft, box.center().y() - kSwatch / 2.0, kSwatch, kSwatch);
      // The swatch copies the dashed look of an unselected missing tooth; the other types get the
      // tinted fill and coloured border of their cells.
      if (type == FindingType::missing) {
        p.save();
        p.translate(swatch.topLeft());
        DashedRRectPainter(t.line, kRadius).paint(p, swatch.size());
        p.restore();
      } else {
        const QColor c = FindingTypeMeta::color(type);
        kv_paint::paintBox(p, swatch, kRadius, kvWithOpacity(c, 0.2), c, ToothCell::kBorder);
      }
      const QRectF text = rtl ? QRectF(box.left(), box.top(), box.width() - kSwatch - kSwatchGap, box.height())
                              : QRectF(box.left() + kSwatch + kSwatchGap, box.top(),
                                       box.width() - kSwatch - kSwatchGap, box.height());
      p.setPen(t.mutedText);
      // The side has already been chosen for the layout direction. AlignAbsolute stops Qt from
      // mirroring it a second time.
      p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), _labels.value(i));
    }
  }

 private:
  QFont textFont() const { return styleFont(this, 12, 600); }

  // Places the entries for `width` (into `boxes` when given) and gives the height they take.
  int arrange(int width, QList<QRectF>* boxes) const {
    const QFontMetrics m(textFont());
    // A run is at least as tall as the swatch, even when the font is smaller.
    const int rowHeight = std::max(kSwatch, m.height());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = 0;
    for (int i = 0; i < _labels.size(); ++i) {
      const int entry = kSwatch + kSwatchGap + m.horizontalAdvance(_labels[i]);
      // With a width of 200 and entries of 90, 80 and 100, the second starts at 106 and ends at
      // 186; the third would start at 202 and wraps. With runs 16 high, it lies at y = 26 and the
      // total height is 42. The x > 0 test keeps an entry wider than the row in its own run,
      // without an empty run before it.
      if (x > 0 && x + entry > width) {
        x = 0;
        y += rowHeight + kRunSpacing;
      }
      if (boxes) {
        // Mirrors the position within the width: at width 200, an entry of 80 at x = 106 moves to
        // left = 14.
        const int left = rtl ? width - x - entry : x;
        boxes->append(QRectF(left, y, entry, rowHeight));
      }
      x += entry + kEntrySpacing;
    }
    // The last run counts in full, with no spacing after it. Without labels the legend takes no
    // height.
    return _labels.isEmpty() ? 0 : y + rowHeight;
  }

  QList<QString> _labels;
};

// The tooth number on a tile coloured by the tooth's finding.
class RecordingsOdontogramTab::PanelTile : public QWidget {
 public:
  static constexpr int kSide = 44;

  explicit PanelTile(QWidget* parent) : QWidget(parent) { setFixedSize(kSide, kSide); }
  void set(int fdi, std::optional<FindingType> type) {
    _fdi = fdi;
    _type = type;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = KvTokens::of(this);
    // A missing tooth and a tooth without findings share the neutral look. The colour c stays
    // invalid for them, so each use of it depends on this flag.
    const bool coloured = _type && *_type != FindingType::missing;
    const QColor c = coloured ? FindingTypeMeta::color(*_type) : QColor();
    kv_paint::paintBox(p, QRectF(rect()), 12, coloured ? kvWithOpacity(c, 0.15) : t.surface, coloured ? c : t.line,
                       coloured ? 1.5 : 1);
    p.setFont(KVText::mono(15, std::nullopt, 700).font(font()));
    p.setPen(coloured ? c : t.mutedText);
    p.drawText(rect(), Qt::AlignCenter, QString::number(_fdi));
  }

 private:
  int _fdi = 0;
  std::optional<FindingType> _type;
};

// The raised box round the selected tooth's row.
class RecordingsOdontogramTab::Panel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = KvTokens::of(this);
    kv_paint::paintBox(p, QRectF(rect()), 14, t.raisedSurface, t.line, 1);
  }
};

// ---- the tab ----

RecordingsOdontogramTab::RecordingsOdontogramTab(Inputs inputs, Services services, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _services(std::move(services)) {
  // A caller may supply its own way to open the chart. The page is the default and runs as a
  // detached task, so the button press does not wait for it.
  if (!_services.openChart) {
    _services.openChart = [this](OdontogramPage::Inputs chart) {
      detach(openOdontogramPage(this, std::move(chart)), "RecordingsOdontogramTab.editTooth");
    };
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Message, spinner and chart share the column, and _refresh() shows one of them at a time. The
  // closing stretch keeps that one at the top.
  _message = new CentredMessage(this);
  column->addWidget(_message);
  _spinnerBox = new QWidget(this);
  auto* spinnerColumn = new QVBoxLayout(_spinnerBox);
  spinnerColumn->setContentsMargins(0, 60, 0, 60);
  _spinner = new KvSpinner({.color = &KvTokens::accent, .size = 26, .strokeWidth = 3}, _spinnerBox);
  spinnerColumn->addWidget(_spinner, 0, Qt::AlignCenter);
  column->addWidget(_spinnerBox);
  _chart = _buildChart();
  column->addWidget(_chart);
  column->addStretch(1);

  // Without a patient _repository stays null. _refresh(), _primaryOf() and the destructor all test
  // for that.
  if (_hasPatient()) {
    _repository = std::make_unique<FindingsRepository>(_inputs.patientPersonalId, FindingsRepository::ActorProvider{},
                                                       _services.repository);
    // Drafts go in before the signal is connected, so this step does not trigger a refresh. The
    // call at the end of the constructor shows them, once every widget exists.
    _applyDrafts(*_repository);
    connect(_repository.get(), &FindingsRepository::changed, this, [this] { _onRepoChanged(); });
    // The first frame shows the drafts; the stored chart loads after it.
    QTimer::singleShot(0, this, [this] { detach(_repository->load(), "RecordingsOdontogramTab.load"); });
  }
  _refresh();
}

RecordingsOdontogramTab::~RecordingsOdontogramTab() {
  if (!_repository) return;
  // Disconnecting comes first, so that a change signalled while the repository is being disposed
  // of cannot run _refresh() on a tab in destruction.
  disconnect(_repository.get(), nullptr, this, nullptr);
  _repository->dispose();
}

QWidget* RecordingsOdontogramTab::_buildChart() {
  auto* chart = new QWidget(this);
  auto* column = new QVBoxLayout(chart);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const int glow = ToothCell::kGlowMargin;

  // Screen sides of the patient's mouth: they stay where they are in a right-to-left layout.
  auto* sides = new QWidget(chart);
  sides->setLayoutDirection(Qt::LeftToRight);
  auto* captions = new QHBoxLayout(sides);
  // The arches inset their cells by the glow margin, so the captions use the same inset to line up
  // with the outer squares.
  captions->setContentsMargins(glow, 0, glow, 0);
  _rightCaption = new KvEyebrow({}, sides);
  _leftCaption = new KvEyebrow({}, sides);
  captions->addWidget(_rightCaption);
  captions->addStretch(1);
  captions->addWidget(_leftCaption);
  column->addWidget(sides);
  // The arch below brings a margin of glow pixels itself. Taking it off here leaves a visible
  // distance of 20 to the squares; the spacings next to the arches further down do the same.
  column->addSpacing(20 - glow);

  _upper = new Arch(kUpperTeeth, chart);
  column->addWidget(_upper);
  column->addSpacing(20 - glow);
  _occlusal = new OcclusalLine(chart);
  column->addWidget(_occlusal);
  column->addSpacing(20 - glow);
  _lower = new Arch(kLowerTeeth, chart);
  column->addWidget(_lower);
  column->addSpacing(24 - glow);
  _legend = new Legend(chart);
  column->addWidget(_legend);
  column->addSpacing(20);

  _panel = new Panel(chart);
  auto* row = new QHBoxLayout(_panel);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(14);
  _tile = new PanelTile(_panel);
  row->addWidget(_tile, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  // The panel's labels and button start without text. _refresh() fills them, which also lets a
  // language change reach them.
  _panelName = new KvLabel({.fontSize = 14.5, .fontWeight = 700, .maxLines = 1}, _panel);
  _panelFinding = new KvLabel({.fontSize = 12.5, .color = &KvTokens::mutedText, .maxLines = 2}, _panel);
  texts->addWidget(_panelName);
  texts->addWidget(_panelFinding);
  row->addLayout(texts, 1);
  _edit = new KvButton({.icon = kEditIcon,
                        .onPressed =
                            [this] {
                              // Inputs and selection are read when the button is pressed, so the
                              // chart opens at the tooth selected at that moment and not at the
                              // one selected when the button was built.
                              _services.openChart(OdontogramPage::Inputs{.patientName = _inputs.patientName,
                                                                         .patientPersonalId = _inputs.patientPersonalId,
                                                                         .draftMarks = _inputs.marks,
                                                                         .recordingId = _inputs.recordingId,
                                                                         .tooth = _selected});
                            },
                        .small = true},
                       _panel);
  row->addWidget(_edit, 0, Qt::AlignVCenter);
  column->addWidget(_panel);
  return chart;
}

void RecordingsOdontogramTab::_applyDrafts(FindingsRepository& repository) {
  // Without marks the repository is left alone and no empty draft set is passed on.
  if (_inputs.marks.isEmpty()) return;
  repository.setSessionDrafts(OdontogramPage::draftsFromMarks(
      _inputs.marks, std::optional<QString>(_inputs.recordingId), AppClock::nowPrecise()));
}

// A change may concern the load status or any tooth, so the whole view is worked out again.
void RecordingsOdontogramTab::_onRepoChanged() { _refresh(); }

void RecordingsOdontogramTab::selectTooth(int fdi) {
  // Tapping the selected tooth again changes nothing; the selection is not toggled off.
  if (fdi == _selected) return;
  _selected = fdi;
  _refresh();
}

std::optional<Finding> RecordingsOdontogramTab::primaryFinding(const QList<Finding>& findings) {
  // The outer loop runs over the types, so rank beats list order: a crown followed by caries gives
  // the caries. Among findings of one type, the first in the list wins. A type not named in
  // kPrimaryOrder is passed over, and with no match the tooth counts as having no finding.
  for (FindingType::Value type : kPrimaryOrder) {
    const auto it = std::find_if(findings.cbegin(), findings.cend(), [type](const Finding& f) { return f.type == type; });
    if (it != findings.cend()) return *it;
  }
  return std::nullopt;
}

std::optional<Finding> RecordingsOdontogramTab::_primaryOf(int fdi) const {
  if (!_repository) return std::nullopt;
  return primaryFinding(_repository->forFdi(fdi));
}

// Splits the two-digit tooth number: the tens give the quadrant, the units the position counted
// from the midline. 26 becomes upper left and first molar, 41 lower right and central incisor.
QString RecordingsOdontogramTab::toothName(const AppLocalizations& l10n, int fdi) {
  QString quadrant;
  switch (fdi / 10) {
    case 1:
      quadrant = l10n.recordings_teeth_upperRight();
      break;
    case 2:
      quadrant = l10n.recordings_teeth_upperLeft();
      break;
    case 3:
      quadrant = l10n.recordings_teeth_lowerLeft();
      break;
    // Quadrant 4 and any other tens digit end here.
    default:
      quadrant = l10n.recordings_teeth_lowerRight();
      break;
  }
  QString position;
  switch (fdi % 10) {
    case 1:
      position = l10n.recordings_teeth_centralIncisor();
      break;
    case 2:
      position = l10n.recordings_teeth_lateralIncisor();
      break;
    case 3:
      position = l10n.recordings_teeth_canine();
      break;
    case 4:
      position = l10n.recordings_teeth_premolar1();
      break;
    case 5:
      position = l10n.recordings_teeth_premolar2();
      break;
    case 6:
      position = l10n.recordings_teeth_molar1();
      break;
    case 7:
      position = l10n.recordings_teeth_molar2();
      break;
    // Position 8 and any other units digit end here, so position is set for every number.
    default:
      position = l10n.recordings_teeth_molar3();
      break;
  }
  return quadrant + QStringLiteral(" · ") + position;
}

QString RecordingsOdontogramTab::findingLine(const AppLocalizations& l10n, const std::optional<Finding>& primary) {
  if (!primary) return l10n.recordings_teeth_noFindings();
  QString line = findingTypeLabel(l10n, primary->type);
  const QString letters = primary->surfacesShorthand();
  // The surfaces are added only when the finding has some; otherwise the line is the type label
  // alone, without a trailing separator.
  if (!letters.isEmpty()) line += QStringLiteral(" · ") + l10n.recordings_teeth_surfaces(letters);
  return line;
}

// Decides first what is visible, then fills the chart. It can be called at any time after the
// constructor has built the widgets and may be repeated freely, since it sets each value from the
// current state.
void RecordingsOdontogramTab::_refresh() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  std::optional<QString> message;
  bool spinner = false;
  if (!_repository) {
    message = l10n.recordings_teeth_noPatient();
  } else if (_repository->status() == RepoStatus::loading) {
    spinner = true;
  } else if (_repository->status() == RepoStatus::error) {
    // The repository's own error text comes first. A missing or empty one is replaced by the
    // general message, so the tab does not show a blank page.
    const std::optional<QString>& error = _repository->errorText();
    message = error && !error->isEmpty() ? *error : l10n.recordings_teeth_loadError();
  }
  _message->setText(message.value_or(QString()));
  _message->setVisible(message.has_value());
  _spinnerBox->setVisible(spinner);
  _chart->setVisible(!message && !spinner);
  // A hidden chart is not filled and may hold old values. The refresh that makes it visible again
  // fills it in the same pass.
  if (message || spinner) return;

  _rightCaption->setProps({.text = l10n.recordings_teeth_patientRight()});
  _leftCaption->setProps({.text = l10n.recordings_teeth_patientLeft()});
  _occlusal->setText(l10n.recordings_teeth_occlusalPlane());
  QList<QString> legend;
  // Built from kLegendTypes in array order, because the legend finds the colour of a label by its
  // index.
  for (FindingType::Value type : kLegendTypes) legend.append(findingTypeLabel(l10n, type));
  _legend->setLabels(std::move(legend));

  const auto primaryOf = [this](int fdi) { return _primaryOf(fdi); };
  // Each cell keeps a copy of this function, and with it the pointer to the tab. The cells are
  // descendants of the tab and are deleted with it.
  const auto tap = [this](int fdi) { selectTooth(fdi); };
  _upper->apply(primaryOf, _selected, tap);
  _lower->apply(primaryOf, _selected, tap);

  // The panel uses the same choice of finding as the arch, so the tile and the selected cell agree
  // in colour.
  const std::optional<Finding> primary = _primaryOf(_selected);
  _tile->set(_selected, primary ? std::optional<FindingType>(primary->type) : std::nullopt);
  _panelName->setText(toothName(l10n, _selected));
  _panelFinding->setText(findingLine(l10n, primary));
  // Starts from the current props, so the icon, the press action and the small size survive the
  // new label.
  KvButton::Props edit = _edit->props();
  edit.label = l10n.recordings_teeth_editTooth();
  _edit->setProps(std::move(edit));
}

void RecordingsOdontogramTab::changeEvent(QEvent* event) {
  // The texts are set in _refresh() and not by the widgets themselves, so one call translates the
  // whole tab.
  if (event->type() == QEvent::LanguageChange) _refresh();
  QWidget::changeEvent(event);
}

QString RecordingsOdontogramTab::messageText() const {
  // isVisibleTo() asks whether the message would show if the tab did, so the answer also holds
  // before the tab is on screen. A hidden message counts as empty.
  return _message->isVisibleTo(this) ? _message->text() : QString();
}
bool RecordingsOdontogramTab::showsSpinner() const { return _spinnerBox->isVisibleTo(this); }
bool RecordingsOdontogramTab::showsChart() const { return _chart->isVisibleTo(this); }

RecordingsOdontogramTab::ToothCell* RecordingsOdontogramTab::cell(int fdi) const {
  if (ToothCell* c = _upper->cell(fdi)) return c;
  // Null when the number belongs to neither arch.
  return _lower->cell(fdi);
}

QWidget* RecordingsOdontogramTab::midline(bool upper) const { return (upper ? _upper : _lower)->midline(); }

QString RecordingsOdontogramTab::panelName() const { return _panelName->text(); }
QString RecordingsOdontogramTab::panelFinding() const { return _panelFinding->text(); }
