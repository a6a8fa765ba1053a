// The cloud recording pane over scripted collaborators: the change callback of its refreshes, the
// frame it builds by the recording's state, linking a patient (loading the patients by mode,
// storing the link before telling the tab), exporting and deleting, a play that fails; and the
// patient picker.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>

#include "base/errors/backend_failure.h"
#include "recordings/views/recording_detail_pane.h"
#include "recordings/views/recording_patient_picker_sheet.h"
#include "recordings/views/recordings_audio_strip.h"
#include "recordings/views/recordings_detail_chrome.h"
#include "recordings/views/recording_view_rig.h"
#include "support/async_test.h"
#include "support/detached_work.h"
#include "support/fake_timers.h"
#include "support/host_audio_player.h"
#include "support/host_microphone.h"
#include "support/silent_audio_player_port.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_detail_pane_test {

using Pane = RecordingDetailPane;

namespace {

// Also the text the eyebrow must show when the date is unknown, so the eyebrow test compares
// against this very constant.
const QString kFile = QStringLiteral("recording_20250102_093000.m4a");

using recording_view_rig::ownPatient;

// What the collaborators answer and what they were asked.
struct Script : recording_view_rig::PatientScript {
  // Copied at each fetch, so a test can change it between two refreshes and the next one sees the
  // new texts.
  RecordingDetailTexts texts;
  int fetches = 0;
  QString mode = QStringLiteral("DizoduRorari");
  bool saveAnswer = true;
  // Checked before saveAnswer is read: with both set, the save throws and the answer plays no
  // part.
  bool saveThrows = false;
  // One list for collaborator calls and pane callbacks alike, so that comparing it checks their
  // order too. Fetches and deletions are not in it; they have counters of their own. "deleted" is
  // the pane's callback, not the call that deletes.
  QStringList events;  // "save", "changed", "deleted", "share …"
  bool confirm = true;
  bool shareThrows = false;
  bool deleteAnswer = true;
  bool deleteThrows = false;
  int deletes = 0;
  std::function<std::unique_ptr<RecordingDetailAudioPlayerPort>()> player;  // a silent one when empty
  std::optional<RecordingAudioSource> audioSource;                           // none: no audio
  std::optional<RecordingDetailAudioController::Functions> audio;            // the rig's when empty
};

// What a player reports, sent by the test.
struct AudioReports {
  // The test adds to these controllers while the pane's player hands out their streams. Both ends
  // hold the struct through a shared_ptr, so it outlives whichever lets go first.
  StreamController<std::chrono::milliseconds> duration;
  StreamController<std::chrono::milliseconds> position;
  StreamController<AudioPlayerState> state;
};

// Replaces the three report streams and leaves the rest to the silent port, so what the pane
// learns of playback is what a test adds to the controllers.
struct ReportingAudioPlayerPort : SilentAudioPlayerPort {
  explicit ReportingAudioPlayerPort(std::shared_ptr<AudioReports> r) : reports(std::move(r)) {}
  Stream<std::chrono::milliseconds> onDurationChanged() override { return reports->duration.stream(); }
  Stream<std::chrono::milliseconds> onPositionChanged() override { return reports->position.stream(); }
  Stream<AudioPlayerState> onPlayerStateChanged() override { return reports->state.stream(); }
  std::shared_ptr<AudioReports> reports;
};

// A window with one pane in it, wired to a Script. The services keep a raw pointer to the script,
// so the Script has to be declared before the Host and outlive it. The pane is created with the
// window as its parent and is not deleted here.
struct Host {
  QWidget window;
  SnackMessenger* snacks;
  Pane* pane = nullptr;
  FakeTimers timers;

  // script.audio and script.player are looked at once, here, so a test sets them before it builds
  // the Host. The service lambdas below read their answers through the pointer when called, so
  // those may still be changed afterwards.
  explicit Host(Script& script, RecordingItem item) {
    snacks = recording_view_rig::prepareWindow(window, {900, 800});
    Pane::Services s;
    Script* sc = &script;
    this->script = sc;
    // The pointer is captured by value, but a coroutine lambda's captures live in its closure and
    // not in the coroutine's frame. The closures stay alive because the services are moved into
    // the pane.
    s.fetchTexts = [sc](QString, qint64) -> Task<std::optional<RecordingDetailTexts>> {
      ++sc->fetches;
      RecordingDetailTexts texts = sc->texts;  // a copy: the script keeps its texts
      co_return texts;
    };
    s.resolveAudio = [sc](QString) -> Task<std::optional<RecordingAudioSource>> {
      std::optional<RecordingAudioSource> source = sc->audioSource;  // a copy: the script keeps it
      co_return source;
    };
    s.cloudAvailable = [] { return true; };
    // No test here advances these timers; a further refresh is started by hand with
    // files()->refresh().
    s.timers = timers.factory();
    s.audio = script.audio ? *script.audio : recording_view_rig::silentAudio();
    s.player = script.player ? script.player : recording_view_rig::silentPlayer();
    s.odontogram = recording_view_rig::emptyChart();
    s.integrationMode = [sc] { return sc->mode; };
    recording_view_rig::answerPatients(s, sc);
    s.savePatientLink = [sc](QString, PatientSelectionRecord) -> Task<bool> {
      // Logged before the failure is thrown, so a save that fails still leaves "save" in the list.
      // The failed link cases count on that to show the save was tried.
      sc->events << QStringLiteral("save");
      if (sc->saveThrows) throw AppException(QStringLiteral("storage unavailable"));
      co_return sc->saveAnswer;
    };
    s.confirmDelete = [sc](QWidget*, QString) -> Task<bool> { co_return sc->confirm; };
    s.deleteArtifacts = [sc](QString) -> Task<bool> {
      // Counted before the throw: a deletion that fails part-way counts as 1, one never attempted
      // as 0.
      ++sc->deletes;
      if (sc->deleteThrows) throw AppException(QStringLiteral("permission denied"));
      co_return sc->deleteAnswer;
    };
    s.sharePdf = [sc](QString note, QString file, QString patient, QString date, QString title) -> Task<void> {
      // The five arguments become one entry, split by '|', so a single string comparison checks
      // every argument and its position.
      sc->events << QStringList{QStringLiteral("share"), note, file, patient, date, title}.join(u'|');
      if (sc->shareThrows) throw AppException(QStringLiteral("no printer"));
      co_return;
    };
    Pane::Callbacks callbacks;
    // Goes into the same list as "save", which is what lets a test prove that the link was stored
    // before the tab heard of it.
    callbacks.onChanged = [sc] { sc->events << QStringLiteral("changed"); };
    callbacks.onDeleted = [sc] { sc->events << QStringLiteral("deleted"); };
    pane = new Pane(std::make_shared<RecordingItem>(std::move(item)), std::move(callbacks), std::move(s), &window);
    pane->resize(window.size());
    window.show();
  }

  // Waits for the first refresh to be shown.
  bool loaded() const {
    // Two things are awaited: the text files have stopped loading, and the pane has moved its body
    // off the loading state. The first alone would let a test read a frame that does not yet show
    // the result.
    return spinUntil([this] { return !pane->files()->loading() && pane->body() != Pane::Body::loading; });
  }
  // Waits for the first refresh and forgets what it told the tab (the sample texts need not match
  // the row's flags).
  bool ready() const {
    // The result is returned and not asserted, because a gtest ASSERT needs a void function;
    // callers wrap this in ASSERT_TRUE. A test that looks at the events of the first refresh must
    // call loaded() instead, since the list is emptied here.
    const bool shown = loaded();
    script->events.clear();
    return shown;
  }
  QString snack() const { return snacks->currentText(); }
  // Not owned; ready() needs it to clear the events.
  Script* script = nullptr;
};

// The date and file name are fixed, so the expected labels can be written out. Leaving out patient
// and personalId gives an unlinked recording.
RecordingItem itemOf(bool inCloud, bool hasTranscript, bool hasSummary, const char* patient = "",
                     const char* personalId = "") {
  return RecordingItem{.fileName = kFile,
                       .date = QDateTime(QDate(2025, 1, 2), QTime(9, 30)),
                       .inCloud = inCloud,
                       .hasTranscript = hasTranscript,
                       .hasSummary = hasSummary,
                       .patientName = QString::fromUtf8(patient),
                       .personalId = QString::fromLatin1(personalId)};
}

}  // namespace

// The row starts with transcript yes, summary no, and the first texts agree, so nothing is
// reported. Adding a summary turns hasSummary from false to true and gives one "changed"; a
// further refresh with the same texts must add none.
TEST(RecordingDetailPane, TellsTheTabOnlyWhenARefreshChangesTheTextFlags) {
  Script script;
  script.texts.transcript = QStringLiteral("Patient has caries on 46.");
  Host host(script, itemOf(true, true, false));
  ASSERT_TRUE(host.loaded());
  // An event that must not come cannot be waited for, so the list has to stay empty for a while.
  // This is why the test used loaded(): ready() would have wiped the evidence.
  EXPECT_TRUE(holdsFor(50, [&] { return script.events.isEmpty(); })) << "the flags are those the row had";

  script.texts.summary = QStringLiteral("Caries 46.");
  runTask(host.pane->files()->refresh());
  // Compares the whole list, so a stray second entry would not be accepted as success.
  ASSERT_TRUE(spinUntil([&] { return script.events == QStringList{QStringLiteral("changed")}; }));
  EXPECT_TRUE(host.pane->item().hasSummary);
  ASSERT_TRUE(spinUntil([&] { return host.pane->body() == Pane::Body::summary; }));

  runTask(host.pane->files()->refresh());
  // The entry from the refresh before is still in the list, so "nothing new" means a size that
  // stays at 1.
  EXPECT_TRUE(holdsFor(50, [&] { return script.events.size() == 1; })) << "a polled refresh with the same flags";
}

// Playback reports arrive often, so they must not rebuild the frame, which would throw the reader
// back from where they had scrolled to. The test compares the frame, the build count and the
// scroll position before and after.
TEST(RecordingDetailPane, AudioReportsChangeOnlyTheAudioStripAndKeepTheBodyWhereItWas) {
  Script script;
  QStringList lines;
  // Enough lines to overflow a window 800 pixels high; without a scroll range there would be no
  // position to lose.
  for (int i = 1; i <= 150; ++i) lines << QStringLiteral("Finding %1.").arg(i);
  script.texts.transcript = QStringLiteral("Transcript.");
  script.texts.summary = lines.join(u'\n');
  auto reports = std::make_shared<AudioReports>();
  script.player = [reports] { return std::unique_ptr<RecordingDetailAudioPlayerPort>(new ReportingAudioPlayerPort(reports)); };
  Host host(script, itemOf(true, true, true));
  ASSERT_TRUE(host.ready());
  ASSERT_TRUE(spinUntil([&] { return host.pane->body() == Pane::Body::summary; }));
  // A QPointer turns null when its widget is destroyed, so a rebuilt frame is noticed even if the
  // new one were to land at the same address.
  const QPointer<RecordingsDetailChrome> frame = host.pane->chrome();
  const QPointer<QScrollBar> bar = frame->bodyScroll()->verticalScrollBar();
  // Until the text is laid out the maximum is 0, and setValue would be clamped to 0. The final
  // comparison would then hold without proving anything.
  ASSERT_TRUE(spinUntil([&] { return bar->maximum() > 0; }));
  // The middle, so that a jump to the top or to the bottom both show up.
  bar->setValue(bar->maximum() / 2);
  const int scrolled = bar->value();
  // Taken after all the waiting above, so that builds belonging to the first load are not counted
  // against the reports.
  const int builds = host.pane->builds();

  reports->state.add(AudioPlayerState::playing);
  reports->duration.add(std::chrono::milliseconds(90000));
  // Positions of 1000, 2000 and 3000 ms against a duration of 90000 ms end as "00:03 / 01:30".
  // Waiting for the last text makes sure that all the reports have been handled.
  for (int second = 1; second <= 3; ++second) reports->position.add(std::chrono::milliseconds(second * 1000));
  // Looked up anew at each use instead of being kept, and null if the frame holds another kind of
  // widget in that place.
  const auto strip = [&] { return qobject_cast<RecordingsAudioStrip*>(host.pane->chrome()->audioStrip()); };
  ASSERT_TRUE(spinUntil([&] { return strip() && strip()->timeText() == QStringLiteral("00:03 / 01:30"); }));
  ASSERT_NE(strip()->playButton(), nullptr);
  EXPECT_TRUE(strip()->playButton()->isPlaying());
  EXPECT_EQ(host.pane->chrome(), frame.data()) << "the frame was built anew";
  EXPECT_EQ(host.pane->builds(), builds);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->value(), scrolled);
}

// Both panes share one Script, which works because neither checks the events. The title is a
// placeholder for as long as no patient is linked.
TEST(RecordingDetailPane, OffersLinkPatientFirstOnlyWhileUnlinked) {
  Script script;
  Host unlinked(script, itemOf(true, true, true));
  ASSERT_TRUE(unlinked.ready());
  ASSERT_NE(unlinked.pane->linkButton(), nullptr);
  EXPECT_EQ(unlinked.pane->linkButton()->props().label, QStringLiteral("Link patient"));
  EXPECT_TRUE(unlinked.pane->chrome()->titleLine()->isPlaceholder());

  Host linked(script, itemOf(true, true, true, "Anna Berg", "19800101-1234"));
  ASSERT_TRUE(linked.ready());
  EXPECT_EQ(linked.pane->linkButton(), nullptr);
  EXPECT_FALSE(linked.pane->chrome()->titleLine()->isPlaceholder());
}

// With inCloud false the text tabs stay busy even though a transcript has been fetched: the upload
// state outranks the texts. The teeth tab does not depend on the upload and opens at once.
TEST(RecordingDetailPane, AnUploadingRecordingWaitsOnItsTextTabsButShowsTheChart) {
  Script script;
  script.texts.transcript = QStringLiteral("Already transcribed.");
  Host host(script, itemOf(false, false, false));
  ASSERT_TRUE(host.ready());
  for (const char* tab : {"summary", "transcript"}) {
    host.pane->selectTab(QString::fromLatin1(tab));
    ASSERT_TRUE(spinUntil([&] { return host.pane->body() == Pane::Body::busy; })) << tab;
    EXPECT_EQ(host.pane->busyTitle(), QStringLiteral("Uploading audio…")) << tab;
  }
  host.pane->selectTab(QStringLiteral("teeth"));
  ASSERT_TRUE(spinUntil([&] { return host.pane->body() == Pane::Body::teeth; }));
  EXPECT_NE(host.pane->teethTab(), nullptr);
}

TEST(RecordingDetailPane, AFailedExportSaysSo) {
  Script script;
  script.texts.transcript = QStringLiteral("Patient has caries on 46.");
  // Needed to reach the share call at all: with a blank summary the export ends earlier, with the
  // "Nothing to export" message.
  script.texts.summary = QStringLiteral("Caries 46.");
  script.shareThrows = true;
  Host host(script, itemOf(true, true, true));
  ASSERT_TRUE(host.ready());
  runTask(host.pane->exportPdf());
  EXPECT_EQ(host.snack(), QStringLiteral("PDF export failed — please try again."));
}

// The strip has no room for a message: a play that fails (here on a computer without a sound output,
// through the host's real audio-player plugin) is said in a snack.
TEST(RecordingDetailPane, APlayWithoutASoundOutputSaysThatNothingCanBePlayed) {
  const SpokenWav spoken(QStringLiteral("Caries on tooth forty six."));
  ASSERT_TRUE(spoken.ready());
  const QString wav = spoken.path();
  HostAudioPlayerPlugin plugin;
  WithoutSoundOutput silent(spoken.server());
  ASSERT_TRUE(silent.gone());

  Script script;
  script.texts.summary = QStringLiteral("Caries 46.");
  // The address is never fetched, as preparePlayback below answers with the local file. It is
  // there so that the pane gets a download URL, which the test waits for before it clicks play.
  script.audioSource = RecordingAudioSource{QStringLiteral("u1/audio/visit.wav"), QStringLiteral("https://x/visit.wav")};
  RecordingDetailAudioController::Functions audio = recording_view_rig::silentAudio();
  audio.preparePlayback = [wav](std::optional<RecordingAudioSource>, QString, std::optional<QString>,
                                std::chrono::milliseconds, std::function<void(double)>) -> Task<QString> {
    co_return wav;
  };
  // The whole set of repo functions is built from empty collaborators just to take its
  // playbackErrorText. The rest is discarded, so the null repository is not used for playback.
  audio.playbackErrorText = RecordingDetailAudioController::repoFunctions(
                                nullptr, {}, {}, [] { return QStringLiteral("Nothing can be played."); })
                                .playbackErrorText;
  script.audio = audio;
  script.player = [] { return std::make_unique<PlatformRecordingDetailAudioPlayer>(); };
  // Held by pointer so that it can be destroyed before the plugin, which as an earlier local would
  // otherwise still have to wait for the end of the scope.
  auto host = std::make_unique<Host>(script, itemOf(true, true, true));
  ASSERT_TRUE(host->ready());
  ASSERT_TRUE(spinUntil([&] { return host->pane->audio()->downloadUrl().has_value(); }));
  const auto strip = [&] { return qobject_cast<RecordingsAudioStrip*>(host->pane->chrome()->audioStrip()); };
  ASSERT_TRUE(spinUntil([&] { return strip() && strip()->playButton(); }));
  strip()->playButton()->click();
  // A longer limit than elsewhere, because here a real player has to try and fail.
  ASSERT_TRUE(spinUntil([&] { return host->snack() == QStringLiteral("Nothing can be played."); }, 30000));
  // After the failure the button must leave its loading state, or the user could not try again.
  ASSERT_TRUE(spinUntil([&] { return strip() && strip()->playButton() && !strip()->playButton()->isLoading(); }));
  EXPECT_FALSE(strip()->playButton()->isPlaying());
  // The pane gives its player back while the host's plugin is still there to answer.
  host.reset();
  EXPECT_TRUE(detachedWorkEnded());
}

TEST(RecordingDetailPane, ShowsATranscriptAsItsParagraphs) {
  // Covers the awkward separators in one text: blank lines in a row, CRLF line ends, spaces around
  // "Two." and a trailing newline. None of them may yield an empty paragraph or stray spaces.
  EXPECT_EQ(Pane::transcriptParagraphs(QStringLiteral("One.\n\n  Two. \r\n\r\n\nThree.\n")),
            (QStringList{QStringLiteral("One."), QStringLiteral("Two."), QStringLiteral("Three.")}));
  EXPECT_TRUE(Pane::transcriptParagraphs(QStringLiteral(" \n \n")).isEmpty());
}

TEST(RecordingDetailPane, EyebrowIsTheDateOrTheFileNameForAnUnknownDate) {
  // Given explicitly, so the expected day and month names do not depend on the language of the
  // computer.
  const QLocale english(QLocale::English, QLocale::UnitedKingdom);
  RecordingItem item = itemOf(true, true, true);
  EXPECT_EQ(Pane::eyebrowText(item, english), QStringLiteral("Thu 2 Jan, 2025 · 09:30"));
  // The start of the epoch counts as an unknown date, although it is a valid QDateTime; the
  // eyebrow then falls back to the file name.
  item.date = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
  EXPECT_EQ(Pane::eyebrowText(item, english), kFile);
  EXPECT_EQ(recordingsDayLabel(QDate(2025, 1, 2), english), QStringLiteral("Thu 2 Jan"));
}

// Runs each mode signed in and signed out, and two load failures. Signed out, the modes differ:
// the journal still opens its picker, with no patients in it, while the own register shows a
// message and opens none.
TEST(RecordingDetailPane, LinkPatientLoadsThePatientsOfTheMode) {
  struct Case {
    const char* name;
    const char* mode;
    bool signedIn;
    std::exception_ptr failure;
    // Zero and none are different results: 0 is a picker opened on an empty list.
    std::optional<int> offered;  // none: the picker does not open
    const char* snack;
  };
  // The code is what counts: "auth-rejected" leads to the expired-session message, another code
  // such as "unavailable" to the general one.
  const auto rejected = std::make_exception_ptr(BackendFailure(QStringLiteral("tolbek.fetchAllPatients"),
                                                               QStringLiteral("auth-rejected")));
  const auto other = std::make_exception_ptr(BackendFailure(QStringLiteral("tolbek.fetchAllPatients"),
                                                            QStringLiteral("unavailable")));
  const std::vector<Case> cases{
      {"journal", "Tolbek", true, nullptr, 2, ""},
      {"own register", "DizoduRorari", true, nullptr, 1, ""},
      {"journal signed out", "Tolbek", false, nullptr, 0, ""},
      {"own register signed out", "DizoduRorari", false, nullptr, std::nullopt, "Sign in to load patients"},
      {"session refused", "Tolbek", true, rejected, std::nullopt, "Your session has expired. Please sign in again."},
      {"other failure", "DizoduRorari", true, other, std::nullopt, "Failed to load patients"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.mode = QString::fromLatin1(c.mode);
    // Both registers are filled in every signed-in case, the journal with 2 patients and the own
    // one with 1, so the number offered tells which of them was loaded.
    script.journal = c.signedIn ? std::optional(QList{ownPatient("Anna", "Berg", "1"), ownPatient("Bo", "Ek", "2")})
                                : std::nullopt;
    script.own = c.signedIn ? std::optional(QList{PatientPickerRecord{.id = QStringLiteral("p9"),
                                                                      .fullName = QStringLiteral("Cia Dahl"),
                                                                      .personalId = QStringLiteral("3"),
                                                                      .firstName = QStringLiteral("Cia"),
                                                                      .lastName = QStringLiteral("Dahl")}})
                            : std::nullopt;
    script.loadFailure = c.failure;
    Host host(script, itemOf(true, true, true));
    ASSERT_TRUE(host.ready());
    runTask(host.pane->linkPatient());
    if (c.offered) {
      ASSERT_TRUE(script.offered.has_value());
      EXPECT_EQ(script.offered->size(), *c.offered);
    } else {
      EXPECT_FALSE(script.offered.has_value());
    }
    EXPECT_EQ(host.snack(), QString::fromUtf8(c.snack));
    if (QStringLiteral("own register") == QString::fromLatin1(c.name)) {
      EXPECT_EQ(script.offered->first().displayName(), QStringLiteral("Cia Dahl"));
      // The register's id "p9" has to survive the conversion into a selection record, where it is
      // found under "patientId" in the raw data.
      EXPECT_EQ(script.offered->first().raw.value(QStringLiteral("patientId")).toString(), QStringLiteral("p9"));
    }
    EXPECT_TRUE(script.events.isEmpty()) << "nothing was chosen";
    EXPECT_TRUE(host.pane->item().patientName.isEmpty());
  }
}

// A link can fail in two ways, by a false answer or by an exception, and both must end alike: item
// still unlinked, one message, tab not told.
TEST(RecordingDetailPane, LinkPatientStoresTheLinkBeforeTellingTheTabAndUndoesAFailedOne) {
  struct Case {
    const char* name;
    bool answer;
    bool throws;
  };
  for (const Case& c : {Case{"stored", true, false}, Case{"signed out", false, false}, Case{"storage failure", true, true}}) {
    SCOPED_TRACE(c.name);
    Script script;
    script.journal = QList{ownPatient("Anna", "Berg", "19800101-1234")};
    script.mode = QStringLiteral("Tolbek");
    // The scripted picker answers with this patient at once, without a sheet being opened.
    script.pick = script.journal->first();
    script.saveAnswer = c.answer;
    script.saveThrows = c.throws;
    Host host(script, itemOf(true, true, true));
    ASSERT_TRUE(host.ready());
    runTask(host.pane->linkPatient());
    // The storage failure case has answer true as well, so the answer alone does not say whether
    // the link was stored.
    const bool stored = c.answer && !c.throws;
    if (stored) {
      EXPECT_EQ(script.events, (QStringList{QStringLiteral("save"), QStringLiteral("changed")}));
      EXPECT_EQ(host.pane->item().patientName, QStringLiteral("Anna Berg"));
      EXPECT_EQ(host.pane->item().personalId, QStringLiteral("19800101-1234"));
      // The button goes with a later rebuild of the frame, not within linkPatient(), hence the
      // wait.
      ASSERT_TRUE(spinUntil([&] { return host.pane->linkButton() == nullptr; }));
      EXPECT_EQ(host.snack(), QString());
    } else {
      EXPECT_EQ(script.events, QStringList{QStringLiteral("save")}) << "the tab is not told";
      EXPECT_EQ(host.pane->item().patientName, QString());
      EXPECT_EQ(host.pane->item().personalId, QString());
      EXPECT_EQ(host.snack(), QStringLiteral("Could not link the patient — please try again."));
      ASSERT_TRUE(spinUntil([&] { return host.pane->linkButton() != nullptr; }));
    }
  }
}

// The tab hears of a deletion only when it was confirmed and answered with true. Declining stops
// before the service is called; a false answer means one call but neither message nor event; an
// exception gives the error message.
TEST(RecordingDetailPane, DeleteReportsItsOutcome) {
  struct Case {
    const char* name;
    bool confirm;
    bool answer;
    bool throws;
    int deletes;
    const char* snack;
    bool deleted;
  };
  const Case cases[] = {
      {"deleted", true, true, false, 1, "Recording deleted", true},
      {"declined", false, true, false, 0, "", false},
      {"signed out", true, false, false, 1, "", false},
      {"storage failure part-way", true, true, true, 1, "Could not delete the recording — please try again.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.confirm = c.confirm;
    script.deleteAnswer = c.answer;
    script.deleteThrows = c.throws;
    Host host(script, itemOf(true, true, true));
    ASSERT_TRUE(host.ready());
    runTask(host.pane->confirmDelete());
    EXPECT_EQ(script.deletes, c.deletes);
    EXPECT_EQ(host.snack(), QString::fromUtf8(c.snack));
    EXPECT_EQ(script.events.contains(QStringLiteral("deleted")), c.deleted);
  }
}

TEST(RecordingDetailPane, ExportsTheTrimmedSummaryOrSaysThereIsNothing) {
  Script script;
  script.texts.transcript = QStringLiteral("t");
  // Not empty but blank: the check has to be made on the trimmed text, and nothing may reach
  // sharePdf.
  script.texts.summary = QStringLiteral("   ");
  Host blank(script, itemOf(true, true, true));
  ASSERT_TRUE(blank.ready());
  runTask(blank.pane->exportPdf());
  EXPECT_EQ(blank.snack(), QStringLiteral("Nothing to export for \"Summary\"."));
  EXPECT_TRUE(script.events.isEmpty());

  Script named;
  named.texts.summary = QStringLiteral("  Caries 46.  ");
  RecordingItem item = itemOf(true, true, true);
  // Replaces the usual name to show how the export uses it: "visit.m4a" becomes
  // "summary_visit.m4a.pdf", keeping the old extension, and the recording line carries the file
  // name although the item has a date.
  item.fileName = QStringLiteral("visit.m4a");
  Host host(named, item);
  ASSERT_TRUE(host.ready());
  runTask(host.pane->exportPdf());
  EXPECT_EQ(named.events, QStringList{QStringLiteral(
                              "share|Caries 46.|summary_visit.m4a.pdf|Patient: (Unknown patient)|Recording: visit.m4a|Summary")});
}

TEST(RecordingDetailPane, LinkPatientThroughItsOwnPickerSheetStoresTheChosenPatient) {
  Script script;
  script.mode = QStringLiteral("Tolbek");
  script.journal = QList{ownPatient("Anna", "Berg", "19800101-1234"), ownPatient("Bo", "Ek", "19900101-5678")};
  script.realPicker = true;
  Host host(script, itemOf(true, true, true));
  ASSERT_TRUE(host.ready());
  bool done = false;
  // linkPatient() does not finish until the sheet is answered, so it runs detached while the test
  // operates the sheet. The lambda takes its pointers as parameters because these are copied into
  // the coroutine's frame; captures would be gone with the temporary closure.
  detach([](Pane* pane, bool* finished) -> Task<void> {
    co_await pane->linkPatient();
    *finished = true;
  }(host.pane, &done), "test link patient");
  RecordingDetailPatientPickerSheet* sheet = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (sheet = host.window.findChild<RecordingDetailPatientPickerSheet*>()) != nullptr; }));
  sheet->search()->setText(QStringLiteral("ek"));
  // The index counts the filtered entries: after "ek" Bo Ek is at 0, though he is second in the
  // full list. Choosing Anna here would mean the filter was ignored.
  sheet->chooseShown(0);
  sheet->saveButton()->click();
  ASSERT_TRUE(spinUntil([&] { return done; }));
  EXPECT_EQ(script.events, (QStringList{QStringLiteral("save"), QStringLiteral("changed")}));
  EXPECT_EQ(host.pane->item().patientName, QStringLiteral("Bo Ek"));
  // The sheet may be removed a little after the link is done, so its absence is awaited.
  EXPECT_TRUE(spinUntil([&] { return host.window.findChild<RecordingDetailPatientPickerSheet*>() == nullptr; }));
}

// Uses the sheet without a pane. Each click on save adds one entry to the list, so the test can
// check both how often the callback ran and what it was given.
TEST(RecordingDetailPatientPickerSheet, FiltersChoosesAndSaves) {
  QWidget window;
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
  std::vector<std::optional<PatientSelectionRecord>> saved;
  auto* sheet = new RecordingDetailPatientPickerSheet(
      {ownPatient("Anna", "Berg", "19800101-1234"), ownPatient("Bo", "Ek", "19900101-5678")},
      [&](std::optional<PatientSelectionRecord> chosen) { saved.push_back(std::move(chosen)); }, &window);

  // Save without a choice hands back nothing.
  sheet->saveButton()->click();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_FALSE(saved.back().has_value());

  // Spaces around the search and its case must not matter: " ANNA " still finds Anna Berg.
  sheet->search()->setText(QStringLiteral(" ANNA "));
  EXPECT_EQ(sheet->shownEntries(), QStringList{QStringLiteral("Anna Berg (SSN: 19800101-1234)")});
  sheet->chooseShown(0);

  // A chosen record the search hides stays chosen.
  sheet->search()->setText(QStringLiteral("ek"));
  EXPECT_EQ(sheet->shownEntries(), QStringList{QStringLiteral("Bo Ek (SSN: 19900101-5678)")});
  sheet->search()->setText(QStringLiteral("nobody"));
  EXPECT_TRUE(sheet->shownEntries().isEmpty());
  EXPECT_TRUE(sheet->showsNoResults());
  sheet->saveButton()->click();
  ASSERT_EQ(saved.size(), 2u);
  ASSERT_TRUE(saved.back().has_value());
  // The list shown was empty at the time of saving, so the result comes from the remembered choice
  // and not from what is visible.
  EXPECT_EQ(saved.back()->displayName(), QStringLiteral("Anna Berg"));
}

// The message depends on there being no entries to show, not on a search having been typed.
TEST(RecordingDetailPatientPickerSheet, AnEmptyListSaysNoResults) {
  QWidget window;
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
  auto* sheet = new RecordingDetailPatientPickerSheet({}, [](std::optional<PatientSelectionRecord>) {}, &window);
  EXPECT_TRUE(sheet->showsNoResults());
}

}  // namespace recording_detail_pane_test
