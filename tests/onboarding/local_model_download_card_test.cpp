// The model download card as a widget (offscreen), with the recognition services scripted: the
// rows listed per language, sizes, progress, badges, the row menu, a failed download with its
// reason and "Retry" in its row (a table of the ways a real download from a loopback server fails,
// each told in the user's language while its detail goes to the log only), deletion through the
// dialog, and a card gone during a download.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>

#include "onboarding/local_model_download_card.h"
#include "onboarding/model_card_fakes.h"
#include "recording/model_download_repo.h"
#include "recording/whisper_model_repo.h"
#include "recording/whisper_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "ui/kv/kv_button.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace local_model_download_card_test {

using namespace model_card_fakes;

namespace {

// A window with a theme, a catalogue and a snack messenger, as the root view gives them.
struct Host {
  // Theme and catalogue are on the window before any child is made, so the messenger and the card
  // find them when they are built.
  explicit Host(const QString& language = QStringLiteral("en")) {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(language));
    window.resize(700, 700);
    messenger = new SnackMessenger(&window);
    window.show();
  }
  // The window owns the card. Changes made to the Recognition afterwards still take effect, which
  // the tests use: they put in a gate or a failure once the card is standing.
  LocalModelDownloadCard* card(std::optional<QString> language, Recognition& r) {
    auto* made = new LocalModelDownloadCard(std::move(language), r.services(), &window);
    made->setGeometry(0, 0, 600, 500);
    made->show();
    return made;
  }
  QWidget window;
  SnackMessenger* messenger;
};

// A file system that takes nothing: every write fails as a full disk does.
class FullDiskFiles : public PartFileOpener {
 public:
  // Opening succeeds; the failure comes with the first write, after the server has already begun
  // to answer.
  std::unique_ptr<PartFileWriter> open(const QString& path) override {
    return std::make_unique<FullDiskWriter>(path);
  }

 private:
  class FullDiskWriter : public PartFileWriter {
   public:
    explicit FullDiskWriter(QString path) : _path(std::move(path)) {}
    // 28 is ENOSPC, the system's error for "no space left on device", which is what the download
    // must recognise to speak of free space.
    void write(const QByteArray&) override { throw FileSystemError::fromErrno(QStringLiteral("Write"), _path, 28); }
    void close() override {}
    qint64 bytesWritten() const override { return 0; }

   private:
    QString _path;
  };
};

// Whether a row is the current one: a replaced row is hidden at once and deleted on the next turn.
bool current(const QWidget* w) { return !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)); }

// The row of a model as it is now.
QWidget* rowOf(const LocalModelDownloadCard* card, const QString& id) {
  // For a moment an old row and its replacement share the same object name, so the first match is
  // not enough: the hidden one is passed over. Null means that the model has no row.
  for (QWidget* w : card->findChildren<QWidget*>(QStringLiteral("modelRow_") + id, Qt::FindDirectChildrenOnly))
    if (current(w)) return w;
  return nullptr;
}

// Gives an empty text when the row or the label is missing, so comparing with an empty text also
// covers a badge or an error that is not there.
QString textIn(const LocalModelDownloadCard* card, const QString& id, const char* name) {
  QWidget* row = rowOf(card, id);
  const QLabel* label = row ? row->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
  return label ? label->text() : QString();
}

// Looks the widget up anew at each call, because a rebuild replaces the whole row. A pointer kept
// across a wait may belong to a row that is gone.
template <typename T>
T* partOf(const LocalModelDownloadCard* card, const QString& id, const char* name) {
  QWidget* row = rowOf(card, id);
  return row ? row->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The titles come in the order in which the rows were made as children of the card, which here
// stands for the order of the list.
QStringList shownTitles(const LocalModelDownloadCard* card) {
  QStringList out;
  for (QWidget* w : card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!current(w) || !w->objectName().startsWith(u"modelRow_")) continue;
    out << w->findChild<QLabel*>(QStringLiteral("modelTitle"))->text();
  }
  return out;
}

// Gives the values behind the menu's entries and not their translated labels, then closes the
// menu. A row without a menu gives a marker text, so the comparison fails readably where a null
// button would crash.
QStringList menuValues(LocalModelDownloadCard* card, const QString& id) {
  auto* button = partOf<QToolButton>(card, id, "modelMenuButton");
  if (!button) return {QStringLiteral("<no menu button>")};
  button->click();
  QStringList values;
  if (QMenu* menu = card->openMenu()) {
    for (QAction* a : menu->actions()) values << a->data().toString();
    menu->close();
  }
  return values;
}

// The row must have its menu button. A value that the menu does not offer triggers nothing, so the
// test then fails at its next wait.
void choose(LocalModelDownloadCard* card, const QString& id, const QString& value) {
  partOf<QToolButton>(card, id, "modelMenuButton")->click();
  QMenu* menu = card->openMenu();
  ASSERT_TRUE(menu);
  for (QAction* a : menu->actions())
    if (a->data().toString() == value) a->trigger();
  menu->close();
}

QDialog* openDialog(const LocalModelDownloadCard* card) {
  // A dialog that was answered can remain a child of the card for a while, so only a visible one
  // counts as open.
  for (QDialog* d : card->findChildren<QDialog*>(QStringLiteral("confirmDialog")))
    if (d->isVisible()) return d;
  return nullptr;
}

const QString kSmallSv = QStringLiteral("kb-whisper-small-int8");
const QString kMediumSv = QStringLiteral("kb-whisper-medium-int8");
const QString kLargeSv = QStringLiteral("kb-whisper-large-int8");
const QString kTurbo = QStringLiteral("whisper-turbo-int8");

// The real recognition service whose models are downloaded with `options` into `root`.
std::shared_ptr<WhisperService> downloadingInto(const QString& root, ModelDownloadRepo::Options options) {
  // Only the downloading side is set up: the models come from a repo that keeps them under `root`,
  // while recognizers and processors keep their empty defaults. The folder is captured by value,
  // as the lambda outlives this call.
  return std::make_shared<WhisperService>(WhisperService::Options{
      .models = std::make_shared<WhisperModelRepo>(ModelDownloadRepo(std::move(options)),
                                                   [root]() -> Task<QString> { co_return root; }),
      .recognizers = {},
      .logicalProcessors = {},
  });
}

}  // namespace

TEST(LocalModelDownloadCard, TheLanguageChoosesTheRowsAndAModelInUseHeadsTheList) {
  const QStringList swedish{QStringLiteral("KB Small"), QStringLiteral("KB Medium"), QStringLiteral("KB Large")};
  const QStringList multilingual{QStringLiteral("Whisper Small"), QStringLiteral("Whisper Medium"),
                                 QStringLiteral("Whisper Turbo"), QStringLiteral("Whisper Large")};
  struct Case {
    std::optional<QString> language;
    std::optional<QString> inUse;
    QStringList titles;
  };
  // Only the language part of the code counts, whatever its case or separator: "sv-SE" and "SV_se"
  // both give the Swedish rows. No language gives the multilingual ones. In the last case a
  // Swedish model in use is put before the four multilingual rows, so that it stays within reach:
  // five rows in all.
  const Case cases[] = {
      {QStringLiteral("sv"), std::nullopt, swedish},
      {QStringLiteral("sv-SE"), std::nullopt, swedish},
      {QStringLiteral("SV_se"), std::nullopt, swedish},
      {QStringLiteral("en"), std::nullopt, multilingual},
      {std::nullopt, std::nullopt, multilingual},
      {QStringLiteral("en"), kMediumSv, QStringList{QStringLiteral("KB Medium")} + multilingual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language.value_or(QStringLiteral("<none>")).toStdString());
    Host host;
    Recognition r;
    // The recommended model is the second of the multilingual rows and stays there: a
    // recommendation does not reorder the list, only a model in use does.
    r.recommended = model("whisper-medium-int8");
    if (c.inUse) {
      // A model in use is on disk as well as chosen for the session, so both are set.
      r.onDisk.insert(*c.inUse);
      r.sessionModel = c.inUse;
    }
    LocalModelDownloadCard* card = host.card(c.language, r);
    EXPECT_TRUE(spinUntil([&] { return shownTitles(card) == c.titles; })) << shownTitles(card).join(u',').toStdString();
  }
}

TEST(LocalModelDownloadCard, StatusLinesBadgesAndTheMenuFollowTheRows) {
  Host host;
  Recognition r;
  r.onDisk = {kSmallSv, kMediumSv};
  // The two sizes take the two ways a status line can get its number: a zero makes the row fall
  // back on the catalogue, any other value is shown as it is.
  r.bytes = {{kSmallSv, 0}, {kMediumSv, 123'000'000}};  // the small one reports nothing on disk
  r.sessionModel = kSmallSv;
  r.recommended = model("kb-whisper-small-int8");
  LocalModelDownloadCard* card = host.card(QStringLiteral("sv"), r);
  // The active model and the rows are both loaded after the card is made, so both are awaited
  // before anything is read.
  ASSERT_TRUE(spinUntil([&] { return card->controller().activeModelId() == kSmallSv && rowOf(card, kSmallSv); }));

  const WhisperModel small = model("kb-whisper-small-int8");
  const QString catalogueSize =
      modelDownloadSizeLabel(small.encoderBytes + small.decoderBytes + 816'730);
  EXPECT_EQ(textIn(card, kSmallSv, "modelStatus"), catalogueSize);
  EXPECT_EQ(textIn(card, kMediumSv, "modelStatus"), modelDownloadSizeLabel(123'000'000));
  const WhisperModel large = model("kb-whisper-large-int8");
  // A model that is not on disk shows its catalogue size too, followed by the words that say so.
  EXPECT_EQ(textIn(card, kLargeSv, "modelStatus"),
            modelDownloadSizeLabel(large.encoderBytes + large.decoderBytes + 816'730) + QStringLiteral(" · Not downloaded"));

  // The active row is also the recommended one: only "Active" shows, and its menu cannot choose it.
  EXPECT_EQ(textIn(card, kSmallSv, "modelBadge"), QStringLiteral("ACTIVE"));
  EXPECT_TRUE(rowOf(card, kSmallSv)->property("active").toBool());
  EXPECT_EQ(textIn(card, kMediumSv, "modelBadge"), QString());
  // "use" is missing for the active row, as choosing it again would change nothing; the other
  // model on disk has it as its first entry.
  EXPECT_EQ(menuValues(card, kSmallSv), (QStringList{QStringLiteral("redownload"), QStringLiteral("delete")}));
  EXPECT_EQ(menuValues(card, kMediumSv),
            (QStringList{QStringLiteral("use"), QStringLiteral("redownload"), QStringLiteral("delete")}));
  EXPECT_TRUE(partOf<QToolButton>(card, kLargeSv, "modelDownloadButton"));
  EXPECT_EQ(partOf<QToolButton>(card, kLargeSv, "modelDownloadButton")->toolTip(), QStringLiteral("Download model"));

  // "Use this model" turns the row active at once.
  choose(card, kMediumSv, QStringLiteral("use"));
  ASSERT_TRUE(spinUntil([&] { return textIn(card, kMediumSv, "modelBadge") == u"ACTIVE"; }));
  // The recommendation was there all along, hidden behind "Active". It comes to light when another
  // row becomes the active one.
  EXPECT_EQ(textIn(card, kSmallSv, "modelBadge"), QStringLiteral("RECOMMENDED"));
  // The choice was handed to the services once, and only for the row that was clicked.
  EXPECT_EQ(r.selected, QStringList{kMediumSv});
}

TEST(LocalModelDownloadCard, ADownloadShowsProgressAndAFailureSaysWhyWithARetryInTheRow) {
  Host host;
  Recognition r;
  r.onDisk = {kLargeSv};
  LocalModelDownloadCard* card = host.card(QStringLiteral("sv"), r);
  ASSERT_TRUE(spinUntil([&] { return partOf<QToolButton>(card, kLargeSv, "modelMenuButton"); }));

  // The gate holds the download open until finish() is called, so the busy row can be looked at
  // for as long as needed. It is put in only now, when the card has finished loading.
  r.gate = std::make_shared<QPromise<void>>();
  r.gate->start();
  // Prepared in advance; it is thrown once the gate opens. Its numbers and model name do not
  // appear in the row's text further down.
  r.failure = std::make_exception_ptr(NotEnoughStorageException(3328599654, 1288490188, QStringLiteral("Large")));
  choose(card, kLargeSv, QStringLiteral("redownload"));
  ASSERT_TRUE(spinUntil([&] { return partOf<QProgressBar>(card, kLargeSv, "modelProgress"); }));
  // The size is what stands before the first separator. The words after it change with the state
  // of the download, while the size stays.
  const QString size = textIn(card, kLargeSv, "modelStatus").section(QStringLiteral(" · "), 0, 0);
  EXPECT_EQ(textIn(card, kLargeSv, "modelStatus"), size + QStringLiteral(" · Downloading model…"));
  // A maximum of 0 makes a QProgressBar show a busy bar without a percentage, which is right as
  // long as no progress has been reported.
  EXPECT_EQ(partOf<QProgressBar>(card, kLargeSv, "modelProgress")->maximum(), 0);  // indeterminate
  EXPECT_TRUE(partOf<QWidget>(card, kLargeSv, "modelSpinner"));
  // No menu during a download: the row could otherwise be deleted or downloaded again in the
  // middle of it.
  EXPECT_FALSE(partOf<QToolButton>(card, kLargeSv, "modelMenuButton"));

  // 0.456 is 45.6 percent, which is rounded to 46 and not cut to 45.
  r.lastProgress(0.456);
  ASSERT_TRUE(spinUntil([&] { return textIn(card, kLargeSv, "modelStatus").endsWith(u" · 46%"); }));
  EXPECT_GT(partOf<QProgressBar>(card, kLargeSv, "modelProgress")->maximum(), 0);

  r.gate->finish();
  // With the gate gone, the retry below runs through without being held.
  r.gate.reset();
  ASSERT_TRUE(spinUntil([&] { return !textIn(card, kLargeSv, "modelError").isEmpty(); }));
  EXPECT_EQ(textIn(card, kLargeSv, "modelError"),
            QStringLiteral("Not enough free disk space for this model. Free some space, then retry."));
  EXPECT_FALSE(partOf<QProgressBar>(card, kLargeSv, "modelProgress"));
  // "Retry" stands in the row; no snack bar covers what lies under the card.
  auto* retry = partOf<KvButton>(card, kLargeSv, "modelRetryButton");
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->props().label, QStringLiteral("Retry"));
  // An empty text at one instant would prove little, as a snack bar could still come a moment
  // later; so it must stay away for a while.
  EXPECT_TRUE(holdsFor(50, [&] { return host.messenger->currentText().isEmpty(); }));

  // "Retry" of a failed re-download forces again; success clears the error.
  r.failure = nullptr;
  retry->click();
  ASSERT_TRUE(spinUntil([&] { return r.downloads.size() == 2u && partOf<QToolButton>(card, kLargeSv, "modelMenuButton"); }));
  // The second of the pair is the force flag. It has to be kept from the first attempt: the model
  // is still on disk, and without force the retry could take it as already downloaded.
  EXPECT_EQ(r.downloads.back(), std::make_pair(kLargeSv, true));
  EXPECT_EQ(textIn(card, kLargeSv, "modelError"), QString());
  EXPECT_FALSE(partOf<KvButton>(card, kLargeSv, "modelRetryButton"));
}

// A download reports every piece that arrives: the row takes them in place (the same widgets, no
// rebuild) and hears of them at most four times a second on the card's stopwatch, the last one
// always.
TEST(LocalModelDownloadCard, ProgressReportsUpdateTheRowInPlaceAFewTimesASecond) {
  using namespace std::chrono_literals;
  Host host;
  Recognition r;
  std::chrono::milliseconds clock{0};
  LocalModelDownloadController::Services services = r.services();
  // The stopwatch is the test's own variable, so the time between two reports is exact and does
  // not depend on how fast the machine runs.
  services.monotonicNow = [&clock] { return clock; };
  // Built by hand and not through host.card(), because one of the services was replaced.
  auto* card = new LocalModelDownloadCard(QStringLiteral("sv"), std::move(services), &host.window);
  card->setGeometry(0, 0, 600, 500);
  card->show();
  ASSERT_TRUE(spinUntil([&] { return partOf<QToolButton>(card, kSmallSv, "modelDownloadButton"); }));
  r.gate = std::make_shared<QPromise<void>>();
  r.gate->start();
  partOf<QToolButton>(card, kSmallSv, "modelDownloadButton")->click();
  // Waits for the progress callback as well as the bar: the loop below calls it directly, and it
  // is set only once the download has begun.
  ASSERT_TRUE(spinUntil([&] { return partOf<QProgressBar>(card, kSmallSv, "modelProgress") && r.lastProgress; }));

  // These pointers turn null if the row is rebuilt and the old one deleted, so the checks after
  // each burst notice a replaced row.
  const QPointer<QWidget> row = rowOf(card, kSmallSv);
  const QPointer<QProgressBar> bar = partOf<QProgressBar>(card, kSmallSv, "modelProgress");
  int notices = 0;
  int rebuilds = 0;
  // The two signals tell the cheap way from the costly one: the first updates a row in place, the
  // second has the rows built anew and must not come during the reports.
  QObject::connect(&card->controller(), &LocalModelDownloadController::progressChanged, [&] { ++notices; });
  QObject::connect(&card->controller(), &LocalModelDownloadController::changed, [&] { ++rebuilds; });
  struct Burst {
    const char* name;
    int reports;
    std::chrono::milliseconds apart;
    int lastPercent;
    int mostNotices;
  };
  // At one instant only the first report and the last get through, which makes 2. Over one second,
  // with 250 ms between notices, reports at 10, 260, 510 and 760 ms get through, and then the last
  // one at 1000 ms, which makes 5.
  const Burst bursts[] = {{"a thousand at one instant", 1000, 0ms, 50, 2},
                          {"a hundred over one second", 100, 10ms, 75, 5}};
  for (const Burst& b : bursts) {
    SCOPED_TRACE(b.name);
    notices = 0;
    // A second's rest puts the last notice of the former burst out of reach, so each burst starts
    // with a report that may pass at once.
    clock += 1s;
    for (int i = 1; i <= b.reports; ++i) {
      clock += b.apart;
      // The share rises evenly up to the last percentage: in the second burst report 50 of 100
      // gives 0.375 and report 100 gives 0.75.
      r.lastProgress(b.lastPercent / 100.0 * i / b.reports);
    }
    // The bar counts in tenths of a percent, so 50 percent stand at 500. Reaching this value shows
    // that the last report was not swallowed by the limit.
    ASSERT_TRUE(spinUntil([&] { return bar && bar->value() == b.lastPercent * 10; }));
    EXPECT_TRUE(textIn(card, kSmallSv, "modelStatus").endsWith(QStringLiteral(" · %1%").arg(b.lastPercent)));
    EXPECT_LE(notices, b.mostNotices);
    EXPECT_EQ(rowOf(card, kSmallSv), row.data());
    EXPECT_EQ(rebuilds, 0);
  }
  r.gate->finish();
  r.gate.reset();
  ASSERT_TRUE(spinUntil([&] { return partOf<QToolButton>(card, kSmallSv, "modelMenuButton"); }));
  EXPECT_FALSE(partOf<QProgressBar>(card, kSmallSv, "modelProgress"));
}

TEST(LocalModelDownloadCard, ThePersistentSnackBarGoesWithItsCloseButton) {
  Host host;
  int pressed = 0;
  // A persistent snack bar stays until it is answered, so the second one has to wait in line and
  // the first is still shown after the next call.
  host.messenger->showSnackBar(QStringLiteral("first"),
                               SnackOptions{.action = SnackAction{QStringLiteral("Retry"), [&] { ++pressed; }},
                                            .persist = true});
  host.messenger->showSnackBar(QStringLiteral("second"));
  ASSERT_EQ(host.messenger->currentText(), QStringLiteral("first"));
  ASSERT_TRUE(host.messenger->closeButton()->isVisible());
  host.messenger->closeButton()->click();
  // Closing brings up the waiting text at once. It has neither an action nor persistence, so both
  // buttons must be gone and not left over from the first.
  EXPECT_EQ(host.messenger->currentText(), QStringLiteral("second"));
  EXPECT_FALSE(host.messenger->actionButton()->isVisible());
  EXPECT_FALSE(host.messenger->closeButton()->isVisible());
  // Closing is not the same as pressing the action, so "Retry" must not have run.
  EXPECT_EQ(pressed, 0);
}

TEST(LocalModelDownloadCard, DeletingAsksFirstAndOnlyAConfirmationDeletes) {
  Host host;
  Recognition r;
  r.onDisk = {kSmallSv};
  r.sessionModel = kSmallSv;
  LocalModelDownloadCard* card = host.card(QStringLiteral("sv"), r);
  ASSERT_TRUE(spinUntil([&] { return textIn(card, kSmallSv, "modelBadge") == u"ACTIVE"; }));

  choose(card, kSmallSv, QStringLiteral("delete"));
  ASSERT_TRUE(spinUntil([&] { return openDialog(card); }));
  EXPECT_EQ(openDialog(card)->findChild<QLabel*>(QStringLiteral("confirmDialogMessage"))->text(),
            QStringLiteral("Delete the local model? You'll need to re-download it before recording in Free mode again."));
  // Waits until the dialog is no longer visible, so that the next openDialog() cannot find this
  // one again.
  openDialog(card)->findChild<QPushButton*>(QStringLiteral("confirmDialogCancel"))->click();
  ASSERT_TRUE(spinUntil([&] { return !openDialog(card); }));
  // A deletion would run asynchronously, so both lists must stay empty for a while and not just at
  // this instant.
  EXPECT_TRUE(holdsFor(100, [&] { return r.deleted.isEmpty() && r.handedBack.isEmpty(); }));
  EXPECT_EQ(textIn(card, kSmallSv, "modelBadge"), QStringLiteral("ACTIVE"));

  choose(card, kSmallSv, QStringLiteral("delete"));
  ASSERT_TRUE(spinUntil([&] { return openDialog(card); }));
  openDialog(card)->findChild<QPushButton*>(QStringLiteral("confirmDialogConfirm"))->click();
  // The download button takes the place of the menu once the row knows that the model is no longer
  // on disk.
  ASSERT_TRUE(spinUntil([&] { return partOf<QToolButton>(card, kSmallSv, "modelDownloadButton"); }));
  EXPECT_EQ(r.deleted, QStringList{kSmallSv});
  // A confirmed deletion reaches both services, once each and with the same model; after "Cancel"
  // neither had been called.
  EXPECT_EQ(r.handedBack, QStringList{kSmallSv});
  EXPECT_FALSE(rowOf(card, kSmallSv)->property("active").toBool());
  EXPECT_EQ(textIn(card, kSmallSv, "modelBadge"), QString());
  EXPECT_TRUE(textIn(card, kSmallSv, "modelStatus").endsWith(u" · Not downloaded"));
}

TEST(LocalModelDownloadCard, ACardGoneDuringADownloadLetsItFinishAndShowsNothing) {
  Host host;
  Recognition r;
  // Here the gate stands before the card is made, and the failure is ready as well, so the
  // download can only end after the card is gone.
  r.gate = std::make_shared<QPromise<void>>();
  r.gate->start();
  r.failure = std::make_exception_ptr(AppException(QStringLiteral("Connection reset")));
  LocalModelDownloadCard* card = host.card(QStringLiteral("en"), r);
  ASSERT_TRUE(spinUntil([&] { return partOf<QToolButton>(card, kTurbo, "modelDownloadButton"); }));
  partOf<QToolButton>(card, kTurbo, "modelDownloadButton")->click();
  // Checked without a wait: the click itself hands the download to the service.
  ASSERT_EQ(r.downloads.size(), 1u);
  // From here on, the progress report and the failure arrive for a card that no longer exists.
  // They must find that out and touch nothing of it.
  delete card;
  r.lastProgress(0.5);
  r.gate->finish();
  r.gate.reset();
  // The window and its messenger are still alive, so a late error text would have somewhere to
  // appear; it must not.
  EXPECT_TRUE(holdsFor(200, [&] { return host.messenger->currentText().isEmpty(); }));
}

// One real download through the recognition service from a loopback server that serves a small
// stand-in of a catalogue model (same id, tiny files), its progress shown in the row as it goes.
TEST(LocalModelDownloadCard, ARealDownloadFromALoopbackServerShowsItsProgressInTheRow) {
  // The order of these locals matters: the host is declared last and so destroyed first, which
  // takes the card away before the services, the server and the folder that it works with.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  LoopbackHttpServer server;
  // The catalogue as this test serves it: every model's files under /repo, a few kilobytes each.
  const auto served = [&server](WhisperModel m) {
    // The id and the file names stay those of the catalogue, so the row is the real one; only the
    // address and the sizes change. The whole download is 3000 + 5000 + 100 = 8100 bytes.
    m.baseUrl = server.url(QStringLiteral("/repo")).toString();
    m.encoderBytes = 3000;
    m.decoderBytes = 5000;
    m.tokensBytes = 100;
    return m;
  };
  const WhisperModel small = served(model("kb-whisper-small-int8"));
  server.setHandler([small](const RecordedRequest& request) {
    // The last part of the path is the file's name, which is enough to tell the three files of the
    // model apart.
    const QString name = request.path().section(QLatin1Char('/'), -1);
    // The decoder trickles in, so the download is seen between its first file and its end.
    if (name == small.encoderFile) return ScriptedResponse{200, QByteArray(small.encoderBytes, 'e')};
    if (name == small.decoderFile) {
      ScriptedResponse answer{200, QByteArray(small.decoderBytes, 'd')};
      // Five pieces of about 1000 bytes, 150 ms apart, stretch the download to more than half a
      // second, long enough for the row to be seen with a percentage.
      answer.trickleChunks = 5;
      answer.trickleIntervalMs = 150;
      return answer;
    }
    if (name == small.tokensFile) return ScriptedResponse{200, QByteArray(small.tokensBytes, 't')};
    return ScriptedResponse{404, {}};
  });
  ModelDownloadRepo::Options options;
  // The test server speaks plain http, so its origin has to be listed for the download to use it.
  options.plainHttpLoopbackOrigins = {server.url(QStringLiteral("/"))};
  auto service = downloadingInto(folder.path(), std::move(options));

  Recognition r;  // the setup resolution and the choice stay scripted
  LocalModelDownloadController::Services services = r.services();
  // The card passes on models from the real catalogue. Each call goes through served(), so that
  // the download, the check for a complete model and the deletion agree on the small sizes; a
  // check against the catalogue's sizes would find the files incomplete.
  services.isModelDownloaded = [=](WhisperModel m) { return service->isModelDownloaded(served(std::move(m))); };
  services.diskBytes = [=](WhisperModel m) { return service->diskBytes(served(std::move(m))); };
  services.downloadModel = [=](WhisperModel m, ModelDownloadProgress progress, bool force) {
    return service->downloadModel(served(std::move(m)), std::move(progress), force);
  };
  services.deleteDownloadedModel = [=](WhisperModel m) { return service->deleteDownloadedModel(served(std::move(m))); };

  Host host;
  auto* card = new LocalModelDownloadCard(QStringLiteral("sv"), std::move(services), &host.window);
  card->setGeometry(0, 0, 600, 500);
  card->show();
  ASSERT_TRUE(spinUntil([&] { return partOf<QToolButton>(card, kSmallSv, "modelDownloadButton"); }));
  partOf<QToolButton>(card, kSmallSv, "modelDownloadButton")->click();

  // A maximum above 0 together with a percent sign means that real progress has arrived and the
  // bar has left its busy state.
  ASSERT_TRUE(spinUntil([&] {
    const auto* bar = partOf<QProgressBar>(card, kSmallSv, "modelProgress");
    return bar && bar->maximum() > 0 && textIn(card, kSmallSv, "modelStatus").endsWith(u'%');
  }));
  ASSERT_TRUE(spinUntil([&] { return partOf<QToolButton>(card, kSmallSv, "modelMenuButton"); }));
  EXPECT_FALSE(partOf<QProgressBar>(card, kSmallSv, "modelProgress"));
  EXPECT_EQ(textIn(card, kSmallSv, "modelError"), QString());
  EXPECT_TRUE(runTask(service->isModelDownloaded(small)));
  // One request for each of the three files: nothing was asked for twice.
  EXPECT_EQ(server.requests().size(), 3);
}

// The ways a real download fails, from a loopback server through the recognition service: the
// row says what happened in the user's language and offers "Retry"; the exception and the address
// go to the log only; a file cut short is not left on disk under any name.
TEST(LocalModelDownloadCard, EachWayADownloadFailsIsToldInTheUsersLanguageWithItsDetailInTheLogOnly) {
  // What goes wrong in each case: nobody answers, the server answers with an error, the decoder
  // ends halfway, or the disk takes no bytes.
  enum class Serve { nothing, refused, cutShort, fullDisk };
  struct Case {
    const char* name;
    const char* language;
    Serve serve;
    const char* shown;
    const char* logged;  // a piece of the detail that the log keeps
  };
  const Case cases[] = {
      {"no connection", "en", Serve::nothing,
       "No connection to the download server. Check the internet connection, then retry.", "HttpTransportException"},
      {"no connection, Arabic", "ar", Serve::nothing,
       "لا يوجد اتصال بخادم التنزيل. تحقّق من الاتصال بالإنترنت ثم أعد المحاولة.", "HttpTransportException"},
      {"server refused", "en", Serve::refused, "The download server refused the download. Try again later.",
       "HTTP 503"},
      {"cut short", "en", Serve::cutShort,
       "The download was incomplete, so it was removed. Retry to download it again.", "ended at"},
      {"cut short, Ukrainian", "uk", Serve::cutShort,
       "Завантаження було неповним, тому файл видалено. Повторіть, щоб завантажити його знову.", "ended at"},
      {"full disk", "en", Serve::fullDisk,
       "Not enough free disk space for this model. Free some space, then retry.", "Not enough storage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    LoopbackHttpServer server;
    QUrl origin = server.url(QStringLiteral("/"));
    if (c.serve == Serve::nothing) {
      // A loopback port that nobody listens on: the connection is refused, as offline.
      QTcpServer probe;
      // The system picks a free port; its number is kept and the port closed again at once.
      ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
      origin.setPort(probe.serverPort());
      probe.close();
    }
    // Captures the origin and not the server, since in the case without a connection the two
    // differ.
    const auto served = [origin](WhisperModel m) {
      m.baseUrl = origin.resolved(QUrl(QStringLiteral("/repo"))).toString();
      m.encoderBytes = 3000;
      m.decoderBytes = 5000;
      m.tokensBytes = 100;
      return m;
    };
    const WhisperModel small = served(model("kb-whisper-small-int8"));
    const Serve serve = c.serve;
    server.setHandler([small, serve](const RecordedRequest& request) {
      const QString name = request.path().section(QLatin1Char('/'), -1);
      if (serve == Serve::refused) return ScriptedResponse{503, {}};
      if (name == small.decoderFile && serve == Serve::cutShort) {
        // The decoder stops after 2500 of its 5000 bytes. The encoder before it arrives whole, so
        // the failure comes in the middle of the model.
        ScriptedResponse cut{200, QByteArray(small.decoderBytes / 2, 'd')};
        cut.omitContentLength = true;  // the body just stops: only the size tells
        return cut;
      }
      if (name == small.encoderFile) return ScriptedResponse{200, QByteArray(small.encoderBytes, 'e')};
      if (name == small.decoderFile) return ScriptedResponse{200, QByteArray(small.decoderBytes, 'd')};
      if (name == small.tokensFile) return ScriptedResponse{200, QByteArray(small.tokensBytes, 't')};
      return ScriptedResponse{404, {}};
    });
    ModelDownloadRepo::Options options;
    options.plainHttpLoopbackOrigins = {origin};
    // The server answers properly in this case; only the writing to disk fails.
    if (c.serve == Serve::fullDisk) options.files = std::make_shared<FullDiskFiles>();
    const QString root = folder.path();
    auto service = downloadingInto(root, std::move(options));
    Recognition r;
    LocalModelDownloadController::Services services = r.services();
    services.isModelDownloaded = [=](WhisperModel m) { return service->isModelDownloaded(served(std::move(m))); };
    services.diskBytes = [=](WhisperModel m) { return service->diskBytes(served(std::move(m))); };
    services.downloadModel = [=](WhisperModel m, ModelDownloadProgress progress, bool force) {
      return service->downloadModel(served(std::move(m)), std::move(progress), force);
    };

    // Set up before the card, so that it catches whatever the download writes to the log.
    LogCapture log;
    Host host(QString::fromLatin1(c.language));
    // The card is always the Swedish one, so the same model is used in each case. The language of
    // the messages comes from the host's catalogue.
    auto* card = new LocalModelDownloadCard(QStringLiteral("sv"), std::move(services), &host.window);
    card->setGeometry(0, 0, 600, 500);
    card->show();
    ASSERT_TRUE(spinUntil([&] { return partOf<QToolButton>(card, kSmallSv, "modelDownloadButton"); }));
    partOf<QToolButton>(card, kSmallSv, "modelDownloadButton")->click();
    // A real connection may take its time to fail, so this wait has a longer limit than the
    // others.
    ASSERT_TRUE(spinUntil([&] { return !textIn(card, kSmallSv, "modelError").isEmpty(); }, 20000));

    EXPECT_EQ(textIn(card, kSmallSv, "modelError"), QString::fromUtf8(c.shown));
    auto* retry = partOf<KvButton>(card, kSmallSv, "modelRetryButton");
    ASSERT_TRUE(retry);
    EXPECT_TRUE(spinUntil([&] { return retry->isVisible(); }));
    // Nothing on the screen names the exception or the address; the log does.
    for (const QLabel* label : card->findChildren<QLabel*>()) {
      // The loop covers each label of the card and not just the error, as the detail could also
      // slip into the status line or a badge.
      EXPECT_FALSE(label->text().contains(u"Exception")) << label->text().toStdString();
      EXPECT_FALSE(label->text().contains(u"127.0.0.1")) << label->text().toStdString();
    }
    EXPECT_TRUE(host.messenger->currentText().isEmpty());
    const QString logged = log.messages().join(u'\n');
    EXPECT_TRUE(logged.contains(QString::fromUtf8(c.logged))) << logged.toStdString();
    // No file of the model is left cut short, under its own name or as a part file.
    QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
    // The walk goes through the subfolders too. Files that arrived whole, such as the encoder in
    // the cut-short case, may stay; part files may not.
    while (files.hasNext()) {
      const QFileInfo file(files.next());
      EXPECT_FALSE(file.fileName().endsWith(u".part")) << file.filePath().toStdString();
      // A decoder under its final name is accepted only at its full size. The half of 2500 bytes
      // must not be taken for a finished file later.
      if (file.fileName() == small.decoderFile) {
        EXPECT_EQ(file.size(), small.decoderBytes) << "a cut decoder stayed on disk";
      }
    }
    // However the download failed, the service must not count the model as present, or it would be
    // offered for use.
    EXPECT_FALSE(runTask(service->isModelDownloaded(small)));
  }
}

// Right to left, the status line (which starts with the size's Latin unit) still reads right to
// left, with the size kept whole as one left-to-right piece.
TEST(LocalModelDownloadCard, AStatusLineStaysRightToLeftInArabic) {
  Host host(QStringLiteral("ar"));
  // Set before the card is made, so that the card takes the direction over from the window.
  host.window.setLayoutDirection(Qt::RightToLeft);
  Recognition r;
  LocalModelDownloadCard* card = host.card(QStringLiteral("en"), r);
  ASSERT_TRUE(card->isRightToLeft());
  ASSERT_TRUE(spinUntil([&] { return partOf<QToolButton>(card, kTurbo, "modelDownloadButton"); }));
  const QString status = textIn(card, kTurbo, "modelStatus");
  // QString judges by the first character with a strong direction. A status that began with the
  // Latin unit would count as left to right, so a right-to-left character has to come before it.
  EXPECT_TRUE(status.isRightToLeft()) << status.toStdString();
  const WhisperModel turbo = model("whisper-turbo-int8");
  // Nothing is on disk here, so the size shown is the catalogue's: encoder, decoder and the token
  // file.
  const QString size = modelDownloadSizeLabel(turbo.encoderBytes + turbo.decoderBytes +
                                              LocalModelDownloadController::kTokensBytes);
  // U+202A opens a left-to-right piece and U+202C ends it. Between them the number and its unit
  // keep their order within the Arabic line.
  EXPECT_TRUE(status.contains(QChar(0x202A) + size + QChar(0x202C))) << status.toStdString();
}

}  // namespace local_model_download_card_test
