// The Recordings tab's view over a job list that changes under it: a rebuild keeps the tiles and
// day captions that show the same, remakes what changed and drops what left the list, and the
// choice of a row and the language still show on the kept list.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include "base/async/value_notifier.h"
#include "recordings/views/recordings_desktop_view.h"
#include "recordings/views/recordings_master_row_tile.h"
#include "recordings/views/recordings_state_chip.h"
#include "support/async_test.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recordings_desktop_view_test {

namespace {

LocalRecordingJob job(const QString& id, const QString& name, QDate day, int hour) {
  LocalRecordingJob j;
  j.id = id;
  j.patientName = name;
  j.createdAt = PreciseDateTime(QDateTime(day, QTime(hour, 0), Qt::LocalTime));
  j.durationSec = 125;
  j.status = LocalJobStatus::done;
  return j;
}

const QDate kSun(2025, 3, 2);
const QDate kSat(2025, 3, 1);

// The view over `jobs` in `window`, themed, in `language` and its direction, at `size`, shown.
RecordingsDesktopView* showView(QWidget& window, ValueNotifier<QList<LocalRecordingJob>>& jobs, const char* language, QSize size) {
  theme_install::install(AppTheme::light(), &window);
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QString::fromLatin1(language)));
  window.setLayoutDirection(QByteArray(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
  window.resize(size);
  RecordingsDesktopView::Inputs inputs;
  inputs.jobs = &jobs;
  inputs.panes.cloud = [](std::shared_ptr<RecordingItem>, RecordingDetailPane::Callbacks, QWidget* parent) {
    return new QWidget(parent);
  };
  auto* view = new RecordingsDesktopView(std::move(inputs), &window);
  view->resize(window.size());
  window.show();
  return view;
}

class RecordingsDesktopViewTest : public ::testing::Test {
 protected:
  void SetUp() override { view = showView(window, jobs, "en", QSize(1400, 900)); }

  QHash<QString, RecordingsMasterRowTile*> tilesById() const {
    QHash<QString, RecordingsMasterRowTile*> out;
    for (RecordingsMasterRowTile* tile : view->tiles()) out.insert(tile->rowId(), tile);
    return out;
  }
  QStringList rowIds() const {
    QStringList out;
    for (RecordingsMasterRowTile* tile : view->tiles()) out << tile->rowId();
    return out;
  }
  // Every day caption made and not yet deleted, in the order they were made.
  QList<QLabel*> captionLabels() const {
    return view->findChildren<QLabel*>(QStringLiteral("recordingsDayCaption"));
  }
  void change(const std::function<void(QList<LocalRecordingJob>&)>& edit) {
    QList<LocalRecordingJob> next = jobs.value();
    edit(next);
    jobs.set(std::move(next));
  }

  ValueNotifier<QList<LocalRecordingJob>> jobs{
      {job("a", "Anna Berg", kSun, 10), job("b", "Bo Ek", kSun, 9), job("c", QString(), kSat, 9)}};
  QWidget window;
  RecordingsDesktopView* view = nullptr;
};

}  // namespace

TEST_F(RecordingsDesktopViewTest, AJobChangeRemakesOnlyTheTileOfThatJob) {
  ASSERT_EQ(rowIds(), (QStringList{"job:a", "job:b", "job:c"}));
  const auto before = tilesById();
  const QList<QLabel*> captionsBefore = captionLabels();
  const int builds = view->builds();

  change([](QList<LocalRecordingJob>& next) {
    next[1].patientName = QStringLiteral("Bo Ekberg");
    next[1].status = LocalJobStatus::summarizing;
  });
  EXPECT_EQ(view->builds(), builds) << "a job's change is shown in place";
  const auto after = tilesById();
  EXPECT_EQ(rowIds(), (QStringList{"job:a", "job:b", "job:c"}));
  EXPECT_EQ(after["job:a"], before["job:a"]);
  EXPECT_EQ(after["job:c"], before["job:c"]);
  EXPECT_EQ(after["job:b"]->title()->text(), "Bo Ekberg");
  EXPECT_EQ(after["job:b"]->chip()->state(), RecordingsMasterState::transcribing);
  EXPECT_TRUE(after["job:b"]->isVisible());
  EXPECT_EQ(captionLabels(), captionsBefore);  // no caption made anew
  EXPECT_EQ(view->captions(), (QStringList{"Sun 2 Mar", "Sat 1 Mar"}));
  // The replaced tile goes; no other tile is left behind.
  EXPECT_TRUE(spinUntil([&] { return view->findChildren<RecordingsMasterRowTile*>().size() == 3; }));

  // A change that no tile shows (a note written) keeps every tile.
  change([](QList<LocalRecordingJob>& next) { next[0].summary = QStringLiteral("Karies 16."); });
  EXPECT_EQ(tilesById(), after);
}

// A job's change shown in place under a filter or a search: the row that the filter or the search
// now takes in or out comes or goes, the one that stays changes its tile, and the counts follow.
TEST_F(RecordingsDesktopViewTest, AJobsChangeUnderAFilterOrASearchShowsTheRightRows) {
  struct Case {
    const char* name;
    QString filter, search;
    std::function<void(QList<LocalRecordingJob>&)> edit;
    QStringList rows;
    QString subtitle;
  };
  const QList<Case> cases = {
      {"every row, b starts processing", QStringLiteral("all"), QString(),
       [](QList<LocalRecordingJob>& n) { n[1].status = LocalJobStatus::summarizing; },
       {"job:a", "job:b", "job:c"}, "3 recordings · 1 processing"},
      {"processing, b joins", QStringLiteral("processing"), QString(),
       [](QList<LocalRecordingJob>& n) { n[1].status = LocalJobStatus::correcting; },
       {"job:b"}, "3 recordings · 1 processing"},
      {"processing, b leaves", QStringLiteral("processing"), QString(),
       [](QList<LocalRecordingJob>& n) { n[1].status = LocalJobStatus::done; },
       {}, "3 recordings · 0 processing"},
      {"search, c is named into it", QStringLiteral("all"), QStringLiteral("berg"),
       [](QList<LocalRecordingJob>& n) { n[2].patientName = QStringLiteral("Cecilia Berg"); },
       {"job:a", "job:c"}, "3 recordings · 0 processing"},
      {"search, a stays and changes", QStringLiteral("all"), QStringLiteral("berg"),
       [](QList<LocalRecordingJob>& n) { n[0].status = LocalJobStatus::failed; },
       {"job:a", "job:c"}, "3 recordings · 0 processing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->setFilter(c.filter);
    view->setSearchText(c.search);
    change(c.edit);
    EXPECT_EQ(rowIds(), c.rows);
    EXPECT_EQ(view->subtitleText(), c.subtitle);
    for (RecordingsMasterRowTile* tile : view->tiles()) {
      for (const LocalRecordingJob& j : jobs.value()) {
        if (tile->rowId() == QStringLiteral("job:") + j.id) {
          EXPECT_EQ(tile->chip()->state(), RecordingsMasterRow(LocalJobMasterRow(j)).state()) << j.id.toStdString();
        }
      }
    }
  }
}

TEST_F(RecordingsDesktopViewTest, ARowLeavingTheListDropsItsTileAndARowArrivingIsPutInPlace) {
  view->choose(QStringLiteral("job:b"));
  const auto before = tilesById();
  const QPointer<RecordingsMasterRowTile> oldC = before["job:c"];
  const QPointer<QLabel> saturday = captionLabels().value(1);
  ASSERT_TRUE(saturday);
  ASSERT_EQ(saturday->text(), "Sat 1 Mar");

  // c leaves (and with it its day); d arrives as the newest, on a day of its own.
  change([](QList<LocalRecordingJob>& next) {
    next.removeAt(2);
    next.prepend(job("d", "Dag Lund", kSun.addDays(1), 8));
  });
  EXPECT_EQ(rowIds(), (QStringList{"job:d", "job:a", "job:b"}));
  EXPECT_EQ(view->captions(), (QStringList{"Mon 3 Mar", "Sun 2 Mar"}));
  EXPECT_EQ(tilesById()["job:a"], before["job:a"]);
  EXPECT_EQ(tilesById()["job:b"], before["job:b"]);
  EXPECT_TRUE(oldC.isNull() || oldC->isHidden());
  EXPECT_TRUE(spinUntil([&] { return oldC.isNull() && saturday.isNull(); }));
  // Sunday's caption is no longer the first: it keeps the gap above a later day.
  const QList<QLabel*> captions = captionLabels();
  ASSERT_EQ(captions.size(), 2);
  for (QLabel* caption : captions) {
    EXPECT_EQ(caption->contentsMargins().top(), caption->text() == "Mon 3 Mar" ? 4 : 14) << caption->text().toStdString();
  }

  // A search that hides every row, then none.
  view->setSearchText(QStringLiteral("nobody"));
  EXPECT_TRUE(view->tiles().isEmpty());
  EXPECT_TRUE(view->captions().isEmpty());
  EXPECT_EQ(view->emptyListText(), "No recordings match “nobody”.");
  view->setSearchText(QString());
  EXPECT_EQ(rowIds(), (QStringList{"job:d", "job:a", "job:b"}));
  EXPECT_EQ(view->captions(), (QStringList{"Mon 3 Mar", "Sun 2 Mar"}));
  EXPECT_TRUE(view->emptyListText().isEmpty());
}

TEST_F(RecordingsDesktopViewTest, TheChoiceAndTheLanguageShowOnTheKeptList) {
  // The first row is the detail until another is chosen.
  EXPECT_TRUE(tilesById()["job:a"]->isSelected());
  const auto before = tilesById();
  view->choose(QStringLiteral("job:c"));
  auto now = tilesById();
  EXPECT_FALSE(now["job:a"]->isSelected());
  EXPECT_TRUE(now["job:c"]->isSelected());
  EXPECT_EQ(now["job:b"], before["job:b"]);
  int selected = 0;
  for (RecordingsMasterRowTile* tile : view->tiles()) selected += tile->isSelected() ? 1 : 0;
  EXPECT_EQ(selected, 1);

  // Another language: the next build shows every tile and caption in it.
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("sv")));
  change([](QList<LocalRecordingJob>& next) { next[0].status = LocalJobStatus::failed; });
  now = tilesById();
  EXPECT_EQ(now["job:c"]->title()->text(), "Olänkad inspelning");
  EXPECT_TRUE(now["job:c"]->isSelected());
  for (RecordingsMasterRowTile* tile : view->tiles()) EXPECT_EQ(tile->look().localeTag, "sv");
  EXPECT_EQ(view->captions(), (QStringList{"sön 2 mars", "lör 1 mars"}));
  ASSERT_TRUE(now["job:b"]->meta());
  EXPECT_TRUE(now["job:b"]->meta()->text().startsWith("sön 2 mars · 09:00")) << now["job:b"]->meta()->text().toStdString();
}

TEST(RecordingsMasterRowTile, ANarrowRowElidesTheDayAndKeepsTimeAndDurationWhole) {
  struct Case {
    const char* locale;
    Qt::LayoutDirection direction;
    QString meta;
  };
  const QString tail = QStringLiteral(" · 09:30 · 12:34");
  const Case cases[] = {
      {"en", Qt::LeftToRight, QStringLiteral("Wednesday 12 November") + tail},
      {"ar", Qt::RightToLeft, QStringLiteral("الأربعاء ١٢ نوفمبر") + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    QWidget window;
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QString::fromLatin1(c.locale)));
    window.setLayoutDirection(c.direction);
    auto* tile = new RecordingsMasterRowTile(
        QStringLiteral("job:a"),
        {.name = QStringLiteral("Anna Berg"), .meta = c.meta, .localeTag = QString::fromLatin1(c.locale)}, {}, &window);
    ASSERT_TRUE(tile->meta());
    const QFontMetrics metrics = tile->meta()->fontMetrics();
    EXPECT_EQ(RecordingsMasterRowTile::elidedMeta(c.meta, metrics, metrics.horizontalAdvance(c.meta)), c.meta);
    for (const int extra : {40, 8, 0}) {
      SCOPED_TRACE(extra);
      const int width = metrics.horizontalAdvance(tail) + extra;
      const QString shown = RecordingsMasterRowTile::elidedMeta(c.meta, metrics, width);
      EXPECT_TRUE(shown.endsWith(tail)) << shown.toStdString();
      EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
      if (extra >= 40) {
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
      }
    }
    // The tile draws what fits its label.
    window.resize(260, 80);
    tile->resize(260, 64);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return tile->meta()->width() > 0; }));
    EXPECT_EQ(tile->metaShown(), RecordingsMasterRowTile::elidedMeta(c.meta, metrics, tile->meta()->contentsRect().width()));
  }
}

// The view over `jobs` in a window of `size` in `language`, shown.
struct ViewInLanguage {
  ViewInLanguage(const char* language, QSize size, QList<LocalRecordingJob> list) : jobs(std::move(list)) {
    view = showView(window, jobs, language, size);
  }
  ValueNotifier<QList<LocalRecordingJob>> jobs;
  QWidget window;
  RecordingsDesktopView* view = nullptr;
};

// Every day of the week in every month, beside every state, with a long visit, at the list's
// width in each language: the meta line shows whole (set smaller where it must), never with its day cut.
TEST(RecordingsDesktopView, EveryDayOfTheYearShowsWholeBesideEveryStateInEachLanguage) {
  const LocalJobStatus statuses[] = {LocalJobStatus::queued, LocalJobStatus::correcting, LocalJobStatus::summarizing,
                                     LocalJobStatus::auditing, LocalJobStatus::done,       LocalJobStatus::failed,
                                     LocalJobStatus::noWords};
  QList<LocalRecordingJob> all;
  for (int month = 1; month <= 12; ++month) {
    for (int day = 22; day < 29; ++day) {  // seven days in a row: every weekday
      for (const LocalJobStatus status : statuses) {
        LocalRecordingJob j = job(QStringLiteral("j%1-%2-%3").arg(month).arg(day).arg(int(status)), QStringLiteral("Anna Berg"),
                                  QDate(2025, month, day), 23);
        j.status = status;
        j.durationSec = 99 * 60 + 59;
        all << j;
      }
    }
  }
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    ViewInLanguage shown(language, {1280, 720}, all);
    RecordingsDesktopView* view = shown.view;
    ASSERT_TRUE(spinUntil([&] {
      const QList<RecordingsMasterRowTile*> tiles = view->tiles();
      return tiles.size() == all.size() && std::ranges::all_of(tiles, [](RecordingsMasterRowTile* t) {
               return t->meta() && t->meta()->width() > 0;
             });
    }));
    int cut = 0;
    for (RecordingsMasterRowTile* tile : view->tiles()) {
      if (tile->metaShown() == tile->meta()->text()) continue;
      if (++cut <= 3) ADD_FAILURE() << tile->metaShown().toStdString() << " of " << tile->meta()->text().toStdString();
    }
    EXPECT_EQ(cut, 0);
  }
}

// The filter over the list, at the list's width, in each language: every label shows whole (the
// Swedish "Sammanfattade" beside the short "Alla" too), the segments filling the tray.
TEST(RecordingsDesktopView, TheFilterShowsEveryLabelWholeInEachLanguage) {
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    ViewInLanguage shown(language, {1280, 800}, {job("a", "Anna Berg", kSun, 10)});
    RecordingsDesktopView* view = shown.view;
    KvSegmented* filter = view->filterControl();
    ASSERT_TRUE(spinUntil([&] { return filter->isVisible() && filter->segments().size() == 3 && filter->segments().at(0)->width() > 0; }));
    int filled = 2 * KvSegmented::kInset + 2 * KvSegmented::kGap;
    for (QWidget* segment : filter->segments()) {
      EXPECT_GE(segment->width(), segment->sizeHint().width()) << segment->accessibleName().toStdString() << " cut";
      filled += segment->width();
    }
    EXPECT_EQ(filled, filter->width());
  }
}

}  // namespace recordings_desktop_view_test
