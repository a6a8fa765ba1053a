/*
 * Builds the form for a new booking and shows it in a modal that yields a NewBookingConfig or
 * nothing. The slider holds the duration as a count of steps, and durationMin() turns it back into
 * minutes for both the line on screen and the result. The form is made inside the modal's body
 * builder, while the Save button reaches it through a shared pointer and reads result() at the
 * moment of the press. The start is only displayed here; the caller keeps it for the booking
 * itself.
 */
#include "patients/views/new_booking_dialog.h"

#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>
#include <memory>

#include "base/text/bidi_text.h"
#include "base/text/date_fmt.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

NewBookingForm::NewBookingForm(QDateTime start, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("newBookingForm"));
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* time = new KvLabel({.text = l10n.patientDetail_time(bidi_text::isolated(date_fmt::ymdHm(start))), .fontSize = 14, .fontWeight = 600},
                           this);
  time->setObjectName(QStringLiteral("newBookingTime"));
  column->addWidget(time);
  _duration = new KvLabel({.fontSize = 14}, this);
  _duration->setObjectName(QStringLiteral("newBookingDuration"));
  column->addWidget(_duration);
  _slider = new QSlider(Qt::Horizontal, this);
  _slider->setObjectName(QStringLiteral("newBookingSlider"));
  // Counting steps instead of minutes means that no value between two steps can be chosen: 15 / 15
  // = 1 up to 180 / 15 = 12.
  _slider->setRange(kMinDurationMin / kStepMin, kMaxDurationMin / kStepMin);
  _slider->setSingleStep(1);
  _slider->setPageStep(1);
  _slider->setTickPosition(QSlider::TicksBelow);
  _slider->setTickInterval(1);
  _slider->setValue(kStartDurationMin / kStepMin);
  column->addWidget(_slider);
  _note = new KvTextController(QString(), this);
  auto* note = new KvTextInput({.label = l10n.patientDetail_notes(), .controller = _note, .maxLines = 4}, this);
  note->setObjectName(QStringLiteral("newBookingNote"));
  column->addSpacing(4);
  column->addWidget(note);
  connect(_slider, &QSlider::valueChanged, this, [this] { showDuration(); });
  // The slider got its value before the signal was connected, so the duration line needs this call
  // for its first text.
  showDuration();
}

// Step 2, the one set at the start, gives 30 minutes; step 12 gives 180.
int NewBookingForm::durationMin() const { return _slider->value() * kStepMin; }

void NewBookingForm::showDuration() {
  const QString minutes = QString::number(durationMin());
  _duration->setText(l10n::catalogueFor(this).patientDetail_duration(durationMin()));
  _slider->setToolTip(minutes);
}

NewBookingConfig NewBookingForm::result() const {
  NewBookingConfig config;
  config.durationMin = durationMin();
  const QString note = _note->text().trimmed();
  if (!note.isEmpty()) config.note = note;
  return config;
}

Task<std::optional<NewBookingConfig>> showNewBookingDialog(QWidget* context, QDateTime start) {
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  // The texts are copied into strings that the builders below capture by value, so these do not
  // depend on the catalogue or on `context` when they run.
  const QString cancel = l10n.patientDetail_cancel();
  const QString save = l10n.patientDetail_save();
  const QString title = l10n.patientDetail_newBooking();
  // Both builders share this one slot: the body fills it and Save reads it. The QPointer inside
  // turns null if the form is destroyed before the button is.
  auto form = std::make_shared<QPointer<NewBookingForm>>();
  std::function<QWidget*(const KvModalRoute<NewBookingConfig>&)> body =
      [form, start](const KvModalRoute<NewBookingConfig>& route) {
        auto* made = new NewBookingForm(start, route.context());
        *form = made;
        return made;
      };
  KvModalOptions<NewBookingConfig> options;
  options.width = 440;
  options.actionsBuilder = [form, cancel, save](const KvModalRoute<NewBookingConfig>& route) -> QList<QWidget*> {
    auto* cancelButton = new KvButton({.label = cancel, .onPressed = [route] { route.dismiss(); }});
    cancelButton->setObjectName(QStringLiteral("newBookingCancel"));
    auto* saveButton = new KvButton({.label = save,
                                     .onPressed =
                                         [route, form] {
                                           // Reading the form only now picks up the last slider
                                           // position and note. Without a form the press does
                                           // nothing and the dialog is not popped.
                                           if (*form) route.pop((*form)->result());
                                         },
                                     .primary = true});
    saveButton->setObjectName(QStringLiteral("newBookingSave"));
    return {cancelButton, saveButton};
  };
  Task<std::optional<NewBookingConfig>> showing =
      showKvModal<NewBookingConfig>(context, std::move(body), title, std::move(options));
  std::optional<NewBookingConfig> result = co_await std::move(showing);
  co_return result;
}
