// A group of views that count as one region for taps: while the group listens, a press anywhere in
// the application outside all of its members is reported once (a press on a member, or on anything
// inside one, is not). The dropdown field puts its trigger and its menu in one group, so that a tap
// on the trigger never counts as a tap outside the menu.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class KVTapGroup : public QObject {
  Q_OBJECT
 public:
  explicit KVTapGroup(QObject* parent = nullptr);

  void addMember(QWidget* member);
  // Whether a press delivered to `receiver` lands inside the group.
  bool contains(const QObject* receiver) const;

  bool isListening() const { return _listening; }
  void setListening(bool listening);

  // Called on the UI thread for every press outside the group while it listens.
  std::function<void()> onTapOutside;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<QPointer<QWidget>> _members;
  bool _listening = false;
};
