// The health form builder's view kit on one page, in a real window on an X server, for a look by
// eye: the frame (app bar, tab bar, bottom bar), the language strip with a disabled language and
// its banner, and the primitives; then the text prompt, the template delete confirmation and the
// template picker over it; last the patient preview of the default form in its dialog, fresh and
// after a submit with the required answers missing. Light, dark and Arabic from right to left.
// scripts/lib/health_form_views_gallery.sh runs it under xvfb-run and names the folder.
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cstdio>

#include "forms/default_health_declaration.h"
#include "forms/views/fb_frame.h"
#include "forms/views/fb_language_strip.h"
#include "forms/views/health_form_dialogs.h"
#include "forms/views/health_form_preview.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace health_form_views_gallery {

namespace {

// Shows the view kit on one page and then opens four dialogs over it, photographing each stage for
// every look. Gallery builds the page and owns the window and the two text documents that its
// inputs edit. For each look main takes the bare page first, then opens, photographs and closes
// one dialog after another. Each dialog has to be gone before the next opens, or it would still be
// in the following picture. Failures are gathered in one flag, which ends up in the exit code.
struct Texts {
  const char* language;
  const char* name;
  const char* titleCaption;
  const char* customTitle;
  const char* customSubtitle;
  const char* add;
  const char* inputCaption;
  const char* inputText;
  const char* fieldCaption;
  const char* addQuestion;
  const char* submit;
  const char* submitAnother;
  const char* editing;
  const char* promptTitle;
  const char* templates[3];
};

// The values follow the field order of Texts, and nearly all are plain strings, so two swapped
// entries would still compile. The long name is used in the app bar, the title input and the
// template field, which shows how each copes with a long text.
const Texts kEnglish{"en",
                     "Health declaration for adult patients of the clinic at Storgatan",
                     "Title",
                     "Custom questions",
                     "Asked after the identity questions, in this order.",
                     "Add",
                     "Thank-you heading",
                     "Thank you!\nWe will go through your answers before the visit.",
                     "Template",
                     "Add question",
                     "Submit",
                     "Submit another",
                     "Editing language",
                     "Question key",
                     {"EU health declaration", "Children", "Implant consultation"}};
const Texts kArabic{"ar",
                    "الإقرار الصحي للمرضى البالغين في عيادة شارع ستورغاتان",
                    "العنوان",
                    "أسئلة مخصصة",
                    "تُطرح بعد أسئلة الهوية بهذا الترتيب.",
                    "إضافة",
                    "عنوان الشكر",
                    "شكرًا لك!\nسنراجع إجاباتك قبل الزيارة.",
                    "القالب",
                    "إضافة سؤال",
                    "إرسال",
                    "إرسال آخر",
                    "لغة التحرير",
                    "مفتاح السؤال",
                    {"الإقرار الصحي الأوروبي", "الأطفال", "استشارة الزرع"}};

QString u8(const char* text) { return QString::fromUtf8(text); }

// The inputs get the addresses of title and body, so the documents belong to this object and not
// to the widgets. A QTextDocument can be neither copied nor moved, which keeps the Gallery at one
// address too.
struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QTextDocument title;
  QTextDocument body;

  Gallery(const Texts& t, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(u8(t.language)));
    const FbTokens& tokens = FbTokens::of(window.get());
    title.setPlainText(u8(t.name));
    body.setPlainText(u8(t.inputText));

    auto* root = new QVBoxLayout(window.get());
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new FbAppBar(tokens, FbAppBar::Props{u8(t.name), [] {}, [] {}, [] {}, true}, window.get()));
    root->addWidget(new FbTabBar(tokens, 1, [](int) {}, window.get()));

    auto* page = new QWidget(window.get());
    // A plain child widget does not paint its own background. It takes both this flag and the
    // Window colour in the palette to fill the page with the page colour.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, tokens.pageBackground);
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);
    column->addWidget(new EditingHeader(tokens, u8(t.editing), page));
    OrderedMap<bool> enabled;
    enabled.insert(QStringLiteral("sv"), true);
    enabled.insert(QStringLiteral("en"), true);
    // The strip and the banner below both name uk, so it has to be the disabled entry here for the
    // two to agree.
    enabled.insert(QStringLiteral("uk"), false);
    column->addWidget(new FbLanguageStrip(tokens, QStringLiteral("uk"), enabled, [](const QString&) {}, page));
    column->addWidget(new FbDisabledBanner(tokens, QStringLiteral("uk"), page));

    auto* cardBody = new QWidget;
    auto* cardColumn = new QVBoxLayout(cardBody);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(10);
    // The title is given page as its parent, but adding it to this layout moves it under cardBody,
    // the widget the layout is installed on.
    cardColumn->addWidget(new FbSectionTitle(tokens, QStringLiteral("02"), u8(t.customTitle), u8(t.customSubtitle),
                                             new AccentSmallButton(tokens, QStringLiteral("add"), u8(t.add), [] {}), page));
    // This row has no parent yet, so its widgets have none either. Both get one when addLayout
    // puts the row into the card's column; the badges and pills rows work the same way.
    auto* inputs = new QHBoxLayout;
    inputs->addWidget(new FbInput(tokens, FbInput::Props{u8(t.titleCaption), &title, {}, 1}), 1);
    inputs->addWidget(new FbInput(tokens, FbInput::Props{u8(t.inputCaption), &body, {}, 2, 4}), 1);
    cardColumn->addLayout(inputs);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    // The stretch factor of 1 gives the field the spare width, while the switches and badges
    // beside it keep their own size.
    badges->addWidget(new FbField(tokens, u8(t.fieldCaption), u8(t.name), QStringLiteral("assignment"),
                                  new FbIcon(QStringLiteral("expand_more"), tokens.mutedText, 20), [] {}),
                      1);
    badges->addWidget(new FbSwitch(tokens, true, [](bool) {}));
    badges->addWidget(new FbSwitch(tokens, false, [](bool) {}));
    badges->addWidget(new FbBadge(QStringLiteral("text"), tokens.accent, tokens.accentTint));
    badges->addWidget(new FbBadge(QStringLiteral("100 %"), tokens.sage, tokens.raisedSurface));
    cardColumn->addLayout(badges);
    auto* pills = new QHBoxLayout;
    // The two empty optionals are there to reach the callback, which comes last. The next pill
    // leaves it out, so the picture has one pill with an action and one without.
    pills->addWidget(new FbPillButton(tokens, QStringLiteral("edit"), u8(t.add), std::nullopt, std::nullopt, [] {}));
    pills->addWidget(new FbPillButton(tokens, QStringLiteral("delete"), u8(t.add)));
    pills->addWidget(new IconChipButton(tokens, QStringLiteral("print"), [] {}));
    pills->addStretch(1);
    cardColumn->addLayout(pills);
    cardColumn->addWidget(new AddQuestionGhost(tokens, u8(t.addQuestion), [] {}));
    cardColumn->addWidget(new PreviewPrimaryButton(tokens, u8(t.submit)));
    cardColumn->addWidget(new PreviewSecondaryButton(tokens, u8(t.submitAnother)));
    column->addWidget(new FbCard(tokens, cardBody));
    // Takes up the spare height so that the card keeps its natural height at the top of the page.
    column->addStretch(1);
    // Only the page stretches, so the app bar, tab bar and bottom bar keep their own heights in
    // the 900 pixel window.
    root->addWidget(page, 1);
    root->addWidget(new FbBottomBar(tokens, [] {}, [] {}, 0, window.get()));
    window->setGeometry(0, 0, 1280, 900);
  }
};

// Waits until the overlay's opening fade has ended (its effect is dropped then).
bool settled(ModalOverlay* overlay) {
  // Runs the event loop while it waits, which the fade needs to make progress. A null overlay
  // never meets the condition, so the result is false after five seconds. The lambda looks at a
  // plain pointer, so the overlay has to outlive the wait.
  return QTest::qWaitFor([&] { return overlay && !overlay->content()->graphicsEffect(); }, 5000);
}

}  // namespace

// Exits with 2 when no picture folder is given, 1 when showEach reports a failure and 0 otherwise.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "health_form_views_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString name = QStringLiteral("health-form-views-%1").arg(QString::fromLatin1(v.name));
    bool shot = gallery::shoot(folder, name);

    // The QPointer turns null when the overlay is destroyed. That is how the wait after close()
    // can tell that the dialog is really gone.
    QPointer<ModalOverlay> prompt = openHealthFormTextPromptDialog(g.window.get(), u8(v.texts->promptTitle),
                                                                   QString(), QStringLiteral("snake_case"), [](auto) {});
    // The && skips the picture of a dialog that did not settle and records the failure in shot.
    // The steps after it still run.
    shot &= settled(prompt) && gallery::shoot(folder, name + QStringLiteral("-prompt"));
    prompt->close();
    shot &= QTest::qWaitFor([&] { return !prompt; }, 5000);

    QPointer<ModalOverlay> confirm =
        openHealthFormTemplateDeleteConfirmationDialog(g.window.get(), u8(v.texts->templates[1]), [](bool) {});
    shot &= settled(confirm) && gallery::shoot(folder, name + QStringLiteral("-delete"));
    confirm->close();
    shot &= QTest::qWaitFor([&] { return !confirm; }, 5000);

    HealthFormTemplates templates;
    for (int i = 0; i < 3; ++i) {
      HealthFormTemplate t;
      // The ids are 0, 1 and 2, so the id 1 passed to the picker belongs to the second template,
      // Children in the English texts.
      t.id = QString::number(i);
      t.name = u8(v.texts->templates[i]);
      templates.push_back(t);
    }
    QPointer<ModalOverlay> picker = openHealthFormTemplatePickerSheet(
        g.window.get(), HealthFormTemplatePickerProps{QStringLiteral("1"), templates, [] {}, [](const auto&) {}},
        FbTokens::of(g.window.get()));
    shot &= settled(picker) && gallery::shoot(folder, name + QStringLiteral("-picker"));
    picker->close();
    shot &= QTest::qWaitFor([&] { return !picker; }, 5000);

    QPointer<ModalOverlay> preview = openHealthFormPreviewDialog(
        g.window.get(), buildDefaultEuHealthDeclarationTemplate(), u8(v.texts->language), [] {});
    shot &= settled(preview) && gallery::shoot(folder, name + QStringLiteral("-preview"));
    if (preview) {
      if (auto* submit = preview->findChild<QWidget*>(QStringLiteral("healthPreviewSubmit"))) {
        // Nothing has been filled in on the form, so submitting it brings out the marks for
        // missing required answers. The point is in the button's own coordinates, as mouseClick
        // expects.
        QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
        shot &= gallery::shoot(folder, name + QStringLiteral("-preview-required"));
      }
      preview->close();
    }
    // Holds at once if no preview opened; that case has already been counted as a failure by
    // settled().
    shot &= QTest::qWaitFor([&] { return !preview; }, 5000);
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace health_form_views_gallery
