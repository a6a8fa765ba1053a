// The Recordings tab's view in a real window on an X server, for a look by eye: on-device jobs in
// every state and cloud recordings (uploading, transcribing, summarized, unlinked, undated) over
// three days, the chosen job's detail beside the list at 1120 px, the list alone at 1119 px and
// the detail alone after a tap; also a search that matches nothing. In the light and the dark
// theme and in Arabic from right to left. scripts/lib/recordings_tab_gallery.sh runs it under
// xvfb-run.
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "recordings/views/recordings_desktop_view.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace recordings_tab_gallery {

namespace {

// The gallery's own sample texts (not the product's).
struct Texts {
  QString locale;
  QStringList names;
  QString noMatch;
};

const Texts kEnglish{QStringLiteral("en"),
                     {QStringLiteral("Oskar Nyström-Wallenberg af Lindqvist-Holmgren"), QStringLiteral("Anna Berg"),
                      QStringLiteral("Bo Ek"), QStringLiteral("Cecilia Lund"), QStringLiteral("Dag Holm")},
                     QStringLiteral("zz")};
const Texts kArabic{QStringLiteral("ar"),
                    {QStringLiteral("عبد الرحمن المنصوري بن يوسف الخطيب"), QStringLiteral("سارة أحمد"),
                     QStringLiteral("خالد يوسف"), QStringLiteral("ليلى حسن"), QStringLiteral("عمر سالم")},
                    QStringLiteral("zz")};

QList<LocalRecordingJob> sampleJobs(const Texts& x) {
  const QDateTime today = QDateTime::currentDateTime();
  const LocalJobStatus statuses[] = {LocalJobStatus::summarizing, LocalJobStatus::done, LocalJobStatus::failed,
                                     LocalJobStatus::queued};
  QList<LocalRecordingJob> jobs;
  for (int i = 0; i < 4; ++i) {
    LocalRecordingJob job;
    job.id = QStringLiteral("job-%1").arg(i);
    job.createdAt = PreciseDateTime(today.addSecs(-i * 2700));
    job.patientName = i == 3 ? QString() : x.names.at(i);
    job.patientSsn = QStringLiteral("1985031%1-1234").arg(i);
    job.durationSec = i == 2 ? 0 : 59 + i * 612;
    job.status = statuses[i];
    jobs << job;
  }
  return jobs;
}

RecordingLibraryItemList sampleItems(const Texts& x) {
  const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
  RecordingLibraryItemList items;
  const auto add = [&](const QDateTime& at, bool inCloud, bool summary, const QString& name, const QString& file = {}) {
    auto item = std::make_shared<RecordingItem>();
    item->fileName = file.isEmpty() ? QStringLiteral("recording_") + at.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                                          QStringLiteral(".aac")
                                    : file;
    item->date = file.isEmpty() ? at : QDateTime::fromMSecsSinceEpoch(0);
    item->inCloud = inCloud;
    item->hasSummary = summary;
    item->hasTranscript = summary;
    item->patientName = name;
    items << item;
  };
  add(yesterday, false, false, x.names.at(4));
  add(yesterday.addSecs(-3600), true, false, x.names.at(1));
  add(yesterday.addDays(-1), true, true, QString());
  add({}, true, true, x.names.at(2), QStringLiteral("visit.aac"));
  return items;
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  ValueNotifier<QList<LocalRecordingJob>> jobs;
  RecordingsDesktopView* view = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) : jobs(sampleJobs(x)) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    RecordingsDesktopView::Inputs inputs;
    inputs.items = sampleItems(x);
    inputs.jobs = &jobs;
    inputs.refresh = [] {};
    view = new RecordingsDesktopView(std::move(inputs), window.get());
    layout->addWidget(view);
    window->setGeometry(0, 0, 1120, 860);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "recordings_tab_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    bool shot = gallery::shoot(*pictures, QStringLiteral("recordings-tab-1120-%1").arg(look));
    g.window->resize(1119, 860);
    (void)QTest::qWaitFor([&] { return !g.view->detail(); }, 5000);
    shot &= gallery::shoot(*pictures, QStringLiteral("recordings-tab-1119-%1").arg(look));
    g.view->choose(QStringLiteral("job:job-1"));
    shot &= gallery::shoot(*pictures, QStringLiteral("recordings-tab-1119-detail-%1").arg(look));
    g.window->resize(1120, 860);
    (void)QTest::qWaitFor([&] { return g.view->listPane()->isVisible(); }, 5000);
    g.view->setSearchText(v.texts->noMatch);
    shot &= gallery::shoot(*pictures, QStringLiteral("recordings-tab-1120-nomatch-%1").arg(look));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace recordings_tab_gallery
