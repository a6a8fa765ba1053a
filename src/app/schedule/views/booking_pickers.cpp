#include "schedule/views/booking_pickers.h"

#include <QCalendarWidget>
#include <QCoroFuture>
#include <QFuture>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPromise>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <memory>

#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/modal_overlay.h"

namespace booking_pickers {

namespace {

// A value that completes once: with the first pick, or with none when the layer goes first.
template <typename T>
class PickerOutcome {
 public:
  PickerOutcome() : _promise(std::make_shared<QPromise<std::optional<T>>>()) { _promise->start(); }
  QFuture<std::optional<T>> future() const { return _promise->future(); }
  void complete(std::optional<T> value) const {
    if (_promise->future().isFinished()) return;
    _promise->addResult(std::move(value));
    _promise->finish();
  }

 private:
  std::shared_ptr<QPromise<std::optional<T>>> _promise;
};

// The picker's own colours follow the theme it opens in.
void applyThemePalette(QWidget* w) {
  const KvTokens& t = KvTokens::of(w);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, t.surface);
  p.setColor(QPalette::WindowText, t.text);
  p.setColor(QPalette::Base, t.surface);
  p.setColor(QPalette::AlternateBase, t.raisedSurface);
  p.setColor(QPalette::Text, t.text);
  p.setColor(QPalette::Button, t.raisedSurface);
  p.setColor(QPalette::ButtonText, t.text);
  p.setColor(QPalette::Highlight, t.accent);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, t.mutedText);
  w->setPalette(p);
}

ModalOverlay::Options pickerOptions() {
  ModalOverlay::Options options;
  options.barrierDismissible = true;
  options.barrierColor = QColor(0, 0, 0, 60);
  return options;
}

// Closes the picker layer that holds `inside`.
void closeLayerOf(QWidget* inside) {
  for (QWidget* w = inside; w; w = w->parentWidget()) {
    if (auto* layer = qobject_cast<ModalOverlay*>(w)) {
      layer->close();
      return;
    }
  }
}

template <typename T>
Task<std::optional<T>> awaitOutcome(ModalOverlay* overlay, PickerOutcome<T> outcome) {
  if (!overlay) {
    outcome.complete(std::nullopt);
  } else {
    QObject::connect(overlay, &ModalOverlay::closed, overlay, [outcome] { outcome.complete(std::nullopt); });
  }
  QFuture<std::optional<T>> future = outcome.future();
  std::optional<T> value = co_await future;
  co_return value;
}

}  // namespace

Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial) {
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  const QString cancelText = l10n.bookingModal_pickerCancel();
  const QString okText = l10n.bookingModal_pickerOk();
  PickerOutcome<QTime> outcome;
  auto build = [&](QWidget* parent) -> QWidget* {
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    auto* edit = new QTimeEdit(QTime(initial.hour(), initial.minute()), column);
    edit->setObjectName(QString::fromLatin1(kTimeEditName));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setFont(KVText::mono(22).font(edit->font()));
    edit->setAlignment(Qt::AlignCenter);
    edit->setMinimumWidth(160);
    applyThemePalette(edit);
    layout->addWidget(edit, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addStretch(1);
    QPointer<QTimeEdit> editRef(edit);
    auto* cancel = new KvButton({.label = cancelText,
                                 .onPressed =
                                     [outcome, column] {
                                       outcome.complete(std::nullopt);
                                       closeLayerOf(column);
                                     }},
                                column);
    cancel->setObjectName(QString::fromLatin1(kTimeCancelName));
    auto* ok = new KvButton({.label = okText,
                             .onPressed =
                                 [outcome, editRef, column] {
                                   if (editRef) outcome.complete(editRef->time());
                                   closeLayerOf(column);
                                 },
                             .primary = true},
                            column);
    ok->setObjectName(QString::fromLatin1(kTimeOkName));
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    auto* card = new KvCard(column, {}, parent);
    card->setFixedWidth(300);
    return card;
  };
  ModalOverlay* overlay = ModalOverlay::open(context, pickerOptions(), build);
  if (overlay) overlay->setObjectName(QString::fromLatin1(kTimePickerName));
  Task<std::optional<QTime>> waiting = awaitOutcome<QTime>(overlay, outcome);
  std::optional<QTime> picked = co_await std::move(waiting);
  co_return picked;
}

Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, ScheduleDatePickerBounds bounds) {
  const QLocale locale(l10n::catalogueFor(context).localeName());
  PickerOutcome<QDate> outcome;
  auto build = [&](QWidget* parent) -> QWidget* {
    auto* calendar = new QCalendarWidget();
    calendar->setObjectName(QString::fromLatin1(kCalendarName));
    applyThemePalette(calendar);
    calendar->setLocale(locale);
    calendar->setMinimumDate(bounds.first.date());
    calendar->setMaximumDate(bounds.last.date());
    // Opened at the nearest bound when the day lies outside them; nothing is picked by opening.
    calendar->setSelectedDate(bounds.clamp(initial));
    calendar->setGridVisible(false);
    calendar->setMinimumSize(340, 280);
    auto* card = new KvCard(calendar, {.padding = QMargins(16, 16, 16, 16)}, parent);
    QObject::connect(calendar, &QCalendarWidget::clicked, card, [outcome, card](QDate date) {
      outcome.complete(date);
      closeLayerOf(card);
    });
    return card;
  };
  ModalOverlay* overlay = ModalOverlay::open(context, pickerOptions(), build);
  if (overlay) overlay->setObjectName(QString::fromLatin1(kDatePickerName));
  Task<std::optional<QDate>> waiting = awaitOutcome<QDate>(overlay, outcome);
  std::optional<QDate> picked = co_await std::move(waiting);
  co_return picked;
}

}  // namespace booking_pickers
