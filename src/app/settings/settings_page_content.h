// The body of the Settings tab: the eleven settings cards built from what the page state hands
// over, a sign-in lock over each card that needs a cloud account (summaries, journal, health
// forms, form QR, scanned documents), and the two-column desktop layout. The content keeps no
// state of its own: new inputs go to the cards it made (setProps); the pilot tools card is made
// and dropped as its show flag changes.
//
// Left column: account (01), plan (02), summaries (03), appearance (07), help (09). Right
// column: journal (04), health forms (05), form QR (06), visit audit (08), scanned documents
// (10) and, when shown, the pilot tools (DEV).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "accounts/current_user_document.h"
#include "audits/views/settings_visit_audit_card.h"
#include "forms/views/settings_health_forms_card.h"
#include "forms/views/settings_qr_card.h"
#include "recordings/views/settings_summaries_card.h"
#include "schedule/views/settings_journal_card.h"
#include "schedule/views/settings_pilot_tools_card.h"
#include "settings/settings_account_card.h"
#include "settings/settings_appearance_card.h"
#include "settings/settings_help_card.h"
#include "settings/settings_plan_card.h"

class DesktopSettingsLayout;
class SettingsScannedDocumentsCard;
class SignInLock;
class VisitAuditStore;

class SettingsPageContent : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    SettingsUserState user;
    SettingsAccountCard::Props account;
    SettingsPlanCard::Props plan;
    SettingsSummariesCard::Props summaries;
    SettingsAppearanceCard::Props appearance;
    SettingsHelpCard::Props help;
    SettingsJournalCard::Props journal;
    SettingsHealthFormsCard::Props healthForms;
    SettingsQrCard::Props qr;
    bool showPilotTools = false;
    SettingsPilotToolsCard::Props pilotTools;
  };
  // What the content needs once, when it makes its cards.
  struct Fixed {
    VisitAuditStore* auditStore = nullptr;
    SettingsVisitAuditCard::Callbacks audit;
    std::function<void()> openScannedDocuments;
    SettingsPlanCard::Embedded planCards = SettingsPlanCard::Embedded::defaults();
  };

  SettingsPageContent(Props props, Fixed fixed, QWidget* parent = nullptr);

  void setProps(Props props);

  DesktopSettingsLayout* layoutView() const { return _layout; }
  SettingsAccountCard* accountCard() const { return _account; }
  SettingsPlanCard* planCard() const { return _plan; }
  SettingsSummariesCard* summariesCard() const { return _summaries; }
  SettingsAppearanceCard* appearanceCard() const { return _appearance; }
  SettingsHelpCard* helpCard() const { return _help; }
  SettingsJournalCard* journalCard() const { return _journal; }
  SettingsHealthFormsCard* healthFormsCard() const { return _healthForms; }
  SettingsQrCard* qrCard() const { return _qr; }
  SettingsVisitAuditCard* visitAuditCard() const { return _audit; }
  SettingsScannedDocumentsCard* scannedDocumentsCard() const { return _scanned; }
  // None while not shown.
  SettingsPilotToolsCard* pilotToolsCard() const { return _pilot; }
  // The locks, in the order summaries, journal, health forms, form QR, scanned documents.
  QList<SignInLock*> locks() const { return _locks; }

 private:
  SignInLock* _lock(QWidget* card);
  void _placeCards();

  Props _props;
  DesktopSettingsLayout* _layout = nullptr;
  SettingsAccountCard* _account = nullptr;
  SettingsPlanCard* _plan = nullptr;
  SettingsSummariesCard* _summaries = nullptr;
  SettingsAppearanceCard* _appearance = nullptr;
  SettingsHelpCard* _help = nullptr;
  SettingsJournalCard* _journal = nullptr;
  SettingsHealthFormsCard* _healthForms = nullptr;
  SettingsQrCard* _qr = nullptr;
  SettingsVisitAuditCard* _audit = nullptr;
  SettingsScannedDocumentsCard* _scanned = nullptr;
  QPointer<SettingsPilotToolsCard> _pilot;
  QList<SignInLock*> _locks;
};
