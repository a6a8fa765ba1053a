/*
 * Turns a recording into PCM chunks that the caller pulls with one `next()` at a time until it
 * gives none. The platform's decoder is tried first, its pushed stream queued so that it can be
 * pulled; if the first read shows that nothing answers there, a built-in WAV reader takes the same
 * file from its beginning. That reader parses the header at its first read, works on a worker
 * thread, and gives 16 kHz mono 16-bit samples from about half a second of input per read. A chunk
 * may be empty before the end, so only a missing chunk means the end.
 */
#include "jobs/process_queue_audio.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <deque>
#include <variant>
#include <vector>

#include "base/async/on_worker.h"
#include "base/errors/app_exception.h"
#include "platform/audio_decoder.h"
#include "platform/method_channel.h"

namespace {

constexpr int kRate = 16000;

// ---- chunks of a stream ----

class StreamSource final : public PcmChunkSource {
 public:
  // The callbacks hold the state weakly: the subscription does not keep it alive, and an event
  // that arrives after the source is gone is dropped.
  explicit StreamSource(const Stream<QByteArray>& chunks) : _state(std::make_shared<State>()) {
    std::weak_ptr<State> weak = _state;
    _subscription = chunks.listen(
        [weak](const QByteArray& chunk) {
          if (auto s = weak.lock()) s->push(chunk);
        },
        [weak](std::exception_ptr error) {
          if (auto s = weak.lock()) s->push(error);
        },
        [weak] {
          if (auto s = weak.lock()) s->push(End{});
        });
  }

  // Takes the oldest queued event, waiting while there is none. The local `state` keeps the queue
  // alive across the wait. There is one waiter slot, so a read has to finish before the next one
  // is asked for.
  Task<std::optional<QByteArray>> next() override {
    const std::shared_ptr<State> state = _state;
    while (state->events.empty()) {
      state->waiter = std::make_shared<QPromise<void>>();
      state->waiter->start();
      QFuture<void> arrived = state->waiter->future();
      co_await arrived;
    }
    Event event = std::move(state->events.front());
    state->events.pop_front();
    if (auto* chunk = std::get_if<QByteArray>(&event)) {
      std::optional<QByteArray> out(std::move(*chunk));
      co_return out;
    }
    // An error keeps its place in the queue: chunks that arrived before it are handed out first,
    // then it is thrown once.
    if (auto* error = std::get_if<std::exception_ptr>(&event)) std::rethrow_exception(*error);
    state->events.push_front(End{});  // every later read ends too
    co_return std::nullopt;
  }

 private:
  struct End {};
  using Event = std::variant<QByteArray, std::exception_ptr, End>;
  struct State {
    std::deque<Event> events;
    std::shared_ptr<QPromise<void>> waiter;
    // The event is queued before the waiter is finished, so the woken reader finds it. The waiter
    // is taken out of its slot first, which leaves the slot free for the next wait. With no reader
    // waiting, events simply collect in order.
    void push(Event event) {
      events.push_back(std::move(event));
      if (waiter) {
        const auto w = std::move(waiter);
        waiter.reset();
        w->finish();
      }
    }
  };

  std::shared_ptr<State> _state;
  Subscription _subscription;
};

// ---- the WAV reader ----

AppException cannotDecode(const QString& path, const QString& reason) {
  return AppException(QStringLiteral("cannot decode ") + QFileInfo(path).fileName() + QStringLiteral(": ") + reason +
                      QStringLiteral(" (no audio decoder is installed on this host; it reads WAV files of 16-bit PCM "
                                     "or 32-bit float samples)"));
}

quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }

// Reads and converts on a worker thread, one read at a time.
struct WavReader {
  QString path;
  QFile file;
  bool opened = false;
  int channels = 1;
  int rate = kRate;
  int blockAlign = 2;
  bool isFloat = false;
  qint64 remaining = 0;  // bytes of the data chunk not read yet
  qint64 totalFrames = 0;
  // Linear resampling: input samples not used up yet and the position of the next output sample
  // among them.
  std::vector<float> pending;
  double position = 0;

  // Walks the chunks up to the audio data and leaves the file at its first byte. The format block
  // has to come before the data; chunks with other ids are skipped.
  void open() {
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) throw cannotDecode(path, file.errorString());
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
      throw cannotDecode(path, QStringLiteral("not a WAV file"));
    bool haveFormat = false;
    int tag = 0;
    int bits = 0;
    for (;;) {
      const QByteArray header = file.read(8);
      if (header.size() < 8) throw cannotDecode(path, QStringLiteral("the WAV file has no audio data"));
      const QByteArray id = header.left(4);
      const qint64 size = u32(header.constData() + 4);
      if (id == "fmt ") {
        const QByteArray fmt = file.read(size);
        if (fmt.size() < 16) throw cannotDecode(path, QStringLiteral("the WAV format block is too short"));
        tag = u16(fmt.constData());
        channels = u16(fmt.constData() + 2);
        rate = int(u32(fmt.constData() + 4));
        blockAlign = u16(fmt.constData() + 12);
        bits = u16(fmt.constData() + 14);
        if (tag == 0xFFFE && fmt.size() >= 26) tag = u16(fmt.constData() + 24);  // the sub-format's tag
        haveFormat = true;
        // RIFF chunks start at even offsets, so an odd-sized one is followed by a padding byte
        // that its size leaves out. Without this step the next header would be read one byte
        // early.
        if (size % 2) file.read(1);
        continue;
      }
      if (id == "data") {
        if (!haveFormat) throw cannotDecode(path, QStringLiteral("the WAV file has no format block"));
        const qint64 rest = file.size() - file.pos();
        remaining = size > rest ? rest : size;  // a streamed file may state no length
        break;
      }
      if (!file.seek(file.pos() + size + (size % 2))) throw cannotDecode(path, QStringLiteral("truncated WAV file"));
    }
    const bool pcm16 = tag == 1 && bits == 16;
    const bool float32 = tag == 3 && bits == 32;
    if (!pcm16 && !float32) {
      throw cannotDecode(path, QStringLiteral("unsupported WAV encoding (format %1, %2 bits)").arg(tag).arg(bits));
    }
    // Runs after the encoding check, when `bits` can only be 16 or 32. Stereo 16-bit must
    // therefore state 4 bytes a frame. It also guarantees that `blockAlign` and `rate`, divisors
    // further down, are not zero.
    if (channels < 1 || rate < 1000 || rate > 384000 || blockAlign != channels * bits / 8)
      throw cannotDecode(path, QStringLiteral("inconsistent WAV format block"));
    isFloat = float32;
    const qint64 inFrames = remaining / blockAlign;
    // Rounded up to match what the resampler gives: 3 frames at 8000 Hz become 6, read at
    // positions 0, 0.5, 1, 1.5, 2 and 2.5, the last two both taking the final sample.
    totalFrames = rate == kRate ? inFrames : qint64(std::ceil(double(inFrames) * kRate / rate));
    opened = true;
  }

  // The next chunk; none at the end.
  std::optional<QByteArray> read() {
    if (!opened) open();
    if (remaining <= 0 && pending.empty()) return std::nullopt;
    // Half a second of whole frames, or what is left: at 44100 Hz stereo 16-bit, 22050 frames or
    // 88200 bytes.
    const qint64 want = std::min<qint64>(remaining, qint64(std::max(rate / 2, 1)) * blockAlign);
    const QByteArray raw = want > 0 ? file.read(want) : QByteArray();
    if (want > 0 && raw.isEmpty()) remaining = 0;  // the file ended early
    remaining -= raw.size();
    const qsizetype frames = raw.size() / blockAlign;
    // Audio already in the output format is passed on byte for byte, without a trip through float.
    // `pending` and `position` stay untouched on this path. An incomplete last frame is cut off.
    if (channels == 1 && !isFloat && rate == kRate) {
      if (frames == 0 && remaining > 0) return QByteArray();
      if (frames == 0) return std::nullopt;
      return raw.left(frames * 2);
    }
    const bool last = remaining <= 0;
    for (qsizetype f = 0; f < frames; ++f) {
      const char* frame = raw.constData() + f * blockAlign;
      float sum = 0;
      for (int c = 0; c < channels; ++c) {
        // 16-bit samples are scaled to -1 up to just below 1, so both encodings share one range.
        // The channels are then averaged, which keeps the mix in the range of its inputs.
        sum += isFloat ? qFromLittleEndian<float>(frame + 4 * c) : float(qFromLittleEndian<qint16>(frame + 2 * c)) / 32768.0f;
      }
      pending.push_back(sum / float(channels));
    }
    std::vector<float> out;
    const double step = double(rate) / kRate;
    // Each output sample is interpolated between the two input samples around `position`, which
    // moves on by `step`: 3 at 48000 Hz, 0.5 at 8000 Hz. A position whose right neighbour has not
    // been read yet waits for the next block; only in the last block does the final sample stand
    // alone.
    while (!pending.empty()) {
      const auto at = qsizetype(position);
      if (at + 1 < qsizetype(pending.size())) {
        const float fraction = float(position - double(at));
        out.push_back(pending[at] * (1.0f - fraction) + pending[at + 1] * fraction);
      } else if (last && at < qsizetype(pending.size())) {
        out.push_back(pending[at]);
      } else {
        break;
      }
      position += step;
    }
    // Drops the samples passed and makes `position` relative to what stays, so blocks join without
    // a seam. At 8000 Hz a first block of 4000 samples stops at position 3999: 3999 are dropped
    // and one stays as the left neighbour of the next block. When `position` has run past the end,
    // the excess carries over.
    const auto used = std::min<qsizetype>(qsizetype(position), qsizetype(pending.size()));
    pending.erase(pending.begin(), pending.begin() + used);
    position -= double(used);
    if (last) pending.clear();
    QByteArray pcm(qsizetype(out.size()) * 2, Qt::Uninitialized);
    for (size_t i = 0; i < out.size(); ++i) {
      // Float files may hold samples beyond full scale; they are clipped here, since they would
      // not fit 16 bits. Full scale becomes 32767 or -32767.
      const float clamped = std::clamp(out[i], -1.0f, 1.0f);
      qToLittleEndian<qint16>(qint16(std::lround(clamped * 32767.0f)), pcm.data() + 2 * i);
    }
    if (pcm.isEmpty() && last) return std::nullopt;
    return pcm;
  }
};

// Moves the blocking file work to a worker and reports the length back to the caller's side.
class WavSource final : public PcmChunkSource {
 public:
  WavSource(const QString& path, std::function<void(qint64)> onStart)
      : _reader(std::make_shared<WavReader>()), _onStart(std::move(onStart)) {
    _reader->path = path;
  }
  Task<std::optional<QByteArray>> next() override {
    const std::shared_ptr<WavReader> reader = _reader;
    const bool first = !_started;
    // The worker's lambda shares ownership of the reader, so the reader outlives the read even if
    // this source is destroyed meanwhile.
    auto read = [reader] { return reader->read(); };
    Task<std::optional<QByteArray>> reading = onWorker(std::move(read));
    std::optional<QByteArray> chunk = co_await std::move(reading);
    // The length is known only once the first read has parsed the header. `_onStart` therefore
    // runs after that read and before its chunk is returned, also for a file without samples (with
    // 0), but not when the read throws.
    if (first) {
      _started = true;
      if (_onStart) _onStart(reader->totalFrames);
    }
    co_return chunk;
  }

 private:
  std::shared_ptr<WavReader> _reader;
  std::function<void(qint64)> _onStart;
  bool _started = false;
};

// The host's decoder until it proves missing, then the WAV reader.
class HostOrWavSource final : public PcmChunkSource {
 public:
  // `onStart` is copied into the member before it is moved to the host decoder, because the WAV
  // reader needs it too after a fallback.
  HostOrWavSource(const QString& path, std::function<void(qint64)> onStart) : _path(path), _onStart(onStart) {
    _inner = process_queue_audio::fromStream(AudioDecoder::decodeToStream16kMono(path, std::move(onStart)));
  }

  Task<std::optional<QByteArray>> next() override {
    // Falling back is possible only until the host has answered once, be it with a chunk or with
    // the end. Later the WAV reader would repeat audio already handed out, so errors then go to
    // the caller. Any other host error on the first read goes there as well, with no fallback.
    if (!_fellBack && !_heardHost) {
      try {
        Task<std::optional<QByteArray>> reading = _inner->next();
        std::optional<QByteArray> chunk = co_await std::move(reading);
        _heardHost = true;
        co_return chunk;
      } catch (const MissingPluginException&) {
        _fellBack = true;
      } catch (const PlatformException& e) {
        // The engine's answer when no plugin listens on the channel.
        if (e.code() != QLatin1String("channel-error")) throw;
        _fellBack = true;
      }
      // Replaces the host's source, and with it its subscription; the read below then gets the
      // first chunk of the WAV file in the same call.
      _inner = process_queue_audio::wavFile(_path, _onStart);
    }
    Task<std::optional<QByteArray>> reading = _inner->next();
    std::optional<QByteArray> chunk = co_await std::move(reading);
    co_return chunk;
  }

 private:
  QString _path;
  std::function<void(qint64)> _onStart;
  std::unique_ptr<PcmChunkSource> _inner;
  bool _heardHost = false;
  bool _fellBack = false;
};

}  // namespace

namespace process_queue_audio {

PcmDecoder hostOrWavDecoder() {
  return [](const QString& path, std::function<void(qint64)> onStart) -> std::unique_ptr<PcmChunkSource> {
    return std::make_unique<HostOrWavSource>(path, std::move(onStart));
  };
}

std::unique_ptr<PcmChunkSource> fromStream(const Stream<QByteArray>& chunks) {
  return std::make_unique<StreamSource>(chunks);
}

// Creating the source does not open the file: one that is missing or not supported shows at the
// first `next()`.
std::unique_ptr<PcmChunkSource> wavFile(const QString& path, std::function<void(qint64)> onStart) {
  return std::make_unique<WavSource>(path, std::move(onStart));
}

}  // namespace process_queue_audio
