// The contents of the setup guide's steps: each a bold title, an explanation and the step's
// controls, built anew when the step is shown and updated in place while it stays.
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "audits/visit_audit_store.h"
#include "onboarding/local_model_download_card.h"
#include "onboarding/mic_test_step.h"
#include "onboarding/setup_guide_dialog.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/plan_switch.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/settings_kit/settings_switch_row.h"
#include "ui/theme/symbol_icons.h"
#include "ui/widgets/circular_progress_indicator.h"

namespace {

constexpr SymbolIcon kGuideFreeIcon{0xE32C};      // smartphone
constexpr SymbolIcon kGuidePlusIcon{0xE2BD};      // cloud
constexpr SymbolIcon kGuideVerifiedIcon{0xEF76};  // verified
constexpr SymbolIcon kGuideCheckIcon{0xE5CA};     // check
constexpr SymbolIcon kGuideOpenIcon{0xE836};      // radio_button_unchecked

// The compliance step's box: the accent's tint behind a rounded rectangle.
class GuideTintBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    // The tint is looked up at each paint and not kept, so a repaint is enough to pick up another
    // theme.
    p.fillPath(path, KvTokens::of(this).accentTint);
  }
};

// Takes over `label`, which callers create without a parent. The glyph is aligned to the top so
// that it stays beside the first line when the label wraps.
QWidget* guideRow(SymbolIcon icon, KvColor color, KvLabel* label, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(new SettingsGlyph({.icon = icon, .color = color, .size = 20}, row), 0, Qt::AlignTop);
  label->setParent(row);
  layout->addWidget(label, 1);
  return row;
}

// Ticks the done step's model row once any model is found on disk.
Task<void> tickModelRowOnceOnDisk(LocalModelDownloadController::Services services, QPointer<SettingsGlyph> mark) {
  for (const WhisperModel& model : WhisperModelRegistry::all()) {
    Task<bool> checking = services.isModelDownloaded(model);
    const bool onDisk = co_await std::move(checking);
    // The step may have been left while the check was awaited. The guarded pointer is then null,
    // and the remaining models need no check.
    if (!mark) co_return;
    if (!onDisk) continue;
    mark->setProps({.icon = kGuideCheckIcon, .color = &KvTokens::sage, .size = 20});
    // Icon and property change together: the icon is what the user sees, the property is what
    // doneRowTicked reads.
    mark->setProperty("ticked", true);
    co_return;
  }
}

}  // namespace

// A step without a row yields a null pointer from the map, and a deleted glyph has cleared its
// pointer, so both answer false without a separate check.
bool SetupGuideDialog::doneRowTicked(SetupGuideStep step) const {
  const QPointer<SettingsGlyph> mark = _doneMarks.value(step);
  return mark && mark->property("ticked").toBool();
}

QString SetupGuideDialog::stepLabel(SetupGuideStep step) const {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  switch (step) {
    case SetupGuideStep::plan: return l10n.setup_guide_labelPlan();
    case SetupGuideStep::model: return l10n.setup_guide_labelModel();
    case SetupGuideStep::mic: return l10n.setup_guide_labelMic();
    case SetupGuideStep::audit: return l10n.setup_guide_labelAudit();
    case SetupGuideStep::healthForm: return l10n.setup_guide_labelHealthForm();
    case SetupGuideStep::compliance: return l10n.setup_guide_labelCompliance();
    case SetupGuideStep::done: return l10n.setup_guide_labelDone();
  }
  // Reached only by a value outside the enumeration, since each named step returns from the
  // switch.
  return {};
}

// Returns a widget without a parent, which the caller must place or delete. Besides building the
// view it sets the member pointers of the step's controls, through which later updates reach them.
QWidget* SetupGuideDialog::buildStepContent(SetupGuideStep step) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* content = new QWidget();
  // Takes the part after the dot, so "SetupGuideStep.mic" gives the object name "micStep". A
  // change to the format of setupGuideStepName changes these names too.
  content->setObjectName(setupGuideStepName(step).section(QLatin1Char('.'), 1) + QStringLiteral("Step"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  QString title;
  QString text;
  switch (step) {
    case SetupGuideStep::plan: title = l10n.setup_guide_planTitle(); text = l10n.setup_guide_planText(); break;
    case SetupGuideStep::model: title = l10n.setup_guide_modelTitle(); text = l10n.setup_guide_modelText(); break;
    case SetupGuideStep::mic: title = l10n.setup_guide_micTitle(); text = l10n.setup_guide_micText(); break;
    case SetupGuideStep::audit: title = l10n.setup_guide_auditTitle(); text = l10n.setup_guide_auditText(); break;
    case SetupGuideStep::healthForm:
      title = l10n.setup_guide_healthFormTitle();
      text = l10n.setup_guide_healthFormText();
      break;
    case SetupGuideStep::compliance:
      title = l10n.setup_guide_complianceTitle();
      text = l10n.setup_guide_complianceText();
      break;
    case SetupGuideStep::done: title = l10n.setup_guide_doneTitle(); text = l10n.setup_guide_doneText(); break;
  }
  auto* titleView = kvWrapping(new KvLabel({.text = title, .fontSize = 17, .fontWeight = 700, .maxLines = 3}, content));
  titleView->setObjectName(QStringLiteral("stepTitle"));
  auto* textView = kvWrapping(new KvLabel(
      {.text = text, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 12, .lineHeight = 1.45}, content));
  textView->setObjectName(QStringLiteral("stepText"));
  column->addWidget(titleView);
  column->addWidget(textView);
  column->addSpacing(12);

  // The heading and explanation are already in the column, so what is added from here on stands
  // below them.
  switch (step) {
    case SetupGuideStep::plan: column->addWidget(buildPlanControls()); break;
    case SetupGuideStep::model:
      // The card gets the services handed to the dialog when there are some, else the product's.
      // The done step makes the same choice for its disk check, so both ask the same source about
      // models.
      _modelCard = new LocalModelDownloadCard(QStringLiteral("sv"),
                                              _services.models ? *_services.models
                                                               : LocalModelDownloadController::defaultServices(),
                                              content);
      column->addWidget(_modelCard);
      break;
    case SetupGuideStep::mic:
      _micTest = new MicTestStep(_services.microphone ? *_services.microphone : MicTestController::defaultServices(),
                                 content);
      column->addWidget(_micTest);
      break;
    case SetupGuideStep::audit: column->addWidget(buildAuditControls()); break;
    case SetupGuideStep::healthForm: column->addWidget(buildHealthFormControls()); break;
    case SetupGuideStep::compliance: {
      auto* box = new GuideTintBox(content);
      box->setObjectName(QStringLiteral("complianceBox"));
      auto* boxLayout = new QVBoxLayout(box);
      boxLayout->setContentsMargins(14, 12, 14, 12);
      // The two tab names are filled in from the catalogue's own entries, so the note names the
      // tabs as that language does. The label has no parent yet because guideRow adopts it.
      auto* note = kvWrapping(new KvLabel({.text = l10n.setup_guide_complianceBox(l10n.shell_tabReport(), l10n.analytics_tabCompliance()), .fontSize = 14, .maxLines = 4}, nullptr));
      boxLayout->addWidget(guideRow(kGuideVerifiedIcon, &KvTokens::accent, note, box));
      column->addWidget(box);
      break;
    }
    case SetupGuideStep::done:
      // The rows follow the controller's current list, leaving out the done step itself. A step
      // missing from that list, such as the model download with "plus", gets neither a row nor a
      // mark.
      for (SetupGuideStep before : _controller->steps()) {
        if (before == SetupGuideStep::done) continue;
        auto* label = new KvLabel({.text = stepLabel(before), .fontSize = 14, .fontWeight = 500}, nullptr);
        label->setObjectName(QStringLiteral("doneLabel"));
        _doneLabels << label;
        // Only what was done is ticked: a model on disk, a microphone test run through.
        const bool ticked = before == SetupGuideStep::mic ? _micTested : before != SetupGuideStep::model;
        QWidget* row = guideRow(ticked ? kGuideCheckIcon : kGuideOpenIcon, ticked ? &KvTokens::sage : &KvTokens::mutedText,
                                label, content);
        // guideRow hands back only the row, so the glyph is fetched from it; each row holds
        // exactly one. Its mark is kept by step for the disk check and doneRowTicked.
        auto* mark = row->findChild<SettingsGlyph*>();
        mark->setObjectName(QStringLiteral("doneMark"));
        mark->setProperty("ticked", ticked);
        _doneMarks.insert(before, mark);
        column->addWidget(row);
      }
      // Runs after the loop because the check needs the mark to exist. The task receives its own
      // copy of the services and a guarded pointer to the glyph, so it uses nothing of the dialog
      // and may finish after the step has gone.
      if (_doneMarks.contains(SetupGuideStep::model)) {
        detach(tickModelRowOnceOnDisk(_services.models ? *_services.models : LocalModelDownloadController::defaultServices(),
                                      _doneMarks.value(SetupGuideStep::model)),
               "setup guide: model on disk");
      }
      break;
  }
  // The stretch takes the spare height, which keeps short steps at the top of the scrolling area.
  column->addStretch(1);
  return content;
}

// ---- Plan ----

QWidget* SetupGuideDialog::buildPlanControls() {
  // Starts with empty properties; applyPlanSwitch fills them in. The "free" option is present in
  // every list it builds, so its comparison with the empty list cannot skip this first filling.
  _planSwitch = new PlanSwitch({});
  _planSwitch->setObjectName(QStringLiteral("setupGuidePlanSwitch"));
  applyPlanSwitch();
  return _planSwitch;
}

// Brings the switch in line with the controller, both when it is built and while it stays. Does
// nothing when the plan step has no switch.
void SetupGuideDialog::applyPlanSwitch() {
  if (!_planSwitch) return;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QList<PlanSwitchOption> options{{.value = QStringLiteral("free"), .icon = kGuideFreeIcon,
                                   .label = l10n.settingsPlan_freeLabel(), .subtitle = l10n.settingsPlan_freeSubtitle()}};
  // "plus" is listed only while the controller offers it; otherwise "free" is the single option.
  if (_controller->offersPlus()) {
    options << PlanSwitchOption{.value = QStringLiteral("plus"), .icon = kGuidePlusIcon,
                                .label = l10n.settingsPlan_plusLabel(), .subtitle = l10n.settingsPlan_plusSubtitle()};
  }
  PlanSwitch::Props props{.options = options, .selected = _controller->planMode(),
                          .onChanged = [this](const QString& mode) {
                            // The callback only starts the change. The selection drawn is taken
                            // from the controller's planMode the next time the properties are
                            // applied.
                            detach(_controller->selectPlan(mode), "setup guide: plan");
                          }};
  // Leaves the switch untouched when neither options nor selection changed. The callback is left
  // out of the comparison because std::function has no equality between two functions; the one
  // already set does the same thing.
  if (_planSwitch->props().options == props.options && _planSwitch->props().selected == props.selected) return;
  _planSwitch->setProps(std::move(props));
}

// ---- Audit ----

QWidget* SetupGuideDialog::buildAuditControls() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  VisitAuditStore& audits = _controller->audits();
  // The load runs detached, so the row is first filled from whatever the store holds now and
  // filled again on each changed signal.
  detach(audits.ensureLoaded(), "setup guide: audit settings");
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  _auditRow = new SettingsSwitchRow({}, box);
  _auditRow->setObjectName(QStringLiteral("setupGuideAuditRow"));
  applyAuditRow();
  // The row is the connection's context object: when the step's view is deleted the connection
  // ends with it, and showing the step again does not pile up handlers.
  connect(&audits, &VisitAuditStore::changed, _auditRow, [this] { applyAuditRow(); });
  column->addWidget(_auditRow);
  auto* note = kvWrapping(new KvLabel({.text = l10n.setup_guide_auditNote(), .fontSize = 13, .color = &KvTokens::mutedText,
                                       .maxLines = 3, .italic = true},
                                      box));
  note->setObjectName(QStringLiteral("auditNote"));
  column->addWidget(note);
  return box;
}

void SetupGuideDialog::applyAuditRow() {
  if (!_auditRow) return;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  VisitAuditStore& audits = _controller->audits();
  // The value shown is read from the store, so a toggle appears here through the store and not
  // through a copy in the dialog. The callback refers to the store directly, which therefore has
  // to outlive the row.
  _auditRow->setProps({.title = l10n.setup_guide_auditSwitch(),
                       .subtitle = audits.activeProfile().name,
                       .value = audits.autoAudit(),
                       .onChanged = [&audits](bool value) { detach(audits.setAutoAudit(value), "setup guide: auto audit"); }});
}

// ---- Health form ----

QWidget* SetupGuideDialog::buildHealthFormControls() {
  // The section starts empty and applyHealthForm fills it. The layout must be a QVBoxLayout and be
  // set before that call, which casts it without checking.
  _formsSection = new QWidget();
  _formsSection->setObjectName(QStringLiteral("setupGuideForms"));
  auto* column = new QVBoxLayout(_formsSection);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  applyHealthForm();
  return _formsSection;
}

// Moves the section through its two states: a spinner until the forms are loaded, then the field
// with the builder button. It can be called at any time and as often as needed, since each call
// creates only what is still absent.
void SetupGuideDialog::applyHealthForm() {
  if (!_formsSection) return;
  auto* column = static_cast<QVBoxLayout*>(_formsSection->layout());
  if (!_controller->formsLoaded()) {
    // A repeated call while loading keeps the spinner already there, so its animation does not
    // restart and no second one is added.
    if (_formsSpinner) return;
    _formsSpinner = new CircularProgressIndicator(_formsSection);
    _formsSpinner->setObjectName(QStringLiteral("setupGuideFormsSpinner"));
    column->addWidget(_formsSpinner, 0, Qt::AlignLeading);
    return;
  }
  if (_formsSpinner) {
    // Deleting a widget also removes it from its layout, so the field added below takes its place
    // at the top of the section.
    delete _formsSpinner.data();
    _formsSpinner = nullptr;
  }
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QList<KVFieldItem<QString>> items;
  QString valueText;
  const std::optional<QString>& selected = _controller->selectedFormId();
  for (const HealthFormTemplate& form : _controller->templates()) {
    items << KVFieldItem<QString>{form.id, form.name, std::nullopt};
    // The text stays empty when nothing is selected or when the selected id is not among the
    // templates. An empty optional compares unequal to any id, so it needs no test of its own.
    if (selected == form.id) valueText = form.name;
  }
  // Whether the list is open is kept in _formFieldOpen and handed to the field each time. The
  // toggle and close handlers therefore change the flag first and then apply the properties again
  // to make it visible.
  KVField<QString>::Props props{
      .label = l10n.setup_guide_healthFormField(),
      .valueText = valueText,
      .open = _formFieldOpen,
      .items = items,
      .selectedValue = selected.value_or(QString()),
      .onToggle =
          [this] {
            _formFieldOpen = !_formFieldOpen;
            applyHealthForm();
          },
      .onSelect =
          [this](const KVFieldItem<QString>& item) {
            // Cleared before the selection starts, so any update of the field during or after it
            // already draws the list closed.
            _formFieldOpen = false;
            detach(_controller->selectHealthForm(item.value), "setup guide: health form");
          },
      .onClose =
          [this] {
            _formFieldOpen = false;
            applyHealthForm();
          },
  };
  // An existing field is updated in place, which keeps the widget and its position. The builder
  // button is created together with the field, so it too appears only once the forms are loaded.
  if (_formField) {
    _formField->setProps(std::move(props));
    return;
  }
  _formField = new KVField<QString>(std::move(props), _formsSection);
  _formField->setObjectName(QStringLiteral("setupGuideFormField"));
  column->addWidget(_formField);
  _builderButton = new PillButton({.label = l10n.setup_guide_healthFormBuilder(), .icon = kEditIcon,
                                   .onPressed = [this] { openFormBuilder(); }, .variant = PillVariant::ghost},
                                  _formsSection);
  _builderButton->setObjectName(QStringLiteral("setupGuideBuilderButton"));
  column->addWidget(_builderButton, 0, Qt::AlignLeading);
}
