// The manual tooth sheet: the dentist charts one tooth by hand. It works on the tooth's newest
// finding when there is one (stored or AI draft), so saving replaces that finding instead of adding
// a second one: pick a type and surfaces and add, mark the tooth healthy (clears its findings),
// restore a deleted finding, or switch to dictation for this tooth.
//
// Correcting a finding keeps its note and follow-up flag; only "Healthy" clears them with the
// finding. A change counts once the chart has written it: when the chart is not ready or a write
// fails the sheet stays open and says "Couldn't save to the odontogram — try again".
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "odontogram/finding.h"
#include "odontogram/tooth.h"

class FindingsRepository;
class KvButton;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

class ManualTapSheet : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    int fdi = 11;
    QString actorId;                   // the signed-in user's id, or "anonymous"
    std::optional<Finding> existing;   // the tooth's newest finding
    std::function<void()> onDictate;   // the microphone button
    std::function<void()> onClose;     // the sheet is done (saved, healthy or closed)
    // Shows a snack bar; default: the messenger of the sheet's window.
    std::function<void(const QString&)> showSnack;
  };

  ManualTapSheet(FindingsRepository& repository, Props props, QWidget* parent = nullptr);
  ~ManualTapSheet() override;

  const std::optional<FindingType>& selectedType() const { return _type; }
  const QSet<Surface::Value>& selectedSurfaces() const { return _surfaces; }
  bool isDraft() const;

  // The views, for the screen's tests.
  QAbstractButton* typeChip(FindingType type) const;
  // The surface buttons in screen order from left to right, whatever the layout direction.
  QList<QAbstractButton*> surfaceButtons() const { return _surfaceButtons; }
  KvButton* addButton() const { return _add; }
  KvButton* healthyButton() const { return _healthy; }
  QAbstractButton* dictateButton() const { return _dictate; }
  QAbstractButton* closeButton() const { return _close; }
  bool showsDraftPill() const;
  // The error line; empty when none is shown.
  QString errorText() const;
  // The history's title ("" when hidden) and its rows as shown (expanded or not).
  QString historyTitle() const;
  QStringList historyRows() const;
  QList<QAbstractButton*> restoreButtons() const;
  void expandHistory();

  // The letters of the surface row from left to right: D I M B L on 11, M O D B L on 36.
  static QList<Surface> surfaceRow(int fdi);
  // The finding an add stores, from the selection and the existing finding.
  Finding findingToSave() const;

  // Runs the add; `save` of the button.
  Task<void> add();
  Task<void> markHealthy();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _toggleType(FindingType type);
  void _toggleSurface(Surface surface);
  void _refreshSelection();
  void _rebuildHistory();
  void _showError(bool shown);
  // Starts a change of the chart: false, with the error line shown, when the chart is not ready.
  bool _beginChange(const QString& what);
  Qt::Alignment _startAlignment() const;
  void _restore(const QString& id);
  // Whether the changes started so far reached the database; logs and shows the error otherwise.
  Task<bool> _landed(QString what);

  FindingsRepository& _repository;
  Props _props;
  std::optional<FindingType> _type;
  QSet<Surface::Value> _surfaces;
  bool _busy = false;

  QList<std::pair<FindingType, QAbstractButton*>> _typeChips;
  QList<QAbstractButton*> _surfaceButtons;
  KvButton* _add = nullptr;
  KvButton* _healthy = nullptr;
  QAbstractButton* _dictate = nullptr;
  QAbstractButton* _close = nullptr;
  QLabel* _draftPill = nullptr;
  QLabel* _error = nullptr;
  QWidget* _history = nullptr;
  QVBoxLayout* _historyRows = nullptr;
  QAbstractButton* _historyHeader = nullptr;
  bool _historyExpanded = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The sheet's height while the dentist drags it by its top edge: a share of the window's height
// that opens at 62 % and stays between 40 % and 92 %. Released with less than half the lowest
// share left, the sheet is dragged away (it closes, saving nothing).
class ManualSheetDrag {
 public:
  static constexpr double kOpen = 0.62;
  static constexpr double kMin = 0.40;
  static constexpr double kMax = 0.92;

  // A press at `y` (in the window's coordinates) starts a drag from the share now shown.
  void begin(double y, double shown) {
    _startY = y;
    _start = shown;
    _wanted = shown;
    _dragging = true;
  }
  // The pointer at `y` over a window `height` high: the share to show.
  double moveTo(double y, double height) {
    if (_dragging && height > 0) _wanted = _start + (_startY - y) / height;
    return shown();
  }
  // Ends the drag; true when the sheet was dragged away.
  bool release() {
    const bool away = _dragging && _wanted < kMin / 2;
    _dragging = false;
    _wanted = shown();
    return away;
  }
  bool dragging() const { return _dragging; }
  double shown() const { return std::clamp(_wanted, kMin, kMax); }

 private:
  double _startY = 0;
  double _start = kOpen;
  double _wanted = kOpen;
  bool _dragging = false;
};

// Opens the sheet for the tooth as a modal sheet along the bottom of `context`'s window; completes
// when it has closed. It can be dragged by its top edge (`ManualSheetDrag`).
Task<void> showManualTapSheet(QWidget* context, QString actorId, std::optional<Finding> existing, int fdi,
                              std::function<void()> onDictate, FindingsRepository& repository);
