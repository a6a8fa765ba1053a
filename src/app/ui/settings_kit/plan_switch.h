// The two-way choice of the processing plan: the kit's segmented control stretched over the full
// width, one segment per option in list order. A segment's label is the option's label, followed by
// " · " and its subtitle when the subtitle is not empty, each an isolated run (the line reads in
// the interface's direction). Choosing a segment reports its value.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/kv/kv_segmented.h"
#include "ui/theme/material_symbols.h"

struct PlanSwitchOption {
  QString value;  // "free" or "plus"
  SymbolIcon icon;
  QString label;
  QString subtitle;  // may be empty
  bool disabled = false;
  QString tooltip;   // none when empty

  bool operator==(const PlanSwitchOption&) const = default;
};

class PlanSwitch : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QList<PlanSwitchOption> options;
    QString selected;
    std::function<void(const QString&)> onChanged;
  };

  explicit PlanSwitch(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  KvSegmented* segmented() const { return _segmented; }

  // The segment shown for `option`.
  static KvSegmentTab segmentFor(const PlanSwitchOption& option);

 private:
  KvSegmented::Props segmentedProps() const;

  Props _props;
  KvSegmented* _segmented;
};
