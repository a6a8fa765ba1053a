/*
 * Checks how AudioDecoder turns the events of a platform channel into a stream of audio chunks
 * plus separate callbacks for start and end. A fake host registers on the channel, waits until the
 * decoder listens and then sends events by hand; everything that comes out is gathered in one
 * record per test. Sending before the decoder listens would reach nobody, so that wait opens each
 * test with a host. One test leaves the host out to see how the stream fails.
 */
#include <gtest/gtest.h>

#include "support/channel_fakes.h"
#include "base/async/stream.h"
#include "platform/audio_decoder.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace audio_decoder_test {

namespace {
// The frame counts are lists and not single numbers, so a callback that ran twice or not at all
// would show.
struct Collected {
  QList<QByteArray> chunks;
  QStringList errors;
  bool done = false;
  QList<qint64> starts;
  QList<qint64> dones;
};

// The callbacks write into `out` by reference, so it must outlive the returned subscription; the
// tests declare it first for that reason.
Subscription decode(Collected& out, const QString& path = "/tmp/visit.m4a") {
  return AudioDecoder::decodeToStream16kMono(
             path, [&out](qint64 frames) { out.starts << frames; }, [&out](qint64 frames) { out.dones << frames; })
      .listen([&out](const QByteArray& b) { out.chunks << b; },
              [&out](std::exception_ptr e) { out.errors << describeError(e); }, [&out] { out.done = true; });
}
}  // namespace

TEST(AudioDecoder, OnAHostWithoutADecoderTheStreamFailsAndEnds) {
  Collected out;
  auto sub = decode(out);
  ASSERT_TRUE(spinUntil([&] { return out.done; }));
  // A missing host gives exactly one error, followed by the normal end of the stream, so a
  // listener is not left waiting.
  EXPECT_EQ(out.errors.size(), 1);
  EXPECT_TRUE(out.chunks.isEmpty());
  EXPECT_TRUE(out.starts.isEmpty());
}

TEST(AudioDecoder, MapsEachKindOfEvent) {
  FakeEventHandler host(AudioDecoder::kChannel);
  Collected out;
  auto sub = decode(out, "/data/a b.wav");
  ASSERT_TRUE(spinUntil([&] { return host.listening(); }));
  EXPECT_EQ(host.arguments(), QVariant("/data/a b.wav"));

  host.sink().success(QVariantMap{{"event", "start"}});                         // no total: 0
  host.sink().success(QByteArray::fromHex("0100"));
  host.sink().success(QString("text"));                                         // stream error, goes on
  host.sink().success(QByteArray::fromHex("0200"));
  host.sink().success(QVariantMap{{"event", "progress"}, {"totalFrames", 9}});  // ignored
  host.sink().error("decode-failed", "bad header", {});                         // passed on
  host.sink().success(QByteArray::fromHex("0300"));
  // The total arrives as a floating-point number here and is expected as the integer 48000.
  host.sink().success(QVariantMap{{"event", "done"}, {"totalFrames", 48000.0}});
  host.sink().endOfStream();
  ASSERT_TRUE(spinUntil([&] { return out.done; }));

  // The chunks sent after each of the two errors are still there, which shows that an error does
  // not end the stream.
  EXPECT_EQ(out.chunks, (QList<QByteArray>{QByteArray::fromHex("0100"), QByteArray::fromHex("0200"),
                                           QByteArray::fromHex("0300")}));
  EXPECT_EQ(out.starts, QList<qint64>{0});
  EXPECT_EQ(out.dones, QList<qint64>{48000});
  ASSERT_EQ(out.errors.size(), 2);
  EXPECT_EQ(out.errors[0], "decoder: unexpected event QString");
  EXPECT_TRUE(out.errors[1].contains("decode-failed")) << out.errors[1].toStdString();
}

TEST(AudioDecoder, StartTotalIsTakenAsAnIntegerAndCancelStopsTheHost) {
  FakeEventHandler host(AudioDecoder::kChannel);
  Collected out;
  auto sub = AudioDecoder::decodeToStream16kMono(
                 "/x.wav", [&](qint64 frames) { out.starts << frames; })  // no done callback
                 .listen([&](const QByteArray& b) { out.chunks << b; });
  ASSERT_TRUE(spinUntil([&] { return host.listening(); }));
  // The fraction is cut off and not rounded: 16000.7 gives 16000.
  host.sink().success(QVariantMap{{"event", "start"}, {"totalFrames", 16000.7}});
  // No done callback was given, so this event must pass without effect.
  host.sink().success(QVariantMap{{"event", "done"}, {"totalFrames", 5}});
  ASSERT_TRUE(spinUntil([&] { return !out.starts.isEmpty(); }));
  EXPECT_EQ(out.starts, QList<qint64>{16000});
  sub.cancel();
  // Checked without waiting: the cancel has to reach the host before cancel() returns.
  EXPECT_EQ(host.cancels(), 1);
  host.sink().success(QByteArray("late"));
  // Holds the condition for a while, because a late chunk would arrive through the event loop and
  // not at once.
  EXPECT_TRUE(holdsFor(20, [&] { return out.chunks.isEmpty(); }));
}

}  // namespace audio_decoder_test
