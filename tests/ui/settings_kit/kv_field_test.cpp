// The dropdown field: the menu follows the owner's open flag one turn later, taps on the trigger,
// the menu and outside, one open field at a time with a small owner, and the menu's rows.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "support/async_test.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_test_support.h"
#include "ui/settings_kit/kv_field.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kv_field_test {

namespace {

using kv_test::Host;
using Field = KVField<int>;

// Drives a dropdown field the way an owner does: the open flag goes in with the properties, the
// field reports taps through callbacks, and the menu catches up with the flag in a later sync.
// Tests therefore wait for the event loop before they look at the menu. One helper owner just logs
// the callbacks, so the flag stays as the test set it. Another keeps the id of the open field and
// hands new properties to its two fields when that id changes. Taps sent through the native window
// need the host to be shown first.
QList<KVFieldItem<int>> numbers(int count) {
  QList<KVFieldItem<int>> items;
  for (int i = 1; i <= count; ++i) items << KVFieldItem<int>{.value = i, .label = QStringLiteral("Item %1").arg(i)};
  return items;
}

// A field with `count` items whose callbacks only write down what happened.
struct Probe {
  QStringList log;
  int shows = 0;
  int hides = 0;

  // Item values start at 1, so the default selection of 2 is the second row. The callbacks hold a
  // pointer to this object, so it must stay in place while the field can still call them.
  Field::Props props(bool open, int count = 3, int selected = 2) {
    return {.icon = {0xE894},
            .label = QStringLiteral("Language"),
            .valueText = QStringLiteral("Item %1").arg(selected),
            .open = open,
            .items = numbers(count),
            .selectedValue = selected,
            .onToggle = [this] { log << QStringLiteral("toggle"); },
            .onSelect = [this](const KVFieldItem<int>& item) { log << QStringLiteral("select %1").arg(item.value); },
            .onClose = [this] { log << QStringLiteral("close"); }};
  }
  // Counts from the moment of the call. Attach it after the first sync if the initial opening
  // should not be counted.
  void watch(Field* field) {
    QObject::connect(field, &KVFieldState::menuShowingChanged, [this](bool showing) { ++(showing ? shows : hides); });
  }
};

// A press and a release at `at` in the window of `widget`, delivered as the window system does.
void tapThroughWindow(QWidget* widget, QPoint at) {
  QWidget* window = widget->window();
  // The event enters at the window, which finds the target by position, so a widget lying on top
  // would get the tap instead. The position is therefore converted to window coordinates.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}

// The menu pointer is tested before it is used, so this can be polled before a menu exists.
bool menuShown(Field* field) { return field->isMenuShowing() && field->menu() && field->menu()->isVisible(); }

TEST(KVField, BuiltOpenTheMenuShowsAfterTheFirstTurnBelowTheTrigger) {
  Host host;
  Probe probe;
  auto* field = host.add(new Field(probe.props(true)));
  field->setFixedWidth(300);
  EXPECT_FALSE(field->isMenuShowing()) << "not before the end of the turn";
  EXPECT_TRUE(field->isSyncPending());
  host.show();
  ASSERT_TRUE(spinUntil([&] { return menuShown(field); }));
  EXPECT_FALSE(field->isSyncPending());
  // Hung from the trigger's bottom-left corner, as wide as the field.
  KVSimpleMenu* menu = field->menu();
  // The menu is a child of the root, not of the field, so its geometry can be compared with
  // positions mapped to the root.
  EXPECT_EQ(menu->parentWidget(), host.root.get());
  EXPECT_EQ(menu->geometry().topLeft(), field->mapTo(host.root.get(), QPoint(0, field->height())));
  EXPECT_EQ(menu->width(), 300);
  EXPECT_DOUBLE_EQ(field->menuWidth(), 300);

  field->setProps(probe.props(false));
  EXPECT_TRUE(menu->isVisible()) << "the menu goes at the end of the turn, not at once";
  EXPECT_TRUE(spinUntil([&] { return !field->isMenuShowing() && !menu->isVisible(); }));
  EXPECT_TRUE(probe.log.isEmpty()) << probe.log.join(u',').toStdString();
}

TEST(KVField, ChangesWithinOneTurnEndInOneSyncThatFollowsTheLastFlag) {
  struct Case {
    const char* name;
    bool startOpen;
    QList<bool> flags;  // handed down within one turn
    bool endsShowing;
    int shows, hides;
  };
  // The sync compares the last flag with what is showing, and the steps between leave no trace.
  // Starting closed, the flags true, false, true give one show and no hide. Starting open, false,
  // true gives neither. The counts leave out the initial opening.
  const Case cases[] = {
      {"opened and closed again", false, {true, false}, false, 0, 0},
      {"closed and opened again", true, {false, true}, true, 0, 0},
      {"opened, closed, opened", false, {true, false, true}, true, 1, 0},
      {"closed twice", true, {false, false}, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    Probe probe;
    auto* field = host.add(new Field(probe.props(c.startOpen)));
    host.show();
    // The first sync has to be over before counting starts, or an initial opening would blend with
    // the changes under test.
    ASSERT_TRUE(spinUntil([&] { return !field->isSyncPending(); }));
    ASSERT_EQ(field->isMenuShowing(), c.startOpen);
    probe.watch(field);
    // The calls follow each other without returning to the event loop, which is what puts them in
    // one turn.
    for (bool open : c.flags) field->setProps(probe.props(open));
    EXPECT_TRUE(spinUntil([&] { return !field->isSyncPending(); }));
    EXPECT_EQ(field->isMenuShowing(), c.endsShowing);
    EXPECT_EQ(probe.shows, c.shows);
    EXPECT_EQ(probe.hides, c.hides);
    EXPECT_TRUE(probe.log.isEmpty()) << "the flag alone calls nothing back";
  }
}

// Taps delivered straight to a view (as QTest does) and through the window (as the window system
// does) count once each.
TEST(KVField, TapsOnTheTriggerTheMenuAndOutside) {
  for (bool throughWindow : {false, true}) {
    SCOPED_TRACE(throughWindow ? "through the window" : "to the view");
    Host host;
    Probe probe;
    auto* field = host.add(new Field(probe.props(true)));
    host.add(new QWidget())->setFixedHeight(200);  // the menu's room: the label below is not under it
    auto* beside = host.add(new KvLabel({.text = QStringLiteral("Elsewhere")}));
    host.show();
    ASSERT_TRUE(spinUntil([&] { return menuShown(field); }));
    const auto tap = [&](QWidget* w, QPoint at) {
      if (throughWindow) {
        tapThroughWindow(w, at);
      } else {
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
      }
    };

    // The logging owner doesn't act on the toggle, so the field stays open for the steps that
    // follow.
    tap(field, field->rect().center());
    EXPECT_EQ(probe.log, QStringList{QStringLiteral("toggle")}) << "a tap on the open trigger only toggles";
    probe.log.clear();

    // Index 2 holds the value 3. The log must have no "close" entry, although the menu is a child
    // of the root and not of the field.
    KVMenuRow* third = field->menu()->rows().at(2);
    tap(third, third->rect().center());
    EXPECT_EQ(probe.log, QStringList{QStringLiteral("select 3")}) << "a row is inside the field";
    probe.log.clear();

    // One tap lands on another widget and one on bare root near its corner. The flag is still true
    // after the first, so the second is reported as well.
    tap(beside, beside->rect().center());
    tap(host.root.get(), QPoint(3, 3));
    EXPECT_EQ(probe.log, (QStringList{QStringLiteral("close"), QStringLiteral("close")})) << "once per tap outside";
    probe.log.clear();

    // A closed field does not listen for taps outside.
    field->setProps(probe.props(false));
    // No wait separates the new flag from this tap: listening has to stop with the flag, not with
    // the later hiding of the menu.
    tap(beside, beside->rect().center());
    EXPECT_TRUE(probe.log.isEmpty());
  }
}

// The owner of a page keeps the id of its one open field.
struct Page {
  Host host;
  // One optional id can name one field at most, so storing B's id is enough to have A closed at
  // the next rebuild.
  std::optional<QString> openId;
  QStringList log;
  QMap<QString, Field*> fields;

  Page() {
    fields[QStringLiteral("A")] = host.add(new Field(propsFor(QStringLiteral("A"))));
    // Room for A's menu: B's trigger is not under it.
    host.add(new QWidget())->setFixedHeight(220);
    fields[QStringLiteral("B")] = host.add(new Field(propsFor(QStringLiteral("B"))));
    host.show();
  }
  // The open flag is worked out when this is called, so a change of the stored id reaches the
  // fields through a rebuild. The callbacks copy the id, because the parameter is a reference that
  // may be gone when they run.
  Field::Props propsFor(const QString& id) {
    return {.label = id,
            .valueText = QStringLiteral("Item 1"),
            .open = openId == id,
            .items = numbers(3),
            .selectedValue = 1,
            .onToggle = [this, id] {
              log << QStringLiteral("toggle ") + id;
              // With A open, a toggle of B stores B. A second toggle of B clears the id.
              openId = openId == id ? std::nullopt : std::optional<QString>(id);
              rebuild();
            },
            .onSelect = [](const KVFieldItem<int>&) {},
            .onClose = [this, id] {
              log << QStringLiteral("close ") + id;
              // With nothing open there is nothing to change, so the fields are not rebuilt.
              if (!openId) return;
              openId.reset();
              rebuild();
            }};
  }
  // Runs from inside a field's callback and sets properties on that same field too, so a field
  // must accept new properties while its callback is still running.
  void rebuild() {
    for (auto it = fields.begin(); it != fields.end(); ++it) it.value()->setProps(propsFor(it.key()));
  }
};

TEST(KVField, WithAOpenATapOnBsTriggerClosesAAndThenOpensB) {
  Page page;
  Field* a = page.fields[QStringLiteral("A")];
  Field* b = page.fields[QStringLiteral("B")];
  tapThroughWindow(a, a->rect().center());
  ASSERT_TRUE(spinUntil([&] { return menuShown(a); }));
  // Drops the entry from opening A, so the log holds the effects of the next tap alone.
  page.log.clear();

  // Confirms that A's menu ends above B's trigger. If it covered the trigger, the tap would pick
  // one of A's rows.
  ASSERT_GT(b->mapTo(page.host.root.get(), QPoint()).y(), a->menu()->geometry().bottom());
  tapThroughWindow(b, b->rect().center());
  // The order matters: closing clears whatever id is stored, so a "close A" arriving after "toggle
  // B" would leave nothing open.
  EXPECT_EQ(page.log, (QStringList{QStringLiteral("close A"), QStringLiteral("toggle B")}));
  EXPECT_EQ(page.openId, QStringLiteral("B"));
  EXPECT_TRUE(spinUntil([&] { return menuShown(b) && !a->isMenuShowing() && !a->menu()->isVisible(); }));

  // A tap on the open field's trigger closes it through the owner's toggle.
  page.log.clear();
  tapThroughWindow(b, b->rect().center());
  // A "close B" before the toggle would have cleared the id, and the toggle would then open the
  // field again.
  EXPECT_EQ(page.log, QStringList{QStringLiteral("toggle B")});
  EXPECT_FALSE(page.openId.has_value());
  EXPECT_TRUE(spinUntil([&] { return !b->isMenuShowing(); }));
}

TEST(KVField, TheMenuIsAtMost260HighAndScrollsBeyond) {
  struct Case {
    int items;
    bool scrolls;
  };
  for (const Case& c : {Case{2, false}, Case{12, true}}) {
    SCOPED_TRACE(c.items);
    // A tall host leaves room for a menu at its full height, so the limit measured is the menu's
    // own.
    Host host(Brightness::Light, QSize(640, 720));
    Probe probe;
    auto* field = host.add(new Field(probe.props(true, c.items)));
    host.show();
    ASSERT_TRUE(spinUntil([&] { return menuShown(field); }));
    KVSimpleMenu* menu = field->menu();
    ASSERT_EQ(menu->rows().size(), c.items);
    int rows = 0;
    for (KVMenuRow* row : menu->rows()) rows += row->height();
    EXPECT_LE(menu->height(), KVSimpleMenu::kMaxHeight);
    if (c.scrolls) {
      EXPECT_EQ(menu->height(), KVSimpleMenu::kMaxHeight);
      // A scroll range above zero means that the content is taller than the visible part.
      EXPECT_GT(menu->scrollArea()->verticalScrollBar()->maximum(), 0);
    } else {
      EXPECT_GE(menu->height(), rows) << "as tall as its rows";
      // Allows up to 5 px beyond the rows, so the menu fits its content without being tied to an
      // exact frame size.
      EXPECT_LT(menu->height(), rows + 6);
      EXPECT_EQ(menu->scrollArea()->verticalScrollBar()->maximum(), 0);
    }
  }
}

TEST(KVField, EveryRowButTheLastHasADivider) {
  for (int count : {1, 3}) {
    Host host;
    Probe probe;
    auto* field = host.add(new Field(probe.props(true, count, 1)));
    host.show();
    ASSERT_TRUE(spinUntil([&] { return menuShown(field); }));
    QList<bool> dividers;
    for (KVMenuRow* row : field->menu()->rows()) dividers << row->hasDivider();
    // With one item the first row is also the last, so it has no divider.
    EXPECT_EQ(dividers, count == 1 ? QList<bool>{false} : (QList<bool>{true, true, false}));
  }
}

// Blends a translucent colour over an opaque one, channel by channel. With an alpha of 0.18, a
// channel of 1 over 0 gives 0.18.
QColor over(const QColor& top, const QColor& below) {
  const double a = top.alphaF();
  return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                          top.blueF() * a + below.blueF() * (1 - a));
}

TEST(KVField, TheSelectedRowHasTheHighlightTheBolderLabelAndTheCheckMark) {
  for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    Host host(brightness);
    Probe probe;
    auto* field = host.add(new Field(probe.props(true, 3, 2)));
    host.show();
    ASSERT_TRUE(spinUntil([&] { return menuShown(field); }));
    const QList<KVMenuRow*> rows = field->menu()->rows();
    const AppTheme& theme = AppTheme::forBrightness(brightness);
    const KvTokens& t = brightness == Brightness::Dark ? KvTokens::dark() : KvTokens::light();
    for (int i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      // The selected value is 2, and values start at 1, so its row has index 1.
      const bool selected = i == 1;
      EXPECT_EQ(rows.at(i)->isSelected(), selected);
      EXPECT_EQ(rows.at(i)->checkMark()->isVisible(), selected);
      EXPECT_EQ(rows.at(i)->labelView()->props().fontWeight > 400, selected);
      // Samples close to the row's corner, where the background alone is expected. The point is
      // mapped to the menu because the menu is what gets sampled.
      const QPoint inside = rows.at(i)->mapTo(field->menu(), QPoint(6, 6));
      // The highlight is the primary colour at 18 % over the menu's surface. The other rows show
      // the surface itself.
      const QColor expected = selected ? over(kvWithOpacity(theme.colorScheme.primary, 0.18), t.surface) : t.surface;
      const QColor drawn = kv_test::pixel(field->menu(), inside);
      EXPECT_TRUE(kv_test::near(drawn, expected)) << drawn.name().toStdString() << " vs " << expected.name().toStdString();
    }
    EXPECT_EQ(rows.at(1)->checkColor(), theme.colorScheme.primary);
  }
}

TEST(KVField, TheMenuFollowsTheThemeAndHangsFromTheStartCornerRightToLeft) {
  Host host;
  // Set on the root before the field is added, so that the field and its menu take over the
  // direction.
  host.root->setLayoutDirection(Qt::RightToLeft);
  Probe probe;
  auto* field = host.add(new Field(probe.props(true)));
  field->setFixedWidth(280);
  host.show();
  ASSERT_TRUE(spinUntil([&] { return menuShown(field); }));
  KVSimpleMenu* menu = field->menu();
  // Right to left, the start corner is the bottom right one. The x used here lies one past the
  // last pixel, hence the 1 added to right() below.
  const QPoint corner = field->mapTo(host.root.get(), QPoint(field->width(), field->height()));
  EXPECT_EQ(menu->geometry().right() + 1, corner.x());
  EXPECT_EQ(menu->y(), corner.y());
  EXPECT_EQ(menu->layoutDirection(), Qt::RightToLeft);

  const QPoint inside = menu->rows().first()->mapTo(menu, QPoint(6, 6));
  EXPECT_TRUE(kv_test::near(kv_test::pixel(menu, inside), KvTokens::light().surface));
  // The menu stays open during the change, and the same point is read again without a wait, so the
  // new colour must apply at once.
  host.setTheme(Brightness::Dark);
  EXPECT_TRUE(kv_test::near(kv_test::pixel(menu, inside), KvTokens::dark().surface));
  EXPECT_TRUE(kv_test::near(kv_test::pixel(field, QPoint(field->width() / 2, 3)), KvTokens::dark().surface));
}

TEST(KVField, TheMenuFollowsTheTriggerAndGoesWithIt) {
  Host host;
  Probe probe;
  auto* field = host.add(new Field(probe.props(true)));
  host.show();
  ASSERT_TRUE(spinUntil([&] { return menuShown(field); }));
  // The menu is expected to be destroyed along with the field, so it is watched through a pointer
  // that turns null.
  QPointer<KVSimpleMenu> menu = field->menu();

  // Moves the trigger without touching the field: the new margins put it at (60, 80), and the menu
  // has to end up one field height below that.
  host.column->setContentsMargins(60, 80, 20, 20);
  EXPECT_TRUE(spinUntil([&] { return menu->pos() == QPoint(60, 80 + field->height()); }));
  EXPECT_EQ(menu->pos(), field->mapTo(host.root.get(), QPoint(0, field->height())));

  field->hide();
  EXPECT_FALSE(menu->isVisible()) << "not drawn while the trigger is not shown";
  field->show();
  EXPECT_TRUE(menu->isVisible());

  delete field;
  // Straight after the deletion the menu may still exist, but it must not be seen. Its destruction
  // is waited for next.
  EXPECT_FALSE(menu && menu->isVisible());
  EXPECT_TRUE(spinUntil([&] { return menu.isNull(); }));
  // A field removed before its first sync takes the sync with it.
  auto* early = host.add(new Field(probe.props(true)));
  // Deleted before the event loop has run, while the first sync is still to come. A sync that went
  // on regardless would make a menu appear during the time watched below.
  delete early;
  EXPECT_TRUE(holdsFor(30, [&] { return host.root->findChildren<KVSimpleMenu*>().isEmpty(); }));
}

TEST(KVField, TheOwnerMayRemoveTheFieldFromARowsTap) {
  Host host;
  QPointer<Field> field;
  int selected = 0;
  Probe probe;
  Field::Props props = probe.props(true);
  // Replaces the logging callback with one that destroys the field while the row's tap is still
  // being handled. The menu and its row must last until that tap is over, so the menu's end is
  // waited for at the bottom.
  props.onSelect = [&](const KVFieldItem<int>& item) {
    selected = item.value;
    delete field.data();
  };
  field = host.add(new Field(props));
  host.show();
  ASSERT_TRUE(spinUntil([&] { return menuShown(field); }));
  QPointer<KVSimpleMenu> menu = field->menu();
  KVMenuRow* row = menu->rows().at(1);
  tapThroughWindow(row, row->rect().center());
  EXPECT_EQ(selected, 2);
  EXPECT_TRUE(field.isNull());
  EXPECT_TRUE(spinUntil([&] { return menu.isNull(); }));
}

TEST(KVFieldItem, SelectedOrFirst) {
  using Item = KVFieldItem<std::optional<QString>>;
  // A missing value is a real choice here, carried by the first item, and "sv" occurs twice so
  // that the order of the search shows.
  const QList<Item> items{{.value = std::nullopt, .label = QStringLiteral("Same as the app")},
                          {.value = QStringLiteral("sv"), .label = QStringLiteral("Swedish — sv")},
                          {.value = QStringLiteral("en"), .label = QStringLiteral("English — en")},
                          {.value = QStringLiteral("sv"), .label = QStringLiteral("Swedish again")}};
  const QList<Item> valued{{.value = QStringLiteral("uk"), .label = QStringLiteral("Ukrainian — uk")},
                           {.value = QStringLiteral("ar"), .label = QStringLiteral("Arabic — ar")}};
  struct Case {
    const char* name;
    // A reference, so both lists must outlive the table of cases.
    const QList<Item>& items;
    std::optional<QString> value;
    QString label;
  };
  // The first item with an equal value wins, and without one the first item of the list is taken.
  // "sv" gives index 1, not 3, and "de" falls back to index 0. "AR" is not equal to "ar", so it
  // falls back too.
  const Case cases[] = {
      {"a value in the list", items, QStringLiteral("en"), QStringLiteral("English — en")},
      {"the first of two equal values", items, QStringLiteral("sv"), QStringLiteral("Swedish — sv")},
      {"a value no item has", items, QStringLiteral("de"), QStringLiteral("Same as the app")},
      {"null with a null first item", items, std::nullopt, QStringLiteral("Same as the app")},
      {"null where no item is null", valued, std::nullopt, QStringLiteral("Ukrainian — uk")},
      {"case matters", valued, QStringLiteral("AR"), QStringLiteral("Ukrainian — uk")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Labels are compared because two of the items share a value, and the value alone would not
    // tell them apart.
    EXPECT_EQ(Item::selectedOrFirst(c.items, c.value).label, c.label);
  }
}

}  // namespace

}  // namespace kv_field_test
