/*
 * Makes the settings cards once and keeps them current by passing on the parts of each new props.
 * The layout gets five of the cards inside their sign-in locks, so one flag of the user opens or
 * closes them together. Only the pilot tools card comes and goes, and the columns are filled again
 * whenever it does.
 */
#include "settings/settings_page_content.h"

#include <QVBoxLayout>

#include "audits/visit_audit_store.h"
#include "scans/views/settings_scanned_documents_card.h"
#include "settings/settings_page_layout.h"
#include "settings/settings_sign_in_lock.h"
#include "ui/l10n/app_localizations.h"

SettingsPageContent::SettingsPageContent(Props props, Fixed fixed, QWidget* parent)
    : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("settingsPageContent"));
  const AppLocalizations& l10n = *AppLocalizations::of(parent ? parent : this);
  _account = new SettingsAccountCard(_props.account, this);
  _plan = new SettingsPlanCard(_props.plan, fixed.planCards, this);
  _summaries = new SettingsSummariesCard(_props.summaries, this);
  _appearance = new SettingsAppearanceCard(_props.appearance, this);
  _help = new SettingsHelpCard(_props.help, this);
  _journal = new SettingsJournalCard(_props.journal, this);
  _healthForms = new SettingsHealthFormsCard(_props.healthForms, this);
  _qr = new SettingsQrCard(_props.qr, this);
  // This card and the scanned documents card get their callbacks only here; setProps() does not
  // reach them.
  _audit = new SettingsVisitAuditCard(fixed.auditStore ? *fixed.auditStore : VisitAuditStore::instance(), fixed.audit,
                                      this);
  _scanned = new SettingsScannedDocumentsCard(fixed.openScannedDocuments, this);
  // The order fixes the indexes that _placeCards() uses: 0 summaries, 1 journal, 2 health forms, 3
  // form QR, 4 scanned documents.
  for (QWidget* card : {static_cast<QWidget*>(_summaries), static_cast<QWidget*>(_journal),
                        static_cast<QWidget*>(_healthForms), static_cast<QWidget*>(_qr), static_cast<QWidget*>(_scanned)}) {
    _locks << new SignInLock(card, _props.user.hasCurrentFirebaseUser, l10n.settings_page_lockLabel(), this);
  }
  if (_props.showPilotTools) _pilot = new SettingsPilotToolsCard(_props.pilotTools, this);

  _layout = new DesktopSettingsLayout(l10n.settings_page_eyebrow(), l10n.settings_page_title(), {}, {}, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_layout);
  _placeCards();
}

// Hands over both full columns each time, since the pilot card may have been added or removed.
void SettingsPageContent::_placeCards() {
  QList<QWidget*> left{_account, _plan, _locks[0], _appearance, _help};
  QList<QWidget*> right{_locks[1], _locks[2], _locks[3], _audit, _locks[4]};
  if (_pilot) right << _pilot;
  _layout->setCards(left, right);
}

void SettingsPageContent::setProps(Props props) {
  _props = std::move(props);
  _account->setProps(_props.account);
  _plan->setProps(_props.plan);
  _summaries->setProps(_props.summaries);
  _appearance->setProps(_props.appearance);
  _help->setProps(_props.help);
  _journal->setProps(_props.journal);
  _healthForms->setProps(_props.healthForms);
  _qr->setProps(_props.qr);
  for (SignInLock* lock : _locks) lock->setUnlocked(_props.user.hasCurrentFirebaseUser);
  // A new card takes its props through the constructor, so only one that stays needs setProps().
  if (_props.showPilotTools && !_pilot) {
    _pilot = new SettingsPilotToolsCard(_props.pilotTools, this);
    _placeCards();
  } else if (!_props.showPilotTools && _pilot) {
    // Deleting the card also clears the QPointer, so _placeCards() leaves it out and a later show
    // makes a new one.
    delete _pilot.data();
    _placeCards();
  } else if (_pilot) {
    _pilot->setProps(_props.pilotTools);
  }
}
