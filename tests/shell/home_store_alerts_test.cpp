// The Home tab over the real pipeline service when visits cannot be saved and after a crash left a
// recording: the real job store in a temporary folder, made unwritable, a real WAV file left beside
// it, and the store's retry pauses on a fake clock. Then what the preferences database has to
// tell: each kind of problem, and a real database that cannot be used until its folder can be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>

#include "base/text/bidi_text.h"
#include "base/time/app_clock.h"
#include "base/files/data_folder_lock.h"
#include "base/prefs/sqlite_preferences.h"
#include "jobs/local_pipeline_service.h"
#include "recording/pcm_audio_format_repo.h"
#include "shell/dashboard_desktop_home.h"
#include "shell/dashboard_fakes.h"
#include "support/async_test.h"
#include "support/full_file_system.h"
#include "support/local_pipeline_harness.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace home_store_alerts_test {

using namespace std::chrono_literals;

namespace {

QStringList labelTexts(const QWidget* root) {
  QStringList out;
  for (const KvLabel* label : root->findChildren<KvLabel*>()) out << label->text();
  return out;
}

// The Home tab, shown in the window in the catalogue's language.
DashboardDesktopHome* showHome(DashboardDesktopHome::Services services, QWidget& window,
                               const std::shared_ptr<const AppLocalizations>& catalogue) {
  theme_install::install(AppTheme::light(), &window);
  AppLocalizationsScope::install(&window, catalogue);
  auto* home = new DashboardDesktopHome(services, &window);
  window.resize(1280, 800);
  home->resize(1280, 800);
  window.show();
  return home;
}

// The Home tab over the pipeline's alerts.
DashboardDesktopHome* showHomeOver(LocalPipelineService& pipeline, DashboardFakes& fakes, QWidget& window,
                                   const std::shared_ptr<const AppLocalizations>& catalogue) {
  DashboardDesktopHome::Services services = fakes.layout();
  services.jobs = &pipeline.jobs;
  services.storeUnwritable = &pipeline.storeUnwritable;
  services.keptRecordings = &pipeline.keptRecordings;
  services.filesNotRemoved = &pipeline.filesNotRemoved;
  services.removalsRefused = &pipeline.removalsRefused;
  services.visitsForNoAccount = &pipeline.keptForNoAccount;
  return showHome(services, window, catalogue);
}

// The alert's label that names `file`, read as shown (without direction controls); empty for none.
QString labelNaming(const QWidget* home, const QString& file) {
  for (const QString& text : labelTexts(home))
    if (bidi_text::withoutControls(text).contains(QDir::toNativeSeparators(file))) return text;
  return {};
}

}  // namespace

// In English and in Arabic: the state shows from the failed write of a new visit until a retry
// lands; the kept recording is named with its path for as long as the tab lives.
TEST(HomeStoreAlerts, TheHomeTabSaysWhileVisitsCannotBeSavedAndNamesARecordingACrashLeft) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    LocalPipelineHarness h;
    ASSERT_TRUE(h.documents.isValid());
    const QString documents = QDir(h.documents.path()).filePath(QStringLiteral("documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString left = QDir(documents).filePath(QStringLiteral("anon_00000000-0000-4000-8000-00000000000a.wav"));
    {
      QFile wav(left);
      ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
      wav.write(PcmAudioFormatRepo::wavHeader(32000) + QByteArray(32000, '\0'));
    }
    LocalPipelineService::Options o = h.options();
    o.store = LocalPipelinePreferencesRepo(
        LocalPipelinePreferencesRepo::Options{[documents]() -> Task<QString> { co_return documents; }});
    ASSERT_EQ(data_folder_lock::claim(documents), data_folder_lock::Claim::held);
    LocalPipelineService pipeline(o);

    DashboardFakes fakes;
    QWidget window;
    const std::shared_ptr<const AppLocalizations> catalogue =
        lookupAppLocalizations(QLocale(QString::fromLatin1(language)));
    const AppLocalizations& l10n = *catalogue;
    DashboardDesktopHome* home = showHomeOver(pipeline, fakes, window, catalogue);
    EXPECT_TRUE(home->alertTexts().isEmpty());

    runTask(pipeline.ensureLoaded());
    const QString kept = l10n.home_recordingsKept(QLatin1Char('\n') + bidi_text::isolated(QDir::toNativeSeparators(left)));
    ASSERT_TRUE(spinUntil([&] { return home->alertTexts() == QStringList{kept}; }));
    EXPECT_TRUE(labelTexts(home).contains(kept));

    // The store's folder cannot be written: by its mode, or, for root, a plain file in its place.
    QFile::setPermissions(documents, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_TRUE(QDir().rename(documents, documents + QStringLiteral(".aside")));
      QFile stand(documents);
      ASSERT_TRUE(stand.open(QIODevice::WriteOnly));
    }
    LocalJobFields fields;
    fields.rawTranscript = QStringLiteral("16 karies.");
    fields.languageTag = QStringLiteral("sv");
    EXPECT_THROW(runTask(pipeline.enqueue(fields)), JobNotStoredError);
    ASSERT_TRUE(pipeline.storeUnwritable.value());
    const QString unwritable = l10n.home_storeUnwritable(bidi_text::isolated(*pipeline.storeUnwritable.value()));
    ASSERT_TRUE(spinUntil([&] { return home->alertTexts() == (QStringList{unwritable, kept}); }));
    EXPECT_TRUE(labelTexts(home).contains(unwritable));

    if (root) {
      QFile::remove(documents);
      ASSERT_TRUE(QDir().rename(documents + QStringLiteral(".aside"), documents));
    }
    QFile::setPermissions(documents, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    h.limits.advance(2s);
    ASSERT_TRUE(spinUntil([&] { return home->alertTexts() == QStringList{kept}; }));
    EXPECT_FALSE(labelTexts(home).contains(unwritable));
    runTask(pipeline.flush());
    data_folder_lock::release(documents);
  }
}

// On a real file system with no free block: the write of a new visit fails with the system's
// reason, the store keeps its old bytes (its one visit, read again at the next start), and the Home
// tab shows the notice with that reason until a retry lands once there is room again.
TEST(HomeStoreAlerts, AFullDiskKeepsTheStoredVisitsAndTheHomeTabSaysWhy) {
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  LocalPipelineHarness h;
  const QString documents = disk.path();
  auto repo = [documents] {
    return LocalPipelinePreferencesRepo(
        LocalPipelinePreferencesRepo::Options{[documents]() -> Task<QString> { co_return documents; }});
  };
  const QString store = LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(documents);
  auto visit = [](const QString& text) {
    LocalJobFields fields;
    fields.rawTranscript = text;
    fields.languageTag = QStringLiteral("sv");
    return fields;
  };
  QByteArray before;
  {
    LocalPipelineService::Options o = h.options();
    o.store = repo();
    LocalPipelineService first(o);
    runTask(first.ensureLoaded());
    runTask(first.enqueue(visit(QStringLiteral("16 karies."))));
    ASSERT_TRUE(spinUntil([&] { return !first.busy.value(); }));
    runTask(first.flush());
    ASSERT_FALSE(first.storeUnwritable.value());
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    before = file.readAll();
    ASSERT_FALSE(before.isEmpty());
  }

  LocalPipelineService::Options o = h.options();
  o.store = repo();
  LocalPipelineService pipeline(o);
  runTask(pipeline.ensureLoaded());
  ASSERT_EQ(pipeline.jobs.value().size(), 1);

  DashboardFakes fakes;
  QWidget window;
  const std::shared_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(QLocale(QStringLiteral("en")));
  DashboardDesktopHome* home = showHomeOver(pipeline, fakes, window, catalogue);
  EXPECT_TRUE(home->alertTexts().isEmpty());

  ASSERT_TRUE(disk.fill());
  // The visit the store cannot take is said to its caller, which keeps its audio and draft.
  EXPECT_THROW(runTask(pipeline.enqueue(visit(QStringLiteral("26 fyllning.")))), JobNotStoredError);
  ASSERT_TRUE(pipeline.storeUnwritable.value());
  const QString reason = *pipeline.storeUnwritable.value();
  EXPECT_TRUE(reason.contains(QStringLiteral("No space left on device"))) << reason.toStdString();
  const QString notice = catalogue->home_storeUnwritable(bidi_text::isolated(reason));
  ASSERT_TRUE(spinUntil([&] { return home->alertTexts() == QStringList{notice}; }));
  EXPECT_TRUE(labelTexts(home).contains(notice));
  {
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the store keeps its old bytes";
  }
  EXPECT_EQ(LocalPipelinePreferencesRepo::readJobsFromDirectory(documents).value_or(QList<LocalRecordingJob>{}).size(), 1)
      << "a start now reads the visit stored before";

  disk.release();
  h.limits.advance(2s);
  ASSERT_TRUE(spinUntil([&] { return home->alertTexts().isEmpty(); }));
  ASSERT_TRUE(spinUntil([&] { return !pipeline.busy.value(); }));
  runTask(pipeline.flush());
  EXPECT_EQ(LocalPipelinePreferencesRepo::readJobsFromDirectory(documents).value_or(QList<LocalRecordingJob>{}).size(), 2);
}

// Each kind of problem of the preferences database, in English and in Arabic: one text per kind, in
// the alert's label, naming the database's file as one run (a folder's "%2" included) with the
// system's words; it goes when the database works again.
TEST(HomeStoreAlerts, EachProblemOfThePreferencesDatabaseIsSaidNamingItsFile) {
  const QString file = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/Klinik 100%2/preferences.db"));
  const QString reason = QStringLiteral("database or disk is full");
  using Kind = PreferencesProblem::Kind;
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    DashboardFakes fakes;
    QWidget window;
    const std::shared_ptr<const AppLocalizations> catalogue =
        lookupAppLocalizations(QLocale(QString::fromLatin1(language)));
    const AppLocalizations& l10n = *catalogue;
    DashboardDesktopHome* home = showHome(fakes.layout(), window, catalogue);
    EXPECT_TRUE(home->alertTexts().isEmpty());
    const QString named = bidi_text::isolated(QDir::toNativeSeparators(file));
    const QString why = bidi_text::isolated(reason);
    const QList<std::pair<Kind, QString>> kinds = {
        {Kind::notInUse, l10n.home_preferencesNotInUse(named, why)},
        {Kind::notSaved, l10n.home_preferencesNotSaved(named, why)},
        {Kind::mended, l10n.home_preferencesMended(named)},
        {Kind::notMended, l10n.home_preferencesNotMended(named, why)},
    };
    QStringList shown;
    for (const auto& [kind, text] : kinds) {
      SCOPED_TRACE(int(kind));
      fakes.preferencesProblem.set(PreferencesProblem{kind, file, reason});
      ASSERT_TRUE(spinUntil([&] { return home->alertTexts() == QStringList{text}; }));
      EXPECT_EQ(labelNaming(home, file), text);
      EXPECT_EQ(text.contains(why), kind != Kind::mended);
      EXPECT_FALSE(shown.contains(text));
      shown << text;
      fakes.preferencesProblem.set(std::nullopt);
      ASSERT_TRUE(spinUntil([&] { return home->alertTexts().isEmpty(); }));
      EXPECT_TRUE(labelNaming(home, file).isEmpty());
    }
  }
}

// A real database that cannot be used (a file stands where its folder belongs): the Home tab says so,
// naming it, from the window's thread; once its folder can be made, the store's next try on its
// schedule opens it, a write lands and the alert goes.
TEST(HomeStoreAlerts, APreferencesDatabaseThatCannotBeUsedIsSaidUntilAWriteLands) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath(QStringLiteral("Klinik 100%2"));
  {
    QFile stand(folder);
    ASSERT_TRUE(stand.open(QIODevice::WriteOnly));
  }
  const QString path = QDir(folder).filePath(QStringLiteral("preferences.db"));
  SqlitePreferences store(path);
  DashboardFakes fakes;
  DashboardDesktopHome::Services services = fakes.layout();
  services.preferencesProblem = &store.problem;
  QWidget window;
  DashboardDesktopHome* home = showHome(services, window, lookupAppLocalizations(QLocale(QStringLiteral("en"))));
  ASSERT_TRUE(spinUntil([&] { return !labelNaming(home, path).isEmpty(); }));
  ASSERT_EQ(home->alertTexts().size(), 1);
  EXPECT_TRUE(home->alertTexts()[0].startsWith(QStringLiteral("Settings cannot be saved in ")));
  EXPECT_FALSE(store.setString(QStringLiteral("themeMode"), QStringLiteral("dark")));
  EXPECT_FALSE(home->alertTexts().isEmpty());

  ASSERT_TRUE(QFile::remove(folder));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
  AppClock::setNowForTesting([later] { return later; });
  const bool landed = spinUntil([&] { return store.setString(QStringLiteral("themeMode"), QStringLiteral("dark")); });
  AppClock::setNowForTesting({});
  ASSERT_TRUE(landed);
  EXPECT_TRUE(spinUntil([&] { return home->alertTexts().isEmpty(); }));
  EXPECT_TRUE(labelNaming(home, path).isEmpty());
}

// What a removal meets that is not the app's own stays and is named on Home, in each language: a
// mark that is a folder beside a recording, and the audio of a failed visit that leads out of the
// documents folder (which the discard of its audio refuses).
TEST(HomeStoreAlerts, TheHomeTabNamesWhatARemovalKeptAsNotTheAppsOwn) {
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    LocalPipelineHarness h;
    const QString documents = QDir(h.documents.path()).filePath(QStringLiteral("documents"));
    const QString outside = QDir(h.documents.path()).filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(outside));
    const QString recording = QDir(documents).filePath(QStringLiteral("anon_00000000-0000-4000-8000-00000000000b.wav"));
    const QString mark = recording + QStringLiteral(".deleted");
    const QString theirs = QDir(outside).filePath(QStringLiteral("anon_00000000-0000-4000-8000-00000000000c.wav"));
    for (const QString& path : {recording, theirs}) {
      QFile wav(path);
      ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
      wav.write(PcmAudioFormatRepo::wavHeader(32000) + QByteArray(32000, '\0'));
    }
    ASSERT_TRUE(QDir().mkpath(mark));
    LocalJobFields fields = local_pipeline_harness::visit(QStringLiteral("16 karies."));
    fields.ownerUid = QStringLiteral("uidAnna");
    LocalRecordingJob failed = LocalPipeline::newJob(fields);
    failed.status = LocalJobStatus::failed;
    failed.asrSegments = QList<TranscriptTurn>{{-1, QStringLiteral("16 karies."), 0.0, 2.0}};
    failed.audioPath = documents + QStringLiteral("/../outside/") + QFileInfo(theirs).fileName();
    LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(documents, {failed});
    LocalPipelineService::Options o = h.options();
    o.store = LocalPipelinePreferencesRepo(
        LocalPipelinePreferencesRepo::Options{[documents]() -> Task<QString> { co_return documents; }});
    h.signInAs(QStringLiteral("uidAnna"));
    ASSERT_EQ(data_folder_lock::claim(documents), data_folder_lock::Claim::held);
    LocalPipelineService pipeline(o);

    DashboardFakes fakes;
    QWidget window;
    const std::shared_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(QLocale(QString::fromLatin1(language)));
    DashboardDesktopHome* home = showHomeOver(pipeline, fakes, window, catalogue);
    runTask(pipeline.ensureLoaded());
    QString files;
    for (const QString& path : {mark, *failed.audioPath}) files += QLatin1Char('\n') + bidi_text::isolated(QDir::toNativeSeparators(path));
    const QString said = catalogue->recordsKept_removalsRefused(files);
    EXPECT_TRUE(spinUntil([&] { return labelTexts(home).contains(said); })) << labelTexts(home).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(theirs));
    EXPECT_TRUE(QFileInfo(mark).isDir());
    EXPECT_TRUE(QFileInfo::exists(recording)) << "a recording beside a mark that cannot be acted on stays";
    runTask(pipeline.flush());
    data_folder_lock::release(documents);
  }
}

}  // namespace home_store_alerts_test
