// The Setup tab's template, languages and patient QR cards offscreen: what the template field
// names, which controls are inert, the four language rows, and the QR code read back by a reader.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "forms/views/setup_cards.h"
#include "support/qr_read_back.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace setup_cards_test {

namespace {

HealthFormTemplate named(const QString& id, const QString& name) {
  HealthFormTemplate t;
  t.id = id;
  t.name = name;
  return t;
}

void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Each test gets its own window, which is the parent of the cards put in it with add(). Tests that
// try several cases in a loop delete each card at the end of its pass.
class SetupCardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    // Given the window as its parent, the layout installs itself there, which is how add() reaches
    // it through window.layout().
    new QVBoxLayout(&window);
    window.resize(600, 700);
    window.show();
  }

  template <typename Card, typename... Args>
  Card* add(Args&&... args) {
    // Fits cards whose constructor takes the tokens first and the parent last, with their own
    // arguments in between. The tokens are read from the window at this moment, so a theme must be
    // installed before the card is added.
    auto* card = new Card(FbTokens::of(&window), std::forward<Args>(args)..., &window);
    window.layout()->addWidget(card);
    return card;
  }

  QWidget window;
};

// The code drawn four times over, so the reader sees whole pixels per module.
QImage rendered(QrCodeView* view) {
  QImage image(view->size() * 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.scale(4, 4);
  // DrawChildren alone leaves out the window background, so wherever the view paints nothing the
  // white fill stays, in the dark theme too.
  view->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}  // namespace

TEST_F(SetupCardsTest, TemplateFieldNamesTheSavedTemplateAndIgnoresTapsWithoutAPicker) {
  const HealthFormTemplates saved{named(QStringLiteral("t1"), QStringLiteral("Adults")),
                                  named(QStringLiteral("t2"), QStringLiteral("Children"))};
  const struct {
    const char* name;
    HealthFormTemplates templates;
    std::optional<QString> id;
    const char* shown;
  } cases[] = {
      {"no templates, no id", {}, std::nullopt, "New (blank)"},
      {"an id no template has", saved, QStringLiteral("gone"), "New (blank)"},
      {"a saved one", saved, QStringLiteral("t2"), "Children"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int picks = 0;
    int blanks = 0;
    std::function<void()> pick;
    // Without templates pick stays an empty function, and that is what makes the field inert: the
    // tap below must then count 0.
    if (!c.templates.empty()) pick = [&] { ++picks; };
    // The props go by position: templates, id, pick, new blank, delete. The last is left empty
    // here and has a test of its own.
    auto* card = add<TemplateCard>(TemplateCard::Props{c.templates, c.id, pick, [&] { ++blanks; }, {}});
    EXPECT_EQ(card->field()->valueView()->text(), QString::fromUtf8(c.shown));
    tap(card->field());
    EXPECT_EQ(picks, c.templates.empty() ? 0 : 1);
    tap(card->newBlankButton());
    EXPECT_EQ(blanks, 1);
    // The callbacks refer to counters of this pass, so the card goes before they do, and the
    // window is empty again for the next case.
    delete card;
  }
}

TEST_F(SetupCardsTest, DeleteIsHalfOpaqueAndInertWithoutItsCallback) {
  int deletes = 0;
  auto* without = add<TemplateCard>(TemplateCard::Props{{}, std::nullopt, {}, [] {}, {}});
  EXPECT_EQ(without->deleteButton()->look().opacity, 0.5);
  // The tap must stop at the button: calling an empty std::function would throw.
  tap(without->deleteButton());
  auto* with = add<TemplateCard>(TemplateCard::Props{{}, QStringLiteral("t1"), {}, [] {}, [&] { ++deletes; }});
  EXPECT_EQ(with->deleteButton()->look().opacity, 1.0);
  tap(with->deleteButton());
  EXPECT_EQ(deletes, 1);
}

TEST_F(SetupCardsTest, FourLanguageRowsWhateverTheMapHolds) {
  // The last map has a code without a row, "de", and a stored false, besides missing codes.
  const OrderedMap<bool> maps[] = {OrderedMap<bool>{}, OrderedMap<bool>{{QStringLiteral("en"), true}},
                                   OrderedMap<bool>{{QStringLiteral("ar"), true},
                                                    {QStringLiteral("de"), true},
                                                    {QStringLiteral("sv"), false}}};
  for (const OrderedMap<bool>& map : maps) {
    std::vector<std::pair<QString, bool>> reports;
    auto* card = add<LanguagesCard>(map, [&](const QString& code, bool on) { reports.emplace_back(code, on); });
    ASSERT_EQ(card->rows().size(), 4);
    QStringList codes;
    for (LanguageRow* row : card->rows()) {
      codes << row->code();
      // find() gives null for a code the map lacks, so a missing entry counts as off, just like a
      // stored false.
      const bool* on = map.find(row->code());
      EXPECT_EQ(row->enabledSwitch()->value(), on && *on) << row->code().toStdString();
      tap(row->enabledSwitch());
      ASSERT_FALSE(reports.empty());
      // A tap reports the opposite of what the switch showed. With only "en" set to true, en
      // reports false and the other three report true.
      EXPECT_EQ(reports.back(), std::make_pair(row->code(), !(on && *on)));
    }
    // The order is the card's own and not the map's: the last map lists ar, de, sv and still gives
    // these four rows.
    EXPECT_EQ(codes, (QStringList{"sv", "en", "uk", "ar"}));
    EXPECT_EQ(reports.size(), 4u);
    delete card;
  }
}

TEST_F(SetupCardsTest, QrDecodesToExactlyThePayloadDarkOnWhiteInBothThemes) {
  const qr_read_back::Folder folder;
  const QString payloads[] = {QString::fromUtf16(kHealthFormDraftQrPayload),
                              QStringLiteral("5f0c1c1e-8d5b-4c57-9a57-0d2bb0f6a1c3")};
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    // Installed before the cards are added, since add() reads the tokens from the window.
    theme_install::install(AppTheme::forBrightness(brightness), &window);
    for (const QString& payload : payloads) {
      SCOPED_TRACE(payload.toStdString());
      int prints = 0;
      auto* card = add<PatientQrCard>(payload, [&] { ++prints; });
      EXPECT_EQ(card->code()->accessibleName(), "QR code");
      const QImage image = rendered(card->code());
      EXPECT_EQ(qr_read_back::decode(image, folder), payload);
      // The middle of the top edge, half a margin down, in the picture drawn at four times the
      // size: a margin of 8 would be 32 pixels there and the check at 16.
      EXPECT_EQ(image.pixel(image.width() / 2, 4 * QrCodeView::kMargin / 2), qRgb(255, 255, 255))
          << "white inside the margin";
      // Counts only pixels of exactly the module colour, so a colour taken from the dark theme
      // would not do. A picture of 400 by 400 needs more than 16000 of them.
      int dark = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += image.pixel(x, y) == QrCodeView::kModuleColor;
      EXPECT_GT(dark, image.width() * image.height() / 10) << "modules in 0xFF1F1916";
      tap(card->printButton());
      EXPECT_EQ(prints, 1);
      delete card;
    }
  }
}

TEST_F(SetupCardsTest, AnEmptyPayloadLeavesTheBoxBlankInsteadOfFailing) {
  auto* card = add<PatientQrCard>(QString(), [] {});
  EXPECT_FALSE(card->code()->hasCode());
  // An empty rectangle means that the reader's helper found nothing dark, so the blank box is
  // proved from the drawn pixels as well as from hasCode().
  EXPECT_EQ(qr_read_back::darkBox(rendered(card->code())), QRect());
}

}  // namespace setup_cards_test
