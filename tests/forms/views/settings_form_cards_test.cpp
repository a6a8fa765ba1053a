// The settings cards of the health form ("05") and of its QR code ("06") in a small settings page
// that keeps their values and the one open dropdown field, records the callbacks and hands the
// cards new properties; the QR image comes from a loopback server.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>

#include "forms/form_address_policy.h"
#include "forms/views/settings_health_forms_card.h"
#include "forms/views/settings_qr_card.h"
#include "support/async_test.h"
#include "support/loopback_http_server.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_test_support.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings_kit/kv_field_menu.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/section_header.h"
#include "ui/settings_kit/settings_card.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_form_cards_test {

namespace {

using Id = std::optional<QString>;

// Only the id and the name are set; the other fields keep their defaults, since these tests look
// templates up by id and show them by name.
HealthFormTemplate named(const QString& id, const QString& name) {
  HealthFormTemplate tmpl;
  tmpl.id = id;
  tmpl.name = name;
  return tmpl;
}

// An absent id is written as "none", so a choice of the None row can be told apart in the log from
// a choice of a template.
QString describe(const Id& id) { return id ? *id : QStringLiteral("none"); }

// Plays the page that owns the card's values. The callbacks log themselves in one list, so a test
// can check both that they ran and in which order; toggle, close and select also change a value
// and hand the card new props.
struct Page {
  kv_test::Host host{Brightness::Light, QSize(720, 900)};
  // The values that props() reads at each call. A change made here reaches the card only through a
  // setProps, as the callbacks do after their change.
  HealthFormTemplates templates;
  Id selectedId;
  Id openId;
  QStringList log;
  SettingsHealthFormsCard* card = nullptr;

  explicit Page(HealthFormTemplates list = {}, Id selected = std::nullopt, Id open = std::nullopt)
      : templates(std::move(list)), selectedId(std::move(selected)), openId(std::move(open)) {
    // The language goes on the root before the card is built, because the tests compare its texts
    // literally.
    AppLocalizationsScope::install(host.root.get(), lookupAppLocalizations(QStringLiteral("en")));
    // props() runs here while card is still null. Its callbacks capture the page and not the
    // pointer, so by the time a click calls them they find the finished card.
    card = host.add(new SettingsHealthFormsCard(props()));
    card->setFixedWidth(600);
    host.show();
  }
  // Builds the whole set anew from the current values. The callbacks keep a pointer to this page,
  // so a Page must stay where it was built and outlive its card.
  SettingsHealthFormsCard::Props props() {
    return {.templates = templates,
            .selectedId = selectedId,
            .openFieldId = openId,
            .onToggleField =
                [this](const QString& id) {
                  log << QStringLiteral("toggle ") + id;
                  // At most one field is open. A toggle of the open id closes it, another id takes
                  // its place: from "appLanguage" a toggle of "customForm" gives "customForm", and
                  // a second one gives no open field.
                  openId = openId == id ? std::nullopt : Id(id);
                  card->setProps(props());
                },
            .onCloseField =
                [this] {
                  log << QStringLiteral("close");
                  openId.reset();
                  card->setProps(props());
                },
            .onCreateOrEdit = [this] { log << QStringLiteral("create"); },
            .onPreview = [this] { log << QStringLiteral("preview"); },
            .onSelect =
                [this](const Id& id) {
                  log << QStringLiteral("select ") + describe(id);
                  // Checked inside the callback because afterwards it would be too late: openId
                  // would be empty in the end even if the card reported the choice first and the
                  // close second.
                  EXPECT_FALSE(openId.has_value()) << "the field is closed first";
                  selectedId = id;
                  card->setProps(props());
                }};
  }
  // Looked up through the card at each use, so the tests keep no field pointer across a setProps.
  CustomFormDropdown::Field* field() const { return card->dropdown()->field(); }
  // The field's own flag is not enough, as the tests go on to click the menu's rows: the menu must
  // exist and be visible too. The order of the conditions makes a missing menu give false and not
  // a null dereference.
  bool menuShown() const { return field()->isMenuShowing() && field()->menu() && field()->menu()->isVisible(); }
  // Read from the field's props and not from the menu's rows, so it works while the menu is
  // closed.
  QStringList itemLabels() const {
    QStringList out;
    for (const auto& item : field()->props().items) out << item.label;
    return out;
  }
};

}  // namespace

// The first half reads the card as built from an empty list. The second half clicks create, opens
// the field and takes its one row, and a single log then proves the calls and their order.
TEST(SettingsHealthFormsCard, WithoutTemplatesOnlyNoneCreateAndTheEmptyLine) {
  Page page;
  EXPECT_EQ(page.card->card()->header()->titleView()->text(), QStringLiteral("Health declaration forms"));
  EXPECT_EQ(page.card->countLabel()->text(), QStringLiteral("You have 0 custom form(s)"));
  // An empty list gives "None" here. The placeholder "Choose a custom form" belongs to a list that
  // has entries but no match for the selected id, as the next test shows.
  EXPECT_EQ(page.field()->props().valueText, QStringLiteral("None"));
  EXPECT_EQ(page.field()->props().label, QStringLiteral("Select custom form"));
  EXPECT_EQ(page.itemLabels(), QStringList{QStringLiteral("None")});
  ASSERT_TRUE(page.card->createButton());
  EXPECT_EQ(page.card->createButton()->props().label, QStringLiteral("Create / edit form"));
  // The accessor gives null for a part the card does not have at the moment, so the pointer itself
  // is the check for presence.
  EXPECT_FALSE(page.card->previewButton());
  ASSERT_TRUE(page.card->emptyLine());
  EXPECT_EQ(page.card->emptyLine()->text(), QStringLiteral("No custom forms yet."));

  QTest::mouseClick(page.card->createButton(), Qt::LeftButton);
  QTest::mouseClick(page.field(), Qt::LeftButton);
  // The menu need not be up when the click returns, so the test waits for it. This has to be an
  // ASSERT, since the next step goes through the menu pointer.
  ASSERT_TRUE(spinUntil([&] { return page.menuShown(); }));
  // None is a choice like the others: the field is closed first and then an absent id is reported,
  // which the log shows as "close" and "select none".
  QTest::mouseClick(page.field()->menu()->rows().at(0), Qt::LeftButton);
  EXPECT_EQ(page.log, (QStringList{QStringLiteral("create"), QStringLiteral("toggle customForm"), QStringLiteral("close"),
                                   QStringLiteral("select none")}));
}

TEST(SettingsHealthFormsCard, TheClosedFieldShowsTheSelectedNameOrThePlaceholder) {
  const HealthFormTemplates two{named(QStringLiteral("a"), QStringLiteral("Adult form")),
                                named(QStringLiteral("b"), QStringLiteral("Child form"))};
  struct Case {
    const char* name;
    Id selected;
    QString shown;
  };
  // The id "gone" matches neither template and reads the same as no selection at all. The list of
  // items and the count do not depend on the selection, so they are checked alike in all three
  // cases.
  for (const Case& c : {Case{"selected", QStringLiteral("b"), QStringLiteral("Child form")},
                        Case{"unknown id", QStringLiteral("gone"), QStringLiteral("Choose a custom form")},
                        Case{"nothing selected", std::nullopt, QStringLiteral("Choose a custom form")}}) {
    SCOPED_TRACE(c.name);
    Page page(two, c.selected);
    EXPECT_EQ(page.field()->props().valueText, c.shown);
    EXPECT_EQ(page.itemLabels(), (QStringList{QStringLiteral("Adult form"), QStringLiteral("Child form")}));
    EXPECT_EQ(page.card->countLabel()->text(), QStringLiteral("You have 2 custom form(s)"));
    ASSERT_TRUE(page.card->previewButton());
    EXPECT_EQ(page.card->previewButton()->props().label, QStringLiteral("Preview"));
    EXPECT_FALSE(page.card->emptyLine());
  }
  // The empty list decides before the id is looked at: "a" cannot be found in it, yet the answer
  // is the none text "N" and not the placeholder "P".
  EXPECT_EQ(HealthFormTemplateSelection::labelFor({}, QStringLiteral("a"), QStringLiteral("P"), QStringLiteral("N")),
            QStringLiteral("N"));
}

// In Swedish, in a card about as wide as a column of the settings page: the title whole beside the
// count, and the two buttons at the end of their row, side by side where both fit and one under
// the other where they do not; each whole and inside the card.
TEST(SettingsHealthFormsCard, ALongTitleAndTwoButtonsTooWideForOneRowShowWhole) {
  Page page({named(QStringLiteral("a"), QStringLiteral("Adult form"))}, QStringLiteral("a"));
  // In a column as a page's: the card as tall as it asks at its width, the rest of the room below.
  page.host.column->setAlignment(Qt::Alignment());
  page.host.column->addStretch(1);
  // The language changes under a card that is already built. The setProps after it carries the
  // same values and is there to bring the Swedish texts in, which the check of the create label
  // confirms.
  AppLocalizationsScope::install(page.host.root.get(), lookupAppLocalizations(QStringLiteral("sv")));
  page.card->setProps(page.props());
  // Both buttons are fetched after the setProps, so they belong to the state that is measured
  // below.
  PillButton* create = page.card->createButton();
  PillButton* preview = page.card->previewButton();
  ASSERT_TRUE(create && preview);
  ASSERT_EQ(create->props().label, QStringLiteral("Skapa/redigera formulär"));
  // The y values and edges of the buttons are relative to this parent, and the comparisons below
  // take it that both buttons sit in it.
  QWidget* row = create->parentWidget();
  // The padding can be measured only after the layout has given the row a real width inside the
  // card; before that the difference taken next would mean nothing.
  ASSERT_TRUE(spinUntil([&] { return row->width() > 0 && row->width() < page.card->width(); }));
  const int chrome = page.card->width() - row->width();  // the card's padding either side
  // The narrowest row that holds both: the two preferred widths and a gap of 8 between them. With
  // widths of 200 and 100 that is 308, so the loop tries 332, where they fit side by side, and
  // 304, where they do not.
  const int both = create->sizeHint().width() + 8 + preview->sizeHint().width();
  KvLabel* title = page.card->card()->header()->titleView();
  for (const int rowWidth : {both + 24, both - 4}) {
    SCOPED_TRACE(rowWidth);
    const bool oneRow = rowWidth >= both;
    // The padding is added back so that the row, and not the card, ends up with the width under
    // test.
    page.card->setFixedWidth(rowWidth + chrome);
    const auto inCard = [&](QWidget* button) {
      // The button's geometry is relative to the row, so its corner is mapped to the card before
      // the two rectangles are compared.
      return page.card->rect().contains(QRect(button->mapTo(page.card, QPoint(0, 0)), button->size()));
    };
    EXPECT_TRUE(spinUntil([&] {
      // Delivers the waiting layout requests on each try, so the geometry is read after the nested
      // layouts have had their turn.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      // Side by side means equal tops; stacked means that preview starts below the last pixel line
      // of create. The row width is part of the condition, so positions left from the previous
      // width cannot pass.
      return row->width() == rowWidth && create->isVisible() && preview->isVisible() &&
             (oneRow ? preview->y() == create->y() : preview->y() > create->geometry().bottom()) && inCard(preview);
    })) << row->width() << ": " << create->y() << ", " << preview->y() << " in a card " << page.card->height() << " tall";
    for (PillButton* button : {create, preview}) {
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->props().label.toStdString() << " whole";
      EXPECT_TRUE(inCard(button)) << button->props().label.toStdString() << " inside the card";
    }
    // QRect::right() is the last pixel inside, left + width - 1, so a button flush with the end of
    // a row 304 wide has 303. In one row preview is the last button; in the stacked case create is
    // the one checked.
    EXPECT_EQ((oneRow ? preview : create)->geometry().right(), row->width() - 1) << "at the end of the row";
    EXPECT_GE(title->width(), title->sizeHint().width()) << "the title whole beside the count";
  }
}

TEST(SettingsHealthFormsCard, ATapOpensThisFieldInPlaceOfAnotherAndAChoiceClosesItBeforeSelecting) {
  Page page({named(QStringLiteral("a"), QStringLiteral("Adult form")), named(QStringLiteral("b"), QStringLiteral("Child form"))},
            QStringLiteral("a"), QStringLiteral("appLanguage"));
  // The page has an open field, but it is "appLanguage", so this one must compare the id with its
  // own and stay closed.
  EXPECT_FALSE(page.field()->isOpen());
  QTest::mouseClick(page.field(), Qt::LeftButton);
  // One tap is enough to switch: the page's toggle overwrites "appLanguage" with this field's id,
  // and no close is reported in between.
  EXPECT_EQ(page.openId, Id(QStringLiteral("customForm")));
  ASSERT_TRUE(spinUntil([&] { return page.menuShown(); }));
  // The rows follow the order of the templates, and with templates present there is no None row
  // before them: row 0 is the selected "a", row 1 is "b".
  EXPECT_TRUE(page.field()->menu()->rows().at(0)->isSelected());

  // Drops the "toggle customForm" of the opening, so that the log compared below holds only what
  // the choice itself caused.
  page.log.clear();
  QTest::mouseClick(page.field()->menu()->rows().at(1), Qt::LeftButton);
  EXPECT_EQ(page.log, (QStringList{QStringLiteral("close"), QStringLiteral("select b")}));
  EXPECT_EQ(page.field()->props().valueText, QStringLiteral("Child form"));
  // The page's openId is already empty here, but the menu may take a little longer to go, so its
  // end is waited for.
  EXPECT_TRUE(spinUntil([&] { return !page.field()->isMenuShowing(); }));

  QTest::mouseClick(page.card->previewButton(), Qt::LeftButton);
  EXPECT_EQ(page.log.last(), QStringLiteral("preview"));
}

// ---- the QR card ----

namespace {

// A real encoded picture, so that the card's decoder has something valid to read. The content does
// not matter, as the tests look only at the size and the state of the image box.
QByteArray png(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

ScriptedResponse pngAnswer(QSize size = QSize(64, 64)) {
  return ScriptedResponse{200, png(size), {{"Content-Type", "image/png"}}};
}

// Holds the QR card's props and counts its callbacks. A test sets the server's handler and changes
// state, then calls show(), and after later changes update(). Members are destroyed in reverse
// order, so the host with its card goes before the server the picture comes from.
struct QrPage {
  LoopbackHttpServer server;
  kv_test::Host host{Brightness::Light, QSize(720, 900)};
  SettingsQrCard::Props state;
  int generated = 0;
  int printed = 0;
  int previewed = 0;
  int opened = 0;
  SettingsQrCard* card = nullptr;

  explicit QrPage(const QString& language = QStringLiteral("en")) {
    AppLocalizationsScope::install(host.root.get(), lookupAppLocalizations(language));
    // The three tasks finish as soon as they run and leave busy alone; a test that wants the busy
    // look sets it in state itself.
    state.onGenerate = [this]() -> Task<void> {
      ++generated;
      co_return;
    };
    state.onPreview = [this] { ++previewed; };
    state.onPrint = [this]() -> Task<void> {
      ++printed;
      co_return;
    };
    state.onOpenLiveForm = [this]() -> Task<void> {
      ++opened;
      co_return;
    };
    // The product's policy with the loopback server as the storage emulator.
    CloudEndpoints::Emulators emulators;
    emulators.storage = EmulatorHost{QStringLiteral("127.0.0.1"), server.port()};
    // The emulators are captured by value, because the local ends with the constructor while the
    // check is called later, when an image is loaded. They carry this server's own port, so they
    // are built for each page.
    state.imageAddressAllowed = [emulators](const QString& address) { return FormAddressPolicy::allows(address, emulators); };
  }
  // Builds the card from state as it is now. Until this has run card is null, so update() may only
  // follow it.
  SettingsQrCard* show() {
    card = host.add(new SettingsQrCard(state));
    card->setFixedWidth(600);
    host.show();
    return card;
  }
  void update() { card->setProps(state); }
  QString imageUrl(const QString& path) const { return server.url(path).toString(); }
};

// A null button gives false and not a crash, so a true result proves both that the button is there
// and that it can be used.
bool enabled(PillButton* button) { return button && button->isEnabled(); }

}  // namespace

TEST(SettingsQrCard, AnEarlierImageWithoutASelectedFormShowsTheLockTheImageAndNoPreview) {
  QrPage page;
  page.server.setHandler([](const RecordedRequest&) { return pngAnswer(); });
  page.state.hasForm = false;
  page.state.qrImageUrl = page.imageUrl(QStringLiteral("/qr.png?alt=media&token=t"));
  page.state.formUrl = QStringLiteral("https://forms.example/f/1");
  SettingsQrCard* card = page.show();

  EXPECT_EQ(card->card()->header()->titleView()->text(), QStringLiteral("Health declaration form"));
  // Without a form the lock box stands where the build actions would be; the image and its print
  // button do not depend on hasForm.
  ASSERT_TRUE(card->lockBox());
  EXPECT_FALSE(card->buildActions());
  // The picture comes over a connection, so the state changes only after the event loop has run
  // for a while.
  ASSERT_TRUE(spinUntil([&] { return card->imageBox()->state() == QrImageBox::State::shown; }));
  EXPECT_TRUE(card->imageBox()->isVisible());
  EXPECT_EQ(card->imageBox()->image().size(), QSize(64, 64));
  EXPECT_TRUE(enabled(card->printButton()));
  EXPECT_EQ(card->printButton()->props().label, QStringLiteral("Print form QR"));
  ASSERT_TRUE(card->openLiveButton());
  EXPECT_EQ(card->openLiveButton()->props().label, QStringLiteral("Open live form"));
  EXPECT_FALSE(card->previewButton());

  // An ASSERT, as first() needs a request to look at. The exact count also sets the base for the
  // check at the end that nothing is loaded twice.
  ASSERT_EQ(page.server.requests().size(), 1);
  EXPECT_FALSE(page.server.requests().first().hasHeader("Authorization")) << "no token of ours goes with the image";

  QTest::mouseClick(card->printButton(), Qt::LeftButton);
  QTest::mouseClick(card->openLiveButton(), Qt::LeftButton);
  // Unlike the two buttons before it, the square takes the click without calling anything, because
  // hasForm is false.
  QTest::mouseClick(card->regenerateButton(), Qt::LeftButton);
  EXPECT_EQ(page.printed, 1);
  EXPECT_EQ(page.opened, 1);
  EXPECT_EQ(page.generated, 0) << "nothing to generate without a form";

  // Without a form address there is nothing to open; the same picture is not loaded again.
  page.state.formUrl.reset();
  page.update();
  EXPECT_FALSE(card->openLiveButton());
  // A second load would start or arrive only after some turns of the event loop, so the count has
  // to hold for a while and is not read just once.
  EXPECT_TRUE(holdsFor(50, [&] { return page.server.requests().size() == 1; }));
}

TEST(SettingsQrCard, WhileBusyTheSquareSpinsAndIgnoresTapsGenerateIsDisabledAndPrintIsNot) {
  QrPage page;
  page.server.setHandler([](const RecordedRequest&) { return pngAnswer(); });
  page.state.hasForm = true;
  SettingsQrCard* card = page.show();
  ASSERT_TRUE(card->buildActions());
  EXPECT_FALSE(card->lockBox());
  // With no image address the box exists but stays hidden, and the build actions are there to make
  // the first code.
  EXPECT_FALSE(card->imageBox()->isVisible());
  EXPECT_TRUE(enabled(card->buildActions()->generateButton()));
  ASSERT_TRUE(card->previewButton());
  QTest::mouseClick(card->regenerateButton(), Qt::LeftButton);
  QTest::mouseClick(card->buildActions()->generateButton(), Qt::LeftButton);
  QTest::mouseClick(card->previewButton(), Qt::LeftButton);
  // The square and the generate button both lead to onGenerate, one click each, which makes 2.
  EXPECT_EQ(page.generated, 2);
  EXPECT_EQ(page.previewed, 1);

  page.state.busy = true;
  page.update();
  EXPECT_TRUE(card->regenerateButton()->ring()->isVisible());
  EXPECT_FALSE(enabled(card->buildActions()->generateButton()));
  QTest::mouseClick(card->regenerateButton(), Qt::LeftButton);
  QTest::mouseClick(card->buildActions()->generateButton(), Qt::LeftButton);
  // Still 2: while busy neither the square nor the disabled generate button passes its click on.
  EXPECT_EQ(page.generated, 2);

  // An address that arrives while still busy. The build actions go and print can be used at once,
  // without a wait for the picture, while the square keeps spinning and ignoring clicks.
  page.state.qrImageUrl = page.imageUrl(QStringLiteral("/qr.png"));
  page.update();
  EXPECT_FALSE(card->buildActions());
  EXPECT_TRUE(enabled(card->printButton()));
  EXPECT_TRUE(card->regenerateButton()->ring()->isVisible());
  QTest::mouseClick(card->regenerateButton(), Qt::LeftButton);
  EXPECT_EQ(page.generated, 2);

  page.state.busy = false;
  page.update();
  EXPECT_FALSE(card->regenerateButton()->ring()->isVisible());
  QTest::mouseClick(card->regenerateButton(), Qt::LeftButton);
  // The count moves again, from 2 to 3, which shows that the square was only held back by busy and
  // also works with an image address set.
  EXPECT_EQ(page.generated, 3);
}

TEST(SettingsQrCard, OnlyTheNoFormTooltipHasNonBreakingHyphens) {
  // U+2011 is hard to tell from an ordinary hyphen on screen, so it is written by its code and
  // joined into the expected pieces.
  const QChar nonBreaking(0x2011);
  struct Case {
    const char* language;
    QString withForm;
    QString inNoForm;  // a piece of the no-form tooltip
  };
  for (const Case& c : {Case{"en", QStringLiteral("Re-generate Health declaration form"), QStringLiteral("read") + nonBreaking + QStringLiteral("only")},
                        Case{"sv", QStringLiteral("Återskapa hälsodeklarationsformulär"), QStringLiteral("QR") + nonBreaking + QStringLiteral("kod")},
                        Case{"uk", QString(), QStringLiteral("QR") + nonBreaking + QStringLiteral("коду")},
                        Case{"ar", QStringLiteral("إعادة إنشاء نموذج الإقرار الصحي"), QString()}}) {
    SCOPED_TRACE(c.language);
    QrPage page(QString::fromLatin1(c.language));
    page.state.hasForm = false;
    SettingsQrCard* card = page.show();
    const QString noForm = card->regenerateButton()->toolTip();
    EXPECT_FALSE(noForm.isEmpty());
    // A case may leave out an expected text; the checks around this one still apply to its
    // language.
    if (!c.inNoForm.isEmpty()) {
      EXPECT_TRUE(noForm.contains(c.inNoForm)) << noForm.toStdString();
    }
    page.state.hasForm = true;
    page.update();
    const QString withForm = card->regenerateButton()->toolTip();
    // The same button is read again after update(), so this also shows that the tooltip follows
    // hasForm on a card already built.
    EXPECT_FALSE(withForm.contains(nonBreaking)) << withForm.toStdString();
    if (!c.withForm.isEmpty()) {
      EXPECT_EQ(withForm, c.withForm);
    }
  }
  QrPage english;
  english.state.hasForm = true;
  EXPECT_TRUE(english.show()->regenerateButton()->toolTip().startsWith(u"Re-generate")) << "an ordinary hyphen";
}

TEST(SettingsQrCard, AnImageThatMayNotOrCannotBeLoadedLeavesAnEmptySpaceAndUsableButtons) {
  struct Case {
    const char* name;
    QString path;  // on the loopback server, or a whole address when it has a scheme
    // Gets the page as well as the request, because a redirect may need the server's own address,
    // known only once the page exists. It is left empty for addresses that must be refused before
    // any request.
    std::function<ScriptedResponse(QrPage&, const RecordedRequest&)> answer;
    bool requested;
  };
  // A whole valid picture followed by kMaxBytes zero bytes, so the body passes the limit by the
  // length of the picture. Since it starts as a proper PNG, its size is what must make it fail.
  const auto bigBody = [](QrPage&, const RecordedRequest&) {
    ScriptedResponse answer = pngAnswer();
    answer.body.append(QByteArray(qr_image::kMaxBytes, '\0'));
    return answer;
  };
  const std::vector<Case> cases{
      {"not found", QStringLiteral("/qr.png"), [](QrPage&, const RecordedRequest&) { return ScriptedResponse{404, "no", {}}; }, true},
      {"no picture", QStringLiteral("/qr.png"),
       [](QrPage&, const RecordedRequest&) { return ScriptedResponse{200, "<html>hello</html>", {{"Content-Type", "image/png"}}}; },
       true},
      {"over 5 MiB", QStringLiteral("/qr.png"), bigBody, true},
      {"over 5 MiB without a stated length", QStringLiteral("/qr.png"),
       [&](QrPage& p, const RecordedRequest& r) {
         // The same body, but with no length in the header: the loader can learn that it is too
         // big only from the bytes it receives.
         ScriptedResponse answer = bigBody(p, r);
         answer.omitContentLength = true;
         return answer;
       },
       true},
      {"wider than 4096 px", QStringLiteral("/qr.png"), [](QrPage&, const RecordedRequest&) { return pngAnswer(QSize(4097, 8)); }, true},
      {"redirect to another scheme", QStringLiteral("/qr.png"),
       [](QrPage& p, const RecordedRequest&) {
         // The target keeps this server's own authority and differs in its https scheme, so the
         // change of scheme is what is tested.
         return ScriptedResponse{302, {}, {{"Location", QStringLiteral("https://%1/qr.png").arg(p.server.authority()).toUtf8()}}};
       },
       true},
      {"redirect to an address the check refuses", QStringLiteral("/qr.png"),
       [](QrPage&, const RecordedRequest&) { return ScriptedResponse{302, {}, {{"Location", "http://127.0.0.2:9/qr.png"}}}; }, true},
      {"refused scheme", QStringLiteral("file:///etc/hostname"), {}, false},
      {"plain http to another host", QStringLiteral("http://example.com/qr.png"), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QrPage page;
    if (c.answer) {
      // The answer is copied into the handler and the page is taken by reference; the server that
      // keeps the handler is a member of that same page.
      page.server.setHandler([&page, answer = c.answer](const RecordedRequest& r) { return answer(page, r); });
    }
    page.state.hasForm = true;
    // A leading slash marks a path on the loopback server; the other entries are whole addresses
    // and go to the card unchanged.
    page.state.qrImageUrl = c.path.startsWith(u'/') ? page.imageUrl(c.path) : c.path;
    SettingsQrCard* card = page.show();
    // The longer limit leaves room for the bodies of more than 5 MiB.
    ASSERT_TRUE(spinUntil([&] { return card->imageBox()->state() == QrImageBox::State::failed; }, 30000));
    EXPECT_TRUE(card->imageBox()->image().isNull());
    EXPECT_TRUE(card->imageBox()->isVisible());
    // A failed load keeps the box at its full size with the 200 by 200 image area inside, so the
    // card does not shrink around a missing picture.
    EXPECT_EQ(card->imageBox()->size(), QSize(QrImageBox::kCardWidth, QrImageBox::kCardWidth));
    EXPECT_EQ(card->imageBox()->imageArea().size(), QSize(200, 200));
    // A refused address must not reach the server at all. In the redirect cases the 1 is the
    // request that was answered with the 302.
    EXPECT_EQ(page.server.requests().size(), c.requested ? 1 : 0);
    EXPECT_TRUE(enabled(card->printButton()));
    QTest::mouseClick(card->printButton(), Qt::LeftButton);
    EXPECT_EQ(page.printed, 1);
  }
}

TEST(SettingsQrCard, ARedirectWithinTheSameSchemeToAnAllowedAddressIsFollowed) {
  QrPage page;
  page.server.setHandler([](const RecordedRequest& r) {
    // A relative Location is resolved against the first address, so the target keeps its scheme,
    // host and port.
    if (r.path() == QStringLiteral("/moved.png")) return ScriptedResponse{302, {}, {{"Location", "/qr.png"}}};
    // 4096 is the widest picture accepted, one pixel less than the 4097 that fails in the test
    // above.
    return pngAnswer(QSize(4096, 16));
  });
  page.state.hasForm = true;
  page.state.qrImageUrl = page.imageUrl(QStringLiteral("/moved.png"));
  SettingsQrCard* card = page.show();
  ASSERT_TRUE(spinUntil([&] { return card->imageBox()->state() == QrImageBox::State::shown; }));
  EXPECT_EQ(card->imageBox()->image().size(), QSize(4096, 16));
  QStringList paths;
  for (const RecordedRequest& r : page.server.requests()) paths << r.path();
  // value() gives an empty string for a missing entry, so having no request at all fails this
  // check and does not crash the test.
  EXPECT_EQ(paths.value(0), QStringLiteral("/moved.png"));
  EXPECT_TRUE(paths.contains(QStringLiteral("/qr.png"))) << paths.join(u' ').toStdString();
}

}  // namespace settings_form_cards_test
