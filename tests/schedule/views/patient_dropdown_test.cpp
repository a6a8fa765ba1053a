// The patient dropdown: its pure search and row rules, and the control in a window (the open panel
// with its rows, the empty state and walk-in, choosing, refreshing, reopening, the panel's height).
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "schedule/views/patient_dropdown.h"
#include "support/async_test.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/reduced_motion.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace patient_dropdown_test {

namespace {

using Item = PatientDropdownItem;

const Item kAnna{QStringLiteral("a"), QStringLiteral("Anna Berg"), QStringLiteral("2025-03-10 09:30"),
                 QStringLiteral("NEXT")};
const Item kBo{QStringLiteral("b"), QStringLiteral("Bo Ek"), QStringLiteral("2025-03-10 11:00"), std::nullopt};

QStringList keysOf(const QList<Item>& items) {
  QStringList keys;
  for (const Item& item : items) keys << item.key;
  return keys;
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// The control near the top of a themed window, with a record of what it reported.
struct DropdownWindow {
  QWidget window;
  PatientDropdown* dropdown;
  QList<std::optional<QString>> selected;
  int refreshes = 0;

  explicit DropdownWindow(QList<Item> items, std::optional<QString> selectedKey = std::nullopt, bool refreshing = false) {
    theme_install::install(AppTheme::light(), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 20, 20, 20);
    dropdown = new PatientDropdown(props(std::move(items), selectedKey, refreshing), &window);
    layout->addWidget(dropdown);
    layout->addStretch(1);
    window.resize(480, 700);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }

  PatientDropdown::Props props(QList<Item> items, std::optional<QString> selectedKey, bool refreshing) {
    PatientDropdown::Props p;
    p.label = QStringLiteral("Walk-in / no patient");
    p.selectedKey = selectedKey;
    p.items = std::move(items);
    p.refreshing = refreshing;
    p.caption = QStringLiteral("RECORDING FOR");
    p.walkInLabel = QStringLiteral("Walk-in / no patient");
    p.searchHint = QStringLiteral("Search patients…");
    p.emptyText = QStringLiteral("No matches");
    p.onSelected = [this](std::optional<QString> key) { selected << key; };
    p.onRefresh = [this] { ++refreshes; };
    return p;
  }

  // The layer over the window behind the open panel, which takes every tap outside it.
  QWidget* barrier() {
    for (QWidget* layer : window.findChildren<QWidget*>(QStringLiteral("patientDropdownBarrier")))
      if (layer->isVisible()) return layer;
    return nullptr;
  }

  QStringList shownKeys() const {
    QStringList keys;
    for (PatientDropdownRow* row : dropdown->rows()) keys << row->item().key;
    return keys;
  }
};

}  // namespace

TEST(PatientDropdownProjection, SearchDedupeAndSelection) {
  const QList<Item> items{kAnna, kBo};
  struct Case {
    const char* query;
    QStringList keys;
  };
  for (const Case& c : {Case{"", {"a", "b"}}, Case{"  ANNA  ", {"a"}}, Case{"berg", {"a"}}, Case{"09:30", {}},
                        Case{"2025", {}}, Case{"   ", {"a", "b"}}}) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(keysOf(PatientDropdownProjection::filter(items, QString::fromUtf8(c.query))), c.keys);
  }

  Item secondA = kBo;
  secondA.key = QStringLiteral("a");
  const QList<Item> deduped = PatientDropdownProjection::dedupeByKey({kAnna, kBo, secondA});
  EXPECT_EQ(keysOf(deduped), (QStringList{"a", "b"}));
  EXPECT_EQ(deduped.first().label, QStringLiteral("Anna Berg")) << "the first row of a key stays";

  EXPECT_EQ(PatientDropdownProjection::selectedByKey(items, std::nullopt), std::nullopt);
  EXPECT_EQ(PatientDropdownProjection::selectedByKey(items, QStringLiteral("zz")), std::nullopt);
  EXPECT_EQ(PatientDropdownProjection::selectedByKey(items, QStringLiteral("b")), kBo);
}

TEST(PatientDropdownProjection, PanelHeightStaysWithin160And480) {
  struct Case {
    int room;  // below the field, before the 32 px margin
    int height;
  };
  for (const Case& c : {Case{1000, 480}, Case{100, 160}, Case{332, 300}, Case{0, 160}}) {
    SCOPED_TRACE(c.room);
    // A field 60 px tall at y = 40 in an overlay whose height leaves `room` below it.
    EXPECT_EQ(PatientDropdown::panelMaxHeight(40 + 60 + c.room, 40, 60), c.height);
  }
  EXPECT_EQ(PatientDropdown::panelMaxHeight(1000, 40, 60, 800), 160) << "an on-screen keyboard takes room too";
}

TEST(PatientDropdown, WithoutRowsThePanelShowsSearchEmptyTextAndWalkIn) {
  DropdownWindow w({});
  click(w.dropdown->field());
  ASSERT_TRUE(w.dropdown->isOpen());
  ASSERT_NE(w.dropdown->searchInput(), nullptr);
  EXPECT_TRUE(spinUntil([&] { return w.dropdown->searchInput()->isVisible(); }));
  EXPECT_EQ(w.dropdown->searchInput()->placeholderText(), QStringLiteral("Search patients…"));
  EXPECT_TRUE(w.dropdown->rows().isEmpty());
  EXPECT_TRUE(w.dropdown->emptyLabel()->isVisible());
  EXPECT_EQ(w.dropdown->emptyLabel()->text(), QStringLiteral("No matches"));
  ASSERT_TRUE(w.dropdown->walkInRow()->isVisible());
  EXPECT_TRUE(w.dropdown->walkInRow()->isChosen()) << "nothing chosen: walk-in";

  click(w.dropdown->walkInRow());
  EXPECT_FALSE(w.dropdown->isOpen());
  EXPECT_EQ(w.selected, (QList<std::optional<QString>>{std::nullopt}));
}

TEST(PatientDropdown, RowsChoosingSearchingAndReopening) {
  DropdownWindow w({kAnna, kBo}, QStringLiteral("b"));
  click(w.dropdown->field());
  ASSERT_TRUE(spinUntil([&] { return w.dropdown->isOpen() && w.dropdown->panel()->isVisible(); }));
  EXPECT_EQ(w.shownKeys(), (QStringList{"a", "b"}));
  // The chosen row shows a check and never its badge; another row shows its badge.
  const QList<PatientDropdownRow*> rows = w.dropdown->rows();
  EXPECT_TRUE(rows[1]->showsCheck());
  EXPECT_FALSE(rows[1]->showsBadge());
  EXPECT_TRUE(rows[0]->showsBadge());
  EXPECT_FALSE(rows[0]->showsCheck());
  EXPECT_FALSE(w.dropdown->walkInRow()->isChosen());
  // Directly below the field, as wide as it.
  const QPoint fieldBottom = w.dropdown->field()->mapTo(&w.window, QPoint(0, w.dropdown->field()->height()));
  EXPECT_EQ(w.dropdown->panel()->mapTo(&w.window, QPoint(0, 0)), fieldBottom);
  EXPECT_EQ(w.dropdown->panel()->width(), w.dropdown->field()->width());

  // A search, then a tap outside: closed without a choice; opening again starts afresh.
  QTest::keyClicks(w.dropdown->searchInput(), QStringLiteral("anna"));
  EXPECT_EQ(w.shownKeys(), (QStringList{"a"}));
  QTest::mouseClick(w.barrier(), Qt::LeftButton, {}, QPoint(240, 680));
  EXPECT_FALSE(w.dropdown->isOpen());
  EXPECT_TRUE(w.selected.isEmpty());
  click(w.dropdown->field());
  ASSERT_TRUE(w.dropdown->isOpen());
  EXPECT_TRUE(w.dropdown->query().isEmpty());
  EXPECT_TRUE(w.dropdown->searchInput()->text().isEmpty());
  EXPECT_EQ(w.shownKeys(), (QStringList{"a", "b"}));

  // New parameters while open redraw the panel; a tap on a row chooses it and closes.
  w.dropdown->setProps(w.props({kAnna, kBo}, QStringLiteral("a"), false));
  ASSERT_TRUE(w.dropdown->isOpen());
  ASSERT_TRUE(spinUntil([&] { return w.dropdown->rows().size() == 2 && w.dropdown->rows()[0]->isVisible(); }));
  EXPECT_TRUE(w.dropdown->rows()[0]->showsCheck());
  click(w.dropdown->rows()[1]);
  EXPECT_FALSE(w.dropdown->isOpen());
  EXPECT_EQ(w.selected, (QList<std::optional<QString>>{QStringLiteral("b")}));

  // A tap on the field of an open panel closes it.
  click(w.dropdown->field());
  ASSERT_TRUE(w.dropdown->isOpen());
  QTest::mouseClick(w.barrier(), Qt::LeftButton, {}, w.dropdown->field()->mapTo(&w.window, w.dropdown->field()->rect().center()));
  EXPECT_FALSE(w.dropdown->isOpen());
}

// The open field and panel are ringed by a 3 px glow of the primary colour at 15 %, and the panel
// casts a soft shadow below it; the closed field has neither. The field's box changes over 150 ms,
// at once when motion is reduced.
TEST(PatientDropdown, TheOpenFieldAndPanelGlowAndThePanelCastsAShadow) {
  for (const bool reduced : {true, false}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "animated");
    reduced_motion::setOverride(reduced);
    DropdownWindow w({kAnna, kBo});
    QWidget* field = w.dropdown->field();
    const QColor primary = AppTheme::of(&w.window).colorScheme.primary;
    const auto pixelAt = [&](QPoint at) { return w.window.grab().toImage().pixelColor(at); };
    const auto blend = [](const QColor& under, const QColor& over, double alpha) {
      return QColor::fromRgbF(float(under.redF() + alpha * (over.redF() - under.redF())),
                              float(under.greenF() + alpha * (over.greenF() - under.greenF())),
                              float(under.blueF() + alpha * (over.blueF() - under.blueF())));
    };
    const auto near = [](const QColor& a, const QColor& b) {
      return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
    };
    // 1.5 px left of the field's box, half-way down: within the glow's 3 px.
    const QPoint besideField = field->mapTo(&w.window, QPoint(0, field->height() / 2)) - QPoint(2, 0);
    const QColor background = pixelAt(besideField);
    EXPECT_TRUE(near(background, pixelAt(QPoint(4, 4)))) << "no glow while closed";

    click(field);
    ASSERT_TRUE(spinUntil([&] { return w.dropdown->isOpen() && w.dropdown->panel()->isVisible(); }));
    EXPECT_EQ(w.dropdown->panel()->graphicsEffect(), nullptr) << "the panel is drawn as it is, not through an effect";
    const QColor glow = blend(background, primary, 0.15);
    if (reduced) {
      EXPECT_TRUE(near(pixelAt(besideField), glow)) << "at once";
    }
    EXPECT_TRUE(spinUntil([&] { return near(pixelAt(besideField), glow); }));
    // Beside the panel too, and a shadow well below its bottom edge.
    QWidget* panel = w.dropdown->panel();
    const QPoint besidePanel = panel->mapTo(&w.window, QPoint(panel->width() + 1, panel->height() / 2));
    // The panel's shadow lies under the glow there: the glow tints what is beside it, a few px out.
    const QColor outsideGlow = pixelAt(besidePanel + QPoint(5, 0));
    EXPECT_TRUE(near(pixelAt(besidePanel), blend(outsideGlow, primary, 0.15)));
    const QColor shadow = pixelAt(panel->mapTo(&w.window, QPoint(panel->width() / 2, panel->height() + 14)));
    EXPECT_LT(shadow.lightness(), background.lightness() - 8) << "the panel's shadow falls below it";

    QTest::mouseClick(w.barrier(), Qt::LeftButton, {}, QPoint(240, 680));
    ASSERT_FALSE(w.dropdown->isOpen());
    EXPECT_TRUE(spinUntil([&] { return near(pixelAt(besideField), background); })) << "closed again";
  }
  reduced_motion::setOverride(std::nullopt);
}

// The texts the Home tab passes, in the four languages.
TEST(PatientDropdown, HomeTextsInEveryLanguage) {
  struct Case {
    const char* code;
    const char* recordingFor;
    const char* walkIn;
    const char* search;
    const char* noMatches;
  };
  const Case cases[] = {
      {"en", "Recording for", "Walk-in / no patient", "Search patients…", "No matches"},
      {"sv", "Inspelning för", "Drop-in / ingen patient", "Sök patienter…", "Inga träffar"},
      {"uk", "Запис для", "Без запису / без пацієнта", "Пошук пацієнтів…", "Збігів не знайдено"},
      {"ar", "التسجيل لـ", "زيارة بدون موعد / بدون مريض", "ابحث عن المرضى…", "لا توجد نتائج مطابقة"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto l10n = lookupAppLocalizations(QString::fromLatin1(c.code));
    EXPECT_EQ(l10n->home_recordingFor().trimmed(), QString::fromUtf8(c.recordingFor));
    EXPECT_EQ(l10n->home_walkIn(), QString::fromUtf8(c.walkIn));
    EXPECT_EQ(l10n->home_searchPatients(), QString::fromUtf8(c.search));
    EXPECT_EQ(l10n->home_noMatches(), QString::fromUtf8(c.noMatches));
  }
}

TEST(PatientDropdown, RefreshIsIgnoredWhileRefreshing) {
  DropdownWindow w({kAnna}, std::nullopt, true);
  EXPECT_TRUE(w.dropdown->spinner()->isVisible());
  click(w.dropdown->refreshButton());
  EXPECT_TRUE(holdsFor(50, [&] { return w.refreshes == 0; }));

  w.dropdown->setProps(w.props({kAnna}, std::nullopt, false));
  EXPECT_FALSE(w.dropdown->spinner()->isVisible());
  click(w.dropdown->refreshButton());
  EXPECT_EQ(w.refreshes, 1);
}

}  // namespace patient_dropdown_test
