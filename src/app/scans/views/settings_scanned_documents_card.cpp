/*
 * Shows a settings card with a single row that runs the given onOpen when tapped. The constructor
 * puts the row in the card without texts, and applyTexts fills in both; changeEvent calls it again
 * after a change of language or parent, so the widgets are updated and not remade.
 */
#include "scans/views/settings_scanned_documents_card.h"

#include <QEvent>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/field_row.h"
#include "ui/settings_kit/settings_card.h"

namespace {

constexpr SymbolIcon kStarredFolderIcon{0xE617};  // folder_special

}  // namespace

SettingsScannedDocumentsCard::SettingsScannedDocumentsCard(std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent), _onOpen(std::move(onOpen)) {
  setObjectName(QStringLiteral("settingsScannedDocumentsCard"));
  // Made without a tap handler as well; applyTexts passes _onOpen along with the texts.
  _row = new FieldRow({.icon = kStarredFolderIcon, .caption = {}, .value = {}, .onTap = {}});
  _row->setObjectName(QStringLiteral("scannedDocumentsRow"));
  _card = new SettingsCard({.number = QString::fromLatin1(kNumber), .title = {}, .trailing = {}, .children = {_row}},
                           this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_card);
  applyTexts();
}

void SettingsScannedDocumentsCard::applyTexts() {
  if (!_card) return;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // Starts from the card's current props, so the number and the row it holds stay and only the
  // title changes.
  SettingsCard::Props card = _card->props();
  card.title = l10n.scans_settingsCardTitle();
  _card->setProps(std::move(card));
  _row->setProps({.icon = kStarredFolderIcon,
                  .caption = l10n.scans_settingsCardTitle(),
                  .value = l10n.scans_settingsCardValue(),
                  .onTap = _onOpen});
}

void SettingsScannedDocumentsCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Placed under another window, the card may be in another language.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) applyTexts();
}
