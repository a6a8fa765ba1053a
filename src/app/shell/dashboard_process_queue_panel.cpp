/*
 * Shows the process-queue button and, while a step label is present, a card with the running step
 * and its progress. Two notifiers from the props drive the card: a new label goes through
 * rebuildProgress, which creates, updates or removes it, while a new value goes only through
 * refreshValue, which touches the bar and the percentage. The notifiers are not owned here and
 * either may be null.
 */
#include "shell/dashboard_process_queue_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/circular_progress_indicator.h"
#include "ui/theme/symbol_icons.h"
#include "ui/widgets/view_helpers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

DashboardProcessQueuePanel::DashboardProcessQueuePanel(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("processQueuePanel"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(12);
  // The subscriptions are kept in members because the callbacks capture this. The first state is
  // not awaited from them: rebuildProgress reads the current values at the end.
  if (_props.progressLabel) _labelSub = _props.progressLabel->listen([this](const QString&) { rebuildProgress(); });
  if (_props.progressValue)
    _valueSub = _props.progressValue->listen([this](const std::optional<double>&) { refreshValue(); });
  buildButton();
  rebuildProgress();
}

KvButton* DashboardProcessQueuePanel::button() const { return _button; }
QWidget* DashboardProcessQueuePanel::progressCard() const { return _card; }
QProgressBar* DashboardProcessQueuePanel::progressBar() const { return _bar; }
QLabel* DashboardProcessQueuePanel::stepLabel() const { return _label; }
QLabel* DashboardProcessQueuePanel::percentLabel() const { return _percent; }

void DashboardProcessQueuePanel::setProps(Props props) {
  // Compared before the move below, which overwrites the old pointers. With the same notifiers the
  // existing subscriptions stay.
  const bool sameNotifiers =
      props.progressLabel == _props.progressLabel && props.progressValue == _props.progressValue;
  _props = std::move(props);
  if (!sameNotifiers) {
    // The callbacks read the notifiers through _props, so the new props must already be in place
    // here.
    _labelSub = _props.progressLabel ? _props.progressLabel->listen([this](const QString&) { rebuildProgress(); })
                                     : Subscription();
    _valueSub = _props.progressValue
                    ? _props.progressValue->listen([this](const std::optional<double>&) { refreshValue(); })
                    : Subscription();
  }
  // Run even with unchanged notifiers, since the recording state or the button's visibility may
  // differ.
  buildButton();
  rebuildProgress();
}

// Brings the button in line with the props: removed when it is not wanted, updated when it exists,
// created otherwise.
void DashboardProcessQueuePanel::buildButton() {
  if (!_props.showButton) {
    delete _button;
    return;
  }
  // Disabled while a visit is recorded: a button without an action ignores the pointer.
  std::function<void()> action;
  if (!_props.isRecording) {
    // The callback is looked up in _props at the time of the press, so a press uses the latest one
    // and an empty one does nothing.
    action = [this] {
      if (_props.onPressed) _props.onPressed();
    };
  }
  KvButton::Props button{l10n::catalogueFor(this).shell_processButton(), kFlaskIcon, std::move(action), false, false, false};
  if (_button) {
    _button->setProps(std::move(button));
  } else {
    _button = new KvButton(std::move(button), this);
    _button->setObjectName(QStringLiteral("processQueueButton"));
    // Position 0 keeps the button above the card, even when it is created while a card is already
    // shown.
    _column->insertWidget(0, _button, 0, Qt::AlignLeft);
  }
  _button->setEnabled(!_props.isRecording);
}

// An empty label, or no label notifier, means that nothing is running and takes the card away,
// whatever the progress value says.
void DashboardProcessQueuePanel::rebuildProgress() {
  const QString label = _props.progressLabel ? _props.progressLabel->value() : QString();
  if (label.isEmpty()) {
    delete _card;
    return;
  }
  // The widgets are built once per card; later labels only change texts and colours, so the
  // spinner is not restarted at every step.
  if (!_card) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* spinner = new CircularProgressIndicator(content);
    spinner->setFixedSize(18, 18);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    _label = new QLabel(content);
    _label->setObjectName(QStringLiteral("processQueueStep"));
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    row->addWidget(_label, 1);
    column->addLayout(row);
    _bar = new QProgressBar(content);
    _bar->setObjectName(QStringLiteral("processQueueProgress"));
    _bar->setTextVisible(false);
    _bar->setFixedHeight(4);
    column->addWidget(_bar);
    _percent = new QLabel(content);
    _percent->setTextFormat(Qt::PlainText);
    _percent->setObjectName(QStringLiteral("processQueuePercent"));
    _percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(_percent);
    _card = new KvCard(content, {QMargins(16, 14, 16, 14), {}, false}, this);
    _card->setObjectName(QStringLiteral("processQueueCard"));
    _column->addWidget(_card);
  }
  // Colours and font are set on each pass, not just at creation, because changeEvent relies on
  // this method to apply a new theme.
  const KvTokens& tokens = KvTokens::of(this);
  QFont font = _label->font();
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  _label->setFont(font);
  _label->setStyleSheet(QStringLiteral("color: %1;").arg(cssArgb(tokens.text)));
  _label->setText(label);
  _percent->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(cssArgb(tokens.mutedText)));
  _bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                     " QProgressBar::chunk { background: %2; border-radius: 2px; }")
                          .arg(cssArgb(tokens.line), cssArgb(tokens.accent)));
  // A new card has neither range nor percentage yet, so the current value is read at once rather
  // than at its next change.
  refreshValue();
}

void DashboardProcessQueuePanel::refreshValue() {
  // Values can arrive while no label is set and so no card exists.
  if (!_bar) return;
  const std::optional<double> value = _props.progressValue ? _props.progressValue->value() : std::nullopt;
  if (value) {
    // A thousand steps make the bar move more finely than whole percents: 0.375 sets it to 375,
    // while the text is rounded to 38%.
    _bar->setRange(0, 1000);
    _bar->setValue(int(std::lround(std::clamp(*value, 0.0, 1.0) * 1000)));
    _percent->setText(QString::number(std::lround(*value * 100)) + QLatin1Char('%'));
    _percent->show();
  } else {
    // An equal minimum and maximum of 0 is how QProgressBar shows work of unknown length; the
    // percentage is hidden with it.
    _bar->setRange(0, 0);  // indeterminate
    _percent->clear();
    _percent->hide();
  }
}

// The style sheets hold fixed colours, so a palette change has to write them again. Without a card
// there is nothing to recolour.
void DashboardProcessQueuePanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && _card) rebuildProgress();
}
