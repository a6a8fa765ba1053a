// Where the kit draws its own look the toolkit draws none of its own: a button reached with the
// keyboard shows the kit's mark of focus and no toolkit focus box inside it (whatever kind of
// button: the kit's, one of the toolkit's under a style sheet, the sign-in card's), a text field one
// ring round its box, and every scroll area shows the kit's thin scroll bar (no arrows, no track),
// also under a style sheet, in a text box, a list and the views that scroll inside a card or a
// dialog. And the kit's keyboard way: a modal layer rests the shortcuts beneath it and gives the
// focus back as it closes; a view holding the focus lets Tab into it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <functional>
#include <map>

#include "accounts/login/login_style.h"
#include "forms/default_health_declaration.h"
#include "forms/views/health_form_preview.h"
#include "settings/organization_access_panel.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_search_field.h"
#include "ui/kv/kv_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/theme/app_style.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/focus_order.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kit_focus_and_scroll_bars_test {

namespace {

// The application's style, keeping what it paints as a focus frame for each widget (on a clear
// picture of the widget's size) beside painting it as usual.
class WatchingStyle : public AppStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameFocusRect && widget) {
      QImage probe(widget->size(), QImage::Format_ARGB32_Premultiplied);
      probe.fill(Qt::transparent);
      QPainter p(&probe);
      AppStyle::drawPrimitive(element, option, &p, widget);
      p.end();
      frames[widget] = probe;
    }
    AppStyle::drawPrimitive(element, option, painter, widget);
  }
  mutable std::map<const QWidget*, QImage> frames;
};

// The number of painted pixels of `picture` inside `area`.
int paintedIn(const QImage& picture, const QRect& area) {
  int painted = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) painted += qAlpha(picture.pixel(x, y)) > 0;
  return painted;
}

struct Window {
  QWidget window;
  QVBoxLayout* column;
  explicit Window(Qt::LayoutDirection direction = Qt::LeftToRight) {
    window.setLayoutDirection(direction);
    window.setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QLocale(QStringLiteral("sv"))));
    column = new QVBoxLayout(&window);
    window.resize(640, 480);
  }
};

QString pillSheet() {
  return QStringLiteral("QPushButton { border-radius: 18px; padding: 0 18px; min-height: 36px; background: #3b5bdb;"
                        " color: white; border: none; }");
}

}  // namespace

TEST(KitFocus, AButtonReachedWithTheKeyboardShowsTheKitsMarkAndNoToolkitBox) {
  auto* style = new WatchingStyle();
  QApplication::setStyle(style);
  struct Case {
    const char* kind;
    std::function<QAbstractButton*(QWidget* holder)> make;
  };
  // Each kind made in `holder` (its layout a row), the button returned.
  const auto placed = [](QWidget* holder, QAbstractButton* button) {
    holder->layout()->addWidget(button);
    return button;
  };
  const Case cases[] = {
      {"kit button", [&](QWidget* h) { return placed(h, new KvButton({.label = "Spara", .onPressed = [] {}}, h)); }},
      {"kit primary button",
       [&](QWidget* h) { return placed(h, new KvButton({.label = "Logga in", .onPressed = [] {}, .primary = true}, h)); }},
      {"kit small destructive button",
       [&](QWidget* h) {
         return placed(h, new KvButton({.label = "Ta bort", .onPressed = [] {}, .small = true, .destructive = true}, h));
       }},
      {"kit icon button",
       [&](QWidget* h) { return placed(h, new KvIconButton({.icon = {0xE5CD}, .onTap = [] {}, .tooltip = "Stäng"}, h)); }},
      {"settings pill button",
       [&](QWidget* h) { return placed(h, new PillButton({.label = "Ladda ner", .onPressed = [] {}}, h)); }},
      {"sign-in card's filled button",
       [&](QWidget* h) {
         QAbstractButton* b = login_style::filledButton(h, "signIn", "login");
         b->setText("Logga in");
         h->setStyleSheet(login_style::loginCardButtonStyle(AppTheme::light().colorScheme));
         return placed(h, b);
       }},
      {"sign-in card's text button",
       [&](QWidget* h) {
         QAbstractButton* b = login_style::textButton(h, "register");
         b->setText("Skapa konto");
         return placed(h, b);
       }},
      {"toolkit button under a style sheet",
       [&](QWidget* h) {
         auto* b = new QPushButton("Öppna här ändå…", h);
         b->setStyleSheet(pillSheet());
         return placed(h, b);
       }},
      {"toolkit button", [&](QWidget* h) { return placed(h, new QPushButton("Avbryt", h)); }},
      {"settings' review button",
       [](QWidget* h) -> QAbstractButton* {
         OrganizationRequestRow::Props props;
         props.request.uid = QStringLiteral("u1");
         props.request.email = QStringLiteral("anna@klinik.se");
         auto* row = new OrganizationRequestRow(std::move(props), h);
         h->layout()->addWidget(row);
         return row->approveButton();
       }},
      {"toolkit check box", [&](QWidget* h) { return placed(h, new QCheckBox("Spara en kopia", h)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Window w;
    auto* before = new QLineEdit(&w.window);
    w.column->addWidget(before);
    auto* holder = new QWidget(&w.window);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    QAbstractButton* button = c.make(holder);
    row->addStretch(1);
    w.column->addWidget(holder);
    w.column->addStretch(1);
    w.window.show();
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    before->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(spinUntil([&] { return before->hasFocus(); }));
    const QImage unfocused = button->grab().toImage();

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(spinUntil([&] { return button->hasFocus(); }));
    style->frames.erase(button);
    const QImage focused = button->grab().toImage();
    EXPECT_NE(focused, unfocused) << "a mark of focus is drawn";
    // The toolkit's box stands inside the button, across its middle; the kit's ring (where the style
    // draws one) keeps to its edge.
    if (const auto frame = style->frames.find(button); frame != style->frames.end()) {
      const QRect inside(6, button->height() / 2 - 2, button->width() - 12, 4);
      EXPECT_EQ(paintedIn(frame->second, inside), 0) << "a focus frame is drawn inside the button";
    }
  }
  QApplication::setStyle(new AppStyle());
}

// Every scroll bar the app's views show is the kit's: as broad as the kit's, without arrows or
// first and last buttons, and its thumb is the only thing drawn on it.
TEST(KitScrollBars, EveryScrollAreaShowsTheKitsThinScrollBar) {
  const auto tallContent = [] {
    auto* content = new QWidget();
    content->setMinimumHeight(2000);
    return content;
  };
  struct Case {
    const char* kind;
    std::function<QWidget*(Window&)> make;  // the view whose vertical scroll bars are checked
  };
  const Case cases[] = {
      {"scroll area",
       [&](Window& w) -> QWidget* {
         auto* area = new QScrollArea(&w.window);
         area->setWidget(tallContent());
         return area;
       }},
      {"scroll area under a style sheet",
       [&](Window& w) -> QWidget* {
         auto* area = new QScrollArea(&w.window);
         area->setWidget(tallContent());
         area->setStyleSheet("QScrollArea { background: transparent; }");
         return area;
       }},
      {"kit pane", [&](Window& w) -> QWidget* { return new KvPaneScroll(tallContent(), {}, &w.window); }},
      {"text box",
       [](Window& w) -> QWidget* {
         auto* edit = new QTextEdit(&w.window);
         edit->setPlainText(QString("rad\n").repeated(200));
         return edit;
       }},
      {"plain text box",
       [](Window& w) -> QWidget* {
         auto* edit = new QPlainTextEdit(&w.window);
         edit->setPlainText(QString("rad\n").repeated(200));
         return edit;
       }},
      {"list",
       [](Window& w) -> QWidget* {
         auto* list = new QListWidget(&w.window);
         for (int i = 0; i < 200; ++i) list->addItem(QString::number(i));
         return list;
       }},
      {"the form preview dialog",
       [](Window& w) -> QWidget* {
         w.window.resize(1280, 720);
         return openHealthFormPreviewDialog(&w.window, buildDefaultEuHealthDeclarationTemplate(), std::nullopt, {});
       }},
  };
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.kind) + (direction == Qt::RightToLeft ? " (right to left)" : ""));
      Window w(direction);
      QWidget* view = c.make(w);
      if (!qobject_cast<ModalOverlay*>(view)) w.column->addWidget(view);
      w.window.show();
      QScrollBar* bar = nullptr;
      ASSERT_TRUE(spinUntil([&] {
        for (QScrollBar* b : view->findChildren<QScrollBar*>())
          if (b->orientation() == Qt::Vertical && b->isVisible() && b->maximum() > 0) bar = b;
        return bar != nullptr;
      }));
      EXPECT_EQ(bar->width(), AppStyle::kScrollBarExtent);
      QStyleOptionSlider option;
      option.initFrom(bar);
      option.orientation = Qt::Vertical;
      option.minimum = bar->minimum();
      option.maximum = bar->maximum();
      option.sliderPosition = option.sliderValue = bar->value();
      option.pageStep = bar->pageStep();
      option.singleStep = bar->singleStep();
      option.subControls = QStyle::SC_All;
      for (const QStyle::SubControl part : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine,
                                            QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast})
        EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).isEmpty()) << part;
      // Nothing drawn beside the thumb: no track, no arrows.
      const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
      ASSERT_FALSE(thumb.isEmpty());
      QImage drawn(bar->size(), QImage::Format_ARGB32_Premultiplied);
      drawn.fill(Qt::transparent);
      bar->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
      const QRect below(0, thumb.bottom() + 2, bar->width(), bar->height() - thumb.bottom() - 2);
      EXPECT_EQ(paintedIn(drawn, below), 0);
      EXPECT_GT(paintedIn(drawn, thumb), 0) << "the thumb is drawn";
      if (auto* overlay = qobject_cast<ModalOverlay*>(view)) overlay->close();
    }
  }
}

// A text field of the kit reached with the keyboard shows one ring, around its box and outside its
// text: the box draws no second one inside, and no pixel of the text's room changes with the ring,
// in each kind of field and in both directions.
TEST(KitFocus, ATextFieldShowsOneRingAroundItsBoxOutsideItsText) {
  struct Case {
    const char* kind;
    std::function<QWidget*(QWidget* parent, KvTextController* text)> make;  // the field; its editor takes the focus
  };
  const Case cases[] = {
      {"one-line field",
       [](QWidget* p, KvTextController* t) { return new KvTextInput({.label = "E-post", .controller = t, .hint = "namn@klinik.se"}, p); }},
      {"field of several lines",
       [](QWidget* p, KvTextController* t) {
         return new KvTextInput({.label = "Anteckningar", .controller = t, .hint = "Anteckningar", .maxLines = 3}, p);
       }},
      {"search field", [](QWidget* p, KvTextController* t) { return new KvSearchField({.controller = t, .hint = "Sök patient"}, p); }},
  };
  // A text cursor that stands still: its blinking is no change of the ring's.
  const int flash = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  for (const Case& c : cases) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      SCOPED_TRACE(testing::Message() << c.kind << (direction == Qt::RightToLeft ? " right to left" : ""));
      Window w(direction);
      KvTextController text(QStringLiteral("Karl-Fredrik Östergren-Wahlström والخميس"));
      auto* before = new QLineEdit(&w.window);
      w.column->addWidget(before);
      QWidget* field = c.make(&w.window, &text);
      w.column->addWidget(field);
      w.column->addStretch(1);
      w.window.show();
      w.window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
      before->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(before, Qt::Key_Tab);
      ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() && field->isAncestorOf(QApplication::focusWidget()); }));
      QWidget* editor = QApplication::focusWidget();
      QWidget* holder = keyboard_focus::ringHolder(editor);
      ASSERT_NE(holder, editor) << "the ring goes round the field's box";
      EXPECT_TRUE(holder == field || field->isAncestorOf(holder));
      const auto drawn = [&](bool keyboard) {
        w.window.setAttribute(Qt::WA_KeyboardFocusChange, keyboard);
        holder->update();
        editor->update();
        return holder->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      };
      if (auto* line = qobject_cast<QLineEdit*>(editor)) line->deselect();
      const QImage with = drawn(true);
      const QImage without = drawn(false);
      ASSERT_EQ(with.size(), without.size());
      const QRect textRoom(editor->mapTo(holder, QPoint(0, 0)), editor->size());
      int ring = 0;
      int inText = 0;
      for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
          if (with.pixel(x, y) == without.pixel(x, y)) continue;
          ++ring;
          inText += textRoom.contains(QPoint(x, y) / with.devicePixelRatio());
        }
      EXPECT_GE(ring, holder->width() + holder->height()) << "a ring runs round the box";
      EXPECT_EQ(inText, 0) << "the ring crosses the text's room";
    }
  }
  QApplication::setCursorFlashTime(flash);
}

// While a modal layer is open, the window's shortcuts of the views beneath it do nothing (a go-to
// key under a dialog) and its own do; once it has closed they act again. When it closes, the focus
// goes back to the control that opened it; where that control has gone meanwhile, to the first
// control of the view it lay in.
TEST(KitModalLayer, ShortcutsBeneathRestAndTheFocusGoesBackToTheOpener) {
  Window w;
  auto* page = new QWidget(&w.window);
  auto* row = new QHBoxLayout(page);
  auto* first = new QPushButton("Första", page);
  auto* opener = new QPushButton("Öppna", page);
  row->addWidget(first);
  row->addWidget(opener);
  w.column->addWidget(page);
  w.column->addStretch(1);
  int beneath = 0;
  auto* go = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_5), &w.window);
  go->setContext(Qt::WindowShortcut);
  QObject::connect(go, &QShortcut::activated, [&] { ++beneath; });
  w.window.show();
  w.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));

  for (const bool openerGoes : {false, true}) {
    SCOPED_TRACE(openerGoes ? "the opener goes meanwhile" : "the opener stays");
    QPushButton* from = openerGoes ? new QPushButton("Öppna igen", page) : opener;
    if (openerGoes) row->addWidget(from);
    from->show();
    from->setFocus(Qt::TabFocusReason);
    beneath = 0;
    int own = 0;
    QPointer<ModalOverlay> overlay = ModalOverlay::open(opener, {}, [&](QWidget* parent) {
      auto* content = new QWidget(parent);
      auto* column = new QVBoxLayout(content);
      column->addWidget(new QPushButton("Spara", content));
      auto* mine = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), content);
      mine->setContext(Qt::WindowShortcut);
      QObject::connect(mine, &QShortcut::activated, [&] { ++own; });
      return content;
    });
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() && overlay->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(beneath, 0);
    EXPECT_EQ(own, 1);
    if (openerGoes) delete from;
    overlay->close();
    EXPECT_EQ(QApplication::focusWidget(), openerGoes ? static_cast<QWidget*>(first) : static_cast<QWidget*>(opener));
    ASSERT_TRUE(spinUntil([&] { return !overlay; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(beneath, 1);
  }
}

// A view that holds the focus without being a stop of Tab (a page whose controls are still to come)
// shows no ring, and Tab goes on to its own first control, Shift+Tab to the last control before it.
TEST(KitFocusOrder, FromAViewHoldingTheFocusTabGoesIntoIt) {
  Window w;
  auto* nav = new QPushButton("Meny", &w.window);
  auto* page = new QWidget(&w.window);
  auto* row = new QHBoxLayout(page);
  auto* inside = new QPushButton("Sök", page);
  row->addWidget(inside);
  w.column->addWidget(nav);
  w.column->addWidget(page);
  w.column->addStretch(1);
  w.window.show();
  w.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  focus_order::focusFirstInside(page);
  EXPECT_EQ(QApplication::focusWidget(), inside);
  inside->hide();
  focus_order::focusFirstInside(page);
  EXPECT_EQ(QApplication::focusWidget(), page);
  w.window.setAttribute(Qt::WA_KeyboardFocusChange, true);
  EXPECT_FALSE(keyboard_focus::ringShownOn(page));
  inside->show();
  EXPECT_EQ(focus_order::nextInside(&w.window, page, true), inside);
  EXPECT_EQ(focus_order::nextInside(&w.window, page, false), nav);
}

}  // namespace kit_focus_and_scroll_bars_test
