// The three sections of the patient page, one under the other: the health-declaration answers
// (shown, or edited in one field per question), the patient's cloud recordings a page at a time,
// and the patient's bookings, upcoming and past. Each is a stateless view of its inputs; the page
// owns the state and the actions and makes a section again when its inputs change.
#pragma once

#include <QList>
#include <QString>
#include <QHash>
#include <QWidget>
#include <functional>
#include <utility>

#include "cloud/firestore/doc_value.h"
#include "recordings/recording_item.h"
#include "schedule/booking.h"

class KvTextController;

class PatientHealthDeclarationSection : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    DocMap answers;
    // The question each answer key stands for; a key without an entry shows as itself.
    QHash<QString, QString> questionLabels;
    bool editing = false;
    QList<std::pair<QString, KvTextController*>> controllers;
    std::function<void()> onEdit;
    std::function<void()> onSave;
    std::function<void()> onCancel;
    std::function<void()> onSendReminder;
  };
  // `parent` should be inside the window, so that the section takes its theme as it is made.
  explicit PatientHealthDeclarationSection(Props props, QWidget* parent);
};

class PatientRecordingsSection : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QList<PatientRecording> recordings;  // of the current page
    bool loading = false;
    int pageIndex = 0;
    int pageSize = 5;
    bool canGoPrevious = false;
    bool canGoNext = false;
    std::function<void()> onPrevious;
    std::function<void()> onNext;
    std::function<void(const PatientRecording&)> onOpen;
  };
  explicit PatientRecordingsSection(Props props, QWidget* parent);
};

class PatientBookingsSection : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QList<Booking> upcoming;  // earliest first
    QList<Booking> past;      // newest first
    std::function<void()> onPlanBooking;
  };
  explicit PatientBookingsSection(Props props, QWidget* parent);
};
