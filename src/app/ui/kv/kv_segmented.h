// A segmented control: a row of segments in a tray, the selected one raised on a surface. A tap on
// a segment reports its id (also when it is already selected; the owner decides). A disabled
// segment is faded, shows a lock, the not-allowed cursor and, when it has one, its reason as a
// tooltip after a short wait. The segments share the control's width by what their labels need:
// each gets its label's width, room to spare widens the narrowest first (equal segments once
// every label fits an equal share), and room too short narrows the widest first, whose label then
// ends in an ellipsis in its own reading direction.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/theme/material_symbols.h"

struct KvSegmentTab {
  QString id;
  QString label;
  SymbolIcon icon;           // none when null
  bool disabled = false;
  QString disabledTooltip;   // why the segment is unavailable; none when empty

  bool operator==(const KvSegmentTab&) const = default;
};

class KvSegmented : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;
  static constexpr double kSegmentRadius = 9;
  static constexpr int kInset = 4;  // the border and the tray's padding
  static constexpr int kGap = 2;
  static constexpr int kTooltipDelayMs = 400;
  static constexpr double kDisabledOpacity = 0.45;
  static constexpr QRgb kSelectedShadow = 0x1A1F1916;
  static constexpr SymbolIcon kLockIcon{0xE897};

  struct Props {
    QList<KvSegmentTab> tabs;
    QString selectedId;                               // none selected when it matches no tab
    std::function<void(const QString&)> onChanged;    // none: no segment reacts
    bool expand = false;                              // the segments share the full width
  };

  // The widths of segments that need `needs` in a row of `room` pixels (see above); they add up
  // to `room`.
  static QList<int> shareByNeed(const QList<int>& needs, int room);

  explicit KvSegmented(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  // The segment views in the order of the tabs.
  QList<QWidget*> segments() const;
  // Whether the segment of `index` is drawn selected, reacts to the pointer, is highlighted now.
  bool isSelected(int index) const;
  bool reacts(int index) const;
  bool isHighlighted(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Segment;
  friend class Segment;

  void rebuildSegments();
  void placeSegments();
  void choose(int index);

  Props _props;
  QList<Segment*> _segments;
};
