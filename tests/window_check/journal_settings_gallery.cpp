// The journal's settings cards in a real window on an X server, for a look by eye: the journal
// card for the outside journal system (key, clinic and template chosen) and for the own register,
// in the light and the dark theme and in Arabic from right to left; and the pilot tools card while
// the tools cannot run, while an action runs, and with the output of a failed action, in the light
// and the dark theme (that card is English only). scripts/lib/journal_settings_gallery.sh
// runs it under xvfb-run and names the folder for the pictures of the whole screen.
#include <QApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include "schedule/views/settings_journal_card.h"
#include "schedule/views/settings_pilot_tools_card.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace journal_settings_gallery {

namespace {

struct Texts {
  QString output;
  QString locale;
  QString clinic;
  QString templateName;
  QString templateText;
};

const Texts kEnglish{QStringLiteral(
    "seedTolbekPilotData failed: unknown Unable to establish connection on channel: \"plugins/cloud_functions\".\n"),
                     QStringLiteral("en"), QStringLiteral("Folktandvården Centrum"), QStringLiteral("Revisit (SOAP)"),
                     QStringLiteral("S: Patient reports sensitivity.\nO: Caries 36 distal.\nA: \nP: Filling next visit.")};
const Texts kArabic{kEnglish.output, QStringLiteral("ar"), QStringLiteral("عيادة المركز"), QStringLiteral("زيارة متابعة"),
                    QStringLiteral("ش: حساسية.\nف: تسوس 36.\nت: \nخ: حشوة في الزيارة القادمة.")};

// The journal card for the outside journal system and for the own register, side by side.
struct JournalGallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  KvTextController email{QStringLiteral("reception@clinic.se")};
  KvTextController apiKey{QStringLiteral("tk_live_8f2c91d0a7")};
  KvTextController templateText;

  JournalGallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QLocale(x.locale)));
    templateText.setText(x.templateText);
    SettingsJournalCard::Props tolbek;
    tolbek.integration = QStringLiteral("Tolbek");
    tolbek.emailField = &email;
    tolbek.apiKeyField = &apiKey;
    tolbek.readOnly = true;
    tolbek.clinics = {{QStringLiteral("c1"), x.clinic}, {QStringLiteral("c2"), QString()}};
    tolbek.selectedClinic = QStringLiteral("c1");
    tolbek.templates = {{QStringLiteral("t1"), x.templateName, x.templateText}};
    tolbek.selectedTemplate = QStringLiteral("t1");
    tolbek.templateTextField = &templateText;
    tolbek.onSaveTolbekSettings = [] {};
    tolbek.onResetTemplateText = [] {};
    tolbek.onSaveTemplateText = [] {};
    SettingsJournalCard::Props own;
    own.integration = QString::fromLatin1(SettingsJournalCard::kOwnIntegration);
    own.sendSummaries = true;
    own.emailField = &email;
    own.apiKeyField = &apiKey;
    own.templateTextField = &templateText;
    own.onSaveOwnSettings = [] {};
    own.onSendSummariesChanged = [](bool) {};
    own.onSendTranscriptionsChanged = [](bool) {};
    auto* left = new QVBoxLayout();
    left->addWidget(new SettingsJournalCard(tolbek, window.get()));
    left->addStretch(1);
    auto* right = new QVBoxLayout();
    right->addWidget(new SettingsJournalCard(own, window.get()));
    right->addStretch(1);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    window->setGeometry(0, 0, 1280, 900);
  }
};

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    const auto nothing = [] {};
    auto* left = new QVBoxLayout();
    left->setSpacing(20);
    left->addWidget(new SettingsPilotToolsCard({.canRun = false, .onProvision = nothing}));
    left->addWidget(new SettingsPilotToolsCard({.canRun = true,
                                                .busy = true,
                                                .output = QStringLiteral("Creating Tolbek pilot data..."),
                                                .onProvision = nothing}));
    left->addStretch(1);
    auto* right = new QVBoxLayout();
    right->addWidget(new SettingsPilotToolsCard({.canRun = true,
                                                 .output = x.output,
                                                 .onProvision = nothing,
                                                 .onRefreshContext = nothing,
                                                 .onDryRun = nothing,
                                                 .onCreate = nothing,
                                                 .onForceReseed = nothing}));
    right->addStretch(1);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    window->setGeometry(0, 0, 1280, 900);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "journal_settings_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const std::vector<gallery::Variant<Texts>> looks{{"light", &kEnglish, Brightness::Light, Qt::LeftToRight},
                                                   {"dark", &kEnglish, Brightness::Dark, Qt::LeftToRight}};
  bool ok = gallery::showEach<JournalGallery>(gallery::looks(kEnglish, kArabic, false), [&](JournalGallery&, const auto& v) {
    return gallery::shoot(folder, QStringLiteral("journal-%1").arg(QString::fromLatin1(v.name)));
  });
  QApplication::setLayoutDirection(Qt::LeftToRight);
  ok &= gallery::showEach<Gallery>(looks, [&](Gallery&, const auto& v) {
    return gallery::shoot(folder, QStringLiteral("pilot-tools-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}

}  // namespace journal_settings_gallery
