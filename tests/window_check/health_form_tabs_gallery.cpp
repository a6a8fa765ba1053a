// The builder's four tabs in a real window on an X server, for a look by eye, two side by side per
// picture: Setup beside Questions (two custom questions), then Translations beside Messages (its
// edited language disabled, so the banner and the dimmed area show). Light, dark and Arabic from
// right to left. scripts/lib/health_form_tabs_gallery.sh runs it under xvfb-run and names the folder.
#include <QApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTextDocument>
#include <map>
#include <memory>

#include "accounts/form_languages.h"
#include "forms/views/health_form_builder_tabs.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace health_form_tabs_gallery {

namespace {

// Builds one window per look and photographs it twice, so that the four builder tabs fit in two
// pictures. Gallery fills two stacked widgets from shared sample data, and main turns both stacks
// to their second page between the shots. The tabs draw on the same enabled-language map and
// question lists, and three of them get their text documents through one callback, which Gallery
// backs with a map it owns. The order in which tabs join the stacks decides which ones appear
// together.
struct Texts {
  const char* language;
  const char* editedLang;
  const char* name;
  const char* title;
  const char* labels[2];
  const char* submit;
  const char* submitAnother;
};

const Texts kEnglish{"en", "en", "EU health declaration", "Health declaration",
                     {"Do you take any medicines regularly?", "Anything else we should know?"}, "Submit", "Submit another"};
const Texts kArabic{"ar", "ar", "الإقرار الصحي الأوروبي", "الإقرار الصحي",
                    {"هل تتناول أي أدوية بانتظام؟", "هل هناك شيء آخر يجب أن نعرفه؟"}, "إرسال", "إرسال نموذج آخر"};

QString u8(const char* text) { return QString::fromUtf8(text); }

HealthQuestion question(const QString& key, HFQType type, const QString& label, QStringList options = {}) {
  HealthQuestion q;
  q.key = key;
  q.type = type;
  q.label = label;
  q.options = std::move(options);
  return q;
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::map<QString, std::unique_ptr<QTextDocument>> docs;
  QStackedWidget* left = nullptr;
  QStackedWidget* right = nullptr;

  Gallery(const Texts& t, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(u8(t.language)));
    const FbTokens& tokens = FbTokens::of(window.get());
    const QString lang = u8(t.editedLang);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    left = new QStackedWidget;
    right = new QStackedWidget;
    row->addWidget(left, 1);
    row->addWidget(right, 1);

    // Returns one document per key, created on first use, and resets its text on each call, so
    // asking again for a key overwrites what was typed there. The map owns the documents and the
    // tabs get plain pointers, which stay valid as further keys are added. The lambda captures
    // this, so the Gallery must stay where it was built.
    const FbCtrl ctrl = [this](const QString& key, const QString& text) {
      auto& doc = docs[key];
      if (!doc) doc = std::make_unique<QTextDocument>();
      doc->setPlainText(text);
      return doc.get();
    };
    OrderedMap<bool> enabled;
    // Ukrainian is the one disabled language, and the Messages tab below edits it, which brings up
    // the banner and the dimmed area.
    for (const QString& code : FormLanguages::codes()) enabled.insert(code, code != u"uk");
    HealthQuestionsByLang lists;
    for (const QString& code : FormLanguages::codes()) {
      std::vector<HealthQuestion> list;
      for (const QString& key : FormCore::keys()) list.push_back(FormCore::defaultQuestionForLang(key, code));
      // The label is filled in for the edited language alone. With English edited, the Swedish
      // list still gets the medications question, but with an empty label.
      list.push_back(question(QStringLiteral("medications"), HFQType::string, code == lang ? u8(t.labels[0]) : QString()));
      // Swedish is left out here because the block below gives it its own notes question;
      // otherwise its list would hold that key twice.
      if (code != u"sv")
        list.push_back(question(QStringLiteral("notes"), HFQType::choice, u8(t.labels[1]), {u8(t.submit), QString()}));
      lists.insert(code, list);
    }
    // Works on a copy of the Swedish list made in the loop, so FormLanguages::codes() must contain
    // sv: the result of find is dereferenced unchecked. This notes question has no options, unlike
    // the other languages' one.
    lists.insert(QStringLiteral("sv"), [&] {
      auto sv = *lists.find(QStringLiteral("sv"));
      sv.push_back(question(QStringLiteral("notes"), HFQType::choice, QStringLiteral("Något mer?")));
      return sv;
    }());

    HealthFormTemplate saved;
    saved.id = QStringLiteral("5f0c1c1e-8d5b-4c57-9a57-0d2bb0f6a1c3");
    saved.name = u8(t.name);
    HealthFormBuilderSetupTab::Props setup;
    setup.templates = {saved};
    setup.templateId = saved.id;
    setup.name = saved.name;
    setup.ctrl = ctrl;
    setup.enabledLangs = enabled;
    setup.onPickTemplate = setup.onNewBlank = setup.onDeleteTemplate = setup.onPrintQr = [] {};
    // First page of the left stack, hence the one shown at the start. Translations joins later as
    // index 1, and the right stack follows the same order with Questions and Messages.
    left->addWidget(new HealthFormBuilderSetupTab(tokens, setup, left));

    HealthFormBuilderQuestionsTab::Props questions;
    questions.lang = lang;
    questions.enabledLangs = enabled;
    questions.questions = *lists.find(lang);
    questions.titles.insert(lang, u8(t.title));
    questions.ctrl = ctrl;
    questions.onAdd = [] {};
    right->addWidget(new HealthFormBuilderQuestionsTab(tokens, questions, right));

    HealthFormBuilderTranslationsTab::Props translations;
    translations.enabledLangs = enabled;
    translations.questionsByLang = lists;
    left->addWidget(new HealthFormBuilderTranslationsTab(tokens, translations, left));

    HealthFormBuilderMessagesTab::Props messages;
    messages.lang = QStringLiteral("uk");
    messages.enabledLangs = enabled;
    messages.submitLabelByLang.insert(QStringLiteral("uk"), QStringLiteral("Надіслати"));
    messages.submitAnotherLabelByLang.insert(QStringLiteral("uk"), QStringLiteral("Надіслати ще"));
    messages.thankYouHeadingByLang.insert(QStringLiteral("uk"), QStringLiteral("Дякуємо!"));
    messages.ctrl = ctrl;
    messages.onOpenFullPreview = [] {};
    right->addWidget(new HealthFormBuilderMessagesTab(tokens, messages, right));
    window->setGeometry(0, 0, 1280, 900);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "health_form_tabs_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString name = QStringLiteral("health-form-tabs-%1").arg(QString::fromLatin1(v.name));
    bool shot = gallery::shoot(folder, name + QStringLiteral("-setup-questions"));
    g.left->setCurrentIndex(1);
    g.right->setCurrentIndex(1);
    // Switching pages only schedules a repaint, so the new pages are painted before the screen is
    // captured.
    gallery::paintNow();
    // The &= still takes this picture when the first one failed, while keeping the failure in the
    // result.
    shot &= gallery::shoot(folder, name + QStringLiteral("-translations-messages"));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace health_form_tabs_gallery
