/*
 * Builds the widgets of the compliance tab from finished values: the score card, a card per check,
 * a banner and an error card. The score and item cards move their props into themselves, take
 * their colours from CompTheme and lay out their labels and buttons in the constructor. Nothing
 * here evaluates or stores a check: taps go back to the owner through the callbacks it passed in.
 * The widgets have no setters, so a changed report needs new ones, and the accessors read back
 * what was built.
 */
#include "audits/views/compliance_tab_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <QVBoxLayout>

#include "audits/views/compliance_texts.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_wrap_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/dot_view.h"
#include "ui/widgets/glyph_view.h"
#include "ui/theme/symbol_icons.h"

namespace {

// Shared by the chip's ground and the unfilled part of the score bar, so both show an equally
// light tint of their colour.
constexpr double kChipTint = 0.14;

// Plain text is set because QLabel otherwise guesses the format, and a text with something like
// <b> in it would be rendered as markup instead of shown as written. The colour goes through the
// palette's WindowText role, the one QLabel draws its text with.
QLabel* monoLabel(const QString& text, const QColor& color, double size, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(KVText::mono(size).font(label->font()));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// The status chip: the label in capitals in the status colour on a light tint of it.
class StatusChip : public QWidget {
 public:
  // The font is set on the widget because sizeHint and the painter both take it from there. The
  // letter spacing is part of the font, so the measured width covers it too. With the fixed size
  // policy, the layout gives the chip exactly its sizeHint.
  StatusChip(QString text, QColor color, QWidget* parent) : QWidget(parent), _text(std::move(text)), _color(color) {
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // Leaves 8 px on each side of the text and 3 px above and below: a label 40 px wide and 12 px
  // high gives a chip of 56 by 18.
  QSize sizeHint() const override {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(_text) + 16, m.height() + 6};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kvWithOpacity(_color, kChipTint));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(_color);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
  QColor _color;
};

// A thin bar filled to a share in a colour.
class ScoreBar : public QWidget {
 public:
  ScoreBar(double share, QColor color, QWidget* parent) : QWidget(parent), _share(share), _color(color) {
    setFixedHeight(6);
  }

 protected:
  // The tinted track covers the full width, and the filled part is drawn over it. A share of 0.72
  // on a bar 200 px wide fills 144 px, starting at the left or, in a right-to-left layout, running
  // from 56 to 200. Zero or less leaves the bare track, and a share above 1 is cut to the full
  // width.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kvWithOpacity(_color, kChipTint));
    p.drawRoundedRect(QRectF(rect()), 3, 3);
    if (_share <= 0) return;
    QRectF filled(rect());
    filled.setWidth(filled.width() * std::min(1.0, _share));
    if (layoutDirection() == Qt::RightToLeft) filled.moveRight(width());
    p.setBrush(_color);
    p.drawRoundedRect(filled, 3, 3);
  }

 private:
  double _share;
  QColor _color;
};

}  // namespace

// Built on the first call and kept until the process ends, so callers may hold the reference. The
// values are given by position, in the order muted, accent, pass, warn, fail. Since they share the
// type QColor, reordering the fields would swap colours without a compile error.
const CompTheme& CompTheme::light() {
  static const CompTheme theme{QColor::fromRgba(0xFF7A6F66), QColor::fromRgba(0xFFC8533A),
                               QColor::fromRgba(0xFF7A8C6A), QColor::fromRgba(0xFFD68B3E),
                               QColor::fromRgba(0xFFC8533A)};
  return theme;
}

const CompTheme& CompTheme::dark() {
  static const CompTheme theme{QColor::fromRgba(0xFF8A7D72), QColor::fromRgba(0xFFE87A5E),
                               QColor::fromRgba(0xFF9EB088), QColor::fromRgba(0xFFE8A55E),
                               QColor::fromRgba(0xFFE87A5E)};
  return theme;
}

const CompTheme& CompTheme::of(const QWidget* context) { return KvTokens::of(context).isDark ? dark() : light(); }

// Unknown leaves the switch for the muted colour, as a value outside the enumeration would.
// Without a default label, compilers that check switches can point out a newly added status here.
QColor CompTheme::statusColor(ComplianceStatus status) const {
  switch (status) {
    case ComplianceStatus::pass: return pass;
    case ComplianceStatus::warn: return warn;
    case ComplianceStatus::fail: return fail;
    case ComplianceStatus::unknown: break;
  }
  return muted;
}

// The higher bound is tested first, and each bound belongs to the better band: 80 gives pass, 79
// and 50 give warn, 49 gives fail.
QColor CompTheme::scoreColor(int score) const {
  if (score >= 80) return pass;
  if (score >= 50) return warn;
  return fail;
}

ComplianceCountDot::ComplianceCountDot(QColor color, QString text, QWidget* parent)
    : QWidget(parent), _color(color) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new DotView(color, 8, this), 0, Qt::AlignVCenter);
  _label = new KvLabel({.text = std::move(text), .fontSize = 12.5, .fontWeight = 500, .color = color}, this);
  row->addWidget(_label, 0, Qt::AlignVCenter);
}

QString ComplianceCountDot::text() const { return _label->text(); }

ComplianceScoreCard::ComplianceScoreCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  const CompTheme& theme = CompTheme::of(this);
  // Taken from _props, because the constructor's argument has already been moved from.
  const ComplianceReport& report = _props.report;
  const int score = report.score();
  _scoreColor = theme.scoreColor(score);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(4);
  heading->addWidget(new KvLabel({.text = compliance_texts::scoreHeading.in(this).toUpper(),
                                  .fontSize = 11,
                                  .fontWeight = 600,
                                  .letterSpacing = 1.2,
                                  .color = theme.muted},
                                 body),
                     1, Qt::AlignVCenter);
  // The handler looks at _props when tapped, not when built, and an empty callback makes the tap
  // do nothing. The refresh and audit report buttons work the same way.
  _export = new KvIconButton(
      {.icon = kPdfIcon, .onTap = [this] { if (_props.onExport) _props.onExport(); }, .size = 34,
       .tooltip = compliance_texts::exportTooltip.in(this)},
      body);
  _refresh = new KvIconButton(
      {.icon = kRefreshIcon, .onTap = [this] { if (_props.onReload) _props.onReload(); }, .size = 34,
       .tooltip = compliance_texts::refreshTooltip.in(this)},
      body);
  heading->addWidget(_export);
  heading->addWidget(_refresh);
  column->addLayout(heading);

  _score = new KvLabel({.text = QString::number(score) + QStringLiteral("/100"),
                        .fontSize = 40,
                        .fontWeight = 700,
                        .color = _scoreColor},
                       body);
  column->addWidget(_score);
  // Divided by 100.0, not 100: an integer division would turn a score such as 72 into 0 and leave
  // the bar empty.
  column->addWidget(new ScoreBar(score / 100.0, _scoreColor, body));

  auto* dots = new QWidget(body);
  auto* wrap = new KvWrapLayout(14, 8, dots);
  // Puts the dot both into the wrapping row and into _dots, so countDots() lists the dots in the
  // order they are shown.
  const auto addDot = [&](ComplianceStatus status, const AuditText& text, const QColor& color) {
    auto* dot = new ComplianceCountDot(color, QString::number(report.countOf(status)) + text.in(this), dots);
    wrap->addWidget(dot);
    _dots << dot;
  };
  addDot(ComplianceStatus::pass, compliance_texts::passCount, theme.pass);
  addDot(ComplianceStatus::warn, compliance_texts::warnCount, theme.warn);
  addDot(ComplianceStatus::fail, compliance_texts::failCount, theme.fail);
  // The three dots above appear even at zero. This one needs at least one unknown check, so
  // countDots() has three or four entries.
  if (report.countOf(ComplianceStatus::unknown) > 0)
    addDot(ComplianceStatus::unknown, compliance_texts::unknownCount, theme.muted);
  column->addWidget(dots, 0, Qt::AlignLeading);

  _auditReport = new KvButton({.label = compliance_texts::auditReport.in(this),
                               .icon = kSparkleIcon,
                               .onPressed = [this] { if (_props.onAuditReport) _props.onAuditReport(); },
                               .primary = true},
                              body);
  _auditReport->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(_auditReport);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new KvCard(body, {.padding = QMargins(20, 18, 20, 20)}, this));
}

QString ComplianceScoreCard::scoreText() const { return _score->text(); }

ComplianceItemCard::ComplianceItemCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  const CompTheme& theme = CompTheme::of(this);
  const ComplianceCheckResult& result = _props.result;
  const ComplianceItemDef& item = result.item;
  _chipColor = theme.statusColor(result.status);
  // The capitals are applied here, so chipText() returns the label as it is drawn, not as the
  // catalogue writes it.
  _chipText = complianceStatusLabel(AppLocalizations::of(this), result.status).toUpper();

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(10);
  titleRow->addWidget(new KvLabel({.text = item.title, .fontSize = 14.5, .fontWeight = 600, .maxLines = 3}, body), 1);
  // Aligned to the top so that the chip stays beside the first line when a long title wraps.
  titleRow->addWidget(new StatusChip(_chipText, _chipColor, body), 0, Qt::AlignTop);
  column->addLayout(titleRow);

  auto* message = new QLabel(result.message, body);
  message->setWordWrap(true);
  message->setTextFormat(Qt::PlainText);
  QFont messageFont = message->font();
  messageFont.setPixelSize(13);
  message->setFont(messageFont);
  QPalette messagePalette = message->palette();
  messagePalette.setColor(QPalette::WindowText, KvTokens::of(this).text);
  message->setPalette(messagePalette);
  column->addWidget(message);
  for (const QString& detail : result.details)
    column->addWidget(monoLabel(QStringLiteral("· ") + detail, theme.muted, 11, body));

  auto* footer = new QHBoxLayout;
  footer->setSpacing(10);
  QString legal = item.legalReference;
  // Medium is the only confidence that adds a remark after the legal reference; with another level
  // the reference stands alone.
  if (item.confidence == ComplianceConfidence::medium)
    legal += QStringLiteral(" · ") + compliance_texts::notFullyVerified.in(this);
  _legal = monoLabel(legal, theme.muted, 11, body);
  footer->addWidget(_legal, 1, Qt::AlignVCenter);
  if (item.kind == ComplianceItemKind::attestation && result.status != ComplianceStatus::pass) {
    // Both conditions are needed for "renew": a warning with a due date, or a failure without one,
    // gets the attest label.
    const bool renew = result.dueDate.has_value() && result.status == ComplianceStatus::fail;
    // The callback receives a reference to the item inside this card. Work that goes on after the
    // card has been replaced needs its own copy.
    _attest = new KvButton({.label = (renew ? compliance_texts::renew : compliance_texts::attest).in(this),
                            .onPressed = [this] { if (_props.onAttest) _props.onAttest(_props.result.item); },
                            .small = true},
                           body);
    footer->addWidget(_attest, 0, Qt::AlignVCenter);
  }
  column->addLayout(footer);

  if (item.checkText) {
    QLabel* check = monoLabel(*item.checkText, theme.muted, 11, body);
    // Replaces the mono font with the card's own in italics; the colour, the wrapping and the
    // plain text format from monoLabel remain.
    QFont f = font();
    f.setPointSizeF(9.5);
    f.setItalic(true);
    check->setFont(f);
    column->addWidget(check);
  }

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new KvCard(body, {.padding = QMargins(18, 14, 18, 14)}, this));
}

QString ComplianceItemCard::legalText() const { return _legal->text(); }

ComplianceInfoBanner::ComplianceInfoBanner(QString text, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  const QColor muted = CompTheme::of(this).muted;
  row->addWidget(new GlyphView(kInfoIcon, muted, 18, this), 0, Qt::AlignTop);
  _label = new KvLabel({.text = std::move(text), .fontSize = 13, .color = muted, .maxLines = 4}, this);
  row->addWidget(_label, 1);
}

QString ComplianceInfoBanner::text() const { return _label->text(); }

void ComplianceInfoBanner::paintEvent(QPaintEvent*) {
  const KvTokens& tokens = KvTokens::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(tokens.line, 1));
  p.setBrush(tokens.raisedSurface);
  // The pen is 1 px wide and centred on the path, so the path is moved in by half a pixel. On a
  // banner 100 px wide it runs from 0.5 to 99.5, and the stroke covers 0 to 100 without being
  // clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

ComplianceErrorCard::ComplianceErrorCard(std::function<void()> onRetry, QWidget* parent) : QWidget(parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new KvLabel({.text = compliance_texts::couldNotRead.in(this), .fontSize = 14, .maxLines = 3}, body),
                    0, Qt::AlignHCenter);
  _retry = new KvButton({.label = compliance_texts::tryAgain.in(this), .onPressed = std::move(onRetry), .small = true},
                        body);
  column->addWidget(_retry, 0, Qt::AlignHCenter);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new KvCard(body, {}, this));
}
