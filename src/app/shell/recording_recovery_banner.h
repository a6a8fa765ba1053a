// The Home tab's banner over recordings that were interrupted before they were finished: rebuilt
// from the recording-recovery service's list whenever it changes. With an empty list the banner is
// hidden and takes no space in its column.
#pragma once

#include <QList>
#include <QWidget>

#include "base/async/subscription.h"
#include "base/async/value_notifier.h"
#include "recordings/recording_recovery_service.h"

class KvLabel;

class RecordingRecoveryBanner : public QWidget {
  Q_OBJECT
 public:
  using Sessions = ValueNotifier<QList<RecoverySession>>;
  // Space kept below the panel, inside the banner, so that a hidden banner leaves no gap.
  static constexpr int kGapBelow = 12;

  // `sessions` none: the process-wide service's list.
  explicit RecordingRecoveryBanner(Sessions* sessions = nullptr, QWidget* parent = nullptr);

  // The number of interrupted recordings shown now (0 while hidden).
  int shownCount() const { return _shown; }
  // The banner's sentence; empty while hidden.
  QString text() const;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  Sessions* _sessions;
  Subscription _sub;
  KvLabel* _label = nullptr;
  int _shown = 0;
};
