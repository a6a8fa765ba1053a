// The scanned-documents list page (with documents of three days, one of two pages, one without
// text and one without a time), its empty state, and the settings card that opens it, in a real
// window on an X server, for a look by eye, in the light and the dark theme and in Arabic from
// right to left. scripts/lib/scanned_documents_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QVBoxLayout>

#include "base/time/app_clock.h"
#include "scans/views/scanned_documents_page.h"
#include "scans/views/settings_scanned_documents_card.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace scanned_documents_gallery {

namespace {

// The sample content of one language. documents() reads texts[0] to texts[3] by index, so each
// language needs at least four entries, in the same order of subjects.
struct Texts {
  QString locale;
  QStringList texts;
};
const Texts kEnglish{QStringLiteral("en"),
                     {QStringLiteral("Patient intake form\nName: Anna Berg\nAllergies: penicillin\nCurrent medication: none"),
                      QStringLiteral("Referral to oral surgery\nTooth 38, partially erupted, recurrent pericoronitis. "
                                     "Please assess for extraction under local anaesthesia."),
                      QStringLiteral("Insurance claim form\nPolicy 4471-22\nTreatment: crown 26"),
                      QStringLiteral("Consent for treatment\nI agree to the proposed treatment plan.")}};
const Texts kArabic{QStringLiteral("ar"),
                    {QStringLiteral("استمارة المريض\nالاسم: آنا\nالحساسية: البنسلين"),
                     QStringLiteral("إحالة إلى جراحة الفم\nالسن 38 بزغ جزئياً مع التهاب متكرر حول التاج. يرجى التقييم للخلع."),
                     QStringLiteral("نموذج مطالبة تأمين\nالوثيقة 4471-22\nالعلاج: تاج 26"),
                     QStringLiteral("موافقة على العلاج\nأوافق على خطة العلاج المقترحة.")}};

// A fixed moment, 16:30 on 7 March 2025. main() makes it the app's clock and documents() counts
// back from it, so the ages and day groups don't depend on the day of the run.
const QDateTime kNow(QDate(2025, 3, 7), QTime(16, 30), Qt::LocalTime);

// Builds a document with just the fields asked for. Without a time the metadata map is left out
// altogether, and with one page the annotation is, so the page meets absent fields and not empty
// ones.
ScannedDocumentRef make(const QString& id, const QString& text, std::optional<QDateTime> at, int pages = 1) {
  DocMap data{{QStringLiteral("text"), text}};
  if (at) data.insert(QStringLiteral("metadata"), DocMap{{QStringLiteral("detectedAt"), at->toUTC()}});
  // The page count is given by the length of this list alone: pages = 2 makes two empty maps.
  if (pages > 1) data.insert(QStringLiteral("fullTextAnnotation"), DocMap{{QStringLiteral("pages"), DocList(pages, DocMap{})}});
  return std::make_shared<const ScannedDocument>(id, std::move(data));
}

// Counted from kNow, d1 falls at 16:05 and d2 at 13:30 on 7 March, d3 on 6 March and d4 on 3
// March. d5 has no time, so it belongs to none of these days.
ScannedDocumentList documents(const Texts& x) {
  return {make(QStringLiteral("d1"), x.texts[0], kNow.addSecs(-25 * 60)),
          make(QStringLiteral("d2"), x.texts[1], kNow.addSecs(-3 * 3600), 2),
          make(QStringLiteral("d3"), QString(), kNow.addDays(-1)),
          make(QStringLiteral("d4"), x.texts[2], kNow.addDays(-4), 3),
          make(QStringLiteral("d5"), x.texts[3], std::nullopt)};
}

void paintBackground(QWidget* window, Brightness brightness) {
  window->setAutoFillBackground(true);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, AppTheme::forBrightness(brightness).scaffoldBackground);
  window->setPalette(palette);
}

// The window owns the page and the card's host as child widgets; the raw pointers only let main()
// reach them. Both sit in one layout, and main() shows one at a time.
struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  StreamController<std::optional<QString>> users;
  StreamController<ScannedDocumentList> results;
  ScannedDocumentsPage* page = nullptr;
  QWidget* cardHost = nullptr;
  // Holds the address of the constructor's argument, so that object must outlive the gallery.
  const Texts* texts;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) : texts(&x) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, 900);
    paintBackground(window.get(), brightness);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    ScannedDocumentsPage::Services services;
    services.repo.currentUid = [] { return std::optional<QString>(QStringLiteral("u1")); };
    services.userChanges = users.stream();
    const Stream<ScannedDocumentList> list = results.stream();
    // The stream is captured by value, so the callback stays usable after the constructor returns,
    // and each call hands out the same stream.
    services.watch = [list] { return std::optional<Stream<ScannedDocumentList>>(list); };
    page = new ScannedDocumentsPage(std::move(services), window.get());
    layout->addWidget(page);
    // The first result list, which brings the page to the list view that main() waits for. A later
    // empty list takes it on to the empty state.
    results.add(documents(x));

    // The card as the settings page's column would hold it.
    cardHost = new QWidget(window.get());
    auto* column = new QVBoxLayout(cardHost);
    column->setContentsMargins(48, 48, 48, 48);
    column->addWidget(new SettingsScannedDocumentsCard([] {}, cardHost));
    column->addStretch(1);
    layout->addWidget(cardHost);
    // A hidden widget takes no room in the layout, so the page has the whole window until main()
    // swaps the two.
    cardHost->hide();
  }
};

}  // namespace

// Returns 2 without a picture folder, 1 if a look failed and 0 otherwise.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "scanned_documents_gallery");
  if (!pictures) return 2;
  // Set before the first gallery is built, so every look is laid out against the same time.
  AppClock::setNowForTesting([] { return kNow; });
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    spinUntil([&] { return g.page->view() == ScannedDocumentsPage::View::list; }, 5000);
    bool shot = gallery::shoot(*pictures, QStringLiteral("scanned-documents-list-%1").arg(look));
    g.results.add({});
    spinUntil([&] { return g.page->view() == ScannedDocumentsPage::View::empty; }, 5000);
    // &= doesn't short-circuit as && would, so the remaining pictures are still taken after one
    // has failed.
    shot &= gallery::shoot(*pictures, QStringLiteral("scanned-documents-empty-%1").arg(look));
    // The page goes first; with both visible the layout would divide the height between them.
    g.page->hide();
    g.cardHost->show();
    shot &= gallery::shoot(*pictures, QStringLiteral("scanned-documents-card-%1").arg(look));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace scanned_documents_gallery
