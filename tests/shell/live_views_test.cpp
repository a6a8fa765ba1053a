// The live recording views: the PCM waveform's bars from raw chunks (odd chunks, split samples,
// full scale, the 64-bar window and where bars sit in the band), the small wave's staggered start
// and pause, the record button's look, and the transcript box's placeholder and follow-the-end
// scrolling.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QtEndian>
#include <stdexcept>

#include "base/async/stream.h"
#include "shell/kv_live_wave.h"
#include "shell/live_transcript_box.h"
#include "shell/mic_button.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/live_pcm_waveform.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace live_views_test {

namespace {

// `count` little-endian samples of `value`.
QByteArray samples(qint16 value, int count) {
  // The bytes may start uninitialized because the loop writes both bytes of each sample. Sample i
  // lands at byte offset 2 * i, low byte first on any host, so 800 samples make a 1600-byte chunk.
  QByteArray bytes(count * 2, Qt::Uninitialized);
  for (int i = 0; i < count; ++i) qToLittleEndian<qint16>(value, bytes.data() + 2 * i);
  return bytes;
}

// The view is built from `pcm.stream()`, so `pcm` has to stay declared above it. That order also
// destroys the view before the controller it listens to.
struct WaveformFixture {
  StreamController<QByteArray> pcm;
  LivePcmWaveform view{{.stream = pcm.stream(), .height = 64, .maxBars = 64}};
};

}  // namespace

// The counts are read right after `add`, with no event loop turn, so the view has to take in a
// chunk before `add` returns. Whole samples that do not yet fill a bar are reported by
// `pendingSamples`.
TEST(LivePcmWaveform, ChunksBecomeOneBarPer800Samples) {
  struct Case {
    const char* name;
    std::vector<QByteArray> chunks;
    qsizetype bars;
    int pending;
  };
  const QByteArray full = samples(1000, 800);
  const std::vector<Case> cases{
      {"800 samples and an odd byte: one bar", {full + QByteArray(1, '\x7f')}, 1, 0},
      {"799 samples and an odd byte: no bar yet", {samples(1000, 799) + QByteArray(1, '\x7f')}, 0, 799},
      {"the next sample completes the bar", {samples(1000, 799) + QByteArray(1, '\x7f'), samples(1000, 1)}, 1, 0},
      // The dropped byte is not joined to the next chunk: the next chunk starts a sample of its own.
      {"a split sample is not put together", {samples(1000, 799) + QByteArray(1, '\x01'), QByteArray(1, '\x02')}, 0, 799},
      {"two bars and a rest", {samples(5, 1700)}, 2, 100},
  };
  // Each case gets a fresh fixture, since samples left pending by one case would otherwise count
  // towards the first bar of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveformFixture f;
    for (const QByteArray& chunk : c.chunks) f.pcm.add(chunk);
    EXPECT_EQ(f.view.levels().size(), c.bars);
    EXPECT_EQ(f.view.pendingSamples(), c.pending);
  }
}

TEST(LivePcmWaveform, BarIsThePeakOfItsSamplesAndFullScaleIsOne) {
  WaveformFixture f;
  QByteArray chunk = samples(0, 800);
  // -32768 has no positive counterpart in 16 bits, so its magnitude must be taken in a wider type
  // to come out as 32768 / 32768 = 1.0. The single sample at index 17 has to lift the whole bar,
  // as the other 799 are zero.
  qToLittleEndian<qint16>(-32768, chunk.data() + 2 * 17);  // one full-scale negative sample
  f.pcm.add(chunk);
  // The louder half gives 16384 / 32768 = 0.5 and the quieter, negative half 0.25. A peak yields
  // 0.5, where a mean of the magnitudes would yield 0.375 and the last sample alone 0.25.
  f.pcm.add(samples(16384, 400) + samples(-8192, 400));
  f.pcm.add(samples(0, 800));
  ASSERT_EQ(f.view.levels().size(), 3);
  EXPECT_DOUBLE_EQ(f.view.levels()[0], 1.0);
  EXPECT_DOUBLE_EQ(f.view.levels()[1], 0.5);
  EXPECT_DOUBLE_EQ(f.view.levels()[2], 0.0);

  // The band is 640 wide, and both its height and its slot count are 64.
  const QList<QRectF> bars = LivePcmWaveform::barRects(f.view.levels(), 640, 64, 64);
  ASSERT_EQ(bars.size(), 3);
  // A full-scale bar takes 95% of the band, 60.8 of 64. Being centred on 32, it runs from 1.6 to
  // 62.4 and leaves the same gap above and below.
  EXPECT_DOUBLE_EQ(bars[0].height(), 0.95 * 64);
  EXPECT_DOUBLE_EQ(bars[0].center().y(), 32);
  EXPECT_DOUBLE_EQ(bars[2].height(), 2);  // silence still shows a sliver
}

TEST(LivePcmWaveform, KeepsTheLast64BarsAndGoesOnAfterAStreamError) {
  WaveformFixture f;
  // Every chunk is exactly one bar, so 65 chunks overflow the window by one. The peaks rise in
  // steps of 100, which lets the first and last level tell which bars were kept. The error comes
  // after bar 30; a view that stopped listening there would end with 31 bars.
  for (int i = 0; i < 65; ++i) {
    f.pcm.add(samples(qint16(i * 100), 800));
    if (i == 30) f.pcm.addError(std::make_exception_ptr(std::runtime_error("device hiccup")));
  }
  ASSERT_EQ(f.view.levels().size(), 64);
  EXPECT_DOUBLE_EQ(f.view.levels().first(), 100 / 32768.0);  // the first bar (0) went
  EXPECT_DOUBLE_EQ(f.view.levels().last(), 6400 / 32768.0);

  // A new stream replaces the old one and the band keeps what it has.
  StreamController<QByteArray> next;
  // After the switch the old controller must no longer reach the view. Its near full-scale chunk
  // below would otherwise push the last level from 6400 / 32768, about 0.2, to almost 1.
  f.view.setStream(next.stream());
  f.pcm.add(samples(32767, 800));
  EXPECT_DOUBLE_EQ(f.view.levels().last(), 6400 / 32768.0);
  // Half a bar is enough to show that the new stream is heard: 400 samples are pending and no
  // level is added yet. The exact 400 also shows that nothing was carried over from the old
  // stream.
  next.add(samples(0, 400));
  EXPECT_EQ(f.view.pendingSamples(), 400);
  EXPECT_EQ(f.view.levels().size(), 64);
}

TEST(LivePcmWaveform, NewestBarSitsInTheRightmostSlot) {
  // Ten levels in 64 slots leave the first 54 slots empty, so a recording that has just begun
  // grows in from the right.
  const QList<double> ten(10, 0.5);
  const QList<QRectF> bars = LivePcmWaveform::barRects(ten, 640, 64, 64);  // slots of 10 px
  ASSERT_EQ(bars.size(), 10);
  const double w = 5.5;  // 0.55 × slot
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(bars[i].width(), w);
    // Each bar is centred in its 10 px slot with 2.25 px on both sides. The first one starts at
    // 540 + 2.25 = 542.25 and the last one covers 632.25 to 637.75.
    EXPECT_DOUBLE_EQ(bars[i].left(), (54 + i) * 10 + (10 - w) / 2);
  }
  EXPECT_DOUBLE_EQ(bars.last().right(), 640 - (10 - w) / 2);

  // A band narrower than 3 px a slot keeps bars 3 wide; they overlap their neighbours.
  const QList<QRectF> narrow = LivePcmWaveform::barRects(QList<double>(64, 0.2), 128, 64, 64);
  // 128 px over 64 slots is 2 px a slot, and 0.55 of that would be a bar of 1.1 px, so the minimum
  // of 3 applies. Bars that start 2 px apart and are 3 px wide overlap by 1 px.
  EXPECT_DOUBLE_EQ(narrow[0].width(), 3);
  EXPECT_GT(narrow[0].right(), narrow[1].left());
  EXPECT_TRUE(LivePcmWaveform::barRects({}, 640, 64, 64).isEmpty());
}

// Bar i starts i × 120 ms after the wave does, so the seventh starts at 720 ms. The fake timers
// let the test stop one millisecond short of a start and then step onto it.
TEST(KvLiveWave, BarsStartOneAfterAnother) {
  FakeTimers timers;
  // `timers` is declared before the wave because the wave uses its factory and cancels timers when
  // it is destroyed.
  KvLiveWave wave({.color = Qt::red, .bars = 7, .height = 16, .paused = false}, nullptr, timers.factory());
  auto running = [&] {
    int n = 0;
    for (int i = 0; i < 7; ++i) n += wave.isBarRunning(i) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(running(), 1);  // bar 0 at once
  EXPECT_TRUE(wave.isBarRunning(0));
  timers.advance(std::chrono::milliseconds(119));
  EXPECT_FALSE(wave.isBarRunning(1));
  timers.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(wave.isBarRunning(1));
  // 120 + 599 = 719 ms. Bar 5 has been running since 600 ms and bar 6 is 1 ms away, hence six
  // bars.
  timers.advance(std::chrono::milliseconds(599));  // 719 ms
  EXPECT_EQ(running(), 6);
  timers.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(running(), 7);
  // Each start timer is spent once it has fired. With seven bars running and no active timer left,
  // the bars' own motion does not run on these timers.
  EXPECT_EQ(wave.pendingStarts(), 0);
  EXPECT_EQ(timers.activeCount(), 0);

  // The cycle length does not simply grow with the index. Bar 1 is 220 ms longer than bar 0, but
  // bar 5 is only 440 ms longer, not five times 220.
  EXPECT_EQ(KvLiveWave::cycleMs(0), 900);
  EXPECT_EQ(KvLiveWave::cycleMs(1), 1120);
  EXPECT_EQ(KvLiveWave::cycleMs(5), 1340);
  // The scale peaks in the middle of the cycle and ends where it began, so one cycle runs into the
  // next without a jump.
  EXPECT_DOUBLE_EQ(KvLiveWave::scaleAt(0), 0.25);
  EXPECT_DOUBLE_EQ(KvLiveWave::scaleAt(0.5), 1.0);
  EXPECT_DOUBLE_EQ(KvLiveWave::scaleAt(1), 0.25);
}

TEST(KvLiveWave, PausedWaveStartsNothingAndUnpausingStaggersAgain) {
  FakeTimers timers;
  KvLiveWave wave({.color = Qt::red, .bars = 7, .height = 16, .paused = true}, nullptr, timers.factory());
  for (int i = 0; i < 7; ++i) {
    EXPECT_FALSE(wave.isBarRunning(i));
    // The resting scale of 0.3 is a value of its own, slightly above the 0.25 at which a moving
    // bar turns.
    EXPECT_DOUBLE_EQ(wave.barScale(i), 0.3);
  }
  // `startedCount` rules out timers that were started and then cancelled, which an active count of
  // zero would not.
  EXPECT_EQ(timers.startedCount(), 0);

  wave.setProps({.color = Qt::red, .bars = 7, .height = 16, .paused = false});
  EXPECT_TRUE(wave.isBarRunning(0));
  timers.advance(std::chrono::milliseconds(719));
  EXPECT_FALSE(wave.isBarRunning(6));
  timers.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(wave.isBarRunning(6));

  // Pausing half-way through a start cancels the pending starts; a late tick starts nothing.
  wave.setProps({.color = Qt::red, .bars = 7, .height = 16, .paused = true});
  EXPECT_FALSE(wave.isBarRunning(0));
  wave.setProps({.color = Qt::red, .bars = 7, .height = 16, .paused = false});
  // At 240 ms bars 0, 1 and 2 have started and bars 3 to 6 still wait, so the pause has to stop
  // running bars and drop pending starts together.
  timers.advance(std::chrono::milliseconds(240));
  wave.setProps({.color = Qt::red, .bars = 7, .height = 16, .paused = true});
  EXPECT_EQ(wave.pendingStarts(), 0);
  EXPECT_EQ(timers.activeCount(), 0);
  // 2000 ms is well past the last start at 720 ms, so a start that survived the pause would show
  // here.
  timers.advance(std::chrono::milliseconds(2000));
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(wave.isBarRunning(i)) << i;

  // A new bar count rebuilds the controllers, started with the stagger.
  wave.setProps({.color = Qt::red, .bars = 4, .height = 12, .paused = false});
  EXPECT_TRUE(wave.isBarRunning(0));
  EXPECT_FALSE(wave.isBarRunning(3));
  // Index 4 was valid while there were seven bars. Now it is out of range and has to answer false.
  EXPECT_FALSE(wave.isBarRunning(4));
  EXPECT_EQ(wave.sizeHint(), QSize(20, 12));  // 4 × 3 + 3 × 2.5, rounded up
}

TEST(KvLiveWave, RemovalCancelsPendingStarts) {
  FakeTimers timers;
  {
    KvLiveWave wave({.color = Qt::red, .bars = 7, .height = 16, .paused = false}, nullptr, timers.factory());
    // Bar 0 starts without a timer, so seven bars need only six.
    EXPECT_EQ(timers.activeCount(), 6);
  }
  EXPECT_EQ(timers.activeCount(), 0);
  timers.advance(std::chrono::milliseconds(1000));  // nothing left to fire into a dead view
}

TEST(MicButton, ColourIconAndRingsFollowTheState) {
  struct Case {
    bool recording, paused, dark;
    QRgb color;
    const char* icon;
  };
  // The theme matters only while nothing is recording; the recording and paused colours are the
  // same in light and dark. The "pause" icon appears only for a recording that is not paused.
  const Case cases[] = {
      {false, false, false, 0xFFC8533A, "mic"},  {false, false, true, 0xFFE87A5E, "mic"},
      {true, false, false, 0xFFC8533A, "pause"}, {true, false, true, 0xFFC8533A, "pause"},
      {true, true, false, 0xFFD68B3E, "mic"},    {true, true, true, 0xFFD68B3E, "mic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.recording << c.paused << c.dark);
    EXPECT_EQ(MicButton::colorFor(c.recording, c.paused, c.dark).rgba(), c.color);
    EXPECT_EQ(MicButton::iconFor(c.recording, c.paused), QString::fromLatin1(c.icon));
  }

  int taps = 0;
  MicButton button({.recording = true, .paused = false, .onTap = [&] { ++taps; }, .size = 92});
  // The widget is 32 px larger than the 92 px button, which leaves 16 px on each side.
  EXPECT_EQ(button.sizeHint(), QSize(124, 124));
  EXPECT_TRUE(button.ringsRunning());
  button.setProps({.recording = true, .paused = true, .onTap = [&] { ++taps; }, .size = 92});
  EXPECT_FALSE(button.ringsRunning());
  button.setProps({.recording = true, .paused = false, .onTap = [&] { ++taps; }, .size = 92});
  EXPECT_TRUE(button.ringsRunning());
  // The empty `onTap` sets up the click below: the button has to accept a press without calling an
  // empty function.
  button.setProps({.recording = false, .paused = false, .onTap = {}, .size = 92});
  EXPECT_FALSE(button.ringsRunning());
  button.resize(button.sizeHint());
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, 2));  // the whole square taps; here without an action
  EXPECT_EQ(taps, 0);
}

TEST(StopButton, OnlyTheCircleTaps) {
  int taps = 0;
  StopButton button({.onTap = [&] { ++taps; }, .size = 76});
  // The widget is never shown or laid out, so its size has to be set before the centre is read
  // from its rectangle.
  button.resize(button.sizeHint());
  const QPoint centre = button.rect().center();
  // In a 76 px square this corner point is about 50 px from the centre, outside the 38 px radius.
  // The second click, 30 px from the centre, is inside it.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(taps, 0);
  QTest::mouseClick(&button, Qt::LeftButton, {}, centre + QPoint(30, 0));
  EXPECT_EQ(taps, 1);
}

namespace {

// `box` is a child of `window`, which deletes it. Theme and texts are installed on the window
// first, so both are in place when the box is constructed.
struct TranscriptFixture {
  QWidget window;
  LiveTranscriptBox* box;

  TranscriptFixture() {
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    box = new LiveTranscriptBox({.text = QString(), .margin = QMargins()}, &window);
    // No layout is involved; the fixed 180 px height is what makes a 40-line text overflow and
    // gives the scroll bar a range.
    box->setGeometry(0, 0, 360, 180);
    window.resize(360, 180);
    window.show();
  }
  QScrollBar* bar() const { return box->body()->verticalScrollBar(); }
};

QString longText(int lines) {
  QStringList l;
  for (int i = 0; i < lines; ++i) l << QStringLiteral("Dentist: line %1 of what was said in the room.").arg(i);
  return l.join(u'\n');
}

}  // namespace

// Text made only of spaces and line breaks counts as blank, but blankness is only a test: other
// text keeps its leading and trailing spaces.
TEST(LiveTranscriptBox, BlankTextShowsListeningAndTextStaysAsGiven) {
  TranscriptFixture f;
  EXPECT_TRUE(f.box->showsPlaceholder());
  EXPECT_EQ(f.box->shownText(), QStringLiteral("Listening…"));
  f.box->setText(QStringLiteral("   \n "));
  EXPECT_TRUE(f.box->showsPlaceholder());
  EXPECT_EQ(f.box->shownText(), QStringLiteral("Listening…"));
  f.box->setText(QStringLiteral("  Patient: it hurts "));
  EXPECT_FALSE(f.box->showsPlaceholder());
  EXPECT_EQ(f.box->shownText(), QStringLiteral("  Patient: it hurts "));
}

TEST(LiveTranscriptBox, ScrollsToTheEndOnlyWhenTheTextChanged) {
  TranscriptFixture f;
  const QString text = longText(40);
  f.box->setText(text);
  // The scroll may follow after `setText` has returned, so the test waits for it. The `maximum() >
  // 0` part is needed because value and maximum are both 0 before the text overflows.
  ASSERT_TRUE(spinUntil([&] { return f.bar()->maximum() > 0 && f.bar()->value() == f.bar()->maximum(); }));

  // The user scrolls back; the same text again leaves them there.
  f.bar()->setValue(0);
  f.box->setText(text);
  // A single check could pass before a late scroll arrives, so the position has to hold for a
  // while.
  EXPECT_TRUE(holdsFor(300, [&] { return f.bar()->value() == 0; }));

  // New text follows it to its end again.
  f.box->setText(text + QStringLiteral("\nPatient: a new line."));
  // The bar stands at 0 with a range above 0 before this text, so the wait can end only after a
  // real scroll.
  ASSERT_TRUE(spinUntil([&] { return f.bar()->value() > 0 && f.bar()->value() == f.bar()->maximum(); }));
}

}  // namespace live_views_test
