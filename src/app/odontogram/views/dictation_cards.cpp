/*
 * Draws the cards of a running dictation: one with the words heard so far and what was parsed from
 * them, and one for each entry with a way to undo it. LivePartialCard sends every new input
 * through _rebuild(), which replaces the chips in its ChipFlow; the flow wraps them into rows and
 * reports its height to the layout. EntryChip paints its own content and has the undo button as a
 * child; button and swipe both end in _callUndo(). Painted positions are counted from the reading
 * start and mirrored by hand for right-to-left layouts.
 */
#include "odontogram/views/dictation_cards.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "base/text/date_fmt.h"
#include "odontogram/finding_type_meta.h"
#include "odontogram/views/finding_type_label.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/material_symbols.h"
#include "odontogram/views/chart_view_colors.h"
#include "ui/l10n/view_catalogue.h"

namespace {

// The view's catalogue; English outside the application view.
const AppLocalizations& l10nOf(const QWidget* w) {
  if (const AppLocalizations* l10n = AppLocalizations::of(w)) return *l10n;
  // Built on first use and kept until the program ends, so the returned reference stays valid.
  static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QStringLiteral("en"));
  return *english;
}

QFont monoFont(const QWidget* w, double size, int weight, std::optional<double> spacing = std::nullopt) {
  return KVText::mono(size, std::nullopt, weight, spacing).font(w->font());
}

// The compact close button of an entry: an 18 px icon, the tooltip "Undo".
class UndoButton : public QAbstractButton {
 public:
  explicit UndoButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Reachable with the Tab key, while a click does not take the focus; paintEvent() shows the
    // same disc for focus and for hovering.
    setFocusPolicy(Qt::TabFocus);
  }
  QSize sizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(mutedText(AppTheme::of(this).colorScheme), 0.1));
      p.drawEllipse(QRectF(rect()));
    }
    const QRectF icon(QPointF(0, 0), QSizeF(18, 18));
    // Moves the icon to the middle: in a button of 28 by 28 the centres are 14 and 9, so it shifts
    // by 5 px each way.
    material_symbols::paint(p, icon.translated(QRectF(rect()).center() - icon.center()), QStringLiteral("close"),
                            mutedText(AppTheme::of(this).colorScheme));
  }
  // The disc depends on underMouse(), so entering and leaving must ask for a repaint.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
};

// Measures of an EntryChip in pixels. Its height follows from the first two, 2 * 10 + 38 = 58, and
// the button size matches UndoButton::sizeHint().
constexpr double kCardPad = 10;
constexpr double kSquare = 38;
constexpr double kButton = 28;

}  // namespace

// ---- ChipFlow ----

// The parse chips, 8 px below the words, in rows from the start of the reading direction, 6 px apart and 4 px between
// rows; a chip that does not fit starts the next row.
class ChipFlow : public QWidget {
 public:
  explicit ChipFlow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the surrounding layout would not ask heightForWidth(), and wrapped rows
    // would get no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Deletes at once instead of later: a chip still waiting for its deletion would be found by
  // chips() and take a place among the new ones.
  void clear() {
    for (ParseChip* chip : chips()) delete chip;
    updateGeometry();
  }
  // Takes ownership of the chip. setParent() hides a widget, so show() has to follow it.
  void add(ParseChip* chip) {
    chip->setParent(this);
    chip->show();
    arrange(width(), true);
    updateGeometry();
  }
  // The child list is the only record of the chips, and its order is the order in which they were
  // added.
  QList<ParseChip*> chips() const { return findChildren<ParseChip*>(Qt::FindDirectChildrenOnly); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return arrange(w, false); }
  QSize sizeHint() const override { return {240, arrange(240, false)}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

 private:
  // Walks the chips row by row and returns the height they need; only with `apply` does it move
  // them, so measuring has no side effect. With w = 100 and chips 60, 30 and 40 wide and 20 high,
  // the first two stand at x 0 and 66, the third would end at 142 and wraps to y = 8 + 20 + 4 =
  // 32, and the result is 52.
  int arrange(int w, bool apply) const {
    // 8 px below the quoted words.
    int x = 0, y = 8, rowHeight = 0;
    for (ParseChip* chip : chips()) {
      const QSize size = chip->sizeHint();
      // The test for x > 0 lets a chip that is wider than the row stay at its start instead of
      // leaving an empty row above it.
      if (x > 0 && x + size.width() > w) {
        x = 0;
        y += rowHeight + 4;
        rowHeight = 0;
      }
      if (apply) {
        // Mirrored for right-to-left: at w = 100 the first chip, 60 wide, goes to x = 40 and so
        // ends at the right edge.
        const int left = layoutDirection() == Qt::RightToLeft ? w - x - size.width() : x;
        chip->setGeometry(left, y, size.width(), size.height());
      }
      x += size.width() + 6;
      rowHeight = std::max(rowHeight, size.height());
    }
    // Without chips the height is 0, so the 8 px above the first row vanish too.
    return rowHeight == 0 ? 0 : y + rowHeight;
  }
};

// ---- ParseChip ----

ParseChip::ParseChip(QString label, QString value, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _value(std::move(value)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont ParseChip::_labelFont() const { return kv_paint::font(this, 9, 700, 0.4); }
QFont ParseChip::_valueFont() const { return monoFont(this, 10.5, 700); }

QSize ParseChip::sizeHint() const {
  const QFontMetricsF label(_labelFont());
  const QFontMetricsF value(_valueFont());
  // The paddings 7, 4 and 7 must match the positions in paintEvent(). The label is measured in
  // upper case, as it is drawn, because upper-casing can change its length.
  const double w = 7 + label.horizontalAdvance(_label.toUpper()) + 4 + value.horizontalAdvance(_value) + 7;
  const double h = 3 + std::max(label.height(), value.height()) + 3;
  return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void ParseChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppTheme& theme = AppTheme::of(this);
  kv_paint::paintBox(p, QRectF(rect()), 6, theme.scaffoldBackground, withAlpha(theme.colorScheme.primary, 0.35), 1);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QString label = _label.toUpper();
  const double labelWidth = QFontMetricsF(_labelFont()).horizontalAdvance(label);
  const double valueWidth = QFontMetricsF(_valueFont()).horizontalAdvance(_value);
  // Places a stretch counted from the reading start: in a chip 100 px wide, 30 px from 7 begin at
  // x = 7, or at 63 when read from the right.
  const auto run = [&](double from, double w) {
    return rtl ? QRectF(width() - from - w, 0, w, height()) : QRectF(from, 0, w, height());
  };
  p.setFont(_labelFont());
  p.setPen(mutedText(theme.colorScheme));
  p.drawText(run(7, labelWidth), Qt::AlignCenter, label);
  p.setFont(_valueFont());
  p.setPen(theme.colorScheme.primary);
  p.drawText(run(7 + labelWidth + 4, valueWidth + 1), Qt::AlignCenter, _value);
}

// ---- LivePartialCard ----

LivePartialCard::LivePartialCard(QString partialText, std::optional<ParsedFinding> parse, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 14);
  column->setSpacing(0);
  _heading = new QLabel(l10n::catalogueFor(this).odo_heardParsing(), this);
  _heading->setTextFormat(Qt::PlainText);
  column->addWidget(_heading);
  column->addSpacing(6);
  _quote = new QLabel(this);
  // Keeps the dictated words literal; a QLabel left to detect the format could take some of them
  // for markup.
  _quote->setTextFormat(Qt::PlainText);
  _quote->setWordWrap(true);
  column->addWidget(_quote);
  _chips = new ChipFlow(this);
  column->addWidget(_chips);
  // Comes last, since _rebuild() uses the heading, the quote and the chip flow.
  setInputs(std::move(partialText), std::move(parse));
}

void LivePartialCard::setInputs(QString partialText, std::optional<ParsedFinding> parse) {
  _partialText = std::move(partialText);
  _parse = std::move(parse);
  _rebuild();
}

// The ellipsis marks speech that is still going on and stands inside the closing quotation mark;
// before the first word it stands alone.
QString LivePartialCard::quotedText() const {
  if (_partialText.isEmpty()) return QStringLiteral("…");
  return QLatin1Char('"') + _partialText + QStringLiteral("…\"");
}

QStringList LivePartialCard::chipTexts() const {
  QStringList out;
  for (const ParseChip* chip : _chips->chips()) out << chip->text();
  return out;
}

// Reads fonts, colours, reading direction and chip wording afresh and can be called at any time
// after construction. The chips are thrown away and built anew rather than updated.
void LivePartialCard::_rebuild() {
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  _heading->setFont(kv_paint::font(this, 10, 800, 0.6));
  QPalette headingPalette = _heading->palette();
  headingPalette.setColor(QPalette::WindowText, s.primary);
  _heading->setPalette(headingPalette);
  _quote->setFont(kv_paint::font(this, 14.5, 600, -0.1));
  QPalette quotePalette = _quote->palette();
  quotePalette.setColor(QPalette::WindowText, s.onSurface);
  _quote->setPalette(quotePalette);
  _quote->setText(quotedText());
  // Rows of text start at the reading start, whatever script their words are in.
  const Qt::Alignment start = (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
  // AlignAbsolute keeps Qt from mirroring the side once more in a right-to-left layout, which
  // would undo the choice made above.
  _heading->setAlignment(start | Qt::AlignVCenter);
  _quote->setAlignment(start | Qt::AlignVCenter);

  _chips->clear();
  // Each part that was recognised gets its own chip; a part not yet heard gets none.
  if (_parse) {
    const AppLocalizations& l10n = l10nOf(this);
    const auto chip = [&](const QString& label, const QString& value) { _chips->add(new ParseChip(label, value)); };
    if (_parse->fdi) chip(l10n.odo_parseTooth(), QString::number(*_parse->fdi));
    if (!_parse->surfaces.isEmpty()) chip(l10n.odo_parseSurface(), surfacesShorthand(_parse->surfaces));
    if (_parse->type) chip(l10n.odo_parseType(), findingTypeLabel(l10n, *_parse->type).toLower());
    if (_parse->flagFollowUp) chip(l10n.odo_parseFlag(), l10n.odo_parseFollowUp());
  }
  // A hidden flow takes no space in the column, so a card without a parse ends after the words.
  _chips->setVisible(!_chips->chips().isEmpty());
  updateGeometry();
  update();
}

void LivePartialCard::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) _rebuild();
  QWidget::changeEvent(event);
}

// The card may have been built before it was placed in its window, so theme and direction are read
// again when it appears.
void LivePartialCard::showEvent(QShowEvent* event) {
  _rebuild();
  QWidget::showEvent(event);
}

void LivePartialCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = AppTheme::of(this).colorScheme.primary;
  kv_paint::paintBox(p, QRectF(rect()), 14, withAlpha(primary, 0.06), withAlpha(primary, 0.5), 1);
}

// ---- EntryChip ----

EntryChip::EntryChip(DictationEntry entry, std::function<void()> onUndo, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)), _onUndo(std::move(onUndo)) {
  setObjectName(_entry.id);  // keyed by the entry
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _undo = new UndoButton(this);
  _undo->setToolTip(l10nOf(this).odo_entryUndo());
  connect(_undo, &QAbstractButton::clicked, this, [this] { _callUndo(); });
  _placeButton();
}

// A dash stands in the square when no tooth number was parsed.
QString EntryChip::squareText() const {
  return _entry.parsed.fdi ? QString::number(*_entry.parsed.fdi) : QStringLiteral("—");
}

QString EntryChip::typeText() const {
  return _entry.parsed.type ? findingTypeLabel(l10nOf(this), *_entry.parsed.type) : l10n::catalogueFor(this).odo_partial();
}

QString EntryChip::surfacesText() const { return surfacesShorthand(_entry.parsed.surfaces); }

QString EntryChip::elapsedText() const {
  return date_fmt::mssWithinHour(std::chrono::duration_cast<std::chrono::microseconds>(_entry.elapsed));
}

QString EntryChip::utteranceText() const { return QLatin1Char('"') + _entry.parsed.text + QLatin1Char('"'); }

// Colours the square, its number and the type name; an entry without a type falls back to the
// muted text colour.
QColor EntryChip::entryColor() const {
  if (_entry.parsed.type) return FindingTypeMeta::color(*_entry.parsed.type);
  return mutedText(AppTheme::of(this).colorScheme);
}

QSize EntryChip::sizeHint() const { return {320, static_cast<int>(2 * kCardPad + kSquare)}; }
QSize EntryChip::minimumSizeHint() const { return {160, static_cast<int>(2 * kCardPad + kSquare)}; }

void EntryChip::showEvent(QShowEvent* event) {
  // The catalogue is looked up through the widget, which may have been placed elsewhere since the
  // constructor set this text.
  _undo->setToolTip(l10nOf(this).odo_entryUndo());
  QWidget::showEvent(event);
}

void EntryChip::resizeEvent(QResizeEvent* event) {
  _placeButton();
  QWidget::resizeEvent(event);
}

// The button is a child widget and does not follow the shift made in paintEvent(), so the swipe
// offset is added here. In a left-to-right card 320 px wide it rests at x = 320 - 10 - 28 = 282;
// an offset of -50 puts it at 232.
void EntryChip::_placeButton() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double x = rtl ? kCardPad : width() - kCardPad - kButton;
  _undo->setGeometry(static_cast<int>(std::lround(x + _offset)), static_cast<int>((height() - kButton) / 2),
                     static_cast<int>(kButton), static_cast<int>(kButton));
}

// Button and swipe can both arrive here. The flag is set before the callback runs, so a second
// call, even one made from within it, does nothing.
void EntryChip::_callUndo() {
  if (_undone) return;
  _undone = true;
  if (_onUndo) _onUndo();
}

void EntryChip::mousePressEvent(QMouseEvent* event) {
  // A set _pressX means that a swipe is under way; move and release events without it are ignored.
  // An entry already undone starts no new swipe.
  if (event->button() == Qt::LeftButton && !_undone) _pressX = event->position().x();
  QWidget::mousePressEvent(event);
}

void EntryChip::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressX) return;
  // Only toward the start of the reading direction.
  const double dx = event->position().x() - *_pressX;
  // A movement the other way gives 0, so the card can be pushed back to its place but not past it.
  _offset = dx * _startwards() > 0 ? dx : 0;
  _placeButton();
  update();
}

void EntryChip::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressX) return;
  const double dx = event->position().x() - *_pressX;
  _pressX.reset();
  // The distance must reach a share of the card's own width, so a wide card needs a longer swipe
  // than a narrow one.
  const bool dismissed = dx * _startwards() >= kDismissShare * width();
  if (dismissed) {
    // Shifts the card out by its full width, which leaves only the tinted ground with the undo
    // sign in view.
    _offset = _startwards() * width();
    _placeButton();
    update();
    _callUndo();
    return;
  }
  // Too short a swipe: the card returns to its place at once and the entry stays.
  _offset = 0;
  _placeButton();
  update();
}

void EntryChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF whole = QRectF(rect());

  // Behind a card being swiped: the undo sign at the end side.
  if (_offset != 0) {
    kv_paint::paintBox(p, whole, 12, withAlpha(s.error, 0.18), Qt::transparent, 0);
    const double x = rtl ? 18 : width() - 18 - 18;
    material_symbols::paint(p, QRectF(x, (height() - 18) / 2.0, 18, 18), QStringLiteral("undo"), s.error);
  }

  // The ground and the sign above stay in place; all that follows moves with the card, and its
  // positions are worked out as if it were at rest.
  p.translate(_offset, 0);
  kv_paint::paintBox(p, whole, 12, s.surface, s.outlineVariant, 1);
  // Turns a stretch counted from the reading start into a rectangle; the arguments are start,
  // width, top and height, in that order.
  const auto run = [&](double from, double w, double top, double h) {
    return rtl ? QRectF(width() - from - w, top, w, h) : QRectF(from, top, w, h);
  };
  const QColor color = entryColor();

  // The tooth square.
  const QRectF square = run(kCardPad, kSquare, kCardPad, kSquare);
  kv_paint::paintBox(p, square, 10, withAlpha(color, 0.12), withAlpha(color, 0.4), 1.5);
  p.setFont(monoFont(this, 12, 800, 0.2));
  p.setPen(color);
  p.drawText(square, Qt::AlignCenter, squareText());

  // The column between the square and the button.
  const double columnStart = kCardPad + kSquare + 10;
  // Ends 4 px before the button: at a width of 320 the column starts at 58 and is 320 - 58 - 28 -
  // 10 - 4 = 220 wide. The lower bound of 0 keeps a very narrow card from getting a negative
  // width.
  const double columnWidth = std::max(0.0, width() - columnStart - kButton - kCardPad - 4);
  const QFont typeFont = kv_paint::font(this, 12.5, 800, -0.1);
  const QFont tagFont = monoFont(this, 10, 700);
  const QFont timeFont = monoFont(this, 10, 400);
  const QFont quoteFont = [&] {
    QFont f = kv_paint::font(this, 11.5, 400);
    f.setItalic(true);
    return f;
  }();
  // The first line is as high as the taller of the type name and the surface tag with its 2 px of
  // padding, so its height is the same whether or not there is a tag.
  const double firstLine = std::max(QFontMetricsF(typeFont).height(), QFontMetricsF(tagFont).height() + 2);
  const double secondLine = QFontMetricsF(quoteFont).height();
  const double top = (height() - firstLine - 2 - secondLine) / 2;

  const QString time = elapsedText();
  const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
  p.setFont(timeFont);
  p.setPen(mutedText(s));
  p.drawText(run(columnStart + columnWidth - timeWidth, timeWidth + 1, top, firstLine),
             Qt::AlignVCenter | Qt::AlignLeft, time);

  const QString type = typeText();
  // The time is always shown in full and the type name gives way: with a column of 220 and a time
  // 24 wide, 188 px remain for the name.
  const double typeMax = std::max(0.0, columnWidth - timeWidth - 8);
  // The extra pixel keeps a name that just fits from being shortened.
  const double typeWidth = std::min(QFontMetricsF(typeFont).horizontalAdvance(type) + 1, typeMax);
  p.setFont(typeFont);
  p.setPen(color);
  p.drawText(run(columnStart, typeWidth, top, firstLine), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
             QFontMetricsF(typeFont).elidedText(type, Qt::ElideRight, typeWidth));

  const QString surfaces = surfacesText();
  if (!surfaces.isEmpty()) {
    const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(surfaces) + 10;
    const double tagHeight = QFontMetricsF(tagFont).height() + 2;
    // Follows the drawn width of the type name by 6 px and is centred on the first line; the 10 px
    // added to its width leave 5 on each side of the letters.
    const QRectF tag = run(columnStart + typeWidth + 6, tagWidth, top + (firstLine - tagHeight) / 2, tagHeight);
    const QColor tagFill = s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
    kv_paint::paintBox(p, tag, 4, tagFill, Qt::transparent, 0);
    p.setFont(tagFont);
    p.setPen(mutedText(s));
    p.drawText(tag, Qt::AlignCenter, surfaces);
  }

  // The words are shortened together with their quotation marks, so a long utterance ends in an
  // ellipsis without the closing mark.
  p.setFont(quoteFont);
  p.setPen(mutedText(s));
  p.drawText(run(columnStart, columnWidth, top + firstLine + 2, secondLine),
             Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
             QFontMetricsF(quoteFont).elidedText(utteranceText(), Qt::ElideRight, columnWidth));
}
