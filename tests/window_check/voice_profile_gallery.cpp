// The voice profile card and the enrolment page in a real window on an X server, for a look by
// eye. First picture: the card not enrolled with a cloud copy, enrolled in developer mode with the
// threshold slider, and busy; beside them the page recording a take (clipping warning, an error
// box). Second picture: the consent step and the done step. In the light and the dark theme and in
// Arabic from right to left. scripts/lib/voice_profile_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include "recording/enrollment_fakes.h"
#include "recording/views/voice_enrollment_page.h"
#include "recording/views/voice_profile_card.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace voice_profile_gallery {

using namespace enrollment_fakes;

namespace {

struct Texts {
  QString locale;
};
const Texts kEnglish{QStringLiteral("en")};
const Texts kArabic{QStringLiteral("ar")};

// The card's services with a fixed state; nothing completes that would change it.
struct CardState {
  ValueNotifier<std::optional<VoiceProfile>> profile;
  ValueNotifier<bool> pending{false};
  bool cloudCopy = false;
  bool developer = false;
  std::optional<double> override_;
  Gate never;

  VoiceProfileCard::Services services() {
    return VoiceProfileCard::Services{
        .profile = &profile,
        .cloudDeletionPending = &pending,
        .ensureLoaded = [this]() -> Task<std::optional<VoiceProfile>> { co_return profile.value(); },
        .cloudRestoreAvailable = [this]() -> Task<bool> { co_return cloudCopy; },
        .thresholdOverride = [this]() -> Task<std::optional<double>> { co_return override_; },
        .setThresholdOverride = [](std::optional<double>) -> Task<void> { co_return; },
        .restoreFromCloud = [this]() -> Task<bool> {
          QFuture<void> opened = never.future();
          co_await opened;
          co_return false;
        },
        .revoke = []() -> Task<bool> { co_return true; },
        .developerMode = [this] { return developer; },
        .openEnrollment = [](QWidget*) -> Task<std::optional<bool>> { co_return std::nullopt; },
    };
  }
};

VoiceProfile enrolled() {
  VoiceProfile p;
  p.profileId = QStringLiteral("p");
  p.suggestedThreshold = 0.47;
  p.createdAt = PreciseDateTime(QDateTime(QDate(2025, 3, 12), QTime(9, 0)));
  return p;
}

QWidget* framed(QWidget* child) { return new KvCard(child, {}); }

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  CardState notEnrolled, withSlider, busy;
  std::shared_ptr<RecorderLog> recorderLog = std::make_shared<RecorderLog>();
  std::shared_ptr<ProfileLog> profile = std::make_shared<ProfileLog>();
  VoiceEnrollmentPage* takePage = nullptr;
  VoiceEnrollmentPage* consentPage = nullptr;
  VoiceEnrollmentPage* donePage = nullptr;
  ScriptedRecorder* takeRecorder = nullptr;
  QWidget* first = nullptr;
  QWidget* second = nullptr;

  VoiceEnrollmentPage* page(QWidget* parent, ScriptedRecorder** recorder = nullptr) {
    auto r = std::make_unique<ScriptedRecorder>(recorderLog);
    if (recorder) *recorder = r.get();
    return new VoiceEnrollmentPage(std::make_unique<VoiceEnrollmentController>(std::move(r), services(profile)), parent);
  }

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, 900);
    auto* stack = new QVBoxLayout(window.get());
    stack->setContentsMargins(0, 0, 0, 0);

    first = new QWidget(window.get());
    auto* row = new QHBoxLayout(first);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);
    auto* cards = new QVBoxLayout();
    cards->setSpacing(16);
    notEnrolled.cloudCopy = true;
    withSlider.profile.set(enrolled());
    withSlider.developer = true;
    withSlider.override_ = 0.52;
    busy.cloudCopy = true;
    cards->addWidget(framed(new VoiceProfileCard(notEnrolled.services(), first)));
    cards->addWidget(framed(new VoiceProfileCard(withSlider.services(), first)));
    auto* busyCard = new VoiceProfileCard(busy.services(), first);
    cards->addWidget(framed(busyCard));
    cards->addStretch(1);
    row->addLayout(cards, 1);
    takePage = page(first, &takeRecorder);
    row->addWidget(framed(takePage), 1);
    stack->addWidget(first);

    second = new QWidget(window.get());
    auto* row2 = new QHBoxLayout(second);
    row2->setContentsMargins(24, 24, 24, 24);
    row2->setSpacing(24);
    consentPage = page(second);
    donePage = page(second);
    row2->addWidget(framed(consentPage), 1);
    row2->addWidget(framed(donePage), 1);
    stack->addWidget(second);
    second->hide();

    // The take page: the second take, recording, clipping, after a refused take.
    VoiceEnrollmentController& c = takePage->controller();
    runTask(c.onConsent());
    recorderLog->nextTakes.push_back(take(12, 0.1f));
    runTask(c.startTake());
    runTask(c.finishTake());
    recorderLog->nextTakes.push_back(take(2, 0.2f));
    runTask(c.startTake());
    runTask(c.finishTake());
    runTask(c.startTake());
    takeRecorder->progress.set({.speechSeconds = 7.6, .level = 1.0, .clipping = true});

    // The done page: a low-margin match.
    for (float m : {0.1f, 0.2f, 0.3f, 0.4f}) profile->embeddingsByMarker[m] = {1.0f, 0.0f};
    profile->embeddingsByMarker[0.9f] = ProfileLog::scoring(0.51);
    VoiceEnrollmentController& d = donePage->controller();
    runTask(d.onConsent());
    for (float m : {0.1f, 0.2f, 0.3f, 0.4f, 0.9f}) {
      recorderLog->nextTakes.push_back(take(12, m));
      runTask(d.startTake());
      runTask(d.finishTake());
    }
    // A busy card: a fetch that never ends.
    if (auto* restore = busyCard->findChild<KvButton*>(QStringLiteral("voiceProfileRestore"))) restore->click();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "voice_profile_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic, false), [&](Gallery& g, const auto& v) {
    QCoreApplication::processEvents();
    bool shot = gallery::shoot(*pictures, QStringLiteral("voice-profile-%1").arg(QString::fromLatin1(v.name)));
    g.first->hide();
    g.second->show();
    shot &= gallery::shoot(*pictures, QStringLiteral("voice-enrollment-%1").arg(QString::fromLatin1(v.name)));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace voice_profile_gallery
