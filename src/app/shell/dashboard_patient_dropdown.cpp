/*
 * Shows the day's patients in a combo box whose first row is the walk-in choice, and reports a
 * pick by key rather than by row. New props go through setProps, which updates the label and the
 * refresh controls and then refills the box. The row a user picks is translated back through
 * _shown, the list without repeated keys, so the box and _shown must always be filled together.
 */
#include "shell/dashboard_patient_dropdown.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

#include "ui/kv/kv_button.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_spinner.h"

namespace {

constexpr SymbolIcon kRefreshIcon{0xE5D5};  // refresh

// Empty parts leave no separator behind: a label with only a badge reads "label  ·  badge".
QString itemText(const HomePatientItem& item) {
  QString text = item.label;
  if (!item.secondary.isEmpty()) text += QStringLiteral("  ·  ") + item.secondary;
  if (!item.badge.isEmpty()) text += QStringLiteral("  ·  ") + item.badge;
  return text;
}

}  // namespace

HomePatientDropdown::HomePatientDropdown(Props props, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("homePatientDropdown"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _label = new KvEyebrow({}, this);
  column->addWidget(_label);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  _box = new QComboBox(this);
  _box->setObjectName(QStringLiteral("homePatientBox"));
  _box->setMinimumHeight(40);
  _box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  row->addWidget(_box, 1);
  _refresh = new KvIconButton({kRefreshIcon, {}, 40, {}}, this);
  _spinner = new KvSpinner({&KvTokens::accent, 22, 2.5}, this);
  row->addWidget(_refresh);
  row->addWidget(_spinner);
  column->addLayout(row);
  // activated comes from a user's choice, not from setCurrentIndex. Row 0 is the walk-in choice,
  // so row 3 is _shown.at(2); a row outside the list counts as walk-in.
  connect(_box, &QComboBox::activated, this, [this](int index) {
    if (_filling || !_props.onSelected) return;
    if (index <= 0 || index > _shown.size()) _props.onSelected(std::nullopt);
    else _props.onSelected(_shown.at(index - 1).key);
  });
  setProps(std::move(props));
}

void HomePatientDropdown::setProps(Props props) {
  _props = std::move(props);
  _label->setProps({_props.label, std::nullopt, 11});
  // An empty action while busy keeps a second refresh from starting during the first.
  _refresh->setProps({kRefreshIcon, _props.busy ? std::function<void()>() : _props.onRefresh, 40, _props.refreshTooltip});
  _refresh->setVisible(!_props.busy);
  _spinner->setVisible(_props.busy);
  refill();
}

void HomePatientDropdown::refill() {
  _filling = true;
  _shown = dedupeByKey(_props.items);
  QStringList texts{_props.walkInText};
  for (const HomePatientItem& item : _shown) texts << itemText(item);
  QStringList current;
  for (int i = 0; i < _box->count(); ++i) current << _box->itemText(i);
  // Equal texts leave the rows in place; a change of keys alone is carried by _shown, which the
  // handler reads.
  if (current != texts) {
    _box->clear();
    _box->addItems(texts);
  }
  int index = 0;
  // indexOf compares whole items, which finds the right one because keys in _shown are unique. The
  // item at position 2 selects row 3; without a match row 0 stays.
  if (const std::optional<HomePatientItem> selected = selectedByKey(_shown, _props.selectedKey))
    index = int(_shown.indexOf(*selected)) + 1;
  _box->setCurrentIndex(index);
  _filling = false;
}

QString HomePatientDropdown::shownText() const {
  const std::optional<HomePatientItem> selected = selectedByKey(_shown, _props.selectedKey);
  return selected ? selected->label : _props.walkInText;
}

QList<HomePatientItem> HomePatientDropdown::dedupeByKey(const QList<HomePatientItem>& items) {
  QList<HomePatientItem> kept;
  QSet<QString> seen;
  for (const HomePatientItem& item : items) {
    if (seen.contains(item.key)) continue;
    seen.insert(item.key);
    kept << item;
  }
  return kept;
}

std::optional<HomePatientItem> HomePatientDropdown::selectedByKey(const QList<HomePatientItem>& items,
                                                                  const std::optional<QString>& key) {
  if (!key) return std::nullopt;
  for (const HomePatientItem& item : items)
    if (item.key == *key) return item;
  return std::nullopt;
}
