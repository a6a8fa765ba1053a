/*
 * Builds the settings card for choosing the clinic's form template, together with the dropdown
 * inside it. Properties flow inward: setProps() stores them, rebuild() derives the card's content
 * and passes the dropdown its share, and fieldProps() turns that into rows and texts for the
 * field. Gestures flow outward through callbacks held in the same properties. The card frame and
 * the dropdown are made once, while the buttons, the count and the empty line are made anew on
 * each rebuild. A change of language runs the same derivation again, because the texts are fixed
 * when it runs.
 */
#include "forms/views/settings_health_forms_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/kv/kv_label.h"
#include "ui/kv/kv_wrap_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kFormIcon{0xE873};     // description

}  // namespace

// ---- the dropdown ----

CustomFormDropdown::CustomFormDropdown(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("customFormDropdown"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // fieldProps() reads _props, which the initialiser list has already filled.
  _field = new Field(fieldProps(), this);
  layout->addWidget(_field);
}

// The stored properties are replaced first, since fieldProps() derives the field's rows, selection
// and open state from them.
void CustomFormDropdown::setProps(Props props) {
  _props = std::move(props);
  _field->setProps(fieldProps());
}

void CustomFormDropdown::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The label, placeholder and "None" text were looked up when the field's properties were made,
  // so a new language needs them looked up again.
  if (event->type() == QEvent::LanguageChange) _field->setProps(fieldProps());
}

CustomFormDropdown::Field::Props CustomFormDropdown::fieldProps() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString none = l10n.settings_health_forms_none();
  QList<KVFieldItem<std::optional<QString>>> items;
  for (const HealthFormTemplate& tmpl : _props.templates) items << KVFieldItem<std::optional<QString>>{tmpl.id, tmpl.name, {}};
  // Without templates the field still gets one row. Its empty value equals the empty selectedValue
  // set below, even if the properties still carry the id of a template that is gone.
  if (items.isEmpty()) items << KVFieldItem<std::optional<QString>>{std::nullopt, none, {}};
  const QString fieldId(kFieldId);
  // An empty openFieldId never equals a string, so the field is closed when the screen has no open
  // field: "customForm" gives true, another id or none gives false.
  return Field::Props{
      .icon = kFormIcon,
      .label = l10n.settings_health_forms_fieldLabel(),
      .valueText = HealthFormTemplateSelection::labelFor(_props.templates, _props.selectedId,
                                                         l10n.settings_health_forms_placeholder(), none),
      .open = _props.openFieldId == fieldId,
      .items = items,
      .selectedValue = _props.templates.empty() ? std::nullopt : _props.selectedId,
      .onToggle =
          [this, fieldId] {
            // fieldId is captured by value because the local ends with this call. _props is read
            // at the time of the tap, so the callback used is the latest one.
            if (_props.onToggleField) _props.onToggleField(fieldId);
          },
      .onSelect =
          [this](const KVFieldItem<std::optional<QString>>& item) {
            // The callbacks may hand this dropdown new properties: work on copies.
            const auto close = _props.onCloseField;
            const auto select = _props.onSelect;
            // The item comes by reference and closing may replace the field's properties, so its
            // value is copied as well. After close() only these locals are used, neither the
            // captures nor the item.
            const std::optional<QString> value = item.value;
            if (close) close();
            if (select) select(value);
          },
      .onClose =
          [this] {
            if (_props.onCloseField) _props.onCloseField();
          },
  };
}

// ---- the card ----

SettingsHealthFormsCard::SettingsHealthFormsCard(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("settingsHealthFormsCard"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _card = new SettingsCard(SettingsCard::Props{}, this);
  layout->addWidget(_card);
  // Made before rebuild(), which hands it properties and lists it among the card's children. The
  // card frame starts empty and is filled there.
  _dropdown = new CustomFormDropdown(dropdownProps(), _card);
  rebuild();
}

void SettingsHealthFormsCard::setProps(Props props) {
  _props = std::move(props);
  rebuild();
}

void SettingsHealthFormsCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Placed under another window, the card may be in another language.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
}

// Copies only what the dropdown needs; onCreateOrEdit and onPreview stay with the card's own
// buttons. As these are copies, each change of _props has to be followed by passing them on again,
// which rebuild() does.
CustomFormDropdown::Props SettingsHealthFormsCard::dropdownProps() const {
  return CustomFormDropdown::Props{
      .templates = _props.templates,
      .selectedId = _props.selectedId,
      .openFieldId = _props.openFieldId,
      .onToggleField = _props.onToggleField,
      .onCloseField = _props.onCloseField,
      .onSelect = _props.onSelect,
  };
}

// Derives everything shown from _props and the current language, collects the parts in display
// order and hands them to the card frame in one go at the end.
void SettingsHealthFormsCard::rebuild() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool hasTemplates = !_props.templates.empty();
  // Guarded pointers: an entry turns null if its widget is deleted, instead of dangling.
  QList<QPointer<QWidget>> children;

  // The dropdown keeps its menu across rebuilds; everything else is made anew.
  _dropdown->setProps(dropdownProps());
  children << _dropdown;

  // The buttons at the end of the row; one under the other where the row is too narrow for both.
  auto* buttons = new QWidget();
  buttons->setObjectName(QStringLiteral("healthFormsButtons"));
  // As tall as its rows at its width (a fixed height would hold it at one row).
  QSizePolicy buttonsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  buttonsPolicy.setHeightForWidth(true);
  buttons->setSizePolicy(buttonsPolicy);
  buttons->setContentsMargins(0, 16, 0, 0);
  auto* line = new KvWrapLayout(8, 8, buttons);
  _create = new PillButton(PillButton::Props{l10n.settings_health_forms_createEdit(), kAddIcon,
                                             [this] {
                                               // Looks the callback up when pressed, so a missing
                                               // one makes the press do nothing.
                                               if (_props.onCreateOrEdit) _props.onCreateOrEdit();
                                             },
                                             PillVariant::solid},
                           buttons);
  _create->setObjectName(QStringLiteral("healthFormsCreateButton"));
  line->addWidget(_create);
  // Cleared first: the guarded pointer empties itself only when the old button is deleted, and
  // previewButton() must give none as soon as there are no templates.
  _preview = nullptr;
  if (hasTemplates) {
    _preview = new PillButton(PillButton::Props{l10n.settings_health_forms_preview(), kPreviewIcon,
                                                [this] {
                                                  if (_props.onPreview) _props.onPreview();
                                                },
                                                PillVariant::ghost},
                              buttons);
    _preview->setObjectName(QStringLiteral("healthFormsPreviewButton"));
    line->addWidget(_preview);
  }
  children << buttons;

  // Cleared for the same reason as the preview button, so that emptyLine() gives none once
  // templates exist.
  _empty = nullptr;
  if (!hasTemplates) {
    auto* info = new QWidget();
    info->setObjectName(QStringLiteral("healthFormsEmpty"));
    info->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* infoLine = new QHBoxLayout(info);
    infoLine->setContentsMargins(0, 12, 0, 0);
    infoLine->setSpacing(8);
    infoLine->addWidget(new SettingsGlyph({.icon = kInfoIcon, .color = &KvTokens::mutedText, .size = 18}, info));
    _empty = new KvLabel(KvLabel::Props{.text = l10n.settings_health_forms_empty(),
                                        .fontSize = 13,
                                        .color = &KvTokens::mutedText,
                                        .maxLines = 3},
                         info);
    // The stretch gives the text all the width the glyph leaves.
    infoLine->addWidget(_empty, 1);
    children << info;
  }

  // Beside a long title the count wraps onto a second line.
  _count = new KvLabel(KvLabel::Props{.text = l10n.settings_health_forms_count(int(_props.templates.size())),
                                      .fontSize = 12,
                                      .color = &KvTokens::mutedText,
                                      .maxLines = 2});
  _count->setObjectName(QStringLiteral("healthFormsCount"));
  // With no templates the card gets three children (dropdown, buttons, empty line) and a count of
  // 0. With two templates it gets two children and a count of 2, and the buttons' row also holds
  // the preview.
  _card->setProps(SettingsCard::Props{.number = QStringLiteral("05"),
                                      .title = l10n.settings_health_forms_title(),
                                      .trailing = _count.data(),
                                      .children = children});
}
