// The tour's voice panel in a small host, offscreen, with the controller in its voice phase and the
// enrolment page scripted: what it offers for each voice status, the busy "Record now" while the
// page is open, the end notices, the eyebrow's count, the desktop card and the compact sheet, and
// the entrance with and without animations.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QCoroFuture>
#include <QFuture>
#include <QLabel>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "base/errors/app_exception.h"
#include "base/prefs/preferences.h"
#include "onboarding/tour_controller.h"
#include "onboarding/views/tour_voice_panel.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/log_capture.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/reduced_motion.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tour_voice_panel_test {

namespace {

using namespace std::chrono_literals;

// An operation the test ends by hand: the enrolment page, or the loading of the voice profile.
template <typename T>
struct Scripted {
  std::shared_ptr<QPromise<T>> promise;
  Scripted() : promise(std::make_shared<QPromise<T>>()) { promise->start(); }
  void finish(T value) {
    promise->addResult(std::move(value));
    promise->finish();
  }
  void fail(const QString& message) {
    promise->setException(std::make_exception_ptr(AppException(message)));
    promise->finish();
  }
};

Task<std::optional<bool>> awaitPage(QFuture<std::optional<bool>> page) {
  co_await page;
  co_return page.result();  // rethrows the page's failure
}

Task<void> awaitLoad(QFuture<bool> load) {
  co_await load;
  load.waitForFinished();
}

struct ReducedMotion {
  explicit ReducedMotion(bool on) { reduced_motion::setOverride(on); }
  ~ReducedMotion() { reduced_motion::setOverride(std::nullopt); }
};

// The controller of a six-step desktop tour brought to its voice step, and a host for the panel.
struct Fixture {
  MemoryPreferences prefs;
  FakeTimers timers;
  TourAnchorKeys anchors;
  bool hasProfile = false;
  Scripted<bool> load;
  std::vector<Scripted<std::optional<bool>>> pages;  // one per opening of the enrolment page
  TourController tour{options()};
  QWidget host;
  TourVoicePanel* panel = nullptr;

  explicit Fixture(const QString& language = QStringLiteral("en")) {
    AppLocalizationsScope::install(&host, lookupAppLocalizations(language));
    host.resize(1100, 760);
    tour.setOnNavigate([this](const QString& id) { tour.onTabChanged(id); });
    // Home and Recordings without Schedule: six steps, the last the voice step.
    tour.updateEnvironment({false, {QStringLiteral("dashboard"), QStringLiteral("recordings")}});
    tour.startTour();
    for (int i = 0; i < 3; ++i) tour.next();
    tour.next();  // "navRecordings" opens Recordings; 380 ms later "recList"
    timers.advance(380ms);
    tour.next();
  }

  ~Fixture() {
    delete panel;
    // Operations still open end now, while what they resume into is still there.
    if (!load.promise->future().isFinished()) load.finish(false);
    for (auto& page : pages)
      if (!page.promise->future().isFinished()) page.finish(std::nullopt);
    // Their continuations are posted: deliver them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  TourController::Options options() {
    TourController::Options o;
    o.preferences = &prefs;
    o.timers = timers.factory();
    o.anchors = &anchors;
    o.hasVoiceProfile = [this] { return hasProfile; };
    o.loadVoiceProfile = [this] { return awaitLoad(load.promise->future()); };
    o.openEnrollment = [this](QWidget*) {
      pages.emplace_back();
      return awaitPage(pages.back().promise->future());
    };
    return o;
  }

  TourVoicePanel& show(bool compact = false) {
    panel = new TourVoicePanel(tour, compact, 0, &host);
    panel->setGeometry(host.rect());
    host.show();
    return *panel;
  }
  void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
  bool ended(TourToast toast) {
    return spinUntil([&] { return tour.phase() == TourPhase::ended && tour.toast() == toast; });
  }
};

}  // namespace

TEST(TourVoicePanel, WithoutAProfileItShowsTheSampleAndSkipEndsWithItsNotice) {
  ReducedMotion still(true);
  Fixture f;
  ASSERT_EQ(f.tour.phase(), TourPhase::voice);
  TourVoicePanel& panel = f.show();
  EXPECT_EQ(panel.eyebrow()->accessibleName(), QStringLiteral("TOUR · 6 OF 6 · OPTIONAL"));
  EXPECT_EQ(panel.title()->accessibleName(), QStringLiteral("Teach DizoduRorari your voice"));
  EXPECT_TRUE(panel.sampleBox()->isVisible());
  EXPECT_EQ(panel.sampleSentence()->accessibleName(),
            QStringLiteral("\u201CI am examining tooth four six and see an occlusal caries lesion with suspected "
                           "dentin involvement.\u201D"));
  EXPECT_FALSE(panel.statusRow()->isVisible());
  EXPECT_FALSE(panel.finishButton()->isVisible());
  EXPECT_EQ(panel.skipButton()->props().label, QStringLiteral("Skip for now"));
  EXPECT_EQ(panel.recordButton()->props().label, QStringLiteral("Record now"));

  f.click(panel.skipButton());
  EXPECT_TRUE(f.ended(TourToast::doneSkip));
  EXPECT_TRUE(f.pages.empty());
}

// The sample sentence stands in the quotation marks of the panel's language.
TEST(TourVoicePanel, TheSampleIsQuotedAsTheLanguageQuotes) {
  ReducedMotion still(true);
  const struct {
    const char* language;
    QChar open, close;
  } cases[] = {{"en", QChar(0x201C), QChar(0x201D)},
               {"sv", QChar(0x201D), QChar(0x201D)},
               {"uk", QChar(0x00AB), QChar(0x00BB)},
               {"ar", QChar(0x00AB), QChar(0x00BB)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    Fixture f(QString::fromLatin1(c.language));
    TourVoicePanel& panel = f.show();
    const QString sample = panel.sampleSentence()->accessibleName();
    const QString sentence = lookupAppLocalizations(QString::fromLatin1(c.language))->tour_voice_sampleSentence();
    EXPECT_EQ(sample, c.open + sentence + c.close);
  }
}

// The body and the sample sentence wrap onto lines set a fixed multiple of their size apart, in
// every language: the taller face that draws Arabic does not spread them.
TEST(TourVoicePanel, TheParagraphsLinesStandTheirLineHeightApart) {
  ReducedMotion still(true);
  struct Paragraph {
    const char* name;
    KvLabel* (TourVoicePanel::*label)() const;
    double desktopSize, desktopFactor, compactSize, compactFactor;
  };
  const Paragraph paragraphs[] = {{"body", &TourVoicePanel::body, 13.5, 1.6, 13, 1.55},
                                  {"sample", &TourVoicePanel::sampleSentence, 14.5, 1.65, 13.5, 1.6}};
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    for (const bool compact : {false, true}) {
      Fixture f(QString::fromLatin1(language));
      if (compact) f.host.resize(390, 760);  // a phone's width
      TourVoicePanel& panel = f.show(compact);
      for (const Paragraph& p : paragraphs) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(language), compact ? "compact" : "desktop",
                                                   QString::fromLatin1(p.name)).toStdString());
        KvLabel* label = (panel.*p.label)();
        const double distance = compact ? p.compactSize * p.compactFactor : p.desktopSize * p.desktopFactor;
        qsizetype lines = 0;
        // Laid out: as tall as its lines at the width it was given.
        ASSERT_TRUE(spinUntil([&] {
          lines = label->linesForWidth(label->width()).size();
          return label->isVisible() && lines >= 2 && label->height() == label->heightForWidth(label->width());
        })) << "lines " << lines << " height " << label->height();
        EXPECT_NEAR(double(label->height()) / double(lines), distance, 1.0 / double(lines)) << lines << " lines";
      }
    }
  }
}

TEST(TourVoicePanel, AProfileFromBeforeOffersOnlyFinishAndOneThatLoadsLateTurnsTheIdlePanel) {
  ReducedMotion still(true);
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "loaded after the panel showed" : "enrolled before");
    Fixture f;
    f.hasProfile = !late;
    TourVoicePanel& panel = f.show();
    if (late) {
      ASSERT_TRUE(panel.sampleBox()->isVisible());
      f.hasProfile = true;
      f.load.finish(true);  // the controller notifies once the profile has loaded
    }
    ASSERT_TRUE(spinUntil([&] { return panel.statusRow()->isVisible(); }));
    EXPECT_EQ(panel.statusTitle()->accessibleName(), QStringLiteral("Voice profile already set up"));
    EXPECT_FALSE(panel.sampleBox()->isVisible());
    EXPECT_FALSE(panel.skipButton()->isVisible());
    EXPECT_FALSE(panel.recordButton()->isVisible());
    ASSERT_TRUE(panel.finishButton()->isVisible());
    EXPECT_EQ(panel.finishButton()->props().label, QStringLiteral("Finish tour"));
    f.click(panel.finishButton());
    EXPECT_TRUE(f.ended(TourToast::done));
  }
}

TEST(TourVoicePanel, RecordNowIsBusyWhileThePageIsOpenAndASavedProfileFinishesWithItsNotice) {
  ReducedMotion still(true);
  Fixture f;
  TourVoicePanel& panel = f.show();
  f.click(panel.recordButton());
  ASSERT_EQ(f.pages.size(), 1u);
  EXPECT_TRUE(panel.isBusy());
  EXPECT_TRUE(panel.recordButton()->props().busy);
  EXPECT_TRUE(panel.recordButton()->spinner()->isVisible());

  f.click(panel.recordButton());  // the page is still open
  EXPECT_TRUE(holdsFor(30, [&] { return f.pages.size() == 1u; }));

  f.pages[0].finish(true);
  ASSERT_TRUE(spinUntil([&] { return panel.statusRow()->isVisible() && !panel.isBusy(); }));
  EXPECT_EQ(panel.statusTitle()->accessibleName(), QStringLiteral("Voice profile saved"));
  EXPECT_EQ(f.tour.voiceStatus(), TourVoiceStatus::savedNow);
  f.click(panel.finishButton());
  EXPECT_TRUE(f.ended(TourToast::doneVoice));
}

TEST(TourVoicePanel, APageLeftWithoutSavingOrFailingGivesBothButtonsBack) {
  ReducedMotion still(true);
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the page fails" : "left without saving");
    LogCapture log;
    Fixture f;
    TourVoicePanel& panel = f.show();
    f.click(panel.recordButton());
    ASSERT_TRUE(panel.isBusy());
    if (fails) f.pages[0].fail(QStringLiteral("microphone gone"));
    else f.pages[0].finish(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !panel.isBusy(); }));
    EXPECT_FALSE(panel.recordButton()->props().busy);
    EXPECT_FALSE(panel.recordButton()->spinner()->isVisible());
    EXPECT_TRUE(panel.skipButton()->isVisible() && panel.recordButton()->isVisible());
    EXPECT_TRUE(panel.sampleBox()->isVisible());
    EXPECT_EQ(f.tour.phase(), TourPhase::voice);
    if (fails) {
      EXPECT_TRUE(spinUntil([&] { return log.messages().join(u'\n').contains(QStringLiteral("microphone gone")); }));
    }

    // Both work again.
    f.click(panel.recordButton());
    EXPECT_EQ(f.pages.size(), 2u);
    f.pages[1].finish(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !panel.isBusy(); }));
    f.click(panel.skipButton());
    EXPECT_TRUE(f.ended(TourToast::doneSkip));
  }
}

TEST(TourVoicePanel, TheDesktopCardIsAtMost480WideAndTheCompactSheetSitsAtTheBottomWithItsHandle) {
  ReducedMotion still(true);
  {
    Fixture f;
    TourVoicePanel& panel = f.show(false);
    const QRect card = panel.card()->geometry();
    EXPECT_EQ(card.width(), TourVoicePanel::kMaxCardWidth);
    EXPECT_EQ(card.center().x(), f.host.rect().center().x());
    EXPECT_NEAR(card.center().y(), f.host.rect().center().y(), 1);
    EXPECT_LE(card.height(), int(f.host.height() * 0.85));
    EXPECT_FALSE(panel.grabHandle());
    // A narrow area keeps the margin of 24.
    f.host.resize(400, 760);
    panel.setGeometry(f.host.rect());
    EXPECT_EQ(panel.card()->geometry().left(), 24);
    EXPECT_EQ(panel.card()->geometry().width(), 400 - 48);
  }
  {
    Fixture f;
    TourVoicePanel& panel = f.show(true);
    const QRect sheet = panel.card()->geometry();
    EXPECT_EQ(sheet.left(), 0);
    EXPECT_EQ(sheet.width(), f.host.width());
    EXPECT_EQ(sheet.bottom(), f.host.rect().bottom());
    EXPECT_LE(sheet.height(), int(f.host.height() * 0.85));
    ASSERT_TRUE(panel.grabHandle());
    EXPECT_TRUE(panel.grabHandle()->isVisible());
    EXPECT_EQ(panel.grabHandle()->size(), QSize(40, 4));
    // A short window: the sheet takes at most 85 % of it and its column scrolls.
    f.host.resize(1100, 300);
    panel.setGeometry(f.host.rect());
    EXPECT_EQ(panel.card()->geometry().height(), int(300 * 0.85));
  }
}

TEST(TourVoicePanel, TheCardRisesIntoPlaceUnlessAnimationsAreOff) {
  {
    ReducedMotion still(true);
    Fixture f;
    TourVoicePanel& panel = f.show();
    EXPECT_EQ(panel.cardOpacity(), 1.0);
    EXPECT_EQ(panel.card()->geometry(), panel.restingCardRect());
  }
  {
    ReducedMotion moving(false);
    Fixture f;
    TourVoicePanel& panel = f.show();
    EXPECT_LT(panel.cardOpacity(), 1.0);
    EXPECT_GT(panel.card()->geometry().top(), panel.restingCardRect().top());
    ASSERT_TRUE(spinUntil([&] { return panel.cardOpacity() == 1.0; }));
    EXPECT_EQ(panel.card()->geometry(), panel.restingCardRect());
  }
}

// In each language, in the host's window and a shorter one, with and without a profile: the card
// is as tall as its content, which shows whole without scrolling, its buttons whole inside it.
TEST(TourVoicePanel, TheCardHoldsItsWholeContentInEachLanguage) {
  ReducedMotion still(true);
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    for (const bool profile : {false, true}) {
      for (const int height : {660, 740}) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(QString::fromLatin1(language), profile ? "with a profile" : "idle")
                         .arg(height)
                         .toStdString());
        Fixture f{QString::fromLatin1(language)};
        theme_install::install(AppTheme::light(), &f.host);
        f.hasProfile = profile;
        f.load.finish(true);
        if (QByteArray(language) == "ar") f.host.setLayoutDirection(Qt::RightToLeft);
        f.host.resize(1040, height);
        // As the tour's layer makes it: built at a widget's first size, shown, then laid over the area.
        f.panel = new TourVoicePanel(f.tour, false, 0, &f.host);
        f.host.show();
        QCoreApplication::processEvents();
        f.panel->setGeometry(f.host.rect());
        TourVoicePanel& panel = *f.panel;
        ASSERT_TRUE(spinUntil([&] { return (f.tour.voiceStatus() == TourVoiceStatus::idle) != profile; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto* scroll = panel.card()->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the card's column scrolls";
        EXPECT_LE(scroll->widget()->height(), scroll->viewport()->height()) << "the column is cut";
        for (TourPanelButton* button : {panel.skipButton(), panel.recordButton(), panel.finishButton()}) {
          if (!button->isVisible()) continue;
          const QRect inCard(button->mapTo(panel.card(), QPoint(0, 0)), button->size());
          EXPECT_TRUE(panel.card()->rect().contains(inCard)) << button->props().label.toStdString();
          EXPECT_GE(button->width(), button->sizeHint().width()) << button->props().label.toStdString();
        }
      }
    }
  }
}

}  // namespace tour_voice_panel_test
