/*
 * Shows the dialog that creates or edits a booking and gives back how it ended. The editable state
 * lives in a BookingDraft owned by the dialog's body: fields and pickers write to the draft, its
 * changed signal runs refresh, and refresh copies the draft back into the fields. The save button
 * sits outside the body and reaches the same draft through a shared guarded pointer. The pickers
 * are detached coroutines that may outlast the body, so they hold it by QPointer and check it
 * after each await.
 */
#include "schedule/views/booking_modal.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>
#include <memory>
#include <utility>

#include "base/text/bidi_text.h"
#include "base/text/date_fmt.h"
#include "base/time/app_clock.h"
#include "schedule/views/booking_pickers.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr int kPadH = 14;
constexpr int kPadV = 10;
constexpr int kLineGap = 2;
constexpr double kLabelSize = 10.5;
constexpr double kValueSize = 15;
constexpr int kFieldGap = 12;
constexpr int kRowGap = 16;
// Used as the top margin inside the error row, so the gap disappears together with the row.
constexpr int kErrorGap = 12;
constexpr double kErrorSize = 12.5;
constexpr int kModalWidth = 520;
constexpr SymbolIcon kCancelIcon{0xE615};    // event_busy
constexpr SymbolIcon kSaveIcon{0xE5CA};      // check

// Always 24-hour with leading zeros, whatever the locale: five past nine reads "09:05".
QString hm(QTime time) { return time.toString(QStringLiteral("HH:mm")); }

}  // namespace

// ---- BookingFieldBox ----

BookingFieldBox::BookingFieldBox(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  setAttribute(Qt::WA_Hover);
  setProperty(keyboard_focus::kCornerRadiusProperty, kRadius);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!_props.onTap) return;
    // Runs a copy, because the handler may lead to setProps, which replaces _props and would
    // destroy the function while it is running.
    const std::function<void()> onTap = _props.onTap;
    onTap();
  });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Passes a copy of the props just stored, so that cursor, focus policy and accessible texts are
  // set in one place for the first and for later values.
  setProps(_props);
}

// Whether onTap is set decides the box's whole behaviour: without it the box is read-only, takes
// no focus and shows the arrow cursor.
void BookingFieldBox::setProps(Props props) {
  _props = std::move(props);
  setCursor(_props.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(_props.onTap ? Qt::TabFocus : Qt::NoFocus);
  setAccessibleName(_props.label);
  setAccessibleDescription(_props.value);
  // A box turned read-only drops its highlight, so it does not come back highlighted if it becomes
  // tappable again.
  if (!_props.onTap) _hovered = false;
  updateGeometry();
  update();
}

QFont BookingFieldBox::labelFont() const { return kv_paint::font(this, kLabelSize, 700, 0.6); }
QFont BookingFieldBox::valueFont() const { return KVText::mono(kValueSize).font(font()); }

QSize BookingFieldBox::sizeHint() const {
  const QFontMetricsF label(labelFont());
  const QFontMetricsF value(valueFont());
  // Measures the label in upper case because that is how it is painted; the wider of the two lines
  // sets the width.
  const double w = qMax(label.horizontalAdvance(_props.label.toUpper()), value.horizontalAdvance(_props.value));
  // Rounded up, plus one spare pixel: text 100.2 wide gives 129 + 1 = 130, which leaves 102
  // between the paddings. The height must count the same parts as paintEvent.
  return {qCeil(2 * kPadH + w) + 1, qCeil(2 * kPadV + label.height() + kLineGap + value.height())};
}

// May shrink to 68 pixels wide, where longer text is elided; the height never gives way, so both
// lines stay whole.
QSize BookingFieldBox::minimumSizeHint() const { return {2 * kPadH + 40, sizeHint().height()}; }

void BookingFieldBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const KvTokens& t = KvTokens::of(this);
  const bool readOnly = !_props.onTap;
  // Read-only and hovered boxes share the raised fill; the muted value colour below tells a
  // read-only one apart.
  const QColor fill = readOnly || _hovered ? t.raisedSurface : t.surface;
  kv_paint::paintBox(painter, rect(), kRadius, fill, t.line, kBorderWidth);

  const QFont label = labelFont();
  const QFont value = valueFont();
  const QFontMetricsF labelMetrics(label);
  const QFontMetricsF valueMetrics(value);
  const double top = (height() - (labelMetrics.height() + kLineGap + valueMetrics.height())) / 2;
  // A box narrower than its paddings gets a text width of zero instead of a negative one.
  const double textWidth = qMax(0, width() - 2 * kPadH);
  const auto visual = [this](const QRectF& r) {
    return QRectF(QStyle::visualRect(layoutDirection(), rect(), r.toAlignedRect()));
  };
  const QRectF labelRect(kPadH, top, textWidth, labelMetrics.height());
  const QRectF valueRect(kPadH, top + labelMetrics.height() + kLineGap, textWidth, valueMetrics.height());
  const int start = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  painter.setFont(label);
  painter.setPen(t.mutedText);
  painter.drawText(visual(labelRect), start,
                   labelMetrics.elidedText(_props.label.toUpper(), Qt::ElideRight, labelRect.width()));
  painter.setFont(value);
  painter.setPen(readOnly ? t.mutedText : t.text);
  painter.drawText(visual(valueRect), start, valueMetrics.elidedText(_props.value, Qt::ElideRight, valueRect.width()));
}

void BookingFieldBox::enterEvent(QEnterEvent* event) {
  if (_props.onTap) {
    _hovered = true;
    update();
  }
  QAbstractButton::enterEvent(event);
}

void BookingFieldBox::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// Refuses the mouse on a read-only box, so it is neither pressed nor clicked. The check in the
// clicked handler is still needed for click() called from code, which does not pass through here.
bool BookingFieldBox::hitButton(const QPoint& pos) const { return _props.onTap && rect().contains(pos); }

void BookingFieldBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    // The fonts derive from the widget's own, so a font change alters the size hint and the layout
    // has to ask for it again.
    updateGeometry();
    update();
  }
  QAbstractButton::changeEvent(event);
}

// ---- BookingModalBody ----

BookingModalBody::BookingModalBody(BookingDraft* draft, QWidget* parent) : QWidget(parent), _draft(draft) {
  // Takes ownership: the draft is deleted with the body, so nobody else may delete it or keep a
  // bare pointer to it.
  _draft->setParent(this);
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QPointer<BookingModalBody> self(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _patientField = new KVField<QString>({}, this);
  _patientField->setObjectName(QStringLiteral("bookingPatient"));
  _patientField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Has no onTap, which makes it read-only; its value follows the chosen patient.
  _personalIdBox = new BookingFieldBox({.label = l10n.bookingModal_personalId()}, this);
  _personalIdBox->setObjectName(QStringLiteral("bookingPersonalId"));
  auto* patientRow = new QHBoxLayout();
  patientRow->setSpacing(kFieldGap);
  patientRow->addWidget(_patientField, 1);
  patientRow->addWidget(_personalIdBox, 1);
  column->addLayout(patientRow);
  column->addSpacing(kRowGap);

  // The label and onTap are set here once. The refresh starts from the box's current props and
  // replaces just the value, so both survive it.
  _dateBox = new BookingFieldBox({.label = l10n.bookingModal_date(),
                                  .onTap = [self] { detach(pickDate(self), "booking editor: date picker"); }},
                                 this);
  _dateBox->setObjectName(QStringLiteral("bookingDate"));
  _startBox = new BookingFieldBox(
      {.label = l10n.bookingModal_start(),
       .onTap = [self] { detach(pickTime(self, TimeField::start), "booking editor: start picker"); }},
      this);
  _startBox->setObjectName(QStringLiteral("bookingStart"));
  _endBox = new BookingFieldBox(
      {.label = l10n.bookingModal_end(),
       .onTap = [self] { detach(pickTime(self, TimeField::end), "booking editor: end picker"); }},
      this);
  _endBox->setObjectName(QStringLiteral("bookingEnd"));
  auto* timeRow = new QHBoxLayout();
  timeRow->setSpacing(kFieldGap);
  timeRow->addWidget(_dateBox, 1);
  timeRow->addWidget(_startBox, 1);
  timeRow->addWidget(_endBox, 1);
  column->addLayout(timeRow);
  column->addSpacing(kRowGap);

  _notes = new KvTextInput({.label = l10n.bookingModal_notes(),
                            .controller = _draft->notes(),
                            .hint = l10n.bookingModal_notesHint(),
                            .maxLines = 3},
                           this);
  _notes->setObjectName(QStringLiteral("bookingNotes"));
  column->addWidget(_notes);

  _errorRow = new QWidget(this);
  _errorRow->setObjectName(QStringLiteral("bookingError"));
  auto* errorLine = new QHBoxLayout(_errorRow);
  errorLine->setContentsMargins(0, kErrorGap, 0, 0);
  errorLine->setSpacing(6);
  _errorIcon = new SettingsGlyph({.icon = kErrorIcon, .color = &KvTokens::amber, .size = 16}, _errorRow);
  _errorLabel = new KvLabel({.fontSize = kErrorSize, .fontWeight = 500, .color = &KvTokens::amber, .maxLines = 3},
                            _errorRow);
  errorLine->addWidget(_errorIcon, 0, Qt::AlignTop);
  errorLine->addWidget(_errorLabel, 1);
  column->addWidget(_errorRow);

  connect(_draft, &BookingDraft::changed, this, &BookingModalBody::refresh);
  // The fields above were created without values; this first run fills them and hides the error
  // row when the draft has no error.
  refresh();
}

// Rebuilds the view from the draft and _menuOpen alone, so it may run at any time and repeatedly.
// State kept only in a field's props would be lost for the patient field, whose props are built
// anew each time.
void BookingModalBody::refresh() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const std::optional<PatientKv>& patient = _draft->patient();
  QPointer<BookingModalBody> self(this);

  KVField<QString>::Props field;
  field.label = l10n.bookingModal_patient();
  field.valueText = patient ? patient->displayName : QString();
  field.open = _menuOpen;
  for (const PatientKv& listed : _draft->patients()) {
    field.items << KVFieldItem<QString>{
        .value = listed.id, .label = listed.displayName, .subtitle = bidi_text::isolated(listed.personalId)};
  }
  // A patient missing from the list (placeholder id "") or no patient marks no row.
  field.selectedValue = patient && !patient->id.isEmpty() ? patient->id : QStringLiteral("\x01");
  field.onToggle = [self] {
    if (!self) return;
    self->_menuOpen = !self->_menuOpen;
    // The open state is not part of the draft, so no changed signal follows and the view has to be
    // refreshed by hand.
    self->refresh();
  };
  field.onSelect = [self](const KVFieldItem<QString>& item) {
    if (!self) return;
    // Cleared before the choice, because the refresh that choosePatient sets off reads this flag
    // and would otherwise keep the menu open.
    self->_menuOpen = false;
    self->_draft->choosePatient(item.value);  // announces the change, which refreshes the view
  };
  field.onClose = [self] {
    // After a selection or a toggle the flag is already false, so a close reported then causes no
    // second refresh.
    if (!self || !self->_menuOpen) return;
    self->_menuOpen = false;
    self->refresh();
  };
  _patientField->setProps(std::move(field));

  BookingFieldBox::Props personalId = _personalIdBox->props();
  // The number reads in its own direction in the Arabic interface.
  personalId.value = patient ? bidi_text::isolated(patient->personalId) : l10n.bookingModal_noPersonalId();
  _personalIdBox->setProps(std::move(personalId));

  BookingFieldBox::Props date = _dateBox->props();
  date.value = bidi_text::isolated(date_fmt::ymd(_draft->date()));
  _dateBox->setProps(std::move(date));
  BookingFieldBox::Props start = _startBox->props();
  start.value = hm(_draft->start());
  _startBox->setProps(std::move(start));
  BookingFieldBox::Props end = _endBox->props();
  // The end a save stores; on a later day with its date, so a length past midnight shows as it is.
  const QDateTime savedEnd = _draft->savedEnd();
  // For a booking on 3 May whose saved end is 4 May 00:30, the box shows that date followed by
  // 00:30. An end on the same day shows the time alone, and so does a length of zero or less,
  // taken from end() rather than from the saved end.
  end.value = savedEnd.date() == _draft->date().date() || _draft->lengthMin() <= 0
                  ? hm(_draft->end())
                  : bidi_text::isolated(date_fmt::ymd(savedEnd) + QLatin1Char(' ') + hm(savedEnd.time()));
  _endBox->setProps(std::move(end));

  const std::optional<BookingDraftError>& error = _draft->error();
  // The text is set before the row is shown, so the card is measured with the right message.
  // Without an error the old text stays in the hidden label.
  if (error) {
    _errorLabel->setText(*error == BookingDraftError::selectPatient ? l10n.bookingModal_selectPatient()
                                                                     : l10n.bookingModal_endAfterStart());
  }
  // isVisibleTo asks whether the row would show once the body does. isVisible would be false
  // during the constructor's refresh, so the row would not be hidden there and would appear empty
  // with the body.
  if (_errorRow->isVisibleTo(this) != error.has_value()) {
    _errorRow->setVisible(error.has_value());
    // The dialog sizes its card to the body: a new message line makes the card taller instead of
    // hiding below the fold.
    if (KvModalPage* page = KvModalPage::find(this)) page->bodyScroll()->updateGeometry();
  }
}

// Takes a QPointer instead of using this, since the dialog can close while the picker is open.
// _picking is shared with pickDate, so while one picker is open a tap on any of the three boxes
// does nothing.
Task<void> BookingModalBody::pickTime(QPointer<BookingModalBody> self, TimeField which) {
  if (!self || self->_picking) co_return;
  self->_picking = true;
  const QTime current = which == TimeField::start ? self->_draft->start() : self->_draft->end();
  QWidget* field = which == TimeField::start ? static_cast<QWidget*>(self->_startBox) : self->_endBox;
  Task<std::optional<QTime>> picking = booking_pickers::pickTime(field, current);
  const std::optional<QTime> picked = co_await std::move(picking);
  if (!self) co_return;
  // Released before the result is looked at, so a cancelled picker also lets the next one open.
  // The check for a deleted body has to come first.
  self->_picking = false;
  if (!picked) co_return;
  if (which == TimeField::start) {
    self->_draft->pickStart(*picked);
  } else {
    self->_draft->pickEnd(*picked);
  }
}

Task<void> BookingModalBody::pickDate(QPointer<BookingModalBody> self) {
  if (!self || self->_picking) co_return;
  self->_picking = true;
  // The bounds come from the moment of opening and are not widened for a day outside them.
  const ScheduleDatePickerBounds bounds = ScheduleDatePickerBounds::around(AppClock::now());
  QWidget* field = self->_dateBox;
  // Read before the await; once the picker returns, the body and its draft may be gone.
  const QDate initial = self->_draft->date().date();
  Task<std::optional<QDate>> picking = booking_pickers::pickDate(field, initial, bounds);
  const std::optional<QDate> picked = co_await std::move(picking);
  if (!self) co_return;
  self->_picking = false;
  if (picked) self->_draft->pickDate(*picked);
}

// ---- showDesktopBookingModal ----

Task<std::optional<SheetResult>> showDesktopBookingModal(QWidget* context, std::optional<Booking> booking,
                                                         QDateTime initialDay, QList<PatientKv> patients) {
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  const bool edit = booking.has_value();
  // Texts are looked up now and copied into the builders below, which then need neither the
  // context nor the catalogue when they run.
  const QString title = edit ? booking->patientName : l10n.bookingModal_bookAppointment();
  const QString eyebrow =
      edit ? l10n.bookingModal_bookingOn(date_fmt::weekdayDayMonthYear(booking->start.toLocalTime(), l10n.localeName()))
           : l10n.bookingModal_newBooking();
  const QString cancelText = l10n.bookingModal_cancelBooking();
  const QString closeText = l10n.bookingModal_close();
  const QString saveText = edit ? l10n.bookingModal_saveChanges() : l10n.bookingModal_bookAppointment();

  // The body owns the draft; the save button reaches it through this.
  auto drafted = std::make_shared<QPointer<BookingDraft>>();
  std::function<QWidget*(const KvModalRoute<SheetResult>&)> builder =
      [drafted, booking, initialDay, patients](const KvModalRoute<SheetResult>& route) -> QWidget* {
    // Created without a parent; the body adopts it in its constructor, and the guarded pointer
    // turns null when the body deletes it.
    auto* draft = new BookingDraft(patients, booking, initialDay);
    *drafted = draft;
    return new BookingModalBody(draft, route.context());
  };
  KvModalOptions<SheetResult> options;
  options.width = kModalWidth;
  options.eyebrow = eyebrow;
  // An edit gets cancel, gap, close and save; a new booking gets close and save. The expanding gap
  // pushes the destructive button away from the other two.
  options.actionsBuilder = [=](const KvModalRoute<SheetResult>& route) {
    QList<QWidget*> actions;
    if (edit) {
      auto* cancel = new KvButton({.label = cancelText,
                                   .icon = kCancelIcon,
                                   .onPressed = [route] { route.pop(SheetResult::cancelResult); },
                                   .destructive = true},
                                  route.context());
      cancel->setObjectName(QStringLiteral("bookingCancel"));
      auto* gap = new QWidget(route.context());
      gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      actions << cancel << gap;
    }
    auto* close = new KvButton({.label = closeText, .onPressed = [route] { route.dismiss(); }}, route.context());
    close->setObjectName(QStringLiteral("bookingClose"));
    auto* save = new KvButton({.label = saveText,
                               .icon = kSaveIcon,
                               .onPressed =
                                   [route, drafted] {
                                     // Looked up at the press, not when the button is built, so it
                                     // does not matter whether the body or the actions are built
                                     // first.
                                     BookingDraft* draft = drafted->data();
                                     if (!draft) return;
                                     // When trySave gives no result the dialog stays open with the
                                     // user's input.
                                     if (std::optional<SheetResult> result = draft->trySave()) route.pop(*result);
                                   },
                               .primary = true},
                              route.context());
    save->setObjectName(QStringLiteral("bookingSave"));
    actions << close << save;
    return actions;
  };
  // This is an ordinary function, not a coroutine, so everything above runs during the call itself
  // and the returned task is the dialog's own.
  return showKvModal<SheetResult>(context, builder, title, options);
}
