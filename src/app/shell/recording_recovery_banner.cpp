/*
 * Turns the list of interrupted sessions into one counted sentence beside a glyph, on an
 * amber-tinted rounded panel. The constructor, a change of the list and a change of language or
 * parent lead to rebuild(), which takes count, text and visibility together from the list's
 * current value.
 */
#include "shell/recording_recovery_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/kv_tokens.h"

namespace {

constexpr SymbolIcon kRestoreIcon{0xE929};  // history / restore

}  // namespace

RecordingRecoveryBanner::RecordingRecoveryBanner(Sessions* sessions, QWidget* parent)
    : QWidget(parent), _sessions(sessions ? sessions : &RecordingRecoveryService::instance().sessions()) {
  setObjectName(QStringLiteral("recordingRecoveryBanner"));
  auto* row = new QHBoxLayout(this);
  // The bottom margin includes the gap that paintEvent leaves unpainted, so the text sits centred
  // in the panel: 12 above it, 12 below it, then 12 of gap.
  row->setContentsMargins(16, 12, 16, 12 + kGapBelow);
  row->setSpacing(12);
  row->addWidget(new SettingsGlyph({.icon = kRestoreIcon, .color = &KvTokens::amber, .size = 22}, this), 0, Qt::AlignVCenter);
  _label = kvWrapping(new KvLabel({.fontSize = 14, .fontWeight = 600, .color = &KvTokens::text, .maxLines = 3}, this));
  _label->setObjectName(QStringLiteral("recordingRecoveryText"));
  row->addWidget(_label, 1);
  // The label wraps, so the height needed depends on the width given.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Subscribed only after _label is created, because rebuild() writes to it.
  _sub = _sessions->listen([this](const QList<RecoverySession>&) { rebuild(); });
  rebuild();
}

QString RecordingRecoveryBanner::text() const { return _shown > 0 ? _label->text() : QString(); }

void RecordingRecoveryBanner::rebuild() {
  _shown = int(_sessions->value().size());
  _label->setText(_shown > 0 ? l10n::catalogueFor(this).home_recoveryBanner(_shown) : QString());
  // Shown only under a parent: a banner without one would open as a window of its own. A banner
  // given a parent later is shown then (ParentChange).
  if (_shown == 0) hide();
  else if (parentWidget()) show();
  updateGeometry();
}

void RecordingRecoveryBanner::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
}

void RecordingRecoveryBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Ends kGapBelow above the widget's lower edge, matching the larger bottom margin.
  path.addRoundedRect(QRectF(rect().adjusted(0, 0, 0, -kGapBelow)), 12, 12);
  QColor tint = KvTokens::of(this).amber;
  tint.setAlphaF(0.14);
  p.fillPath(path, tint);
}
