// The model download card in a real window on an X server, for a look by eye: the Swedish models
// (the active one, one downloading at 46 %, one whose download failed, with its "Retry" snack bar)
// beside the multilingual ones (one downloaded, one starting its download); a second picture with
// a row's menu open. In the light and the dark theme and in Arabic from right to left.
// scripts/lib/model_download_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "onboarding/local_model_download_card.h"
#include "onboarding/model_card_fakes.h"
#include "support/async_test.h"
#include "ui/kv/kv_card.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace model_download_gallery {

using namespace model_card_fakes;

namespace {

struct Texts {
  QString locale;
};
const Texts kEnglish{QStringLiteral("en")};
const Texts kArabic{QStringLiteral("ar")};

QToolButton* buttonIn(const QWidget* card, const QString& id, const char* name) {
  for (QWidget* row : card->findChildren<QWidget*>(QStringLiteral("modelRow_") + id))
    if (!(row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide)))
      return row->findChild<QToolButton*>(QString::fromLatin1(name));
  return nullptr;
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Recognition swedish, multilingual;
  LocalModelDownloadCard* sv = nullptr;
  LocalModelDownloadCard* en = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, 900);
    window->setAutoFillBackground(true);
    new SnackMessenger(window.get());
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);

    swedish.onDisk = {QStringLiteral("kb-whisper-small-int8")};
    swedish.bytes = {{QStringLiteral("kb-whisper-small-int8"), 0}};
    swedish.sessionModel = QStringLiteral("kb-whisper-small-int8");
    multilingual.onDisk = {QStringLiteral("whisper-small-int8")};
    multilingual.bytes = {{QStringLiteral("whisper-small-int8"), 512'000'000}};
    multilingual.recommended = model("whisper-turbo-int8");
    multilingual.sessionModel = QStringLiteral("whisper-turbo-int8");  // not on disk: nothing active

    sv = new LocalModelDownloadCard(QStringLiteral("sv"), swedish.services(), window.get());
    en = new LocalModelDownloadCard(QStringLiteral("en"), multilingual.services(), window.get());
    for (LocalModelDownloadCard* card : {sv, en}) {
      auto* column = new QVBoxLayout();
      column->addWidget(new KvCard(card, {}));
      column->addStretch(1);
      row->addLayout(column, 1);
    }
    spinUntil([&] { return buttonIn(sv, QStringLiteral("kb-whisper-large-int8"), "modelDownloadButton") &&
                           buttonIn(en, QStringLiteral("whisper-medium-int8"), "modelDownloadButton"); });

    // A failed download of the large Swedish model: why, and "Retry", under its row.
    swedish.failure = std::make_exception_ptr(NotEnoughStorageException(3328599654, 1288490188, QStringLiteral("Large")));
    runTask(sv->controller().download(model("kb-whisper-large-int8")));
    // The medium Swedish model at 46 %, held.
    swedish.failure = nullptr;
    swedish.gate = std::make_shared<QPromise<void>>();
    swedish.gate->start();
    detach(sv->controller().download(model("kb-whisper-medium-int8")), "gallery: download");
    swedish.lastProgress(0.456);
    // The multilingual medium model starting (no progress yet).
    multilingual.gate = std::make_shared<QPromise<void>>();
    multilingual.gate->start();
    detach(en->controller().download(model("whisper-medium-int8")), "gallery: download");
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "model_download_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic, false), [&](Gallery& g, const auto& v) {
    bool shot = gallery::shoot(*pictures, QStringLiteral("model-card-%1").arg(QString::fromLatin1(v.name)));
    if (QToolButton* more = buttonIn(g.en, QStringLiteral("whisper-small-int8"), "modelMenuButton")) more->click();
    shot &= QTest::qWaitFor([&] { return g.en->openMenu() && g.en->openMenu()->isVisible(); }, 5000);
    shot &= gallery::shoot(*pictures, QStringLiteral("model-card-menu-%1").arg(QString::fromLatin1(v.name)));
    if (QMenu* menu = g.en->openMenu()) menu->close();
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace model_download_gallery
