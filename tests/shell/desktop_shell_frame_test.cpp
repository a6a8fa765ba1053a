// The shell frame at the window-class edges (879 / 880 / 1180), the collapse button and the rail,
// the drawer of a narrow window, the pill only off the Home tab and centred over the content, the
// live indicator on the Home entry, and the user row signed out and without a display name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QShortcut>
#include <QTest>

#include "shell/desktop_shell_frame.h"
#include "shell/kv_live_wave.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace desktop_shell_frame_test {

namespace {

struct FrameFixture {
  ValueNotifier<bool> flag{false}, active{false}, paused{false};
  FakeTimers timers;
  QWidget window;
  QList<QWidget*> pages;
  QStringList selected;
  int toggles = 0;
  bool selectResets = false;
  DesktopShellFrame* frame = nullptr;

  explicit FrameFixture(int width) {
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    for (int i = 0; i < 3; ++i) pages << new QLabel(QStringLiteral("page %1").arg(i));
    RecorderPill::Session s;
    s.active = &active;
    s.paused = &paused;
    s.elapsed = [] { return std::chrono::milliseconds(0); };
    s.patient = [] { return std::optional<Patient>(); };
    s.pause = s.resume = []() -> Task<void> { co_return; };
    s.stop = []() -> Task<bool> { co_return false; };
    frame = new DesktopShellFrame(props(), &window, {.session = s, .recordingFlag = &flag, .timers = timers.factory()});
    window.resize(width, 760);
    frame->setGeometry(window.rect());
    window.show();
  }
  DesktopShellFrame::Props props(bool collapsed = false, bool recording = false, bool onHome = true,
                                 std::optional<QString> label = std::nullopt,
                                 std::optional<QString> email = std::nullopt) {
    DesktopShellFrame::Props p;
    p.items = {{QStringLiteral("dashboard"), 0xE9B2, 0xE9B2, QStringLiteral("Home")},
               {QStringLiteral("recordings"), 0xE1B8, 0xE1B8, QStringLiteral("Recordings")}};
    p.bottomItems = {{QStringLiteral("settings"), 0xE8B8, 0xE8B8, QStringLiteral("Settings")}};
    p.selectedId = onHome ? QStringLiteral("dashboard") : QStringLiteral("recordings");
    p.index = onHome ? 1 : 0;
    p.pages = pages;
    p.recording = recording;
    p.onHome = onHome;
    p.collapsed = collapsed;
    p.userLabel = label;
    p.userEmail = email;
    p.onSelect = [this](const QString& id) {
      selected << id;
      // As the shell does: the selection sets the frame's properties anew.
      if (selectResets) frame->setProps(props(false, false, id == QLatin1String("dashboard")));
    };
    p.onCollapseToggle = [this] { ++toggles; };
    p.collapseLabel = QStringLiteral("Collapse");
    p.pill.unlinkedLabel = QStringLiteral("Unlinked recording");
    return p;
  }
};

}  // namespace

TEST(DesktopShellFrame, WindowClassesDecideSidebarTopbarAndCollapse) {
  struct Case {
    int width;
    bool collapsed;
    bool sidebar, topbar, collapseButton;
    int sidebarWidth;
  };
  const Case cases[] = {
      {879, false, false, true, false, 0},
      {880, false, true, false, false, 76},  // a rail, even though the stored choice is expanded
      {1180, false, true, false, true, 248},
      {1180, true, true, false, true, 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " collapsed " << c.collapsed);
    FrameFixture f(c.width);
    f.frame->setProps(f.props(c.collapsed));
    EXPECT_EQ(f.frame->sidebar() != nullptr, c.sidebar);
    EXPECT_EQ(f.frame->topbar() != nullptr, c.topbar);
    if (c.sidebar) {
      EXPECT_EQ(f.frame->sidebar()->collapseButton() != nullptr, c.collapseButton);
      EXPECT_TRUE(spinUntil([&] { return f.frame->sidebar()->width() == c.sidebarWidth; }));
      EXPECT_EQ(f.frame->contentArea().left(), c.sidebarWidth);
    }
    // The page at the index shows; the others stay built.
    EXPECT_TRUE(f.pages[1]->isVisible());
    EXPECT_FALSE(f.pages[0]->isVisible());
  }
}

TEST(DesktopShellFrame, CollapsingNarrowsToARailThatExpandsAgain) {
  FrameFixture f(1300);
  QTest::mouseClick(f.frame->sidebar()->collapseButton(), Qt::LeftButton);
  EXPECT_EQ(f.toggles, 1);
  f.frame->setProps(f.props(true));
  ASSERT_TRUE(spinUntil([&] { return f.frame->sidebar()->width() == 76; }));
  EXPECT_EQ(f.frame->contentArea().left(), 76);
  ASSERT_NE(f.frame->sidebar()->collapseButton(), nullptr);
  QTest::mouseClick(f.frame->sidebar()->collapseButton(), Qt::LeftButton);
  EXPECT_EQ(f.toggles, 2);
}

TEST(DesktopShellFrame, DrawerOfANarrowWindow) {
  FrameFixture f(700);
  QTest::mouseClick(f.frame->topbar()->menuButton(), Qt::LeftButton);
  ASSERT_TRUE(f.frame->isDrawerOpen());
  EXPECT_EQ(f.frame->drawer()->collapseButton(), nullptr);
  ASSERT_NE(f.frame->drawer()->closeButton(), nullptr);
  QTest::mouseClick(f.frame->drawer()->entry(QStringLiteral("recordings")), Qt::LeftButton);
  EXPECT_EQ(f.selected, QStringList{QStringLiteral("recordings")});
  EXPECT_FALSE(f.frame->isDrawerOpen());

  QTest::mouseClick(f.frame->topbar()->menuButton(), Qt::LeftButton);
  ASSERT_TRUE(f.frame->isDrawerOpen());
  QTest::mouseClick(f.frame->drawer()->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(f.frame->isDrawerOpen());
  EXPECT_EQ(f.selected.size(), 1);  // closing switches nothing
}

// Every entry of the drawer (a narrow window) and of the sidebar (a rail, an expanded one) taken by
// each key that presses it, with a selection that sets the frame's properties anew as the shell
// does: the tab is selected, nothing of the old entries is used after they go, and the drawer
// closes. Escape on any entry of the drawer closes it and gives the focus to the menu button.
TEST(DesktopShellFrame, EveryEntryTakenByAnyKeySelectsItsTabAndEscapeClosesTheDrawer) {
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Key keys[] = {{Qt::Key_Space, {}}, {Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const int width : {700, 900, 1300}) {
    for (const char* id : {"dashboard", "recordings", "settings"}) {
      for (const Key& k : keys) {
        SCOPED_TRACE(testing::Message() << width << " " << id << " key " << k.key);
        FrameFixture f(width);
        f.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
        f.selectResets = true;
        const bool narrow = width < 880;
        if (narrow) {
          f.frame->topbar()->menuButton()->setFocus(Qt::TabFocusReason);
          QTest::keyClick(f.frame->topbar()->menuButton(), Qt::Key_Return);
          ASSERT_TRUE(f.frame->isDrawerOpen());
        }
        DesktopSidebar* bar = narrow ? f.frame->drawer() : f.frame->sidebar();
        QWidget* entry = bar->entry(QString::fromLatin1(id));
        ASSERT_NE(entry, nullptr);
        entry->setFocus(Qt::TabFocusReason);
        QTest::keyClick(entry, k.key, k.modifiers);
        EXPECT_EQ(f.selected, QStringList{QString::fromLatin1(id)});
        EXPECT_FALSE(f.frame->isDrawerOpen());
        // The entries that went are deleted on a later turn; the frame goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
      }
      if (width >= 880) continue;
      SCOPED_TRACE(testing::Message() << "Escape on " << id);
      FrameFixture f(width);
      // The shell's back action listens for Escape too; the open drawer comes first.
      int backs = 0;
      auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), &f.window);
      back->setContext(Qt::WidgetWithChildrenShortcut);
      QObject::connect(back, &QShortcut::activated, [&] { ++backs; });
      f.window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
      f.frame->topbar()->menuButton()->setFocus(Qt::TabFocusReason);
      QTest::keyClick(f.frame->topbar()->menuButton(), Qt::Key_Return);
      ASSERT_TRUE(f.frame->isDrawerOpen());
      QWidget* entry = f.frame->drawer()->entry(QString::fromLatin1(id));
      entry->setFocus(Qt::TabFocusReason);
      QTest::keyClick(entry, Qt::Key_Escape);
      EXPECT_FALSE(f.frame->isDrawerOpen());
      EXPECT_EQ(backs, 0);
      EXPECT_TRUE(f.selected.isEmpty());
      EXPECT_EQ(QApplication::focusWidget(), f.frame->topbar()->menuButton());
    }
  }
}

TEST(DesktopShellFrame, PillOnlyOffHomeCentredOverTheContent) {
  FrameFixture f(1300);
  f.flag.set(true);
  f.active.set(true);
  f.frame->setProps(f.props(false, true, true));
  EXPECT_EQ(f.frame->pill(), nullptr);  // Home has its own controls

  f.frame->setProps(f.props(false, true, false));
  ASSERT_NE(f.frame->pill(), nullptr);
  const QRect content = f.frame->contentArea();
  ASSERT_TRUE(spinUntil([&] {
    const QRectF s = f.frame->pill()->shapeRect().translated(f.frame->pill()->pos());
    return !f.frame->pill()->isEntering() && std::abs(s.bottom() - (content.bottom() + 1 - 24)) <= 1;
  }));
  const QRectF shape = f.frame->pill()->shapeRect().translated(f.frame->pill()->pos());
  EXPECT_NEAR(shape.center().x(), content.left() + content.width() / 2.0, 1.0);
  EXPECT_GT(shape.left(), 248);  // over the content, not the sidebar

  // The Home entry shows the live wave while recording; no other entry does.
  EXPECT_NE(f.frame->sidebar()->entry(QStringLiteral("dashboard"))->findChild<KvLiveWave*>(), nullptr);
  EXPECT_EQ(f.frame->sidebar()->entry(QStringLiteral("recordings"))->findChild<KvLiveWave*>(), nullptr);

  f.frame->setProps(f.props(false, false, false));
  EXPECT_EQ(f.frame->pill(), nullptr);
}

TEST(DesktopShellFrame, UserRowSignedOutAndWithoutDisplayName) {
  FrameFixture f(1300);
  auto lines = [&] {
    QStringList out;
    if (auto* l = f.frame->sidebar()->findChild<KvLabel*>(QStringLiteral("sidebarUserLabel"))) out << l->text();
    if (auto* l = f.frame->sidebar()->findChild<KvLabel*>(QStringLiteral("sidebarUserEmail"))) out << l->accessibleName();
    return out;
  };
  EXPECT_TRUE(lines().isEmpty());  // signed out: the avatar alone
  f.frame->setProps(f.props(false, false, true, QStringLiteral("dr@example.com"), QStringLiteral("dr@example.com")));
  EXPECT_EQ(lines().join(u'|').toStdString(), "dr@example.com|dr@example.com");
}

// The account's address is drawn whole in the sidebar at every length up to what two lines hold
// (set smaller, then broken after its "@": a domain longer than a line is the limit), in the
// expanded sidebar of every wide window; screen readers read it as typed.
// An account without a name shows its address on the name's line too: that line is drawn whole
// wherever the address fits at the line's smallest size, in both directions (the demo account's
// "demo@dizodurorari.test" was cut by a pixel).
TEST(DesktopShellFrame, TheAccountsAddressIsDrawnWholeAndReadAsTyped) {
  for (const int width : {1180, 1300, 1920}) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      FrameFixture f(width);
      f.window.setLayoutDirection(direction);
      for (const int local : {4, 12, 20, 28}) {
        for (const char* domain : {"klinik.test", "dizodurorari.test", "tandvarden-i-norrland.example"}) {
          const QString address = QString(local, QLatin1Char('a')) + QLatin1Char('@') + QLatin1String(domain);
          for (const bool named : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2%3%4")
                             .arg(address)
                             .arg(width)
                             .arg(direction == Qt::RightToLeft ? QStringLiteral(" right to left") : QString())
                             .arg(named ? QString() : QStringLiteral(" as the name"))
                             .toStdString());
            f.frame->setProps(f.props(false, false, true, named ? QStringLiteral("Dr Demo") : address, address));
            auto* email = f.frame->sidebar()->findChild<KvLabel*>(QStringLiteral("sidebarUserEmail"));
            ASSERT_NE(email, nullptr);
            ASSERT_TRUE(spinUntil([&] { return email->isVisible() && email->width() > 0; }));
            EXPECT_EQ(email->accessibleName(), address);
            const QString drawn = email->linesForWidth(email->width()).join(QString()).remove(QChar(0x200B));
            EXPECT_EQ(drawn.toStdString(), address.toStdString());
            EXPECT_GE(email->height(), email->heightForWidth(email->width()));
            if (named) continue;
            auto* name = f.frame->sidebar()->findChild<KvLabel*>(QStringLiteral("sidebarUserLabel"));
            ASSERT_NE(name, nullptr);
            const QFont smallest = kv_paint::font(name, *name->props().minFontSize, name->props().fontWeight);
            if (QFontMetricsF(smallest).horizontalAdvance(address) > name->width()) continue;  // cut by design
            EXPECT_EQ(name->linesForWidth(name->width()), QStringList{address});
          }
        }
      }
    }
  }
}

}  // namespace desktop_shell_frame_test
