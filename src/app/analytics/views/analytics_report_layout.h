// The report grid and its editing: the flow grid of report cards, the draggable cells with their
// edit chrome, the drag feedback and the drop zone after the last row. The views hold no layout
// state: they show the cells they are given and report the user's gestures through callbacks.
// A drag carries the card's value name under `kAnalyticsReportBlockMimeType`.
#pragma once

#include <QAbstractButton>
#include <QLatin1String>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "analytics/analytics_report_block.h"
#include "ui/theme/material_symbols.h"

class QMimeData;
class QVariantAnimation;

inline constexpr QLatin1String kAnalyticsReportBlockMimeType{"application/x-dizodurorari-report-block"};

// The drag payload of a card, and the card a payload names (none for foreign or unknown data).
QMimeData* analyticsReportBlockMimeData(AnalyticsReportBlock block);
std::optional<AnalyticsReportBlock> analyticsReportBlockFromMimeData(const QMimeData* data);

// One cell of the report grid: the card, its span in twelfths of a row (1 to 12; the report uses
// 4, 6 and 12) and its view. The grid takes the view over.
struct AnalyticsReportCellData {
  AnalyticsReportBlock block = AnalyticsReportBlock::kpis;
  int span = 12;
  QWidget* view = nullptr;
};

// The rows of the grid as indexes into `spans`: cells fill a row of 12 columns in order and a
// cell that would pass 12 starts a new row. A span counts clamped to 1..12, so a span above 12
// stands alone; in the compact layout every span counts as 12.
std::vector<std::vector<int>> analyticsReportFlowRows(const std::vector<int>& spans, bool compact);

// Auto-scroll during a drag: within this many pixels of the scroll area's top or bottom edge (or
// beyond it) each pointer move scrolls by `kAnalyticsReportAutoScrollStep`.
inline constexpr int kAnalyticsReportAutoScrollEdge = 96;
inline constexpr int kAnalyticsReportAutoScrollStep = 20;

// The scroll offset after a pointer move at global `pointerY` over an area whose top edge is at
// global `top` and which is `height` high, clamped to `minimum`..`maximum`; none when the pointer
// is clear of both edges.
std::optional<int> analyticsReportAutoScrollOffset(int pointerY, int top, int height, int offset, int minimum,
                                                   int maximum);

// The report grid: a column of rows, `gap` apart; the cells of a row share its width in proportion
// to their spans, `gap` apart, and fill from the reading direction's start. While editing every
// cell is draggable, accepts another card (onMove(dragged, this cell's card)) and has a close tile
// (onRemove(card)), and a drop zone after the last row takes a card to the end
// (onMove(dragged, none)).
class AnalyticsReportFlowGrid : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QList<AnalyticsReportCellData> cells;
    bool editing = false;
    bool compact = false;
    int gap = 20;
    std::function<void(AnalyticsReportBlock dragged, std::optional<AnalyticsReportBlock> target)> onMove;
    std::function<void(AnalyticsReportBlock block)> onRemove;
  };

  explicit AnalyticsReportFlowGrid(Props props, QWidget* parent = nullptr);
  ~AnalyticsReportFlowGrid() override;

  // Shows new cells. Views of the previous cells that are not among them are deleted; this may be
  // called from inside one of the grid's own callbacks. A card that had the keyboard focus has it
  // again in its new view.
  void setProps(Props props);
  const Props& props() const { return _props; }

  // The laid-out rows, as the cards they hold.
  QList<QList<AnalyticsReportBlock>> rows() const;

 private:
  void rebuild();
  void disposeRetired();
  // Gives the keyboard focus back to the `index`th control that Tab reaches in `block`'s card.
  void focusStop(AnalyticsReportBlock block, qsizetype index);

  Props _props;
  QWidget* _content = nullptr;
  QList<QPointer<QWidget>> _retired;  // previous contents, deleted once no drag of theirs runs
  int _dragsRunning = 0;
};

// A small rounded tile of the edit chrome with a 16 px glyph; with a tap action it is a button.
class EditChromeTile : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSide = 26;
  EditChromeTile(SymbolIcon icon, std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {kSide, kSide}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SymbolIcon _icon;
  std::function<void()> _onTap;
};

// A card while editing: the card view with its pointer input switched off, a border drawn over it
// (accent 2 px when highlighted, accent tint 1 px otherwise) and, at the top-right corner, a close
// tile ("Remove card") and a drag-handle tile.
class EditChrome : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 16;
  static constexpr int kTileInset = 10;
  static constexpr int kTileGap = 6;
  static constexpr SymbolIcon kCloseIcon{0xE5CD};       // close
  static constexpr SymbolIcon kDragHandleIcon{0xE945};  // drag_indicator

  struct Props {
    bool highlighted = false;
    std::function<void()> onRemove;
  };

  EditChrome(QWidget* view, Props props, QWidget* parent = nullptr);
  ~EditChrome() override;
  void setProps(Props props);
  const Props& props() const { return _props; }

  QWidget* view() const { return _view; }
  // Gives the view back with its pointer input on again; the chrome no longer shows it.
  QWidget* releaseView();
  EditChromeTile* closeTile() const { return _close; }

  // The border as it is at the end of the change (highlighted or not).
  QColor borderColor() const;
  double borderWidth() const;

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class EditChromeBorder;
  void placeChildren();
  Props _props;
  QPointer<QWidget> _view;
  QWidget* _border = nullptr;
  EditChromeTile* _close = nullptr;
  EditChromeTile* _handle = nullptr;
  QVariantAnimation* _highlight = nullptr;  // 0 → 1 as the highlight comes on
};

// What follows the pointer during a drag: the card at 90 % opacity, `width` wide, on a transparent
// surface.
struct DragFeedback {
  static constexpr double kOpacity = 0.9;
  static QPixmap render(QWidget* card, int width);
};

// A cell of the grid while editing: a drop target for any card but its own, and the source of a
// drag that carries its card.
class DraggableReportCell : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kDraggedOpacity = 0.3;

  struct Props {
    AnalyticsReportBlock block = AnalyticsReportBlock::kpis;
    std::function<void(AnalyticsReportBlock dragged)> onMove;
    std::function<void()> onRemove;
    std::function<void(bool running)> onDragRunning;  // the grid keeps the cell alive while it drags
  };

  DraggableReportCell(QWidget* view, Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }
  EditChrome* chrome() const { return _chrome; }
  bool isHighlighted() const { return _chrome->props().highlighted; }
  bool isBeingDragged() const { return _dragging; }

  // One pointer move of a drag at `globalPos`: scrolls the nearest scroll area around the cell
  // when the pointer is near its top or bottom edge.
  void autoScroll(QPoint globalPos);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _chrome->heightForWidth(width); }
  QSize sizeHint() const override { return _chrome->sizeHint(); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool accepts(const QMimeData* data) const;
  void setHighlighted(bool on);
  void startDrag(QPoint hotSpot);

  Props _props;
  EditChrome* _chrome;
  std::optional<QPoint> _pressPos;
  bool _dragging = false;
};

// The drop zone after the last row while editing: takes any card (onAccept(card)).
class TailDropZone : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 52;
  static constexpr double kRadius = 16;

  struct Props {
    std::function<void(AnalyticsReportBlock dropped)> onAccept;
  };

  explicit TailDropZone(Props props, QWidget* parent = nullptr);
  bool isHighlighted() const { return _highlighted; }
  QString text() const;

  QSize sizeHint() const override { return {200, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setHighlighted(bool on);
  Props _props;
  bool _highlighted = false;
  QVariantAnimation* _highlight = nullptr;
};
