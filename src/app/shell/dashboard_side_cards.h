// The two cards beside the recorder on the Home tab. The today card lists the day's bookings of the
// clinic's own register (live, earliest first; those that have begun drawn faded) with a button to
// the schedule. The recent card lists the four newest on-device recordings with their state chip
// and a button to the recordings tab, and follows the pipeline's job list; a tap on a row opens
// that recording's detail page.
#pragma once

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/value_notifier.h"
#include "jobs/local_recording_job.h"
#include "schedule/booking.h"

class KvEyebrow;
class KvLabel;
class QVBoxLayout;

class DashboardTodayCard : public QWidget {
  Q_OBJECT
 public:
  using WatchDay = std::function<Stream<QList<Booking>>(const QDateTime& moment)>;
  DashboardTodayCard(WatchDay watchDay, std::function<void(const QString&)> onNavigate, QWidget* parent = nullptr);

  // Redraws the date, the count and which bookings have begun.
  void refresh();
  const QList<Booking>& bookings() const { return _bookings; }
  // The rows shown, in order; a faded row's opacity is 0.5.
  QList<QWidget*> rows() const { return _rows; }
  // True when the day's register could not be watched (no current cloud user): the card shows a
  // request to sign in in place of the list.
  bool signedOut() const { return _signedOut; }

 private:
  void rebuildRows();

  std::function<void(const QString&)> _onNavigate;
  Subscription _sub;
  QList<Booking> _bookings;
  QList<bool> _begun;
  bool _signedOut = false;
  KvEyebrow* _eyebrow;
  KvLabel* _count;
  QVBoxLayout* _list;
  KvLabel* _empty;
  QList<QWidget*> _rows;
};

class DashboardRecentCard : public QWidget {
  Q_OBJECT
 public:
  // `signedIn` false: no row and no patient shows, only a request to sign in.
  DashboardRecentCard(ValueNotifier<QList<LocalRecordingJob>>* jobs, std::function<void()> ensureLoaded,
                      std::function<void(const QString&)> onNavigate, bool signedIn, QWidget* parent = nullptr);

  // The ids of the jobs shown, in order.
  QStringList shownJobIds() const { return _shownIds; }
  QList<QWidget*> rows() const { return _rows; }

  // What a tap on a row does with the row's job id; by default the job's detail page opens.
  void setOnOpenJob(std::function<void(const QString&)> onOpenJob) { _onOpenJob = std::move(onOpenJob); }
  void openJob(const QString& jobId);

 private:
  void rebuild();

  ValueNotifier<QList<LocalRecordingJob>>* _jobs;
  std::function<void()> _ensureLoaded;
  std::function<void(const QString&)> _onOpenJob;
  Subscription _sub;
  QVBoxLayout* _list;
  QWidget* _empty;
  QList<QWidget*> _rows;
  QStringList _shownIds;
  QList<LocalRecordingJob> _shown;
  bool _signedIn;
};
