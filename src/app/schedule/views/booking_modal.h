// The booking editor: the modal dialog in which a booking of the own register is created, changed
// or cancelled. It writes nothing; the Schedule tab writes what it closes with.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QAbstractButton>
#include <QWidget>
#include <optional>

#include "base/async/task.h"
#include "schedule/booking.h"
#include "schedule/booking_draft.h"
#include "schedule/patient_kv.h"
#include "schedule/schedule_sheet.h"
#include "ui/settings_kit/kv_field.h"

class KvLabel;
class KvTextInput;
class QMouseEvent;
class SettingsGlyph;

// A labelled box of the editor: the caption in small capitals above the value in a monospaced face.
// Tappable boxes open a picker and take the raised-surface colour under the pointer; a read-only
// box shows its value muted on the raised surface. A tappable box is a button (Tab reaches it, the
// pointer, Space, Return and Enter open its picker); a read-only one takes neither clicks nor focus.
class BookingFieldBox : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;
  static constexpr double kBorderWidth = 1.5;

  struct Props {
    QString label;
    QString value;
    std::function<void()> onTap;  // none: read-only
  };

  explicit BookingFieldBox(Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }
  void setProps(Props props);
  bool isHovered() const { return _hovered; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void changeEvent(QEvent* event) override;

 private:
  QFont labelFont() const;
  QFont valueFont() const;

  Props _props;
  bool _hovered = false;
};

// The editor's form: patient and personal id, date, start and end, notes and the message line.
// It follows its draft; the pickers it opens change the draft only once they close with a value.
class BookingModalBody : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of the draft.
  explicit BookingModalBody(BookingDraft* draft, QWidget* parent = nullptr);

  BookingDraft* draft() const { return _draft; }
  KVField<QString>* patientField() const { return _patientField; }
  BookingFieldBox* personalIdBox() const { return _personalIdBox; }
  BookingFieldBox* dateBox() const { return _dateBox; }
  BookingFieldBox* startBox() const { return _startBox; }
  BookingFieldBox* endBox() const { return _endBox; }
  KvTextInput* notesInput() const { return _notes; }
  // Shown only while the draft has a message.
  QWidget* errorRow() const { return _errorRow; }
  KvLabel* errorLabel() const { return _errorLabel; }

 private:
  enum class TimeField { start, end };

  void refresh();
  static Task<void> pickTime(QPointer<BookingModalBody> self, TimeField which);
  static Task<void> pickDate(QPointer<BookingModalBody> self);

  BookingDraft* _draft;
  bool _menuOpen = false;
  bool _picking = false;
  KVField<QString>* _patientField;
  BookingFieldBox* _personalIdBox;
  BookingFieldBox* _dateBox;
  BookingFieldBox* _startBox;
  BookingFieldBox* _endBox;
  KvTextInput* _notes;
  QWidget* _errorRow;
  SettingsGlyph* _errorIcon;
  KvLabel* _errorLabel;
};

// Opens the editor over the window of `context` for `booking` (none: a new booking on the day and
// at the time of `initialDay`) with the clinic's `patients`, 520 pixels wide. Completes with the
// save or cancel result, or with none when the dialog was closed.
Task<std::optional<SheetResult>> showDesktopBookingModal(QWidget* context, std::optional<Booking> booking,
                                                         QDateTime initialDay, QList<PatientKv> patients);
