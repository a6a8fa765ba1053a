// The searchable field with which the patient of the next recording is chosen: one of the rows its
// owner hands it, or a walk-in visit without a patient. It neither loads nor remembers patients:
// it gets ready-made rows, the key of the current choice and all of its texts, and reports the
// chosen key (none for walk-in). Beside the field a square refresh button asks the owner to load
// the list again; while a load runs it spins and ignores taps.
//
// The open panel lies in the window's overlay directly below the field, over everything else; a
// tap outside it, on the field or on a choice closes it. Each opening starts with an empty search.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class KvLabel;
class KvSpinner;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class GlyphView;

struct PatientDropdownItem {
  QString key;       // unique within the list after dedupeByKey
  QString label;     // the patient's name; the only text the search looks at
  QString subtitle;  // the booking's date and time
  std::optional<QString> badge;

  // Whether the lower-cased label holds `loweredQuery` (already trimmed and lower-cased).
  bool matchesQuery(const QString& loweredQuery) const;
  bool operator==(const PatientDropdownItem&) const = default;
};

struct PatientDropdownProjection {
  // The rows whose label holds the trimmed, lower-cased query, in their order; all for a blank query.
  static QList<PatientDropdownItem> filter(const QList<PatientDropdownItem>& items, const QString& query);
  // The rows in their order without repeated keys, the first of each key kept.
  static QList<PatientDropdownItem> dedupeByKey(const QList<PatientDropdownItem>& items);
  // The first row of `key`; none for none or no match.
  static std::optional<PatientDropdownItem> selectedByKey(const QList<PatientDropdownItem>& items,
                                                          const std::optional<QString>& key);
};

// One row of the open panel: initials in a circle, the name over the booking time, and at the end
// the badge, or a check mark on the chosen row (which never shows its badge). A button: Tab reaches
// it, the pointer, Space, Return and Enter choose it.
class PatientDropdownRow : public QAbstractButton {
  Q_OBJECT
 public:
  PatientDropdownRow(PatientDropdownItem item, bool chosen, std::function<void()> onTap, QWidget* parent = nullptr);

  const PatientDropdownItem& item() const { return _item; }
  bool isChosen() const { return _chosen; }
  bool showsBadge() const { return !_chosen && _item.badge.has_value(); }
  bool showsCheck() const { return _chosen; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  PatientDropdownItem _item;
  bool _chosen;
  bool _hovered = false;
  std::function<void()> _onTap;
};

// The panel's last row: the walk-in choice, highlighted with a check while no patient is chosen. A
// button, as the other rows.
class PatientDropdownWalkInRow : public QAbstractButton {
  Q_OBJECT
 public:
  PatientDropdownWalkInRow(QString label, bool chosen, std::function<void()> onTap, QWidget* parent = nullptr);

  bool isChosen() const { return _chosen; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  bool _chosen;
  std::function<void()> _onTap;
};

class PatientDropdown : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinPanelHeight = 160;
  static constexpr int kMaxPanelHeight = 480;
  static constexpr int kPanelBottomMargin = 32;
  static constexpr int kRefreshWidth = 48;
  static constexpr double kRadius = 14;

  struct Props {
    QString label;                       // the closed field's main line
    std::optional<QString> selectedKey;  // none: walk-in
    QList<PatientDropdownItem> items;
    bool refreshing = false;
    QString caption;
    QString walkInLabel;
    QString searchHint;
    QString emptyText;
    QString refreshName;  // what the refresh button is called, for screen readers
    std::function<void(std::optional<QString> key)> onSelected;
    std::function<void()> onRefresh;
  };

  explicit PatientDropdown(Props props, QWidget* parent = nullptr);
  ~PatientDropdown() override;

  // The panel's height limit: the room below the field less 32 and the bottom inset, kept within
  // 160 … 480.
  static int panelMaxHeight(int overlayHeight, int fieldTop, int fieldHeight, int bottomInset = 0);

  const Props& props() const { return _props; }
  // A new set of parameters; an open panel is drawn again with them.
  void setProps(Props props);

  bool isOpen() const { return _overlay != nullptr; }
  const QString& query() const { return _query; }

  QWidget* field() const;
  // The square refresh button: a tap asks for a reload, except while one runs.
  QWidget* refreshButton() const;
  KvSpinner* spinner() const { return _spinner; }
  // The open panel and its parts; none while closed.
  QWidget* panel() const { return _panel; }
  QLineEdit* searchInput() const { return _search; }
  QList<PatientDropdownRow*> rows() const;
  QLabel* emptyLabel() const { return _empty; }
  PatientDropdownWalkInRow* walkInRow() const { return _walkIn; }

  void _toggle();
  void _open();
  void _close();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Field;
  class RefreshBox;

  void applyProps();
  void rebuildOptions();
  void placePanel();
  // The open field's glow, drawn by the layer behind the panel, at `strength` (0 … 1).
  void showGlow(double strength);
  void _selectItem(std::optional<QString> key);

  Props _props;
  QString _query;
  Field* _field;
  KvLabel* _caption;
  KvLabel* _labelView;
  RefreshBox* _refresh;
  KvSpinner* _spinner;
  QPointer<QWidget> _overlay;
  QWidget* _panel = nullptr;
  QWidget* _searchRow = nullptr;
  QLineEdit* _search = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _list = nullptr;
  QLabel* _empty = nullptr;
  PatientDropdownWalkInRow* _walkIn = nullptr;
  QVBoxLayout* _panelColumn = nullptr;
};
