/*
 * Builds the welcome card in a single column and draws its frame, chips and tick by hand. Taps on
 * the two buttons and the tick go straight to the controller, and the card keeps no copy of the
 * answer. The controller's changed signal leads back through refresh() to setValue(), which moves
 * the tick without reporting a tap. Chip rows, title and body wrap, so the card's height follows
 * from its width, and sizeHint() asks the layout for it.
 */
#include "onboarding/views/tour_welcome_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "onboarding/tour_controller.h"
#include "onboarding/views/tour_card_parts.h"
#include "ui/kv/kv_logo_mark.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/color_alpha.h"

namespace {

// Used both by paintEvent() and by the entrance effect set up in the constructor; the two must
// pick the same radius for the same layout.
constexpr double kWelcomeRadius = 22;
constexpr double kWelcomeRadiusCompact = 24;

// A rounded chip naming one part of the tour.
class WelcomeChip : public QLabel {
 public:
  // A muted chip differs in two ways, italic type and the softer text colour; its box is drawn
  // like the others.
  WelcomeChip(const QString& text, bool muted, const TourCardColors& c, QWidget* parent) : QLabel(text, parent), _c(c) {
    QFont f = kv_paint::font(parent, 12, 600);
    f.setItalic(muted);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, muted ? c.onSurfaceVariant : c.onSurface);
    setPalette(pal);
    setContentsMargins(11, 5, 11, 5);
    setAlignment(Qt::AlignCenter);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    kv_paint::paintBox(p, box, box.height() / 2, _c.surfaceContainerHighest, _c.outlineVariant, 1);
    // QLabel::paintEvent() opens a painter of its own on this widget, and Qt allows one active
    // painter per device, so this one has to end first. The order also puts the text on top of the
    // box.
    p.end();
    QLabel::paintEvent(event);
  }

 private:
  TourCardColors _c;
};

// The chips in centred rows, 6 apart across and down.
class WelcomeChipWrap : public QWidget {
 public:
  explicit WelcomeChipWrap(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Only notes the chip for arrange(). The chip must already be a child of this widget, because
  // its geometry is set in this widget's coordinates.
  void add(QWidget* chip) { _chips << chip; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(width, false); }
  // The preferred width is that of all chips in one row: widths of 60, 70 and 50 give 66 + 76 + 56
  // - 6 = 192. The height is the one needed at the current width, taken as at least 1.
  QSize sizeHint() const override {
    int w = 0;
    for (QWidget* chip : _chips) w += chip->sizeHint().width() + kGap;
    return {std::max(0, w - kGap), arrange(std::max(1, width()), false)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

 private:
  static constexpr int kGap = 6;

  // Measuring and placing share this one pass, so the height given to the layout matches the rows
  // that resizeEvent() then places. With `apply` false no chip is moved.
  int arrange(int width, bool apply) const {
    QList<QList<QWidget*>> rows(1);
    int used = 0;
    for (QWidget* chip : _chips) {
      const int w = chip->sizeHint().width();
      // A chip opens a new row when it no longer fits: at width 200, chips of 80 and 70 use 156,
      // and one of 60 would need 222. The check for an empty row lets a chip wider than the whole
      // width stay where it is instead of leaving a blank row above it.
      if (!rows.last().isEmpty() && used + kGap + w > width) {
        rows.append(QList<QWidget*>());
        used = 0;
      }
      used += (rows.last().isEmpty() ? 0 : kGap) + w;
      rows.last() << chip;
    }
    int y = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const QList<QWidget*>& row : rows) {
      // Starting one gap below zero makes n chips count n - 1 gaps: 80 and 70 give -6 + 86 + 76 =
      // 156, so at width 200 the row starts at 22.
      int rowWidth = -kGap;
      int rowHeight = 0;
      for (QWidget* chip : row) {
        rowWidth += chip->sizeHint().width() + kGap;
        rowHeight = std::max(rowHeight, chip->sizeHint().height());
      }
      int x = (width - rowWidth) / 2;
      for (QWidget* chip : row) {
        const QSize s = chip->sizeHint();
        if (apply) {
          // Right to left mirrors the row: at width 200 the 80-wide chip with x = 22 goes to 98,
          // which leaves 22 free on its right.
          const int left = rtl ? width - x - s.width() : x;
          chip->setGeometry(left, y + (rowHeight - s.height()) / 2, s.width(), s.height());
        }
        x += s.width() + kGap;
      }
      y += rowHeight + kGap;
    }
    // Each row added a gap below itself, and the last one is taken off again: two rows of 26 give
    // 64 - 6 = 58. Without chips the single empty row leaves 0.
    return std::max(0, y - kGap);
  }

  QList<QWidget*> _chips;
};

}  // namespace

TourDontShowAgainCheck::TourDontShowAgainCheck(const QString& label, std::function<void(bool)> onChanged,
                                               QWidget* parent)
    : QCheckBox(label, parent), _onChanged(std::move(onChanged)) {
  setCursor(Qt::PointingHandCursor);
  setFont(kv_paint::font(parent, 13, 500));
  setAccessibleName(label);
  setContentsMargins(2, 4, 2, 4);
}

// Blocking the signals keeps a value coming from the controller from looking like a user's toggle
// to whoever listens to this check box. `_onChanged` is not called on this path either, so
// refresh() cannot loop back into the controller.
void TourDontShowAgainCheck::setValue(bool value) {
  if (value == isChecked()) return;
  const QSignalBlocker blocker(this);
  setChecked(value);
  update();
}

void TourDontShowAgainCheck::nextCheckState() {
  // The box follows the controller: a tap only asks for the opposite.
  if (_onChanged) {
    // The call runs on a copy, so the function object survives even if the callback leads to this
    // check box being deleted.
    const std::function<void(bool)> changed = _onChanged;
    changed(!isChecked());
  }
}

// Across: 2 of margin, the 18 box, a gap of 9, the text, 2 of margin and 1 spare, so a text of 120
// needs 152. Down: the taller of box and text line, plus 4 above and below. paintEvent() uses the
// same numbers, so change them together.
QSize TourDontShowAgainCheck::sizeHint() const {
  const QFontMetrics fm(font());
  return {2 + 18 + 9 + fm.horizontalAdvance(text()) + 2 + 1, std::max(18, fm.height()) + 8};
}

void TourDontShowAgainCheck::paintEvent(QPaintEvent*) {
  const TourCardColors c = TourCardColors::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double boxLeft = rtl ? width() - 2 - 18 : 2;
  const QRectF box(boxLeft, (height() - 18) / 2.0, 18, 18);
  const bool ticked = isChecked();
  // Half of the 1.5 pen width is taken off each side, which keeps the stroke inside the 18 by 18
  // box.
  const QRectF inner = box.adjusted(0.75, 0.75, -0.75, -0.75);
  p.setPen(QPen(ticked ? c.primary : c.outlineVariant, 1.5));
  p.setBrush(ticked ? c.primary : QColor(Qt::transparent));
  p.drawRoundedRect(inner, 5, 5);
  if (ticked)
    material_symbols::paint(p, QRectF(box.center().x() - 7, box.center().y() - 7, 14, 14), tour_icons::kCheck,
                            Qt::white, layoutDirection());
  // The text keeps 9 from the box on either side: from 29 onwards left to right, or, in a row 152
  // wide with the box at 132, up to 123 right to left.
  const QRectF textBox = rtl ? QRectF(0, 0, box.left() - 9, height()) : QRectF(box.right() + 9, 0, width(), height());
  p.setFont(font());
  p.setPen(c.onSurfaceVariant);
  p.drawText(textBox, text(), kv_paint::lineOption(text(), layoutDirection()));
}

TourWelcomeCard::TourWelcomeCard(bool compact, QWidget* parent) : TourWelcomeCard(compact, parent, TourController::instance()) {}

// `tour` is kept by reference and must outlive the card. The widgets made here are children of the
// card, so Qt deletes them with it, and the lambdas that capture `this` go with their buttons.
TourWelcomeCard::TourWelcomeCard(bool compact, QWidget* parent, TourController& tour)
    : QWidget(parent), _tour(tour), _compact(compact) {
  setObjectName(QStringLiteral("tourWelcomeCard"));
  setMaximumWidth(kMaxWidth);
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  const TourCardColors c = TourCardColors::of(parent ? parent : this);

  auto* column = new QVBoxLayout(this);
  if (compact)
    column->setContentsMargins(22, 28, 22, 18);
  else
    column->setContentsMargins(28, 30, 28, 22);
  column->setSpacing(0);

  auto* logo = new KvLogoMark({compact ? 50 : 52}, this);
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  auto* eyebrow = tourLabel(l10n.tourViews_welcomeEyebrow().toUpper(), 11, 700, c.primary, this, 1.2);
  eyebrow->setAlignment(Qt::AlignCenter);
  eyebrow->setObjectName(QStringLiteral("tourWelcomeEyebrow"));
  column->addWidget(eyebrow);
  column->addSpacing(6);
  auto* title = tourLabel(l10n.tourViews_welcomeTitle(), compact ? 21 : 22, 700, c.onSurface, this, -0.4);
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  title->setObjectName(QStringLiteral("tourWelcomeTitle"));
  column->addWidget(title);
  column->addSpacing(compact ? 9 : 10);
  auto* body = tourLabel(compact ? l10n.tourViews_welcomeBodyCompact() : l10n.tourViews_welcomeBody(),
                         compact ? 13.5 : 14, 400, c.onSurfaceVariant, this);
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  body->setObjectName(QStringLiteral("tourWelcomeBody"));
  column->addWidget(body);
  column->addSpacing(16);

  auto* chips = new WelcomeChipWrap(this);
  for (const QString& text : {l10n.tourViews_chipRecorder(), l10n.tourViews_chipRecordings(),
                              l10n.tourViews_chipSchedule()})
    chips->add(new WelcomeChip(text, false, c, chips));
  chips->add(new WelcomeChip(l10n.tourViews_chipVoice(), true, c, chips));
  column->addWidget(chips);
  column->addSpacing(compact ? 18 : 20);

  auto start = [this] { _tour.startTour(); };
  auto decline = [this] { _tour.declineWelcome(); };
  TourButton::Props filled{.label = compact ? l10n.tourViews_showMeAround() : l10n.tourViews_startTour(),
                           .kind = TourButton::Kind::filled,
                           .icon = tour_icons::kTour,
                           .iconSize = 18,
                           .fontSize = 13.5,
                           .paddingX = 18,
                           .paddingY = 12,
                           .minHeight = 0,
                           .radius = 12,
                           .minWidth = 0,
                           .onTap = start};
  // Starting from a copy keeps both buttons alike in padding, radius and type size; a change to
  // `filled` above reaches the decline button too, unless it is overridden below.
  TourButton::Props outlined = filled;
  outlined.label = compact ? l10n.tourViews_notNow() : l10n.tourViews_maybeLater();
  outlined.kind = TourButton::Kind::outlined;
  outlined.icon = {};
  outlined.onTap = decline;
  _start = new TourButton(filled, this);
  _start->setObjectName(QStringLiteral("tourStart"));
  _decline = new TourButton(outlined, this);
  _decline->setObjectName(QStringLiteral("tourDecline"));
  for (TourButton* button : {_start, _decline}) button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (compact) {
    column->addWidget(_start);
    column->addSpacing(9);
    column->addWidget(_decline);
  } else {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    // The stretch factors favour the start button: a card 440 wide leaves 440 - 56 - 10 = 374,
    // shared as about 156 and 218 when both labels fit.
    row->addWidget(_decline, 10);
    row->addWidget(_start, 14);
    column->addLayout(row);
  }
  column->addSpacing(10);
  _check = new TourDontShowAgainCheck(
      l10n.tourViews_dontShowAgain(), [this](bool value) { _tour.setDontShowAgain(value); }, this);
  _check->setObjectName(QStringLiteral("tourDontShowAgain"));
  column->addWidget(_check, 0, Qt::AlignHCenter);

  connect(&_tour, &TourController::changed, this, &TourWelcomeCard::refresh);
  // The signal only tells of later changes, so the first value is fetched here. This has to come
  // after `_check` is created, because refresh() uses it without a check.
  refresh();
  _entrance = new TourCardEntrance(this, {QColor(0, 0, 0, 89), QPointF(0, 30), 80, compact ? kWelcomeRadiusCompact : kWelcomeRadius});
  _entrance->play();
}

// A maximum width set below 440 from outside is respected: with 360 the result is 360 wide and as
// high as the wrapped text and chips need at 360.
QSize TourWelcomeCard::sizeHint() const {
  const int width = std::min(kMaxWidth, maximumWidth());
  return {width, layout()->heightForWidth(width)};
}

// Runs on each change of the controller, whatever changed; setValue() returns early when the tick
// is already right.
void TourWelcomeCard::refresh() { _check->setValue(_tour.dontShowAgain()); }

void TourWelcomeCard::paintEvent(QPaintEvent*) {
  const TourCardColors c = TourCardColors::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double radius = _compact ? kWelcomeRadiusCompact : kWelcomeRadius;
  kv_paint::paintBox(p, QRectF(rect()), radius, c.surface, c.outlineVariant, 1);
}
