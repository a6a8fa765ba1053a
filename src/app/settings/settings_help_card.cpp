/*
 * Puts two tappable rows in a numbered card and fills in their texts and callbacks. The
 * constructor builds the widgets once; after that _apply() is the one place that pushes content
 * into them, from _props and the catalogue found for this widget. New props, a language change and
 * a new parent all lead there, so a text added to the card belongs in _apply().
 */
#include "settings/settings_help_card.h"

#include <QEvent>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/field_row.h"
#include "ui/settings_kit/settings_card.h"

namespace {

constexpr SymbolIcon kTourIcon{0xEF75};       // tour
constexpr SymbolIcon kChecklistIcon{0xE6B1};  // checklist

// The 8 px between the two rows.
QWidget* helpRowGap() {
  auto* gap = new QWidget();
  gap->setFixedHeight(8);
  return gap;
}

}  // namespace

SettingsHelpCard::SettingsHelpCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("settingsHelpCard"));
  // Both rows start empty because _apply() fills them at the end of the constructor; they must
  // exist before the card takes them as children.
  _tourRow = new FieldRow({});
  _tourRow->setObjectName(QStringLiteral("helpTourRow"));
  _setupRow = new FieldRow({});
  _setupRow->setObjectName(QStringLiteral("helpSetupGuideRow"));
  _card = new SettingsCard(
      {.number = QString::fromLatin1(kNumber), .title = {}, .trailing = {}, .children = {_tourRow, helpRowGap(), _setupRow}}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_card);
  _apply();
}

void SettingsHelpCard::setProps(Props props) {
  _props = std::move(props);
  _apply();
}

void SettingsHelpCard::_apply() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  _tourRow->setProps({.icon = kTourIcon,
                      .caption = l10n.settingsHelp_tourCaption(),
                      .value = l10n.settingsHelp_tourValue(),
                      .onTap = _props.onStartTour});
  _setupRow->setProps({.icon = kChecklistIcon,
                       .caption = l10n.settingsHelp_setupCaption(),
                       .value = l10n.settingsHelp_setupValue(),
                       .onTap = _props.onOpenSetupGuide});
  // Starting from the card's current props keeps its number and children; only the title is
  // replaced.
  SettingsCard::Props card = _card->props();
  card.title = l10n.settingsHelp_title();
  _card->setProps(std::move(card));
}

void SettingsHelpCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) _apply();
}
