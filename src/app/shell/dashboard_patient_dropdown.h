// The Home tab's patient field before a recording: a label over a list of today's booked patients
// with a walk-in choice, and a refresh control that spins and does nothing while the list loads.
// A plain list stands in until the searchable patient dropdown of the schedule is available; it
// keeps that dropdown's items and rules (repeated keys shown once, the first kept; a selected key
// that matches no item shows the walk-in choice).
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class KvEyebrow;
class KvIconButton;
class KvSpinner;
class QComboBox;

struct HomePatientItem {
  QString key;
  QString label;
  QString secondary;
  QString badge;  // none when empty
  bool operator==(const HomePatientItem&) const = default;
};

class HomePatientDropdown : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString label;
    QList<HomePatientItem> items;
    std::optional<QString> selectedKey;
    QString walkInText;
    bool busy = false;
    std::function<void(std::optional<QString> key)> onSelected;  // none: the walk-in choice
    std::function<void()> onRefresh;
    QString refreshTooltip;
  };

  explicit HomePatientDropdown(Props props, QWidget* parent = nullptr);
  void setProps(Props props);

  // The items without repeated keys, the first of each kept, in order.
  static QList<HomePatientItem> dedupeByKey(const QList<HomePatientItem>& items);
  // The item of `key`; none for none or no match.
  static std::optional<HomePatientItem> selectedByKey(const QList<HomePatientItem>& items,
                                                      const std::optional<QString>& key);

  QComboBox* box() const { return _box; }
  // The text shown for the current choice.
  QString shownText() const;

 private:
  void refill();

  Props _props;
  QList<HomePatientItem> _shown;
  KvEyebrow* _label;
  QComboBox* _box;
  KvIconButton* _refresh;
  KvSpinner* _spinner;
  bool _filling = false;
};
