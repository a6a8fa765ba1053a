/*
 * Turns one recording row into a clickable tile and updates it cheaply when the row changes.
 * lookOf() condenses the row into a plain Look, the constructor builds the child widgets from it,
 * and showInPlace() later applies a new Look to those widgets or returns false when the caller
 * needs a fresh tile. The background depends on the selection in _look and on _hover, which the
 * enter and leave events maintain. The meta label keeps its full line and shortens it only while
 * painting.
 */
#include "recordings/views/recordings_master_row_tile.h"

#include <QGridLayout>
#include <algorithm>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "base/text/date_fmt.h"
#include "recordings/views/recordings_state_chip.h"
#include "ui/kv/kv_avatar.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"

namespace {

const QString kRowMetaSeparator = QStringLiteral(" · ");

// The meta line of a row: drawn elided at the day, in the reading direction of the row.
class RowMetaLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Worked out from the current width at each call, so a resize needs no stored text to be
  // refreshed.
  QString shown() const { return RecordingsMasterRowTile::elidedMeta(text(), fontMetrics(), contentsRect().width()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.setLayoutDirection(layoutDirection());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter);
    p.drawText(contentsRect(), int(align) | Qt::TextSingleLine, shown());
  }
};

}  // namespace

QString RecordingsMasterRowTile::elidedMeta(const QString& meta, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(meta) <= width) return meta;
  const qsizetype cut = meta.indexOf(kRowMetaSeparator);
  // A line of one part, such as a duration alone, has no separator and is cut at its end.
  if (cut < 0) return metrics.elidedText(meta, Qt::ElideRight, width);
  // The day gives way first; the time and the duration after it stay whole.
  const QString tail = meta.mid(cut);
  // With a width of 150 and a tail of 110, the day gets 40. A tail wider than the label makes the
  // room negative; it is then taken as 0, the day shrinks to a lone ellipsis and the line may run
  // past the width.
  const int room = width - metrics.horizontalAdvance(tail);
  const QString day = metrics.elidedText(meta.left(cut), Qt::ElideRight, std::max(room, 0));
  return (day.isEmpty() ? QStringLiteral("…") : day) + tail;
}

QString RecordingsMasterRowTile::metaShown() const {
  // The cast holds because the constructor creates _meta as a RowMetaLabel and nothing else
  // assigns it.
  return _meta ? static_cast<const RowMetaLabel*>(_meta)->shown() : QString();
}

RecordingsMasterRowTile::RecordingsMasterRowTile(const RecordingsMasterRow& row, const QString& localeTag,
                                                 bool selected, std::function<void()> onTap, QWidget* parent)
    : RecordingsMasterRowTile(row.id(), lookOf(row, localeTag, selected), std::move(onTap), parent) {}

RecordingsMasterRowTile::RecordingsMasterRowTile(QString rowId, Look look, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _rowId(std::move(rowId)), _look(std::move(look)), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("recordingsRow"));
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setProperty(keyboard_focus::kCornerRadiusProperty, kRadius);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The tap may rebuild the list that holds this row: it runs once the click is over.
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The queued call carries its own copy of the action and is bound to this tile: if the tile is
    // destroyed before the event loop gets to it, the call is dropped.
    if (_onTap) QMetaObject::invokeMethod(this, _onTap, Qt::QueuedConnection);
  });
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  // Read from the member, because the parameter look has already been moved from.
  const QString& name = _look.name;
  const bool unlinked = name.isEmpty();

  // The avatar, then the title with the state chip at its end and, below both, the meta line: the
  // meta line has the whole width beside the avatar, so a day, time and duration show whole.
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setHorizontalSpacing(12);
  layout->setVerticalSpacing(2);
  layout->addWidget(new KvAvatar({unlinked ? QString() : name, kAvatarSize}, this), 0, 0, 2, 1, Qt::AlignVCenter);

  _title = new KvLabel({.text = unlinked ? l10n.recordings_tab_unlinked() : name,
                        .fontSize = 14,
                        .fontWeight = 600,
                        .color = unlinked ? KvColor(&KvTokens::mutedText) : KvColor(&KvTokens::text),
                        .italic = unlinked},
                       this);
  // Ignored drops the title's preferred width, so a long name cannot push the chip out; the title
  // gets whatever the stretching column has left.
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(_title, 0, 1, Qt::AlignVCenter);
  setAccessibleName(_title->text());
  setAccessibleDescription(_look.meta);
  if (!_look.meta.isEmpty()) {
    _meta = new RowMetaLabel(_look.meta, this);
    _meta->setTextFormat(Qt::PlainText);
    _meta->setObjectName(QStringLiteral("recordingsRowMeta"));
    KVText::mono(11.5, KvTokens::of(parent ? parent : this).mutedText).applyTo(_meta);
    _meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // An explicit minimum overrides the label's own, which would follow the full text and keep the
    // row from getting narrow enough to elide.
    _meta->setMinimumWidth(1);
    layout->addWidget(_meta, 1, 1, 1, 2);
  }
  layout->setColumnStretch(1, 1);
  _chip = new RecordingsStateChip(_look.state, this);
  _chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(_chip, 0, 2, Qt::AlignVCenter);
}

bool RecordingsMasterRowTile::showInPlace(const Look& look) {
  // The avatar, the title and the presence of a meta label are settled in the constructor, so a
  // change in these cannot be shown here. The test comes before any change: a tile that returns
  // false is untouched.
  if (look.name != _look.name || look.localeTag != _look.localeTag || look.meta.isEmpty() != _look.meta.isEmpty())
    return false;
  _chip->setState(look.state);
  // Compared with the old look, so this must run before _look is replaced below.
  if (_meta && look.meta != _look.meta) {
    _meta->setText(look.meta);
    setAccessibleDescription(look.meta);
  }
  _look = look;
  update();
  return true;
}

RecordingsMasterRowTile::Look RecordingsMasterRowTile::lookOf(const RecordingsMasterRow& row, const QString& localeTag,
                                                             bool selected) {
  return {.name = row.patientName(),
          .state = row.state(),
          .meta = metaParts(row, localeTag).join(kRowMetaSeparator),
          .localeTag = localeTag,
          .selected = selected};
}

QStringList RecordingsMasterRowTile::metaParts(const RecordingsMasterRow& row, const QString& localeTag) {
  QStringList parts;
  // A dated row gives a day and a time in local time, two parts before the optional duration. An
  // undated row without a duration gives an empty list, hence an empty meta line and no meta
  // label.
  if (row.isDated()) {
    const QDateTime local = row.date().toLocalTime();
    parts << date_fmt::localizedPattern(local, localeTag, QStringLiteral("EEE d MMM")) << date_fmt::hm(local);
  }
  const QString duration = row.durationLabel();
  if (!duration.isEmpty()) parts << duration;
  return parts;
}

void RecordingsMasterRowTile::paintEvent(QPaintEvent*) {
  const KvTokens& tokens = KvTokens::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget: a
  // width of 40 gives edges at 0.5 and 39.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Selection wins over hover; a row with neither paints no background.
  if (_look.selected) {
    p.setPen(QPen(tokens.accent, 1));
    p.setBrush(tokens.accentTint);
    p.drawRoundedRect(box, kRadius, kRadius);
  } else if (_hover) {
    p.setPen(Qt::NoPen);
    p.setBrush(tokens.raisedSurface);
    p.drawRoundedRect(box, kRadius, kRadius);
  }
}

void RecordingsMasterRowTile::enterEvent(QEnterEvent* event) {
  _hover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void RecordingsMasterRowTile::leaveEvent(QEvent* event) {
  _hover = false;
  update();
  QAbstractButton::leaveEvent(event);
}


