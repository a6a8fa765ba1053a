// The Settings tab in a user's first hour, on the real page and cards over the document-database
// emulator: every wrapped text is as tall as its lines at the window widths around the two-column
// threshold, and in the four languages with each plan of the plan switch and each card's title
// whole; the plan card's hints are italic; a shell that replaces another one (a change of theme)
// brings the page back to where it was scrolled; and the signature field shows the stored name
// again after a sign-out and a sign-in.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <algorithm>

#include "accounts/login/login_input_field.h"
#include "settings/settings_page.h"
#include "settings/settings_page_fixture.h"
#include "settings/settings_page_layout.h"
#include "settings/settings_plan_card.h"
#include "settings/settings_sign_in_lock.h"
#include "shell/home_scaffold.h"
#include "support/async_test.h"
#include "support/cut_labels.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_segmented.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/plan_switch.h"
#include "ui/settings_kit/section_header.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/settings_kit/settings_helper.h"
#include "ui/settings_kit/settings_switch_row.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_first_hour_test {

namespace {

using test_support::cutLabels;

class SettingsFirstHourTest : public SettingsPageFixture {
 protected:
  void resizeTo(int width) {
    window.window.resize(width, 860);
    page->setGeometry(window.window.rect());
  }
  QScrollBar* cardsScroll() const { return page->content()->layoutView()->scroll()->verticalScrollBar(); }

  // The product's shell in the window, its Settings tab on the real page and the others empty.
  HomeScaffold* showShell(std::optional<HomeScaffold::Place> place = std::nullopt) {
    HomeScaffold::Services s;
    s.users = user.usersRepoOptions(nullptr);
    s.loginDependencies = &deps;
    s.loginAuth = &auth;
    s.journalIntegration = [this] { return journal.stream(); };
    s.preferences = &prefs;
    s.place = place;
    s.makePage = [this](ShellTabId id, QWidget* parent) -> QWidget* {
      return id == ShellTabId::settings ? new SettingsPage(services(), parent) : nullptr;
    };
    auto* shell = new HomeScaffold(s, &window.window);
    shell->setGeometry(window.window.rect());
    shell->show();
    return shell;
  }

  FakeLoginAuth auth;
  FakeLoginDependencies deps;
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
};

}  // namespace

// Signed in on the free plan (the consent row and the language note show): at 1119 px the cards form
// one column, at 1280 and 1600 two; no text is cut after its first line.
TEST_F(SettingsFirstHourTest, EveryWrappedTextOfThePageIsAsTallAsItsLinesAroundTheColumnThreshold) {
  seed("u1", DocMap{{"planMode", "free"}, {"signatureName", "Dr Ek"}});
  signIn("u1", "dr@example.com");
  open();
  ASSERT_TRUE(spinUntil([&] { return page->findChild<SettingsSwitchRow*>(QStringLiteral("helpImproveRow")) != nullptr; }));
  for (const int width : {1119, 1280, 1600}) {
    SCOPED_TRACE(width);
    resizeTo(width);
    ASSERT_TRUE(spinUntil([&] { return page->content()->layoutView()->isNarrow() == (width < 1120); }));
    QStringList cut;
    EXPECT_TRUE(spinUntil([&] {
      cut = cutLabels(page);
      return cut.isEmpty();
    })) << cut.join(u'\n').toStdString();

    // The plan card's four wrapped texts, the consent's privacy statement among them, take more
    // than one line at these widths and show whole.
    auto* plan = page->findChild<SettingsPlanCard*>();
    ASSERT_TRUE(plan);
    auto* row = plan->findChild<SettingsSwitchRow*>(QStringLiteral("helpImproveRow"));
    KvLabel* privacy = row->subtitleView();
    const int line = privacy->heightForWidth(100000);
    EXPECT_GT(privacy->height(), line) << "the privacy statement wraps";
    EXPECT_GE(privacy->height(), privacy->heightForWidth(privacy->width()));
    EXPECT_GE(row->height(), privacy->geometry().bottom()) << "the row holds its texts";
    for (const char* name : {"planNote", "transcriptionLanguageNote"}) {
      auto* helper = plan->findChild<SettingsHelper*>(QString::fromLatin1(name));
      ASSERT_TRUE(helper) << name;
      EXPECT_GE(helper->label()->height(), helper->label()->heightForWidth(helper->label()->width())) << name;
      EXPECT_GE(helper->height(), helper->label()->geometry().bottom()) << name;
    }
  }
}

// In each language, at the window's 1280 px, at 1600 and either side of the column threshold: each
// plan of the plan switch shows its label whole (the Arabic "Plus · ذكاء اصطناعي سحابي" beside the
// free plan's), no text of the page is cut after its first line, and each card's header and pill
// buttons lie whole inside its card, its title whole beside a view at its end.
TEST_F(SettingsFirstHourTest, ThePlansAndTheCardTitlesShowWholeInEachLanguage) {
  seed("u1", DocMap{{"planMode", "free"}, {"signatureName", "Dr Ek"}});
  signIn("u1", "dr@example.com");
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    delete page.data();
    window.setLanguage(QString::fromLatin1(language));
    open();
    SettingsPlanCard* plan = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      plan = page->findChild<SettingsPlanCard*>();
      return plan && plan->planSwitch() && plan->planSwitch()->segmented()->segments().size() == 2;
    })) << language;
    for (const int width : {1119, 1120, 1280, 1600}) {
      SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QString::fromLatin1(language)).arg(width).toStdString());
      resizeTo(width);
      const QList<QWidget*> segments = plan->planSwitch()->segmented()->segments();
      EXPECT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return std::all_of(segments.begin(), segments.end(), [](QWidget* s) { return s->width() >= s->sizeHint().width(); });
      })) << segments.at(0)->width() << "/" << segments.at(0)->sizeHint().width() << ", " << segments.at(1)->width() << "/"
          << segments.at(1)->sizeHint().width();
      QStringList cut;
      EXPECT_TRUE(spinUntil([&] {
        cut = cutLabels(page);
        return cut.isEmpty();
      })) << cut.join(u'\n').toStdString();
      // Each card's header inside its card, its title whole beside a view at its end.
      for (SettingsCard* card : page->findChildren<SettingsCard*>()) {
        if (!card->isVisible()) continue;
        SectionHeader* header = card->header();
        const QString title = header->titleView()->text();
        EXPECT_TRUE(card->rect().contains(QRect(header->mapTo(card, QPoint(0, 0)), header->size()))) << title.toStdString();
        if (header->props().trailing) {
          EXPECT_GE(header->titleView()->width(), header->titleView()->sizeHint().width()) << title.toStdString();
        }
        // And its buttons whole, inside it.
        for (PillButton* button : card->findChildren<PillButton*>()) {
          if (!button->isVisible()) continue;
          const std::string label = button->props().label.toStdString();
          EXPECT_GE(button->width(), button->sizeHint().width()) << title.toStdString() << ": " << label;
          EXPECT_TRUE(card->rect().contains(QRect(button->mapTo(card, QPoint(0, 0)), button->size())))
              << title.toStdString() << ": " << label << " outside its card";
        }
      }
    }
  }
}

// The hint lines are italic: the label draws with the slant its properties give it.
TEST_F(SettingsFirstHourTest, ThePlanCardsHintsAreItalic) {
  signIn("u1", "dr@example.com");
  open();
  ASSERT_TRUE(spinUntil([&] {
    const QList<SettingsHelper*> helpers = page->findChildren<SettingsHelper*>();
    if (helpers.isEmpty()) return false;
    for (SettingsHelper* helper : helpers)
      if (helper->isVisible() && !helper->label()->text().isEmpty() && helper->label()->height() <= 0) return false;
    return true;
  }));
  for (SettingsHelper* helper : page->findChildren<SettingsHelper*>()) {
    SCOPED_TRACE(helper->objectName().toStdString());
    EXPECT_TRUE(helper->label()->props().italic);
    // Drawn: an italic label's pixels differ from the same text set upright.
    KvLabel::Props upright = helper->label()->props();
    upright.italic = false;
    KvLabel plain(upright, helper);
    plain.setGeometry(helper->label()->geometry());
    plain.hide();
    if (helper->label()->text().isEmpty() || !helper->label()->isVisible()) continue;
    EXPECT_NE(helper->label()->grab().toImage(), plain.grab().toImage())
        << helper->label()->text().toStdString() << " " << helper->label()->width() << "x" << helper->label()->height();
  }
}

// A change of theme builds a new shell; its Settings page comes back scrolled to where the old one
// was (and the user's own scrolling wins over a late restore).
TEST_F(SettingsFirstHourTest, TheSettingsPageOfAReplacingShellComesBackToItsScrollOffset) {
  signIn("u1", "dr@example.com");
  auto settingsOf = [](HomeScaffold* shell) -> SettingsPage* {
    auto* p = qobject_cast<SettingsPage*>(shell->page(ShellTabId::settings));
    return p && p->content() && p->content()->isVisible() ? p : nullptr;
  };

  HomeScaffold* first = showShell(std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return first->userState().has_value(); }));
  first->selectTabByName(QStringLiteral("settings"));
  SettingsPage* before = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (before = settingsOf(first)) != nullptr; }));
  QScrollBar* bar = before->content()->layoutView()->scroll()->verticalScrollBar();
  ASSERT_TRUE(spinUntil([&] { return bar->maximum() > 300; }));
  bar->setValue(300);
  EXPECT_EQ(before->scrollOffset(), 300);
  const HomeScaffold::Place place = first->place();
  EXPECT_EQ(place.tab, ShellTabId::settings);
  EXPECT_EQ(place.settingsScroll, 300);
  delete first;

  HomeScaffold* second = showShell(place);
  SettingsPage* after = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (after = settingsOf(second)) != nullptr; }));
  EXPECT_TRUE(spinUntil([&] { return after->scrollOffset() == 300; })) << after->scrollOffset();
  delete second;
}

// Signed out, then the same user signs in again: the field shows the stored signature.
TEST_F(SettingsFirstHourTest, TheSignatureFieldShowsTheStoredNameAfterASignOutAndASignIn) {
  seed("u1", DocMap{{"signatureName", "Dr Ek"}, {"displayName", "Dr Ek"}});
  signIn("u1", "dr@example.com");
  open();
  auto field = [&] { return page->findChild<LoginInputField*>(QStringLiteral("signatureNameField")); };
  ASSERT_TRUE(spinUntil([&] { return field() && field()->text() == "Dr Ek"; }));

  page->content()->accountCard()->props().onAuthButton(true);
  ASSERT_TRUE(spinUntil([&] { return !page->content()->locks().first()->isUnlocked(); }));
  EXPECT_FALSE(field() && field()->isVisible());

  signIn("u1", "dr@example.com");
  EXPECT_TRUE(spinUntil([&] { return field() && field()->isVisible() && field()->text() == "Dr Ek"; }))
      << (field() ? field()->text().toStdString() : std::string("no field"));
  EXPECT_EQ(page->state()->signatureNameController()->text(), "Dr Ek");
}


// The same through the shell, as in the product: the shell makes a new Settings page for the
// account that signs in again.
TEST_F(SettingsFirstHourTest, TheShellsSettingsPageShowsTheStoredSignatureAfterASignOutAndASignIn) {
  seed("u1", DocMap{{"signatureName", "Dr Ek"}, {"displayName", "Dr Ek"}});
  signIn("u1", "dr@example.com");
  HomeScaffold* shell = showShell();
  auto field = [&]() -> LoginInputField* {
    auto* p = qobject_cast<SettingsPage*>(shell->page(ShellTabId::settings));
    return p ? p->findChild<LoginInputField*>(QStringLiteral("signatureNameField")) : nullptr;
  };
  ASSERT_TRUE(spinUntil([&] { return shell->userState() && shell->userState()->isSignedIn; }));
  shell->selectTabByName(QStringLiteral("settings"));
  ASSERT_TRUE(spinUntil([&] { return field() && field()->isVisible() && field()->text() == "Dr Ek"; }));

  user.signOut();
  ASSERT_TRUE(spinUntil([&] { return shell->userState() && !shell->userState()->isSignedIn; }));
  signIn("u1", "dr@example.com");
  ASSERT_TRUE(spinUntil([&] { return shell->userState() && shell->userState()->isSignedIn; }));
  shell->selectTabByName(QStringLiteral("settings"));
  EXPECT_TRUE(spinUntil([&] { return field() && field()->isVisible() && field()->text() == "Dr Ek"; }))
      << (field() ? field()->text().toStdString() : std::string("no field"));
  delete shell;
}

}  // namespace settings_first_hour_test
