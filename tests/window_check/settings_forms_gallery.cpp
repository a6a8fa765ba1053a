// The settings cards of the health form and its QR code in a real window on an X server, for a
// look by eye: on the left the cards with two templates, the dropdown open, and the QR image of
// the latest form served by a loopback server; on the right the cards without templates and
// without an image, with a generation running. In the light and the dark theme and in Arabic from
// right to left. scripts/lib/settings_forms_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include "forms/form_address_policy.h"
#include "forms/form_qr_service.h"
#include "forms/views/settings_health_forms_card.h"
#include "forms/views/settings_qr_card.h"
#include "support/async_test.h"
#include "support/loopback_http_server.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace settings_forms_gallery {

namespace {

struct Texts {
  QString locale;
};
const Texts kEnglish{QStringLiteral("en")};
const Texts kArabic{QStringLiteral("ar")};

HealthFormTemplate named(const QString& id, const QString& name) {
  HealthFormTemplate tmpl;
  tmpl.id = id;
  tmpl.name = name;
  return tmpl;
}

Task<void> nothing() { co_return; }

struct Gallery {
  LoopbackHttpServer server;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  SettingsHealthFormsCard* withTemplates = nullptr;
  SettingsQrCard* withImage = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    const QByteArray qr = FormQrService::buildQrPngBytes(QStringLiteral("https://forms.example/f/clinic-1"));
    server.setHandler([qr](const RecordedRequest&) { return ScriptedResponse{200, qr, {{"Content-Type", "image/png"}}}; });
    CloudEndpoints::Emulators emulators;
    emulators.storage = EmulatorHost{QStringLiteral("127.0.0.1"), server.port()};
    const qr_image::AddressCheck allowed = [emulators](const QString& address) {
      return FormAddressPolicy::allows(address, emulators);
    };

    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, 900);
    window->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);

    const HealthFormTemplates templates{named(QStringLiteral("eu"), QStringLiteral("Health declaration (EU)")),
                                        named(QStringLiteral("kids"), QStringLiteral("Children's health form"))};
    auto* left = new QVBoxLayout();
    left->setSpacing(20);
    withTemplates = new SettingsHealthFormsCard({.templates = templates,
                                                 .selectedId = QStringLiteral("kids"),
                                                 .openFieldId = QStringLiteral("customForm"),
                                                 .onToggleField = [](const QString&) {},
                                                 .onCloseField = [] {},
                                                 .onCreateOrEdit = [] {},
                                                 .onPreview = [] {},
                                                 .onSelect = [](const std::optional<QString>&) {}},
                                                window.get());
    left->addWidget(withTemplates);
    withImage = new SettingsQrCard({.hasForm = true,
                                    .qrImageUrl = server.url(QStringLiteral("/qr.png")).toString(),
                                    .formUrl = QStringLiteral("https://forms.example/f/clinic-1"),
                                    .onGenerate = nothing,
                                    .onPreview = [] {},
                                    .onPrint = nothing,
                                    .onOpenLiveForm = nothing,
                                    .imageAddressAllowed = allowed},
                                   window.get());
    left->addWidget(withImage);
    left->addStretch(1);

    auto* right = new QVBoxLayout();
    right->setSpacing(20);
    right->addWidget(
        new SettingsHealthFormsCard({.onToggleField = [](const QString&) {}, .onCloseField = [] {}}, window.get()));
    right->addWidget(new SettingsQrCard({.hasForm = false, .busy = true, .imageAddressAllowed = allowed}, window.get()));
    right->addStretch(1);
    row->addLayout(left, 1);
    row->addLayout(right, 1);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "settings_forms_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    bool shot = QTest::qWaitFor([&] { return g.withImage->imageBox()->state() == QrImageBox::State::shown; }, 10000);
    shot &= QTest::qWaitFor([&] { return g.withTemplates->dropdown()->field()->isMenuShowing(); }, 5000);
    shot &= gallery::shoot(*pictures, QStringLiteral("settings-forms-%1").arg(QString::fromLatin1(v.name)));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace settings_forms_gallery
