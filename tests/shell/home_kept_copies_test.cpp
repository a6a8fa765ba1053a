// The Home tab names each copy kept of what could not be read whole, at every start while the copy
// exists, in the language of the app: copies of drafts and of the preferences found in their real
// folders (the job store's own copies have their notice), and the task files of training samples the
// outbox kept aside in its samples' folders, each to its account where whose it is is known; and
// visits of the store that were read only in part.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/files/set_aside.h"
#include "base/text/bidi_text.h"
#include "jobs/training_outbox_repo.h"
#include "shell/dashboard_desktop_home.h"
#include "shell/dashboard_fakes.h"
#include "shell/kept_copies.h"
#include "support/async_test.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace home_kept_copies_test {

namespace {

QStringList labelTexts(const QWidget* root) {
  QStringList out;
  for (const KvLabel* label : root->findChildren<KvLabel*>()) out << label->text();
  return out;
}

QString isolated(const QString& path) { return bidi_text::isolated(QDir::toNativeSeparators(path)); }

}  // namespace

TEST(HomeKeptCopies, EachCopyIsNamedToItsAccountAtEveryStartWhileItExists) {
  QTemporaryDir documents;
  QTemporaryDir config;
  const QDateTime at(QDate(2026, 3, 2), QTime(9, 0));
  const QString annasDraft = set_aside::keep(
      set_aside::Source::file(documents.filePath(QStringLiteral("anon_1.draft")), QStringLiteral("uidAnna")), "{\"x", at);
  const QString bosDraft = set_aside::keep(
      set_aside::Source::file(documents.filePath(QStringLiteral("anon_2.draft")), QStringLiteral("uidBo")), "{\"y", at);
  const QString nobodysDraft = set_aside::keep(set_aside::Source::file(documents.filePath(QStringLiteral("anon_3.draft"))), "{", at);
  const QString store =
      set_aside::keep(set_aside::Source::file(documents.filePath(QStringLiteral("local_pipeline_jobs.json"))), "{", at);
  const QString preferences =
      set_aside::keep(set_aside::Source::file(config.filePath(QStringLiteral("preferences.ini"))), "[Gen\"eral]", at);
  const QString record = set_aside::keep(
      set_aside::Source::recordIn(config.filePath(QStringLiteral("preferences.ini")), QStringLiteral("visitAudit:uidAnna"),
                                  QStringLiteral(".json"), QStringLiteral("uidAnna")),
      "{\"autoAudit\":", at);
  // Task files of training samples that do not read whole, kept aside by the outbox's listing.
  QTemporaryDir outbox;
  struct Sample {
    QString folder;
    QByteArray task;
    bool toAnna;  // named to her: hers, or of an owner that is no account here
  };
  const QList<Sample> samples{
      {"s1", R"({"sampleId":"s1","ownerUid":"uidAnna","lang":"sv","createdAt":"soon"})", true},
      {"s2", R"({"sampleId":"s2","ownerUid":"uidBo","lang":"sv","createdAt":"soon"})", false},
      {"s3", R"({"sampleId":"s3","ownerUid":"uidAnXa","lang":"sv","createdAt":"2026-03-01T00:00:00Z"})", true},
      {"s4", R"({"sampleId":"s4","ownerXid":"uidBo","lang":"sv","createdAt":"2026-03-01T00:00:00Z"})", true},
  };
  for (const Sample& sample : samples) {
    ASSERT_TRUE(QDir(outbox.path()).mkpath(sample.folder));
    QFile task(QDir(outbox.path()).filePath(sample.folder + QStringLiteral("/task.json")));
    ASSERT_TRUE(task.open(QIODevice::WriteOnly));
    task.write(sample.task);
  }
  TrainingOutbox listing(outbox.path(), TrainingOutbox::kByteCap, TrainingOutbox::kMaxAgeSeconds,
                         [](const QString& owner) { return owner == u"uidAnna" || owner == u"uidBo"; });
  EXPECT_TRUE(listing.pending().isEmpty());
  ASSERT_EQ(listing.keptAside().size(), samples.size());

  KeptCopies copies([&]() -> Task<QStringList> { co_return QStringList{documents.path(), config.path()}; },
                    [&]() -> Task<QStringList> { co_return QStringList{outbox.path()}; });
  QSet<QString> seen;
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    DashboardFakes fakes;
    fakes.account = QStringLiteral("uidAnna");
    DashboardDesktopHome::Services services = fakes.layout();
    services.keptCopies = &copies.copies;
    services.refreshKeptCopies = [&copies] { detach(copies.refresh(), "test: kept copies"); };
    QWidget window;
    theme_install::install(AppTheme::light(), &window);
    const std::shared_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(QLocale(QString::fromLatin1(language)));
    AppLocalizationsScope::install(&window, catalogue);
    // A start: a new Home looks for the copies.
    copies.copies.set({});
    auto* home = new DashboardDesktopHome(services, &window);
    window.show();
    QStringList expected{catalogue->home_draftKeptAside(isolated(annasDraft)),
                         catalogue->home_draftKeptAside(isolated(nobodysDraft)),
                         catalogue->home_fileKeptAside(bidi_text::isolated(QStringLiteral("visitAudit:uidAnna")),
                                                       isolated(record)),
                         catalogue->home_fileKeptAside(bidi_text::isolated(QStringLiteral("preferences.ini")),
                                                       isolated(preferences))};
    for (qsizetype i = 0; i < samples.size(); ++i)
      if (samples[i].toAnna) expected << catalogue->home_trainingSampleKeptAside(isolated(listing.keptAside()[i]));
    ASSERT_TRUE(spinUntil([&] { return home->alertTexts() == expected; })) << home->alertTexts().join('\n').toStdString();
    for (const QString& text : expected) {
      EXPECT_TRUE(labelTexts(home).contains(text));
      EXPECT_FALSE(seen.contains(text)) << "a text of its own language";
      seen.insert(text);
    }
    for (const QString& text : home->alertTexts()) {
      EXPECT_FALSE(text.contains(QStringLiteral("anon_2"))) << "another account's";
      EXPECT_FALSE(text.contains(QStringLiteral("local_pipeline_jobs"))) << "named by the store's own notice";
    }

    // Visits of the store read only in part, and a count of visits not listed beside them.
    fakes.unreadableJobs.set(LocalJobStore::Unreadable{0, {store}, 2});
    const QString partly = catalogue->home_visitsReadInPart(2, isolated(store));
    ASSERT_TRUE(spinUntil([&] { return home->alertTexts().value(0) == partly; }));
    EXPECT_EQ(home->alertTexts().size(), expected.size() + 1) << "no notice of visits not listed";
    fakes.unreadableJobs.set(LocalJobStore::Unreadable{1, {store}, 2});
    ASSERT_TRUE(spinUntil([&] { return home->alertTexts().value(1) == partly; }));
    EXPECT_EQ(home->alertTexts().value(0), catalogue->home_visitsUnreadable(1, isolated(store)));
    delete home;
  }

  // A copy the user removed is named no more at the next start.
  ASSERT_TRUE(QFile::remove(preferences));
  runTask(copies.refresh());
  for (const set_aside::Copy& copy : copies.copies.value()) EXPECT_NE(copy.path, preferences);
  EXPECT_EQ(copies.copies.value().size(), 4 + samples.size());
}

}  // namespace home_kept_copies_test
