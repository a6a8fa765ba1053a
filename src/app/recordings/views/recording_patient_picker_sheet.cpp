/*
 * Lets the user search a list of patient records, choose one and hand it back from a modal. Each
 * change of the search text or of the choice throws the rows away and makes them again from the
 * filtered records, so a row keeps no state that matters. A tap goes from the row through a queued
 * call to chooseShown(), which copies the record, and the button passes that copy to the callback.
 * The function at the end puts the sheet in a modal and turns the callback into the modal's
 * result.
 */
#include "recordings/views/recording_patient_picker_sheet.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/kv/kv_button.h"
#include "ui/kv/kv_color.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/material_symbols.h"

namespace {

constexpr SymbolIcon kCheckIcon{0xE5CA};  // check
constexpr QRgb kChosenCheck = 0xFF1E6FD9;
constexpr int kRowHeight = 40;
constexpr int kCheckSize = 20;

}  // namespace

// One patient of the list: the row text and, for the chosen record, a blue check at its end.
class RecordingDetailPatientPickerSheet::Row : public QWidget {
 public:
  Row(QString text, bool chosen, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _chosen(chosen), _onTap(std::move(onTap)) {
    setFixedHeight(kRowHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(new KvLabel({.text = std::move(text), .fontSize = 14}), 1);
    // Every row keeps this room for the painted check, so long text does not run under it and
    // nothing shifts when the row is chosen.
    row->addSpacing(kCheckSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_chosen) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The check is painted, not laid out, so it has to be mirrored by hand. In a row 300 px wide
    // it starts at 300 - 12 - 20 = 268, or at 12 when the layout runs right to left; its top is
    // (40 - 20) / 2 = 10.
    const QRectF box(rtl ? 12 : width() - 12 - kCheckSize, (height() - kCheckSize) / 2.0, kCheckSize, kCheckSize);
    material_symbols::paint(p, box, kCheckIcon, QColor::fromRgba(kChosenCheck), layoutDirection());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the row before the release does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  bool _chosen;
  std::function<void()> _onTap;
};

RecordingDetailPatientPickerSheet::RecordingDetailPatientPickerSheet(
    QList<PatientSelectionRecord> records, std::function<void(std::optional<PatientSelectionRecord>)> onSave,
    QWidget* parent)
    : QWidget(parent), _records(std::move(records)), _onSave(std::move(onSave)) {
  const AppLocalizations& l10n = *AppLocalizations::of(parent ? parent : this);
  _search = new KvTextController(QString(), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  _input = new KvTextInput({.label = l10n.recordings_pane_pickerSearch(), .controller = _search});
  column->addWidget(_input);

  _list = new QWidget;
  auto* scroll = new QScrollArea;
  scroll->setFixedHeight(kListHeight);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(_list);
  _rows = new QVBoxLayout(_list);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(0);
  column->addWidget(scroll);

  _save = new KvButton({.label = l10n.recordings_pane_pickerSave(),
                        .icon = kCheckIcon,
                        .onPressed = [this] {
                          if (_onSave) _onSave(_chosen);
                        },
                        .primary = true});
  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  footer->addWidget(_save);
  column->addLayout(footer);

  // The first build comes last because it reads the search controller and fills the row layout
  // made above.
  connect(_search, &KvTextController::textChanged, this, [this] { _rebuildList(); });
  _rebuildList();
}

RecordingDetailPatientPickerSheet::~RecordingDetailPatientPickerSheet() = default;

QStringList RecordingDetailPatientPickerSheet::shownEntries() const {
  QStringList entries;
  for (const PatientSelectionRecord& record : _shown) entries.append(record.displayEntry());
  return entries;
}

// The label exists only while the filter lets nothing through, so its pointer doubles as the flag.
bool RecordingDetailPatientPickerSheet::showsNoResults() const { return _empty != nullptr; }

void RecordingDetailPatientPickerSheet::chooseShown(int index) {
  // A queued tap can arrive after the search has shortened the list, so the index is checked
  // against what is shown now.
  if (index < 0 || index >= _shown.size()) return;
  _chosen = _shown[index];
  _rebuildList();
}

void RecordingDetailPatientPickerSheet::_rebuildList() {
  // takeAt() hands over the layout item only: the item is freed here and its widget separately.
  // The stretch at the end has no widget.
  while (QLayoutItem* item = _rows->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  _empty = nullptr;
  _shown = PatientSelectionPickerProjection::filter(_search->text(), _records);
  if (_shown.isEmpty()) {
    const AppLocalizations& l10n = *AppLocalizations::of(this);
    _empty = new KvLabel({.text = l10n.recordings_pane_pickerNoResults(), .color = &KvTokens::mutedText});
    _rows->addWidget(_empty, 0, Qt::AlignCenter);
    return;
  }
  for (int i = 0; i < _shown.size(); ++i) {
    // The choice is matched by content, since its index changes with the search. Two patients with
    // the same text but different personal ids stay apart.
    const bool chosen = _chosen && _chosen->raw == _shown[i].raw && _chosen->personalId == _shown[i].personalId;
    // The tap is queued: it rebuilds the list and so deletes the row it came from.
    _rows->addWidget(new Row(_shown[i].displayEntry(), chosen, [this, i] {
      QMetaObject::invokeMethod(this, [this, i] { chooseShown(i); }, Qt::QueuedConnection);
    }, _list));
  }
  // The stretch takes the height left over: two rows fill 80 px of 200 and stay at the top.
  _rows->addStretch(1);
}

Task<std::optional<PatientSelectionRecord>> showRecordingDetailPatientPickerSheet(
    QWidget* context, QList<PatientSelectionRecord> records) {
  const AppLocalizations& l10n = *AppLocalizations::of(context);
  using Route = KvModalRoute<std::optional<PatientSelectionRecord>>;
  const std::function<QWidget*(const Route&)> build = [records = std::move(records)](const Route& route) -> QWidget* {
    return new RecordingDetailPatientPickerSheet(
        records, [route](std::optional<PatientSelectionRecord> chosen) { route.pop(std::move(chosen)); },
        route.context());
  };
  const QString title = l10n.recordings_pane_linkPatient();
  const KvModalOptions<std::optional<PatientSelectionRecord>> options;
  // The outer optional is empty when the modal closed without a result, the inner one when it was
  // saved without a choice. Both end as an empty result.
  std::optional<std::optional<PatientSelectionRecord>> result =
      co_await showKvModal<std::optional<PatientSelectionRecord>>(context, build, title, options);
  if (!result) co_return std::nullopt;
  co_return std::move(*result);
}
