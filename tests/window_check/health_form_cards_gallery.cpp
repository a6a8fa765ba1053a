// The builder's question cards and Setup cards on one page, in a real window on an X server, for a
// look by eye: the core card and three custom cards (short text, single choice with an empty and a
// blank option, long text without a label) beside the template, languages and patient QR cards;
// then the type picker open over them. Light, dark and Arabic from right to left.
// scripts/lib/health_form_cards_gallery.sh runs it under xvfb-run and names the folder.
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "accounts/form_languages.h"
#include "forms/views/fb_primitives.h"
#include "forms/views/question_cards.h"
#include "forms/views/setup_cards.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace health_form_cards_gallery {

namespace {

// Has no `locale` member, so `gallery::looks` skips its GALLERY_LANGUAGES branch at compile time
// and this gallery shows the fixed looks.
struct Texts {
  const char* language;
  // Must have an entry in `FormLanguages::nativeNames()`, because the core card's field label
  // dereferences that lookup directly.
  const char* editedLang;
  const char* labels[3];
  const char* options[2];
  const char* templateName;
};

// The third label is empty on purpose, for the card without a label. The looks keep pointers to
// these two objects, so they must outlive `showEach`.
const Texts kEnglish{"en", "en", {"Do you take any medicines regularly?", "How often do you brush?", ""},
                     {"Twice a day", "Once a day"}, "EU health declaration"};
const Texts kArabic{"ar", "ar", {"هل تتناول أي أدوية بانتظام؟", "كم مرة تنظف أسنانك؟", ""},
                    {"مرتين في اليوم", "مرة في اليوم"}, "الإقرار الصحي الأوروبي"};

QString u8(const char* text) { return QString::fromUtf8(text); }

// Leaves the question's label unset; the card's text comes from the document passed as
// `labelController`.
HealthQuestion custom(const QString& key, HFQType type, QStringList options = {}) {
  HealthQuestion q;
  q.key = key;
  q.type = type;
  q.options = std::move(options);
  return q;
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QTextDocument labels[3];
  QPointer<CustomQuestionCard> firstCard;

  // Builds the whole page before `showEach` shows the window. The theme goes onto the window
  // first, since the tokens used by the cards are then looked up from that window.
  Gallery(const Texts& t, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(u8(t.language)));
    const FbTokens& tokens = FbTokens::of(window.get());
    const QString lang = u8(t.editedLang);

    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, tokens.pageBackground);
    window->setPalette(palette);
    auto* root = new QHBoxLayout(window.get());
    root->setContentsMargins(20, 16, 20, 16);
    // Three columns of equal stretch share the width: 1280 less 40 of margins and two gaps of 20
    // leaves about 400 each. They run from right to left in the Arabic looks.
    root->setSpacing(20);

    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    std::vector<HealthQuestion> core;
    for (const QString& key : FormCore::keys()) core.push_back(FormCore::defaultQuestionForLang(key, lang));
    auto* coreCard = new CoreCard(
        tokens, core, 5,
        [&](const HealthQuestion& q) {
          // The window owns each document, so it lives as long as the page.
          auto* doc = new QTextDocument(window.get());
          doc->setPlainText(q.label);
          return new FbInput(tokens, FbInput::Props{QStringLiteral("Label · ") + *FormLanguages::nativeNames().find(lang),
                                                    doc, {}, 1, std::nullopt, true, tokens.surface});
        },
        [](const HealthQuestion&, bool) {}, window.get());
    left->addWidget(coreCard);
    // The stretch takes the spare height, so the cards stay at the top of the column.
    left->addStretch(1);
    root->addLayout(left, 1);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(12);
    const HealthQuestion questions[] = {
        custom(QStringLiteral("medications"), HFQType::string),
        custom(QStringLiteral("brushing"), HFQType::choice, {u8(t.options[0]), QString(), QStringLiteral(" "), u8(t.options[1])}),
        custom(QStringLiteral("notes"), HFQType::longstring)};
    for (int i = 0; i < 3; ++i) {
      labels[i].setPlainText(u8(t.labels[i]));
      CustomQuestionCard::Props props;
      props.question = questions[i];
      props.question.required = i == 0;
      // The number counts from 1 and the position from 0; the first card has number 1, position 0,
      // and is the only required one.
      props.number = i + 1;
      props.position = i;
      props.langCode = lang;
      props.labelController = &labels[i];
      auto* card = new CustomQuestionCard(tokens, props, window.get());
      // Kept so that `main` can open the type picker from this card.
      if (i == 0) firstCard = card;
      middle->addWidget(card);
    }
    middle->addStretch(1);
    root->addLayout(middle, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    HealthFormTemplate saved;
    saved.id = QStringLiteral("5f0c1c1e-8d5b-4c57-9a57-0d2bb0f6a1c3");
    saved.name = u8(t.templateName);
    right->addWidget(new TemplateCard(tokens, TemplateCard::Props{{saved}, saved.id, [] {}, [] {}, [] {}}, window.get()));
    // The same card with no templates and nothing selected, below the one with a selected
    // template.
    right->addWidget(new TemplateCard(tokens, TemplateCard::Props{{}, std::nullopt, {}, [] {}, {}}, window.get()));
    // Two languages on and one off, so both states are in the picture.
    OrderedMap<bool> enabled{{QStringLiteral("sv"), true}, {QStringLiteral("en"), true}, {QStringLiteral("uk"), false}};
    right->addWidget(new LanguagesCard(tokens, enabled, [](const QString&, bool) {}, window.get()));
    right->addWidget(new PatientQrCard(tokens, saved.id, [] {}, window.get()));
    right->addStretch(1);
    root->addLayout(right, 1);
    window->setGeometry(0, 0, 1280, 900);
  }
};

// True once the overlay's content has no graphics effect, which counts as fully open. A null
// overlay gives false, after the full 5 seconds.
bool settled(ModalOverlay* overlay) {
  return QTest::qWaitFor([&] { return overlay && !overlay->content()->graphicsEffect(); }, 5000);
}

}  // namespace

// Returns 2 without a usable folder or display, 1 when any look failed, otherwise 0. The
// application object comes first because `pictureFolder` asks for its platform name. Four looks
// with two pictures each make eight files, such as health-form-cards-dark-type-picker.png.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "health_form_cards_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString name = QStringLiteral("health-form-cards-%1").arg(QString::fromLatin1(v.name));
    bool shot = gallery::shoot(folder, name);
    if (g.firstCard) {
      QPointer<ModalOverlay> sheet = g.firstCard->pickType();
      // The picture is taken only if the picker settled; otherwise the look fails but still goes
      // on to close the sheet.
      shot &= settled(sheet) && gallery::shoot(folder, name + QStringLiteral("-type-picker"));
      if (sheet) sheet->close();
      // The pointer turns null when the sheet is destroyed. Waiting for that here lets the sheet
      // go before the gallery and its window do; one that stays for 5 seconds fails the look.
      shot &= QTest::qWaitFor([&] { return !sheet; }, 5000);
    }
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace health_form_cards_gallery
