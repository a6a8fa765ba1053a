// The teeth tab of a recording over a chart of the document-database emulator: the drafts it makes
// from the recording's marks, the arch layout by width, each tooth's colours by its most important
// finding, the selected-tooth panel and its button, the body by the chart's state, and the dashed
// outline of a missing tooth.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include "odontogram/finding_type_meta.h"
#include "odontogram/findings_test_support.h"
#include "odontogram/views/chart_views_test_support.h"
#include "recordings/views/recordings_odontogram_tab.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_color.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recordings_odontogram_tab_test {

using Tab = RecordingsOdontogramTab;

namespace {

// `open()` gives this id to the tab and `seedPatient()` gives it to patient p1. The tab reaches
// the findings seeded under p1 because the two ids agree.
const char* kPersonalId = "19121212-1212";

// Builds a mark as the recording's analysis would hand it over. "MO" is parsed into the surfaces M
// and O, and "" gives none. The sentence is read as UTF-8 because it may hold Swedish letters; the
// surfaces are plain Latin letters.
TranscriptMark markOf(int fdi, FindingType type, const char* surfaces, const char* sentence = "") {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = type;
  m.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  m.sentence = QString::fromUtf8(sentence);
  return m;
}

// `c` drawn over the opaque `background`.
QColor over(const QColor& background, const QColor& c) {
  // Each channel is mixed by the alpha of `c`, and the result is opaque. Over black the background
  // term drops out: at alpha 0.2 a channel of 200 becomes 40, which is what a rendered pixel
  // should then read.
  const double a = c.alphaF();
  return QColor::fromRgbF(float(c.redF() * a + background.redF() * (1 - a)),
                          float(c.greenF() * a + background.greenF() * (1 - a)),
                          float(c.blueF() * a + background.blueF() * (1 - a)));
}

// A window of the light theme in a language, holding one tab.
struct Host {
  // The tab is a child of the window, so the raw `tab` pointer is valid as long as this host
  // lives, and resetting the host deletes both.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Tab* tab = nullptr;

  Host(Tab::Inputs inputs, Tab::Services services, const char* language = "en",
       Qt::LayoutDirection direction = Qt::LeftToRight) {
    // Direction, theme and texts are set on the window before the tab is made, so that the tab has
    // them from its construction on.
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::light(), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QString::fromLatin1(language)));
    tab = new Tab(std::move(inputs), std::move(services), window.get());
    // The arches are 487 wide inside the glow margin on each side: cells of 25.
    tab->setGeometry(0, 0, 487 + 2 * Tab::ToothCell::kGlowMargin, 900);
    window->resize(tab->size());
    // The window has to be shown for the tab to be laid out. Tests that measure cells still wait
    // for the expected width, since the layout may need a turn of the event loop.
    window->show();
  }
};

class RecordingsOdontogramTabTest : public FindingsEmulatorTest {
 protected:
  // The services of the emulator fixture, with `openChart` only recording its inputs. A click on
  // the edit button can so be checked without a chart page being built.
  Tab::Services services() {
    Tab::Services s;
    s.repository = options();
    s.openChart = [this](OdontogramPage::Inputs inputs) { opened.push_back(std::move(inputs)); };
    return s;
  }
  // The recording id holds slashes. They come out as underscores in the draft ids, so
  // "rec/2024/a.m4a" gives ids starting with "odo_rec_2024_a.m4a_", while the findings' own
  // `recordingId` keeps the slashes.
  std::unique_ptr<Host> open(QList<TranscriptMark> marks, const char* personalId = kPersonalId,
                             const char* language = "en", Qt::LayoutDirection direction = Qt::LeftToRight) {
    return std::make_unique<Host>(Tab::Inputs{.patientName = QStringLiteral("Eva Ek"),
                                              .patientPersonalId = QString::fromLatin1(personalId),
                                              .marks = std::move(marks),
                                              .recordingId = QStringLiteral("rec/2024/a.m4a")},
                                  services(), language, direction);
  }
  // Waits until the chart is listening and holds `stored` stored findings.
  bool loaded(Tab& tab, int stored) {
    // Needs a tab with a repository, that is, one opened with a personal id that is not blank.
    // Drafts do not count towards `stored`: a chart with two drafts and nothing saved is loaded
    // with 0.
    return spinUntil([&] {
      return tab.repository()->status() == RepoStatus::ready && tab.repository()->stored().size() == stored &&
             tab.showsChart();
    });
  }

  std::vector<OdontogramPage::Inputs> opened;
};

// ---- drafts ----

TEST_F(RecordingsOdontogramTabTest, WithoutPersonalIdMakesNoChartAndSaysSo) {
  // An id of spaces only counts as no id, so both cases must end in the same message.
  for (const char* personalId : {"", "   "}) {
    SCOPED_TRACE(personalId);
    auto host = open({markOf(16, FindingType::caries, "MO")}, personalId);
    // Without a repository there is nothing to wait for, which is why the message is there at once
    // and no spinner runs.
    EXPECT_EQ(host->tab->repository(), nullptr);
    EXPECT_EQ(host->tab->messageText(),
              QStringLiteral("No patient linked to this recording — findings can't be saved to a chart."));
    EXPECT_FALSE(host->tab->showsChart());
    EXPECT_FALSE(host->tab->showsSpinner());
  }
}

TEST_F(RecordingsOdontogramTabTest, MarksBecomeOneDraftEachStampedAlikeTheLaterOfOneKeyKept) {
  // A clock that moves on at every reading: the drafts of one start still share one time.
  qint64 readings = 0;
  // Successive readings lie 1000 microseconds apart. If each draft read the clock for itself, the
  // comparison of `createdAt` below would fail.
  AppClock::setPreciseNowForTesting([&] { return clock.addMicros(1000 * readings++); });
  seedPatient(QStringLiteral("p1"), QString::fromLatin1(kPersonalId));
  // The first and the third mark share the key 16|caries|MO and differ only in sentence and
  // follow-up flag, so three marks must give two drafts.
  TranscriptMark first = markOf(16, FindingType::caries, "MO", "karies 16 mesialt");
  first.flagFollowUp = true;
  auto host = open({first, markOf(36, FindingType::missing, "", "36 saknas"),
                    markOf(16, FindingType::caries, "MO", "karies på 16 igen")});
  FindingsRepository* repo = host->tab->repository();
  ASSERT_NE(repo, nullptr);

  const QList<Finding> drafts = repo->drafts().values();
  // An id is "odo_", the recording id with its slashes replaced, and then tooth, type and surfaces
  // divided by bars. A finding without surfaces keeps its last bar, as in "36|missing|". The check
  // is an ASSERT because `drafts[0]` is read next.
  ASSERT_EQ(idsOf(drafts), (QStringList{QStringLiteral("odo_rec_2024_a.m4a_16|caries|MO"),
                                        QStringLiteral("odo_rec_2024_a.m4a_36|missing|")}));
  EXPECT_EQ(drafts[0].utterance, QStringLiteral("karies på 16 igen"));
  // The flag was set on the first mark only. Finding it false shows that the two marks are not
  // merged field by field.
  EXPECT_FALSE(drafts[0].flagFollowUp) << "the later mark replaces the earlier one whole";
  EXPECT_EQ(drafts[0].surfaces, (Surfaces{Surface::M, Surface::O}));
  for (const Finding& d : drafts) {
    SCOPED_TRACE(d.id.toStdString());
    EXPECT_EQ(d.createdBy, QStringLiteral("ai-draft"));
    EXPECT_EQ(d.revision, 1);
    EXPECT_EQ(d.source, FindingSource::voice);
    EXPECT_EQ(d.recordingId, std::optional<QString>(QStringLiteral("rec/2024/a.m4a")));
    EXPECT_FALSE(d.deleted);
    EXPECT_EQ(d.createdAt, drafts[0].createdAt);
  }
  // Nothing of them is written: the chart loads and holds only the drafts.
  ASSERT_TRUE(loaded(*host->tab, 0));
  // Reads the collection in the emulator itself, so a write that the repository's own lists did
  // not show would still be seen.
  EXPECT_TRUE(collection(QStringLiteral("p1"), QStringLiteral("odontogram_findings")).empty());
}

// ---- layout and colours ----

TEST_F(RecordingsOdontogramTabTest, ArchesOf487GiveCellsOf25AndAMidlineOf45) {
  // The width adds up as 16 cells of 25, 14 gaps of 5 and the midline of 17: 400 + 70 + 17 = 487.
  EXPECT_DOUBLE_EQ(Tab::cellSizeFor(487), 25);
  auto host = open({});
  Tab& tab = *host->tab;
  ASSERT_TRUE(spinUntil([&] { return tab.cell(11)->square().width() == 25; }));
  for (bool upper : {true, false}) {
    SCOPED_TRACE(upper);
    EXPECT_EQ(tab.midline(upper)->height(), 45);
    EXPECT_EQ(tab.midline(upper)->width(), 17);
  }
  // Squares in arch coordinates: 18 at the start, 21 after eight cells, seven gaps and the midline.
  const auto left = [&](int fdi) { return tab.cell(fdi)->x() + tab.cell(fdi)->square().left(); };
  // A cell widget is larger than its square by the glow around it, so its `x()` alone is not where
  // the tooth is drawn. Adding the square's own offset gives positions that can be compared.
  EXPECT_EQ(left(18), Tab::ToothCell::kGlowMargin);
  // The square of 21 starts 200 + 35 + 17 = 252 after the margin. The eight cells and seven gaps
  // of its half take another 235, so 28 ends at 487, as checked two lines down.
  EXPECT_EQ(left(21), Tab::ToothCell::kGlowMargin + 8 * 25 + 7 * 5 + 17);
  EXPECT_EQ(left(38), left(28));
  EXPECT_EQ(left(28) + 25, Tab::ToothCell::kGlowMargin + 487);
  // Cells and midline stand on one line.
  const QWidget* cell = tab.cell(11);
  // The glow margin under the square is taken off first, since it may reach below the line.
  EXPECT_LE(cell->y() + cell->height() - Tab::ToothCell::kGlowMargin,
            tab.midline(true)->y() + tab.midline(true)->height());

  // Wider, the arches grow with their cells: no cell (with its number) is cut off.
  tab.resize(700, 900);
  // The expected size comes from the same function that the tab offers for it, fed with the new
  // width less both glow margins. This part checks that the layout follows that size, not the size
  // itself.
  const double wide = Tab::cellSizeFor(700 - 2 * Tab::ToothCell::kGlowMargin);
  ASSERT_TRUE(spinUntil([&] { return tab.cell(11)->square().width() == wide; }));
  // Teeth at the outer end and beside the midline, in the upper and the lower arch. Each must lie
  // within its parent from top to bottom.
  for (int fdi : {18, 11, 48, 38}) {
    SCOPED_TRACE(fdi);
    const QWidget* c = tab.cell(fdi);
    EXPECT_LE(c->y() + c->height(), c->parentWidget()->height());
    EXPECT_GE(c->y(), 0);
  }
}

// Mixes stored findings with drafts so that one tooth can have both: 16 has a stored restoration
// and a caries draft, 36 a stored missing tooth and a caries draft. The tooth must take its look
// from the higher-ranked finding, wherever it came from.
TEST_F(RecordingsOdontogramTabTest, EachToothIsDrawnByItsMostImportantFinding) {
  seedPatient(QStringLiteral("p1"), QString::fromLatin1(kPersonalId));
  seedFinding(QStringLiteral("p1"),
              Json::parse(R"({"id":"s16","fdi":16,"type":"restoration","surfaces":["D"],"createdAt":"2024-04-01T10:00:00Z"})"));
  seedFinding(QStringLiteral("p1"),
              Json::parse(R"({"id":"s36","fdi":36,"type":"missing","createdAt":"2024-04-01T10:00:00Z"})"));
  seedFinding(QStringLiteral("p1"),
              Json::parse(R"({"id":"s26","fdi":26,"type":"watch","createdAt":"2024-04-01T10:00:00Z"})"));
  seedFinding(QStringLiteral("p1"),
              Json::parse(R"({"id":"s46","fdi":46,"type":"missing","createdAt":"2024-04-01T10:00:00Z"})"));
  auto host = open({markOf(16, FindingType::caries, "MO"), markOf(36, FindingType::caries, "O")});
  Tab& tab = *host->tab;
  // Four stored findings; the two drafts are not part of that number.
  ASSERT_TRUE(loaded(tab, 4));
  ASSERT_TRUE(spinUntil([&] { return tab.cell(11)->square().width() == 25; }));

  const KvTokens& t = KvTokens::light();
  // Fills and lines can be translucent. Drawn over a known opaque black, each gives one
  // predictable colour, computed with `over()`.
  const QColor bg(Qt::black);
  enum class Edge { solid, dashed };
  struct Case {
    int fdi;
    std::optional<FindingType> primary;
    QColor fill;    // beside the centre mark, drawn over black
    QColor border;  // drawn over black
    Edge edge;
  };
  const QColor caries = FindingTypeMeta::color(FindingType::caries);
  const QColor watch = FindingTypeMeta::color(FindingType::watch);
  const Case cases[] = {
      // A caries draft ranks above the stored restoration.
      {16, FindingType::caries, over(bg, kvWithOpacity(caries, 0.2)), caries, Edge::solid},
      // Missing wins over the caries draft: no fill, a dashed outline in the line colour.
      {36, FindingType::missing, bg, over(bg, t.line), Edge::dashed},
      // Watch has no legend entry but colours its tooth.
      {26, FindingType::watch, over(bg, kvWithOpacity(watch, 0.2)), watch, Edge::solid},
      // Selected (46 at the start) and missing: the accent border over the glow, nothing dashed.
      {46, FindingType::missing, over(bg, t.accentTint), over(bg, t.accent), Edge::solid},
      {11, std::nullopt, over(bg, t.surface), over(bg, t.line), Edge::solid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fdi);
    Tab::ToothCell* cell = tab.cell(c.fdi);
    // An ASSERT, because the type is read through the optional right after it.
    ASSERT_EQ(cell->props().primary.has_value(), c.primary.has_value());
    if (c.primary) {
      EXPECT_EQ(cell->props().primary->type, *c.primary);
    }
    // 46 is the tooth selected when the tab opens, and nothing is tapped in this test.
    EXPECT_EQ(cell->props().selected, c.fdi == 46);

    QImage image(cell->size(), QImage::Format_ARGB32);
    image.fill(bg);
    // `DrawChildren` without `DrawWindowBackground` keeps Qt from painting the widget's background
    // first, which would cover the black that the expected colours are mixed with.
    cell->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRectF sq = cell->square();
    // Four pixels in from the left at half height: past the border, and well short of the centre,
    // which lies 12.5 pixels in for a square of 25.
    const QColor fill = image.pixelColor(int(sq.left()) + 4, int(sq.center().y()));
    EXPECT_TRUE(near(fill, c.fill, 4)) << describe(fill) << " != " << describe(c.fill);
    // The straight part of the top edge, away from the corners.
    int onBorder = 0;
    int onBackground = 0;
    int pixels = 0;
    // The radius is left out at both ends because the rounded corners do not touch the top row
    // with full colour.
    for (int x = int(sq.left() + Tab::ToothCell::kRadius) + 1; x < int(sq.right() - Tab::ToothCell::kRadius); ++x) {
      const QColor px = image.pixelColor(x, int(sq.top()));
      ++pixels;
      if (near(px, c.border, 6)) ++onBorder;
      if (near(px, bg, 6)) ++onBackground;
    }
    // A solid edge must match at every sampled pixel. A dashed one must show both the line colour
    // and bare background, without fixing where the dashes fall.
    if (c.edge == Edge::solid) {
      EXPECT_EQ(onBorder, pixels) << "solid edge of " << describe(c.border);
    } else {
      EXPECT_GT(onBorder, 0) << "dashes";
      EXPECT_GT(onBackground, 0) << "gaps";
    }
  }
}

TEST(RecordingsOdontogramTabDashes, DashedOutlineLiesInsideItsBoxAndDashesRunToTheEnd) {
  using P = Tab::DashedRRectPainter;
  using D = P::Dash;
  // Dashes of 4 and gaps of 3 start every 7: at 0, 7 and 14. With a length of 20 the third ends at
  // 18; with 16 it is cut at 16, not dropped and not drawn past the end.
  EXPECT_EQ(P::dashes(20), (QList<D>{{0, 4}, {7, 11}, {14, 18}}));
  EXPECT_EQ(P::dashes(16), (QList<D>{{0, 4}, {7, 11}, {14, 16}}));

  // The legend's 13 x 13 swatch of radius 4, drawn 2 px into a larger picture.
  QImage image(17, 17, QImage::Format_ARGB32);
  // The picture leaves 2 transparent pixels on each side of the swatch (2 + 13 + 2 = 17), so a
  // stroke that spills over its box leaves a trace that can be counted.
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter p(&image);
    p.translate(2, 2);
    P(Qt::black, 4).paint(p, QSizeF(13, 13));
  }
  const QRect box(2, 2, 13, 13);
  int outside = 0;
  bool top = false, bottom = false, left = false, right = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Even the faintest pixel counts as stroke, so a line centred on the edge, with half its
      // width outside the box, would be caught.
      if (qAlpha(image.pixel(x, y)) == 0) continue;
      if (!box.contains(x, y)) ++outside;
      top |= y == box.top();
      bottom |= y == box.bottom();
      left |= x == box.left();
      right |= x == box.right();
    }
  }
  EXPECT_EQ(outside, 0) << "the stroke leaves its box";
  EXPECT_TRUE(top && bottom && left && right) << "the stroke reaches every edge of its box";
}

// ---- panel ----

TEST(RecordingsOdontogramTabNames, ToothNameIsQuadrantAndPosition) {
  const auto en = lookupAppLocalizations(QStringLiteral("en"));
  const auto sv = lookupAppLocalizations(QStringLiteral("sv"));
  // The first digit is the quadrant as seen by the patient (1 upper right, 2 upper left, 3 lower
  // left, 4 lower right), the second the place counted from the midline. 46 is thus lower right,
  // sixth: the first molar. The table covers all four quadrants and all eight places.
  const struct {
    int fdi;
    const char* english;
  } cases[] = {
      {46, "Lower right · 1st molar"},     {11, "Upper right · central incisor"}, {22, "Upper left · lateral incisor"},
      {23, "Upper left · canine"},         {34, "Lower left · 1st premolar"},     {35, "Lower left · 2nd premolar"},
      {47, "Lower right · 2nd molar"},     {38, "Lower left · 3rd molar"},        {18, "Upper right · 3rd molar"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tab::toothName(*en, c.fdi), QString::fromUtf8(c.english));
  }
  EXPECT_EQ(Tab::toothName(*sv, 46), QStringLiteral("Underkäke höger · första molar"));
}

TEST_F(RecordingsOdontogramTabTest, PanelShowsTheSelectedToothAndEditOpensTheChartWithTheInputs) {
  const QList<TranscriptMark> marks = {markOf(16, FindingType::caries, "MO", "karies 16"),
                                       markOf(21, FindingType::crown, "", "krona 21")};
  auto host = open(marks);
  Tab& tab = *host->tab;
  // Before the chart has loaded, 46 without findings.
  EXPECT_TRUE(tab.showsChart());
  EXPECT_EQ(tab.selectedTooth(), 46);
  EXPECT_EQ(tab.panelName(), QStringLiteral("Lower right · 1st molar"));
  EXPECT_EQ(tab.panelFinding(), QStringLiteral("No findings recorded"));

  const struct {
    int fdi;
    const char* name;
    // The surfaces part is shown only for a finding that has some: the crown on 21 has none, and
    // its text is the type alone.
    const char* finding;
  } taps[] = {
      {16, "Upper right · 1st molar", "Caries · surfaces MO"},
      {21, "Upper left · central incisor", "Crown"},
  };
  for (const auto& c : taps) {
    SCOPED_TRACE(c.fdi);
    QTest::mouseClick(tab.cell(c.fdi), Qt::LeftButton);
    EXPECT_EQ(tab.selectedTooth(), c.fdi);
    EXPECT_TRUE(tab.cell(c.fdi)->props().selected);
    // Selecting a tooth takes the selection from 46, the one chosen at the start.
    EXPECT_FALSE(tab.cell(46)->props().selected);
    EXPECT_EQ(tab.panelName(), QString::fromUtf8(c.name));
    EXPECT_EQ(tab.panelFinding(), QString::fromUtf8(c.finding));
  }

  ASSERT_NE(tab.editButton(), nullptr);
  EXPECT_EQ(tab.editButton()->props().label, QStringLiteral("Edit tooth"));
  QTest::mouseClick(tab.editButton(), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].patientName, QStringLiteral("Eva Ek"));
  EXPECT_EQ(opened[0].patientPersonalId, QString::fromLatin1(kPersonalId));
  // The chart page receives the marks as they were given to the tab, not the drafts made from
  // them.
  EXPECT_EQ(opened[0].draftMarks, marks);
  EXPECT_EQ(opened[0].recordingId, std::optional<QString>(QStringLiteral("rec/2024/a.m4a")));
  EXPECT_EQ(opened[0].tooth, std::optional<int>(21)) << "the chart opens on the selected tooth";
}

TEST_F(RecordingsOdontogramTabTest, InArabicTheArchesKeepTheirSidesAndTheTextsAreArabic) {
  auto host = open({}, kPersonalId, "ar", Qt::RightToLeft);
  Tab& tab = *host->tab;
  ASSERT_TRUE(spinUntil([&] { return tab.cell(11)->square().width() == 25; }));
  // The sides of the mouth are fixed, so a right-to-left window must not swap them: 18 stays to
  // the left of 11, and 11 to the left of 28.
  EXPECT_LT(tab.cell(18)->x(), tab.cell(11)->x());
  EXPECT_LT(tab.cell(11)->x(), tab.cell(28)->x());
  EXPECT_LT(tab.cell(48)->x(), tab.cell(38)->x());
  EXPECT_EQ(tab.panelName(), QStringLiteral("سفلي أيمن · الرحى الأولى"));
  EXPECT_EQ(tab.panelFinding(), QStringLiteral("لا توجد موجودات مسجّلة"));
  // The panel mirrors: its button is at the start of the row, on the left.
  EXPECT_LT(tab.editButton()->mapTo(&tab, QPoint()).x(), tab.width() / 2);
}

// ---- body by the chart's state ----

TEST_F(RecordingsOdontogramTabTest, AChartThatCannotLoadShowsItsErrorInPlaceOfTheChart) {
  // The rules are closed before the tab is opened, so its very first read is refused.
  runTask(emulator->setRules(kDenyAll));
  auto host = open({markOf(16, FindingType::caries, "MO")});
  Tab& tab = *host->tab;
  ASSERT_TRUE(spinUntil([&] { return tab.repository()->status() == RepoStatus::error; }));
  ASSERT_TRUE(tab.repository()->errorText().has_value());
  // The text comes from the repository as it stands. The caries draft at hand does not bring up
  // the chart: the error takes its place.
  EXPECT_EQ(tab.messageText(), *tab.repository()->errorText());
  EXPECT_FALSE(tab.showsChart());
  EXPECT_FALSE(tab.showsSpinner());
}

TEST(RecordingsOdontogramTabLoading, SpinsWhileTheChartLoadsAndCanGoMeanwhile) {
  // Declared before the host, so the server is still there while the tab with its open request is
  // deleted.
  HungFindingsPeer peer;
  // A silent response leaves the request unanswered, which holds the tab in its loading state for
  // as long as the test needs.
  peer.server.setHandler([](const RecordedRequest&) {
    ScriptedResponse silent;
    silent.silent = true;
    return silent;
  });
  auto host = std::make_unique<Host>(
      Tab::Inputs{.patientPersonalId = QString::fromLatin1(kPersonalId), .recordingId = QStringLiteral("r1")},
      Tab::Services{.repository = peer.options()});
  // Waiting for a request as well as the spinner makes sure that the load is really under way when
  // the tab is deleted.
  ASSERT_TRUE(spinUntil([&] { return host->tab->showsSpinner() && !peer.server.requests().isEmpty(); }));
  EXPECT_FALSE(host->tab->showsChart());
  EXPECT_TRUE(host->tab->messageText().isEmpty());
  QPointer<FindingsRepository> chart = host->tab->repository();
  host.reset();
  // The repository must be gone as soon as the host is: the tab may not leave it behind to wait
  // for the answer.
  EXPECT_TRUE(chart.isNull());
}

}  // namespace

}  // namespace recordings_odontogram_tab_test
