// How the tour speaks to screen readers. Qt has no "announce this" request, so the product's
// announcer puts the text on a hidden label and sends an Alert accessibility event for it, which a
// screen reader reads out at once; tests put a recording announcer in its place.
#pragma once

#include <QString>

class QLabel;
class QWidget;

class TourAnnouncer {
 public:
  virtual ~TourAnnouncer() = default;
  virtual void announce(const QString& text, Qt::LayoutDirection direction) = 0;
};

// Announces through a hidden label under `host` (made on first use, deleted with the host).
class AccessibleAlertAnnouncer : public TourAnnouncer {
 public:
  explicit AccessibleAlertAnnouncer(QWidget* host) : _host(host) {}
  void announce(const QString& text, Qt::LayoutDirection direction) override;
  QLabel* label() const { return _label; }

 private:
  QWidget* _host;
  QLabel* _label = nullptr;
};
