#include "ui/settings_kit/plan_switch.h"

#include <QVBoxLayout>

#include "base/text/bidi_text.h"

PlanSwitch::PlanSwitch(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _segmented = new KvSegmented(segmentedProps(), this);
  column->addWidget(_segmented);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PlanSwitch::setProps(Props props) {
  _props = std::move(props);
  _segmented->setProps(segmentedProps());
}

KvSegmentTab PlanSwitch::segmentFor(const PlanSwitchOption& option) {
  // Each part isolated: "Plus · ذكاء اصطناعي سحابي" reads from the interface's leading edge with
  // the label first, whichever script each part is in.
  const QString label = option.subtitle.isEmpty()
                            ? option.label
                            : bidi_text::joinIsolated({option.label, option.subtitle}, QStringLiteral(" · "));
  return {.id = option.value, .label = label, .icon = option.icon, .disabled = option.disabled,
          .disabledTooltip = option.tooltip};
}

KvSegmented::Props PlanSwitch::segmentedProps() const {
  KvSegmented::Props props{.selectedId = _props.selected, .expand = true};
  for (const PlanSwitchOption& option : _props.options) props.tabs << segmentFor(option);
  // The callback may replace the switch's properties: it is copied before it runs.
  if (_props.onChanged) {
    props.onChanged = [this](const QString& value) {
      const std::function<void(const QString&)> onChanged = _props.onChanged;
      if (onChanged) onChanged(value);
    };
  }
  return props;
}
