// How a failed model download is told: each failure type of the download path maps to one kind
// (no connection, refused, no space, incomplete, other), each kind has a sentence of its own in
// every language, and the voice enrolment's failed speaker-model download shows that sentence
// (never the exception's words) with its accept button turned into "Retry".
#include <gtest/gtest.h>

#include <QSet>
#include <stdexcept>

#include "cloud/http/http_exchange.h"
#include "recording/enrollment_fakes.h"
#include "recording/model_download_failure.h"
#include "recording/model_download_repo.h"
#include "recording/part_file_writer.h"
#include "recording/views/model_download_failure_text.h"
#include "recording/views/voice_enrollment_steps.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace model_download_failure_test {

using namespace enrollment_fakes;

// Feeds the classifier one error of each sort, wrapped as an exception_ptr. The type alone does
// not decide: a ModelDownloadError is split by its own kind and a FileSystemError by its system
// code.
TEST(ModelDownloadFailure, EachFailureOfTheDownloadPathHasItsKind) {
  const QUrl address(QStringLiteral("https://models.example.com/repo/encoder.onnx"));
  struct Case {
    const char* name;
    std::exception_ptr error;
    ModelDownloadFailure kind;
  };
  // A time-out counts as offline, like an unknown host, and a file the library refuses counts as
  // incomplete. Code 28 means no space, while code 13 from the same exception type falls to
  // `other`. A null pointer must be accepted too, and also gives `other`.
  const Case cases[] = {
      {"unknown host",
       std::make_exception_ptr(HttpTransportException(QNetworkReply::HostNotFoundError, address, "Host not found")),
       ModelDownloadFailure::offline},
      {"silence", std::make_exception_ptr(HttpTransportException(QNetworkReply::TimeoutError, address, "timed out")),
       ModelDownloadFailure::offline},
      {"HTTP status",
       std::make_exception_ptr(ModelDownloadError(ModelDownloadError::Kind::refused, QStringLiteral("HTTP 503"))),
       ModelDownloadFailure::refused},
      {"body cut short",
       std::make_exception_ptr(ModelDownloadError(ModelDownloadError::Kind::incomplete, QStringLiteral("ended at"))),
       ModelDownloadFailure::incomplete},
      {"library refused the file", std::make_exception_ptr(DamagedModelError(QStringLiteral("bad model"))),
       ModelDownloadFailure::incomplete},
      {"no room before", std::make_exception_ptr(NotEnoughStorageException(2000, 1000, QStringLiteral("Small"))),
       ModelDownloadFailure::noSpace},
      {"disk full while writing",
       std::make_exception_ptr(FileSystemError::fromErrno(QStringLiteral("Write"), QStringLiteral("/m/e.part"), 28)),
       ModelDownloadFailure::noSpace},
      {"folder not writable",
       std::make_exception_ptr(FileSystemError::fromErrno(QStringLiteral("Open"), QStringLiteral("/m/e.part"), 13)),
       ModelDownloadFailure::other},
      {"anything else", std::make_exception_ptr(std::runtime_error("boom")), ModelDownloadFailure::other},
      {"nothing", std::exception_ptr(), ModelDownloadFailure::other},
  };
  for (const Case& c : cases) EXPECT_EQ(modelDownloadFailureOf(c.error), c.kind) << c.name;
}

// A new kind has to be added to this list by hand, and to the expected count below; the compiler
// does not ask for it.
TEST(ModelDownloadFailure, EveryKindHasItsOwnSentenceInEveryLanguage) {
  const ModelDownloadFailure kinds[] = {ModelDownloadFailure::offline, ModelDownloadFailure::refused,
                                        ModelDownloadFailure::noSpace, ModelDownloadFailure::incomplete,
                                        ModelDownloadFailure::other};
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    const auto l10n = lookupAppLocalizations(QString::fromLatin1(language));
    // The set starts empty for each language, so sentences are compared only within one language.
    QSet<QString> texts;
    for (ModelDownloadFailure kind : kinds) {
      const QString text = modelDownloadFailureText(kind, *l10n);
      EXPECT_FALSE(text.isEmpty()) << language;
      // The sentence is for the user, so neither an exception's name nor an address may show
      // through.
      EXPECT_FALSE(text.contains(u"Exception") || text.contains(u"http")) << text.toStdString();
      texts.insert(text);
    }
    // Equal sentences fall together in the set: two kinds with the same text would leave 4
    // entries.
    EXPECT_EQ(texts.size(), 5) << language << ": two kinds read the same";
  }
  const auto english = lookupAppLocalizations(QStringLiteral("en"));
  EXPECT_EQ(modelDownloadFailureText(ModelDownloadFailure::offline, *english),
            "No connection to the download server. Check the internet connection, then retry.");
}

// Follows one failure from the controller to the button, then lets the second consent succeed on
// the same controller.
TEST(ModelDownloadFailure, AFailedSpeakerModelDownloadIsToldByItsKindAndTheAcceptButtonRetries) {
  auto profile = std::make_shared<ProfileLog>();
  // With the model absent, giving consent has to download it before the takes can begin.
  profile->modelPresent = false;
  auto recorderLog = std::make_shared<RecorderLog>();
  VoiceEnrollmentController controller(std::make_unique<ScriptedRecorder>(recorderLog), services(profile));
  // The raw text names a host and an address on purpose, so that the check on the shown text can
  // notice if any of it leaks through.
  profile->downloadFailure = QStringLiteral("HttpTransportException: Host models.example.com not found (https://models.example.com)");
  runTask(controller.onConsent());
  // The failure does not come out of `onConsent` as an exception. The controller stays at the
  // consent step and holds the error, so the user can try again from there.
  ASSERT_EQ(controller.step(), EnrollmentStep::consent);
  ASSERT_TRUE(controller.error());
  EXPECT_EQ(controller.error()->kind, EnrollmentError::Kind::modelDownload);

  QWidget window;
  // The theme and the language are put on the window before the step is created as its child.
  theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("ar")));
  const auto arabic = lookupAppLocalizations(QStringLiteral("ar"));
  // Arabic rather than English, so a sentence that ignored the chosen language would not match.
  // The error carries the download's kind, and the text must come from that.
  const QString shown = enrollmentErrorText(*controller.error(), *arabic);
  EXPECT_EQ(shown, modelDownloadFailureText(controller.error()->download, *arabic));
  EXPECT_FALSE(shown.contains(u"models.example.com"));
  // The window is the step's parent and deletes it, so there is no delete here.
  auto* step = new VoiceEnrollmentConsentStep({.error = shown, .retry = true}, &window);
  auto* accept = step->findChild<KvButton*>(QStringLiteral("consentAccept"));
  ASSERT_TRUE(accept);
  // The button is found by its object name, since its label is the very thing that changes with
  // `retry`.
  EXPECT_EQ(accept->props().label, arabic->model_download_card_retry());

  // The retry goes through: the download is asked for again and the takes begin.
  profile->downloadFailure.reset();
  runTask(controller.onConsent());
  EXPECT_EQ(controller.step(), EnrollmentStep::take);
  EXPECT_FALSE(controller.error());
  // The failed attempt counts as well: one download that failed and one that went through.
  EXPECT_EQ(profile->downloads, 2);
}

}  // namespace model_download_failure_test
