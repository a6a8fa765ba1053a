// The window thread's steps that read what a clinic's history made, at four histories (patients
// with a cached chart : recordings with a template choice, every third with dismissed chart marks,
// each a visit of the on-device job store): a real preferences.db in the user's configuration
// folder, built with the app's writers, and a real job store in the documents folder. At each:
//   index          the store's owned keys read into their index, a part per turn: the longest turn
//   home look      Home's look for records kept for no account (KeptCopies), once indexed
//   chart          a recording's chart looking for its dismissed marks kept for no account
//   forms          the forms page's look for kept places
//   publish        the pipeline's publish of a new visit, with Home and the list listening: the
//                  longest step of the window thread
//   list change    the Recordings tab's list of every visit: one visit's state changes, the
//                  longest step until the list is laid out again (the list's first build beside it)
// beside "every key", a read of every key of the store (the earlier looks' floor), measured in
// the same turns. Then a use of the app on a store opened afresh: Home opens, a recording opens
// (its chart over the store), the form builder opens and a visit is recorded; the longest step of
// the window thread in it (each event it handles, and each view made on the spot), with the
// thread's CPU time beside it. Times in ms, medians (the slowest in brackets). Figures, not a
// test: nothing fails on a time.
//
//   bench_clinic_history [--sizes=<patients>:<recordings>,…]
#include <time.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "base/prefs/known_owners.h"
#include "clinic_records.h"
#include "base/prefs/prefs_keys.h"
#include "base/prefs/sqlite_preferences.h"
#include "forms/health_form_builder_store.h"
#include "forms/health_form_templates_repo.h"
#include "forms/views/health_form_builder_page.h"
#include "jobs/local_pipeline_preferences_repo.h"
#include "odontogram/findings_cache.h"
#include "odontogram/odontogram_dismissals_repo.h"
#include "recordings/recording_template_overrides_repo.h"
#include "recordings/views/recording_detail_page.h"
#include "recordings/views/recording_detail_sections.h"
#include "recordings/views/recordings_desktop_view.h"
#include "recordings/views/recording_view_rig.h"
#include "shell/dashboard_desktop_home.h"
#include "shell/dashboard_rules.h"
#include "shell/kept_copies.h"
#include "support/local_pipeline_harness.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"

namespace {

using clinic_records::await;
using clinic_records::form;

const QString kUser = QStringLiteral("uidAnna");

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Step {
  double ms = 0;
  double cpuMs = 0;
  QString what;
};

// Times each event the window thread handles, and each block handed to `step`, as one step each
// (what they handle inside is part of them): the longest since the last `reset`.
class SteppedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (_depth > 0) return QApplication::notify(receiver, event);
    const QString what = QStringLiteral("%1 %2 %3")
                             .arg(QString::fromLatin1(receiver->metaObject()->className()), receiver->objectName(),
                                  QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type())));
    bool handled = false;
    const bool paint = event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest ||
                       event->type() == QEvent::Paint;
    timed(what, paint, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
  }
  void step(const QString& what, const std::function<void()>& block) { timed(what, false, block); }
  void reset() {
    _longest = Step();
    _longestNotPaint = Step();
  }
  const Step& longest() const { return _longest; }
  // The longest step that paints nothing on the screen.
  const Step& longestNotPaint() const { return _longestNotPaint; }

 private:
  void timed(const QString& what, bool paint, const std::function<void()>& block) {
    ++_depth;
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    block();
    const Step step{double(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpu, what};
    --_depth;
    if (step.ms > _longest.ms) _longest = step;
    if (!paint && step.ms > _longestNotPaint.ms) _longestNotPaint = step;
  }
  int _depth = 0;
  Step _longest;
  Step _longestNotPaint;
};

SteppedApplication* app() { return static_cast<SteppedApplication*>(QCoreApplication::instance()); }

struct Figure {
  double median = 0;
  double slowest = 0;
};

Figure figureOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

// Runs each of `sides` `times` times, the sides taking turns.
std::vector<Figure> interleaved(int times, const std::vector<std::function<void()>>& sides) {
  std::vector<std::vector<double>> ms(sides.size());
  for (int i = 0; i < times; ++i) {
    for (size_t s = 0; s < sides.size(); ++s) {
      QElapsedTimer timer;
      timer.start();
      sides[s]();
      ms[s].push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  std::vector<Figure> out;
  for (auto& m : ms) out.push_back(figureOf(std::move(m)));
  return out;
}

template <typename Done>
bool spin(Done done, int limitMs = 120000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// ---- the history ----

QDateTime visitTime(int recording) {
  return QDateTime(QDate(2025, 1, 2), QTime(8, 0)).addSecs(qint64(recording) * 2400 % (365LL * 86400));
}

QString recordingFile(int recording) {
  return QStringLiteral("recording_%1_%2.m4a").arg(visitTime(recording).toString(QStringLiteral("yyyyMMdd_HHmmss"))).arg(recording);
}

LocalRecordingJob visitOf(int recording) {
  LocalRecordingJob job;
  job.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(recording, 12, 10, QLatin1Char('0'));
  job.createdAt = PreciseDateTime(visitTime(recording), 0);
  job.patientName = QStringLiteral("Patient %1").arg(recording % 5000);
  job.patientSsn = QStringLiteral("1980%1-0000").arg(recording % 10000, 4, 10, QLatin1Char('0'));
  job.durationSec = 600 + recording % 1200;
  job.rawTranscript = QStringLiteral("Hej, sätt dig. Karies på sexton ocklusalt, vi lägger en fyllning nästa gång. ").repeated(8);
  job.summary = QStringLiteral("Karies 16 ocklusalt. Fyllning planerad. Återbesök om sex månader.");
  job.status = LocalJobStatus::done;
  job.ownerUid = kUser;
  return job;
}

struct History {
  int patients = 0;
  int recordings = 0;
  QString preferences;  // the database
  QString documents;    // the job store's folder
};

// Builds the history with the app's writers, and one key of each kind that a reader names to the
// user: a chart list and a dismissed-marks list whose key lost a letter.
void build(const History& h) {
  SqlitePreferences prefs(h.preferences);
  prefs.setString(QStringLiteral("appLocale"), QStringLiteral("sv"));
  prefs.setString(QStringLiteral("themeMode"), QStringLiteral("light"));
  HealthFormTemplatesRepo forms([] { return std::optional<QString>(kUser); }, &prefs);
  forms.saveTemplatesForCurrentUser({form(20)});
  forms.saveDraftForCurrentUser({form(20), QStringLiteral("sv")});
  for (int p = 0; p < h.patients; ++p)
    FindingsRepositoryCache::write(prefs, FindingsRepositoryCache::_cacheKey(kUser, QStringLiteral("p%1").arg(p)), clinic_records::chartOf(kUser, p, 1));
  RecordingTemplateOverridesRepo overrides(&prefs);
  OdontogramDismissalsRepo dismissals([] { return std::optional<QString>(kUser); }, &prefs);
  for (int r = 0; r < h.recordings; ++r) {
    await(overrides.saveSelectedTemplateId(recordingFile(r), QStringLiteral("t%1").arg(r % 5)));
    if (r % 3 == 0) dismissals.saveDismissedMarkKeys({QStringLiteral("16|caries|o")}, recordingFile(r), kUser);
  }
  prefs.setValue(QStringLiteral("odoFindngs:") + kUser + QStringLiteral(":p0"), QStringLiteral("[]"));
  prefs.setValue(QStringLiteral("odoDismised:") + kUser + QLatin1Char(':') + recordingFile(0),
                 QStringList{QStringLiteral("16|caries|o")});
  QList<LocalRecordingJob> jobs;
  jobs.reserve(h.recordings);
  for (int r = 0; r < h.recordings; ++r) jobs << visitOf(r);
  QDir().mkpath(h.documents);
  LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(h.documents, jobs);
}

// ---- the app's parts over the history ----

// The pipeline over the history's job store and preferences, with the account signed in.
struct Pipeline {
  Pipeline(const History& h, Preferences& prefs) {
    harness.signedInUid = kUser;
    LocalPipelineService::Options o = harness.options();
    o.store = LocalPipelineHarness::storeIn(h.documents);
    o.preferences = &prefs;
    o.holdsFolder = [](const QString&) { return true; };
    service = std::make_unique<LocalPipelineService>(o);
  }
  ~Pipeline() { await(service->awaitPendingWrites()); }
  LocalPipelineHarness harness;
  std::unique_ptr<LocalPipelineService> service;
};

LocalJobFields newVisit(int n) {
  LocalJobFields f;
  f.rawTranscript = QStringLiteral("Karies på 16.");
  f.patientName = QStringLiteral("Ny patient %1").arg(n);
  f.durationSec = 600;
  f.ownerUid = kUser;
  return f;
}

// A window with the theme and the language scope the application gives its views.
std::unique_ptr<QWidget> window(const QString& name) {
  auto w = std::make_unique<QWidget>();
  w->setObjectName(name);
  w->setProperty(ModalOverlay::kApplicationRootProperty, true);
  theme_install::install(AppTheme::light(), w.get());
  AppLocalizationsScope::install(w.get(), lookupAppLocalizations(QStringLiteral("sv")));
  w->resize(1400, 900);
  return w;
}

struct Home {
  Home(LocalPipelineService& pipeline, const History& h, Preferences& prefs, QWidget* parent)
      : kept([folder = h.documents]() -> Task<QStringList> { co_return QStringList{folder}; }, {},
             [&prefs](const QString& owner) { return known_owners::isKnown(prefs, owner); },
             [&prefs] { return KeptCopies::preferencesForNoAccount(prefs); }) {
    DashboardDesktopHome::Services s;
    s.jobs = &pipeline.jobs;
    s.ensureJobsLoaded = [&pipeline] { detach(pipeline.ensureLoaded(), "bench: job store"); };
    s.storeUnwritable = &pipeline.storeUnwritable;
    s.keptRecordings = &pipeline.keptRecordings;
    s.filesNotRemoved = &pipeline.filesNotRemoved;
    s.visitsForNoAccount = &pipeline.keptForNoAccount;
    s.recordsForNoAccount = &kept.forNoAccount;
    s.unreadableJobs = &pipeline.unreadableJobs;
    s.keptCopies = &kept.copies;
    s.refreshKeptCopies = [this] { detach(kept.refresh(), "bench: kept copies"); };
    s.accountUid = [] { return std::optional<QString>(kUser); };
    s.watchDay = [](const QDateTime&) { return Stream<QList<Booking>>::empty(); };
    s.shellUser = [] { return Stream<ShellUserState>::empty(); };
    s.organizationAccess = [] { return Stream<UserOrganizationAccess>::empty(); };
    view = new DashboardDesktopHome(s, parent);
    DashboardHomeProps props;
    props.hasUser = true;
    view->setProps(props);
    view->resize(parent->size());
  }
  KeptCopies kept;
  DashboardDesktopHome* view = nullptr;
};

// A cloud recording's page with its chart over the store; its texts and the rest come from fakes of
// the cloud (the network is the process's edge).
RecordingDetailPage* recordingPage(Preferences& prefs, const QString& fileName, QWidget* parent) {
  RecordingDetailPage::Services s;
  const RecordingDetailTexts texts{QStringLiteral("Karies på 16 ocklusalt. Vi lägger en fyllning."),
                                   QStringLiteral("<p>Karies 16 ocklusalt.</p>")};
  s.fetchTexts = [texts](QString, qint64) -> Task<std::optional<RecordingDetailTexts>> { co_return texts; };
  s.resolveAudio = [](QString) -> Task<std::optional<RecordingAudioSource>> { co_return std::nullopt; };
  s.cloudAvailable = [] { return false; };
  s.audio = recording_view_rig::silentAudio();
  s.player = recording_view_rig::silentPlayer();
  RecordingDetailOdontogramController::Functions odo =
      RecordingDetailOdontogramController::productFunctions(nullptr, fileName, &prefs);
  odo.fetchSavedFindings = [](QString) -> Task<std::optional<QList<Finding>>> { co_return QList<Finding>{}; };
  odo.saveMarks = [](QString, QList<TranscriptMark>) -> Task<SaveMarksResult> { co_return SaveMarksResult{}; };
  s.odontogram = odo;
  s.templates = recording_view_rig::noTemplates();
  s.clinicIdChanges = [] { return Stream<std::optional<QString>>(); };
  s.fetchJournalPatients = []() -> Task<std::optional<QList<PatientSelectionRecord>>> { co_return std::nullopt; };
  s.fetchRegisterPatients = []() -> Task<std::optional<QList<PatientPickerRecord>>> { co_return std::nullopt; };
  s.savePatientLink = [](QString, PatientSelectionRecord) -> Task<bool> { co_return false; };
  s.regenerate = [](QString, std::optional<QString>, std::optional<QString>) -> Task<std::optional<RegeneratedSummary>> {
    co_return std::nullopt;
  };
  s.targetLanguage = []() -> Task<QString> { co_return QStringLiteral("sv"); };
  s.deleteArtifacts = [](QString) -> Task<bool> { co_return false; };
  s.onBack = [] {};
  auto item = std::make_shared<RecordingItem>(RecordingItem{.fileName = fileName,
                                                            .date = visitTime(0),
                                                            .inCloud = true,
                                                            .hasTranscript = true,
                                                            .hasSummary = true,
                                                            .patientName = QStringLiteral("Patient 0"),
                                                            .personalId = QStringLiteral("19800000-0000")});
  auto* page = new RecordingDetailPage(item, std::move(s), parent);
  page->resize(parent->size());
  return page;
}

// ---- the figures ----

QString cell(const Figure& f) { return QStringLiteral("%1 (%2)").arg(f.median, 0, 'f', 2).arg(f.slowest, 0, 'f', 2); }

QString stepCell(const Step& s) {
  return QStringLiteral("%1 (CPU %2)  %3").arg(s.ms, 0, 'f', 2).arg(s.cpuMs, 0, 'f', 2).arg(s.what);
}

// Every key read, as a look through the whole store reads it.
void readEveryKey(const Preferences& prefs) {
  int owned = 0;
  for (const QString& key : prefs.keys()) owned += PrefsKeys::ownerOf(key) ? 1 : 0;
  if (owned < 0) std::fprintf(stderr, "never\n");
}

// The longest turn of a store's first indexing, and how many turns it took.
std::pair<Step, int> indexing(const Preferences& prefs) {
  QFuture<void> indexed = known_owners::indexed(prefs);
  app()->reset();
  int turns = 0;
  while (!indexed.isFinished()) {
    QCoreApplication::processEvents();
    ++turns;
  }
  return {app()->longest(), turns};
}

Step longestWhile(const std::function<void()>& start, const std::function<bool()>& done) {
  app()->reset();
  start();
  if (!spin(done)) std::fprintf(stderr, "a step did not end\n");
  // What the last change posted (layouts, deletions) is handled too.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  return app()->longest();
}

void measureSteps(const History& h, QTextStream& out) {
  SqlitePreferences prefs(h.preferences);
  const auto [indexTurn, turns] = indexing(prefs);
  out << QStringLiteral("  %1 %2 in %3 turns\n").arg(QStringLiteral("index"), -14).arg(stepCell(indexTurn)).arg(turns);

  const std::vector<Figure> home = interleaved(15, {[&] {
                                                      const QStringList places = await(KeptCopies::preferencesForNoAccount(prefs));
                                                      if (places.size() != 2) std::fprintf(stderr, "home look found %d\n", int(places.size()));
                                                    },
                                                    [&] { readEveryKey(prefs); }});
  OdontogramDismissalsRepo dismissals([] { return std::optional<QString>(kUser); }, &prefs);
  const QString opened = recordingFile(0);
  const std::vector<Figure> chart = interleaved(15, {[&] {
                                                       if (dismissals.keptForNoAccount(opened).size() != 1)
                                                         std::fprintf(stderr, "the chart found none\n");
                                                     },
                                                     [&] { readEveryKey(prefs); }});
  HealthFormTemplatesRepo forms([] { return std::optional<QString>(kUser); }, &prefs);
  const std::vector<Figure> formsLook = interleaved(15, {[&] { forms.keptPlacesForCurrentUser(); }, [&] { readEveryKey(prefs); }});
  const auto row = [&out](const QString& what, const std::vector<Figure>& f) {
    out << QStringLiteral("  %1 %2   every key %3\n").arg(what, -14).arg(cell(f[0]), -16).arg(cell(f[1]));
  };
  row(QStringLiteral("home look"), home);
  row(QStringLiteral("chart"), chart);
  row(QStringLiteral("forms"), formsLook);

  // A new visit published to Home on screen and to the Recordings tab behind it.
  Pipeline pipeline(h, prefs);
  await(pipeline.service->ensureLoaded());
  std::unique_ptr<QWidget> w = window(QStringLiteral("home"));
  Home homeView(*pipeline.service, h, prefs, w.get());
  std::unique_ptr<QWidget> listWindow = window(QStringLiteral("list"));
  RecordingsDesktopView::Inputs inputs;
  inputs.jobs = &pipeline.service->jobs;
  inputs.panes.cloud = [](std::shared_ptr<RecordingItem>, RecordingDetailPane::Callbacks, QWidget* parent) {
    return new QWidget(parent);
  };
  RecordingsDesktopView* list = nullptr;
  QElapsedTimer listTimer;
  listTimer.start();
  app()->step(QStringLiteral("list built"), [&] { list = new RecordingsDesktopView(std::move(inputs), listWindow.get()); });
  const double listBuilt = double(listTimer.nsecsElapsed()) / 1e6;
  list->resize(listWindow->size());
  w->show();
  spin([&] { return homeView.view->recentCard() && !homeView.view->recentCard()->shownJobIds().isEmpty(); });
  std::vector<double> publishMs;
  Step publishLongest;
  for (int i = 0; i < 5; ++i) {
    std::optional<LocalRecordingJob> added;
    const Step s = longestWhile(
        [&] {
          detach([](LocalPipelineService* p, int n, std::optional<LocalRecordingJob>* out) -> Task<void> {
            *out = co_await p->enqueue(newVisit(n));
          }(pipeline.service.get(), i, &added), "bench: a visit");
        },
        [&] { return added.has_value() && homeView.view->recentCard()->shownJobIds().contains(added->id); });
    publishMs.push_back(s.ms);
    if (s.ms > publishLongest.ms) publishLongest = s;
  }
  out << QStringLiteral("  %1 %2   longest: %3\n").arg(QStringLiteral("publish"), -14).arg(cell(figureOf(publishMs)), -16).arg(stepCell(publishLongest));

  // One visit's state changes, as the pipeline's work on it does, with the tab on screen.
  w->hide();
  listWindow->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  std::vector<double> changeMs;
  Step changeLongest;
  const int builds = list->builds();
  for (int i = 0; i < 10; ++i) {
    QList<LocalRecordingJob> next = pipeline.service->jobs.value();
    next[next.size() / 2].status = i % 2 ? LocalJobStatus::done : LocalJobStatus::summarizing;
    const Step s = longestWhile([&] { pipeline.service->jobs.set(std::move(next)); }, [] { return true; });
    changeMs.push_back(s.ms);
    if (s.ms > changeLongest.ms) changeLongest = s;
  }
  out << QStringLiteral("  %1 %2   longest: %3; rebuilds %4; the list's first build %5 ms\n")
             .arg(QStringLiteral("list change"), -14)
             .arg(cell(figureOf(changeMs)), -16)
             .arg(stepCell(changeLongest))
             .arg(list->builds() - builds)
             .arg(listBuilt, 0, 'f', 0);
  listWindow.reset();
  w.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A use of the app on the store as a start opens it.
void measureUse(const History& h, QTextStream& out) {
  SqlitePreferences prefs(h.preferences);
  Pipeline pipeline(h, prefs);
  std::unique_ptr<QWidget> w = window(QStringLiteral("home"));
  app()->reset();
  std::unique_ptr<Home> home;
  app()->step(QStringLiteral("Home made"), [&] { home = std::make_unique<Home>(*pipeline.service, h, prefs, w.get()); });
  w->show();
  const bool homeDone = spin([&] {
    return home->view->recentCard() && home->view->recentCard()->shownJobIds().size() == std::min(h.recordings, dashboard_rules::kRecentLimit) &&
           home->kept.forNoAccount.value().size() == 2;
  });
  const Step homeStep = app()->longest();
  const Step homeWork = app()->longestNotPaint();

  // Each page covers the one before, as the app opens them.
  std::unique_ptr<QWidget> pageWindow = window(QStringLiteral("recording"));
  std::unique_ptr<QWidget> builderWindow = window(QStringLiteral("builder"));
  app()->reset();
  RecordingDetailPage* page = nullptr;
  app()->step(QStringLiteral("recording page made"), [&] { page = recordingPage(prefs, recordingFile(0), pageWindow.get()); });
  w->hide();
  pageWindow->show();
  const bool pageDone = spin([&] { return page->content() && page->odontogram()->keptForNoAccount().size() == 1; });
  const Step pageStep = app()->longest();
  const Step pageWork = app()->longestNotPaint();

  app()->reset();
  auto repo = std::make_shared<HealthFormTemplatesRepo>([] { return std::optional<QString>(kUser); }, &prefs);
  HealthFormBuilderPage* builder = nullptr;
  app()->step(QStringLiteral("form builder made"), [&] {
    builder = new HealthFormBuilderPage(form(20), {std::make_shared<HealthFormRepoBuilderStore>(repo), {}}, builderWindow.get());
  });
  builder->resize(builderWindow->size());
  pageWindow->hide();
  builderWindow->show();
  const bool builderDone = spin([&] { return builder->state().templateId().has_value(); });
  const Step builderStep = app()->longest();
  const Step builderWork = app()->longestNotPaint();

  // Back on Home, a visit is recorded.
  builderWindow->hide();
  w->show();
  std::optional<LocalRecordingJob> added;
  const Step visitStep = longestWhile(
      [&] {
        detach([](LocalPipelineService* p, std::optional<LocalRecordingJob>* out) -> Task<void> {
          *out = co_await p->enqueue(newVisit(0));
        }(pipeline.service.get(), &added), "bench: a visit");
      },
      [&] { return added.has_value() && home->view->recentCard()->shownJobIds().contains(added->id); });
  const Step visitWork = app()->longestNotPaint();
  if (!homeDone)
    std::fprintf(stderr, "Home: recent %d, kept for no account %d\n",
                 home->view->recentCard() ? int(home->view->recentCard()->shownJobIds().size()) : -1,
                 int(home->kept.forNoAccount.value().size()));
  if (!homeDone || !pageDone || !builderDone)
    std::fprintf(stderr, "a view did not load: Home %d, recording %d, form builder %d\n", homeDone, pageDone, builderDone);

  const Step* longest = &homeStep;
  for (const Step* s : {&pageStep, &builderStep, &visitStep})
    if (s->ms > longest->ms) longest = s;
  const Step* longestWork = &homeWork;
  for (const Step* s : {&pageWork, &builderWork, &visitWork})
    if (s->ms > longestWork->ms) longestWork = s;
  struct Phase {
    const char* what;
    const Step* longest;
    const Step* work;
  };
  for (const Phase& p : {Phase{"Home opens", &homeStep, &homeWork}, Phase{"a recording opens", &pageStep, &pageWork},
                         Phase{"the form builder opens", &builderStep, &builderWork},
                         Phase{"a visit is recorded", &visitStep, &visitWork}}) {
    out << QStringLiteral("  use: %1 %2\n").arg(QLatin1String(p.what), -24).arg(stepCell(*p.longest));
    out << QStringLiteral("       %1 %2\n").arg(QStringLiteral("(no paint)"), -24).arg(stepCell(*p.work));
  }
  out << QStringLiteral("  use: the longest step %1\n").arg(stepCell(*longest));
  out << QStringLiteral("  use: the longest step that paints nothing %1\n").arg(stepCell(*longestWork));
  builderWindow.reset();
  pageWindow.reset();
  w.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  SteppedApplication application(argc, argv);
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("sizes"), QStringLiteral("patients:recordings,…"), QStringLiteral("sizes"),
                    QStringLiteral("0:0,300:1000,1500:4000,5000:12000")});
  parser.process(application);
  QList<std::pair<int, int>> sizes;
  for (const QString& size : parser.value(QStringLiteral("sizes")).split(QLatin1Char(',')))
    sizes.append({size.section(QLatin1Char(':'), 0, 0).toInt(), size.section(QLatin1Char(':'), 1, 1).toInt()});

  // Where the app writes: the preferences in the user's configuration folder, the visits in the
  // documents folder.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QDir().mkpath(config);
  QDir().mkpath(documents);
  QTemporaryDir configDir(config + QStringLiteral("/clinic-history-bench-XXXXXX"));
  QTemporaryDir documentsDir(documents + QStringLiteral("/clinic-history-bench-XXXXXX"));
  QTextStream out(stdout);
  out << "Window-thread steps in ms: medians (the slowest in brackets), or the longest step with the thread's CPU time.\n";
  int run = 0;
  for (const auto& [patients, recordings] : sizes) {
    ++run;
    History h{patients, recordings, configDir.filePath(QStringLiteral("%1/preferences.db").arg(run)),
              documentsDir.filePath(QString::number(run))};
    QDir().mkpath(QFileInfo(h.preferences).absolutePath());
    QElapsedTimer building;
    building.start();
    build(h);
    out << QStringLiteral("\n%1 patients, %2 recordings (built in %3 s)\n")
               .arg(patients)
               .arg(recordings)
               .arg(double(building.elapsed()) / 1000, 0, 'f', 1);
    out.flush();
    // The use first, on the history as built; the steps' visits add to it.
    measureUse(h, out);
    out.flush();
    measureSteps(h, out);
    out.flush();
  }
  return 0;
}
