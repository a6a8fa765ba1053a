/*
 * Shows the findings drafted from a transcript as a hint, a small picture of the mouth, one row
 * per mark and, when the host gives callbacks for them, buttons to save or to open the chart. All
 * of it is derived from `_props`: `setProps` and changes of direction, language or parent lead to
 * `_rebuild`, which discards the widgets and makes new ones. Taps, removals and saves only go out
 * through the host's callbacks. The section doesn't edit its own marks, so the host must pass new
 * props before anything looks different.
 */
#include "odontogram/views/odontogram_overview_section.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "odontogram/finding_type_meta.h"
#include "odontogram/views/finding_type_label.h"
#include "ui/widgets/dot_view.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "odontogram/views/direction_compass.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/material_symbols.h"
#include "odontogram/views/chart_view_colors.h"

namespace {

constexpr SymbolIcon kChecklistIcon{0xe6b1};
constexpr SymbolIcon kCheckCircleIcon{0xe86c};
constexpr SymbolIcon kMonitorIcon{0xef5b};
constexpr SymbolIcon kCloseIcon{0xe5cd};

// Plain text is forced because a QLabel otherwise guesses the format and would render text that
// looks like HTML as markup.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  setTextColor(label, color);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A small icon in a fixed colour.
class IconDot : public QWidget {
 public:
  IconDot(QString name, QColor color, int side, QWidget* parent)
      : QWidget(parent), _name(std::move(name)), _color(std::move(color)) {
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    material_symbols::paint(p, QRectF(rect()), _name, _color);
  }

 private:
  QString _name;
  QColor _color;
};

// Italic text wrapped onto at most `maxLines` lines, the last elided when the text goes on.
class ClampedText : public QWidget {
 public:
  ClampedText(QString text, QFont font, QColor color, int maxLines, double lineHeight, QWidget* parent)
      : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _color(std::move(color)),
        _maxLines(maxLines), _lineHeight(lineHeight) {
    // The height-for-width flag makes a parent layout ask `heightForWidth`, so the row grows to a
    // second line only when the text needs it.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  // Wraps the text just as painting does, so the reserved height fits the drawn lines. At 16.2 px
  // a line, two lines give 32.4, rounded up to 33 so the last one isn't cut. An empty text or a
  // width of zero gives height 0.
  int heightForWidth(int width) const override {
    return static_cast<int>(std::ceil(_lines(width).size() * _lineSpacing()));
  }
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }
  // One line is the least height, whatever the text; the wrapped height is asked for separately
  // through `heightForWidth`.
  QSize minimumSizeHint() const override { return {40, static_cast<int>(std::ceil(_lineSpacing()))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(_font);
    p.setPen(_color);
    // The words read in their own direction; the lines start at the row's reading start.
    p.setLayoutDirection(_textDirection());
    const QStringList lines = _lines(width());
    // AlignAbsolute is needed because the painter has the text's direction, which may differ from
    // the row's; without it Qt would swap left and right for a right-to-left sentence.
    const Qt::Alignment align =
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    for (int i = 0; i < lines.size(); ++i)
      p.drawText(QRectF(0, i * _lineSpacing(), width(), _lineSpacing()), align, lines[i]);
  }

 private:
  Qt::LayoutDirection _textDirection() const { return _text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight; }
  // `pixelSize()` is -1 for a font sized in points, and then the font's own height is used.
  // Otherwise the factor applies: 12 px at 1.35 gives 16.2 px a line.
  double _lineSpacing() const { return _font.pixelSize() > 0 ? _font.pixelSize() * _lineHeight : QFontMetricsF(_font).height(); }

  // Breaks the text with QTextLayout and returns the lines as strings. With `_maxLines` 2 the
  // first pass stores a normal line and the second puts all that remains on the last line, so the
  // list never grows past two. `heightForWidth` and `paintEvent` both rely on this result.
  QStringList _lines(int width) const {
    QStringList out;
    if (width <= 0 || _text.isEmpty()) return out;
    QTextLayout layout(_text, _font);
    QTextOption option;
    option.setTextDirection(_textDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    // Index of the first character not yet placed on a line; the last line starts here.
    int consumed = 0;
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      // True when just one more line is allowed. With `_maxLines` 1 this holds on the first pass,
      // so the whole text is elided onto a single line.
      if (out.size() == _maxLines - 1) {
        // The last line takes the rest of the text, elided.
        const QString rest = _text.mid(consumed);
        // `elidedText` returns the string unchanged when it fits, so an ellipsis appears only if
        // the text really goes on.
        out << QFontMetricsF(_font).elidedText(rest, Qt::ElideRight, width);
        consumed = int(_text.size());
        break;
      }
      // Trimming drops the space at which the line was broken, which would otherwise shift a line
      // aligned to that side.
      out << _text.mid(line.textStart(), line.textLength()).trimmed();
      consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return out;
  }

  QString _text;
  QFont _font;
  QColor _color;
  int _maxLines;
  double _lineHeight;
};

QFont italicFont(const QWidget* context, double size) {
  QFont font = kv_paint::font(context, size, 400);
  font.setItalic(true);
  return font;
}

}  // namespace

// ---- MouthGrid ----

OdontogramOverviewSection::MouthGrid::MouthGrid(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// A repaint is enough: the grid's height depends on its width alone, not on the number of marks.
void OdontogramOverviewSection::MouthGrid::setMarks(QList<TranscriptMark> marks) {
  _marks = std::move(marks);
  update();
}

QString OdontogramOverviewSection::MouthGrid::quadrantLabel(const AppLocalizations& l10n, Quadrant quadrant) {
  return DirectionCompass::quadrantTag(l10n, quadrant);
}

// The teeth of a quadrant from the viewer's left to right, so each upper or lower row reads as one
// arch: 18 to 11, then 21 to 28. `dotRect` takes a tooth's position in this order as its slot, so
// reordering an array moves the dots. The arrays are static, which keeps the returned reference
// valid.
const std::array<int, 8>& OdontogramOverviewSection::MouthGrid::teethOf(Quadrant quadrant) {
  static const std::array<int, 8> upperRight{18, 17, 16, 15, 14, 13, 12, 11};
  static const std::array<int, 8> upperLeft{21, 22, 23, 24, 25, 26, 27, 28};
  static const std::array<int, 8> lowerLeft{31, 32, 33, 34, 35, 36, 37, 38};
  static const std::array<int, 8> lowerRight{48, 47, 46, 45, 44, 43, 42, 41};
  switch (Quadrant::Value(quadrant)) {
    case Quadrant::upperRight: return upperRight;
    case Quadrant::upperLeft: return upperLeft;
    case Quadrant::lowerLeft: return lowerLeft;
    case Quadrant::lowerRight: break;
  }
  return lowerRight;
}

// Looks through all marks for a missing tooth before any colour is chosen, so a missing mark wins
// even when it comes last. Otherwise the first mark in the list gives the fill, and a tooth
// without marks gets the faded empty colour.
ToothDotStyle OdontogramOverviewSection::MouthGrid::dotStyle(const QList<TranscriptMark>& marksOfTooth,
                                                             const QColor& outline, const QColor& empty) {
  for (const TranscriptMark& m : marksOfTooth)
    if (m.type == FindingType::missing) return {Qt::transparent, outline};
  if (!marksOfTooth.isEmpty()) return {FindingTypeMeta::color(marksOfTooth.first().type), Qt::transparent};
  return {withScaledAlpha(empty, 0.55), Qt::transparent};
}

// Keeps the order of `_marks`, which matters because `dotStyle` colours the dot by the first
// entry.
QList<TranscriptMark> OdontogramOverviewSection::MouthGrid::_marksOf(int fdi) const {
  QList<TranscriptMark> out;
  for (const TranscriptMark& m : _marks)
    if (m.fdi == fdi) out << m;
  return out;
}

// Falls back to another scheme colour when the theme leaves this one unset, since an invalid
// QColor would not give a usable outline.
QColor OdontogramOverviewSection::MouthGrid::_outlineColor() const {
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  return s.outlineVariant.isValid() ? s.outlineVariant : s.onSurface;
}

QColor OdontogramOverviewSection::MouthGrid::_emptyColor() const {
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  return s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
}

ToothDotStyle OdontogramOverviewSection::MouthGrid::dotStyleOf(int fdi) const {
  return dotStyle(_marksOf(fdi), _outlineColor(), _emptyColor());
}

// Counts marks, not teeth: two marks on tooth 16 add two to the upper right quadrant.
QString OdontogramOverviewSection::MouthGrid::countText(Quadrant quadrant) const {
  int count = 0;
  for (const TranscriptMark& m : _marks)
    if (quadrantOf(m.fdi) == quadrant) ++count;
  return count == 0 ? QStringLiteral("—") : QString::number(count);
}

// Each cell takes half the inner width (less the divider and the gaps beside it); its eight dots
// are square, 1 px apart on each side.
double OdontogramOverviewSection::MouthGrid::_dotSide(double width) const {
  // The same sum as `half` in `cellRect`; change both together or the dots no longer fit their
  // cells. A cell 160 px wide gives slots of 20 px and dots of 18 px. The clamps keep a very
  // narrow widget from getting negative sizes.
  const double cell = std::max(0.0, (width - 2 * kPadding - 1 - 2 * kCellGap) / 2.0);
  return std::max(0.0, cell / 8.0 - 2.0);
}

int OdontogramOverviewSection::MouthGrid::heightForWidth(int width) const {
  // One row of cells: header, gap and dots. The total below adds two such rows, the padding at top
  // and bottom, and a 1 px divider with a gap on each side, matching the positions in `cellRect`.
  const double row = kHeaderHeight + kDotGap + _dotSide(width);
  return static_cast<int>(std::ceil(2 * kPadding + 2 * row + kRowGap + 1 + kRowGap));
}

QSize OdontogramOverviewSection::MouthGrid::sizeHint() const { return {360, heightForWidth(360)}; }
QSize OdontogramOverviewSection::MouthGrid::minimumSizeHint() const { return {200, heightForWidth(200)}; }

void OdontogramOverviewSection::MouthGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The height follows the width, so the parent layout is told to ask for the size again.
  updateGeometry();
}

QRectF OdontogramOverviewSection::MouthGrid::cellRect(Quadrant quadrant) const {
  const double half = std::max(0.0, (width() - 2 * kPadding - 1 - 2 * kCellGap) / 2.0);
  const double row = kHeaderHeight + kDotGap + _dotSide(width());
  const bool upper = quadrant == Quadrant::upperRight || quadrant == Quadrant::upperLeft;
  // The patient's right side is on the viewer's left.
  const bool left = quadrant == Quadrant::upperRight || quadrant == Quadrant::lowerRight;
  // The right column starts after the left cell, a gap, the 1 px divider and another gap; the rows
  // are stacked the same way. `paintEvent` draws its dividers in exactly these spaces.
  const double x = left ? kPadding : kPadding + half + kCellGap + 1 + kCellGap;
  const double y = upper ? kPadding : kPadding + row + kRowGap + 1 + kRowGap;
  return {x, y, half, row};
}

// Finds the tooth's slot by its place in `teethOf`. Tooth 16 has index 2, so with 20 px slots its
// dot starts at 2 * 20 + 1 = 41 px from the cell's left edge. A number that isn't in the
// quadrant's list gives an empty rectangle.
QRectF OdontogramOverviewSection::MouthGrid::dotRect(int fdi) const {
  const Quadrant quadrant = quadrantOf(fdi);
  const std::array<int, 8>& teeth = teethOf(quadrant);
  const auto it = std::find(teeth.begin(), teeth.end(), fdi);
  if (it == teeth.end()) return {};
  const QRectF cell = cellRect(quadrant);
  const double slot = cell.width() / 8.0;
  const double side = _dotSide(width());
  return {cell.left() + (it - teeth.begin()) * slot + 1, cell.top() + kHeaderHeight + kDotGap, side, side};
}

void OdontogramOverviewSection::MouthGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  kv_paint::paintBox(p, QRectF(rect()), 16, s.surface, s.outlineVariant, 1);

  // The dividers: a vertical line between the cells of each row, a horizontal line between rows.
  const QRectF upperRight = cellRect(Quadrant::upperRight);
  const QRectF lowerRight = cellRect(Quadrant::lowerRight);
  const double divX = upperRight.right() + kCellGap;
  // Each vertical divider is 36 px tall, 18 above and 18 below the middle of its row. The
  // right-hand cells share these heights, so the left ones are enough to place it.
  for (const QRectF& cell : {upperRight, lowerRight})
    p.fillRect(QRectF(divX, cell.center().y() - 18, 1, 36), s.outlineVariant);
  p.fillRect(QRectF(kPadding, upperRight.bottom() + kRowGap, width() - 2 * kPadding, 1), s.outlineVariant);

  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QFont labelFont = kv_paint::font(this, 10, 800, 0.4);
  const QColor mutedColor = mutedText(s);
  for (const Quadrant::Value q : {Quadrant::upperRight, Quadrant::upperLeft, Quadrant::lowerLeft, Quadrant::lowerRight}) {
    const Quadrant quadrant(q);
    const QRectF cell = cellRect(quadrant);
    const QRectF header(cell.left() + 1, cell.top(), cell.width() - 2, kHeaderHeight);
    // The header is a row of text: its label at the reading start, its count at the end.
    p.setFont(labelFont);
    p.setPen(mutedColor);
    // Only the header text is mirrored for right-to-left. The painter gets absolute alignments, so
    // the swap made here isn't applied a second time by Qt.
    p.drawText(header, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               quadrantLabel(l10n::catalogueFor(this), quadrant));
    const QString count = countText(quadrant);
    p.setFont(KVText::mono(11, std::nullopt, 700).font(font()));
    // Compares with the dash that `countText` returns for no marks; the two literals must stay the
    // same or an empty quadrant loses its faded look.
    p.setPen(count == u"—" ? withScaledAlpha(mutedColor, 0.5) : s.onSurface);
    p.drawText(header, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), count);

    for (const int fdi : teethOf(quadrant)) {
      const ToothDotStyle style = dotStyleOf(fdi);
      const QRectF dot = dotRect(fdi);
      kv_paint::paintBox(p, dot, 3, style.fill, style.border, 1);
    }
  }
}

// ---- MarkRow ----

OdontogramOverviewSection::MarkRow::MarkRow(TranscriptMark mark, bool selected, bool saved, std::function<void()> onTap,
                                            std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), _mark(std::move(mark)), _selected(selected), _saved(saved), _onTap(std::move(onTap)) {
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QColor typeColor = FindingTypeMeta::color(_mark.type);
  // A mark without a usable span is still listed, but its sentence is dimmed and a note is added
  // below it. Whether it can be tapped is decided by the caller, which passes no `onTap` for it.
  const bool usable = hasUsableSpan(_mark);
  if (_onTap) setCursor(Qt::PointingHandCursor);

  auto* row = new QHBoxLayout(this);
  // The right margin shrinks to 4 px when the remove button sits there. `onRemove` must be tested
  // here and below before it is moved into the button, because a moved-from std::function can't be
  // relied on to keep its value.
  row->setContentsMargins(12, 10, onRemove ? 4 : 12, 10);
  row->setSpacing(0);
  auto* dotColumn = new QVBoxLayout();
  // The top margin lowers the dot towards the middle of the first text line instead of the middle
  // of the whole row.
  dotColumn->setContentsMargins(0, 4, 0, 0);
  dotColumn->addWidget(new DotView(typeColor, 10, this));
  dotColumn->addStretch(1);
  row->addLayout(dotColumn);
  row->addSpacing(10);

  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  auto* line = new QHBoxLayout();
  line->setSpacing(0);
  _tooth = textLabel(toothText(), KVText::mono(13, std::nullopt, 800).font(font()), s.onSurface, this);
  // "16 · MO" reads from left to right in every language.
  _tooth->setLayoutDirection(Qt::LeftToRight);
  line->addWidget(_tooth);
  line->addSpacing(8);
  line->addWidget(textLabel(findingTypeLabel(l10n, _mark.type), kv_paint::font(this, 13, 700), typeColor, this));
  if (_mark.flagFollowUp) {
    line->addSpacing(6);
    line->addWidget(new IconDot(QStringLiteral("flag"), mutedText(s), 14, this));
  }
  if (_saved) {
    line->addSpacing(6);
    line->addWidget(new IconDot(QStringLiteral("check_circle"), s.secondary, 14, this));
    line->addSpacing(4);
    line->addWidget(textLabel(l10n.odo_overview_savedBadge(), kv_paint::font(this, 11.5, 700), s.secondary, this));
  }
  line->addStretch(1);
  column->addLayout(line);
  if (!_mark.sentence.isEmpty()) {
    column->addSpacing(4);
    _sentence = new ClampedText(sentenceText(), italicFont(this, 12.5), withScaledAlpha(mutedText(s), usable ? 1.0 : 0.6), 2,
                                1.35, this);
    column->addWidget(_sentence);
  }
  if (!usable) {
    column->addSpacing(2);
    _notFound = textLabel(l10n.odo_overview_notFound(), kv_paint::font(this, 11, 400), withScaledAlpha(mutedText(s), 0.7), this);
    column->addWidget(_notFound);
  }
  row->addLayout(column, 1);
  if (onRemove) {
    _remove = new KvIconButton({.icon = kCloseIcon, .onTap = std::move(onRemove), .size = 32,
                                .tooltip = l10n.odo_overview_remove()},
                               this);
    auto* removeColumn = new QVBoxLayout();
    removeColumn->addWidget(_remove);
    removeColumn->addStretch(1);
    row->addSpacing(4);
    row->addLayout(removeColumn);
  }
  for (QLabel* label : findChildren<QLabel*>())
    label->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

// Tooth 16 with surfaces MO gives "16 · MO"; without surfaces it is just "16".
QString OdontogramOverviewSection::MarkRow::toothText() const {
  QString text = QString::number(_mark.fdi);
  if (!_mark.surfaces.isEmpty()) text += QStringLiteral(" · ") + _mark.surfacesShorthand();
  return text;
}

QString OdontogramOverviewSection::MarkRow::sentenceText() const {
  if (_mark.sentence.isEmpty()) return QString();
  return QStringLiteral("“") + _mark.sentence + QStringLiteral("”");
}

void OdontogramOverviewSection::MarkRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  if (_selected)
    kv_paint::paintBox(p, QRectF(rect()), 12, withScaledAlpha(s.primary, 0.08), withScaledAlpha(s.primary, 0.5), 1);
  else
    kv_paint::paintBox(p, QRectF(rect()), 12, s.surface, s.outlineVariant, 1);
}

// A tap is a left-button release inside the row, so dragging off it before letting go cancels. The
// queued call holds its own copy of the callback, and with the row as its context Qt drops it if
// the row is destroyed first.
void OdontogramOverviewSection::MarkRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
    // The host may rebuild the section from inside the callback: run it once this event is done.
    QMetaObject::invokeMethod(this, [onTap = _onTap] { onTap(); }, Qt::QueuedConnection);
  }
  QWidget::mouseReleaseEvent(event);
}

// ---- The section ----

OdontogramOverviewSection::OdontogramOverviewSection(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)) {
  // This outer layout lives as long as the section, while the content inside it is replaced. It
  // must exist before `_rebuild`, which adds the content to it.
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _rebuild();
}

// Nothing is compared with the old props, so every call replaces all the rows. Pointers to earlier
// rows or buttons must not be kept across it.
void OdontogramOverviewSection::setProps(Props props) {
  _props = std::move(props);
  _rebuild();
}

// The span is half-open and must hold at least one character: 0 to 5 is usable, while 5 to 5 and
// any negative start are not.
bool OdontogramOverviewSection::hasUsableSpan(const TranscriptMark& mark) {
  return mark.start >= 0 && mark.start < mark.end;
}

// Goes by the marks, so a saved key that matches no mark changes nothing. Five marks of which two
// have saved keys give 3.
int OdontogramOverviewSection::unsavedCount(const QList<TranscriptMark>& marks, const QSet<QString>& savedKeys) {
  int count = 0;
  for (const TranscriptMark& m : marks)
    if (!savedKeys.contains(m.key())) ++count;
  return count;
}

void OdontogramOverviewSection::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Texts, colours and the reading direction come from the place the section is shown in.
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LanguageChange ||
      event->type() == QEvent::ParentChange)
    _rebuild();
}

void OdontogramOverviewSection::_rebuild() {
  // The old content is hidden at once but deleted later, because the rebuild may have been started
  // from a callback of one of its own buttons, and deleting that button in the middle of its event
  // would crash. Being hidden, it takes no room in the layout until it goes.
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  // These point into the old content and would dangle after its deletion. The buttons also have to
  // be null when the new props don't call for them.
  _rows.clear();
  _save = nullptr;
  _view = nullptr;
  _buttons = nullptr;

  _content = new QWidget(this);
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The header: the badge and the hint.
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* badge = textLabel(l10n.odo_overview_aiDraft().toUpper(), kv_paint::font(this, 10, 800, 0.5), s.primary, _content);
  badge->setContentsMargins(8, 2, 8, 2);
  badge->setAlignment(Qt::AlignCenter);
  // HexArgb keeps the alpha in the colour name; the default form would drop it and paint a solid
  // badge.
  badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 9px; }")
                           .arg(withScaledAlpha(s.primary, 0.12).name(QColor::HexArgb)));
  badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  header->addWidget(badge);
  auto* hint = textLabel(l10n.odo_overview_hint(), kv_paint::font(this, 12, 400), mutedText(s), _content);
  hint->setWordWrap(true);
  header->addWidget(hint, 1);
  column->addLayout(header);

  column->addSpacing(10);
  _grid = new MouthGrid(_content);
  _grid->setMarks(_props.marks);
  column->addWidget(_grid);
  column->addSpacing(12);

  // Rows follow the order of the marks. Selection and saved state are both matched by the mark's
  // key, and without a selected key no row is highlighted.
  for (const TranscriptMark& mark : _props.marks) {
    const bool selected = _props.selectedMarkKey && *_props.selectedMarkKey == mark.key();
    const bool saved = _props.savedMarkKeys.contains(mark.key());
    std::function<void()> onTap;
    // The callback and the mark are copied into the closure, so it stays valid after `setProps`
    // replaces `_props`. A mark without a usable span gets no tap.
    if (_props.onMarkTap && hasUsableSpan(mark)) onTap = [tap = _props.onMarkTap, mark] { tap(mark); };
    std::function<void()> onRemove;
    // Saved marks get no remove button.
    if (_props.onRemove && !saved) onRemove = [remove = _props.onRemove, mark] { remove(mark); };
    auto* row = new MarkRow(mark, selected, saved, std::move(onTap), std::move(onRemove), _content);
    _rows << row;
    column->addWidget(row);
    column->addSpacing(8);
  }

  if (_props.onSave || _props.onOpenChart) {
    column->addSpacing(4);
    _buttons = new QWidget(_content);
    auto* buttons = new QHBoxLayout(_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    if (_props.onSave) {
      // The unsaved count drives the label, the icon and whether the button works. At zero it
      // stays visible as a disabled "all saved" sign and is given no callback.
      const int unsaved = unsavedCount(_props.marks, _props.savedMarkKeys);
      KvButton::Props save{.label = unsaved > 0 ? l10n.odo_overview_saveN(unsaved) : l10n.odo_overview_allSaved(),
                           .icon = unsaved > 0 ? kChecklistIcon : kCheckCircleIcon,
                           .primary = true};
      if (unsaved > 0) save.onPressed = _props.onSave;
      _save = new KvButton(std::move(save), _buttons);
      _save->setEnabled(unsaved > 0);
      // Ignoring the label's width lets the stretch factors alone divide the row, so two buttons
      // are equally wide however long their texts are.
      _save->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      buttons->addWidget(_save, 1);
    }
    if (_props.onOpenChart) {
      _view = new KvButton({.label = l10n.odo_overview_view(), .icon = kMonitorIcon, .onPressed = _props.onOpenChart},
                           _buttons);
      _view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      buttons->addWidget(_view, 1);
    }
    column->addWidget(_buttons);
  }
  _column->addWidget(_content);
}
