#include "recording/wav_header_repair.h"

#include <QFile>
#include <QLoggingCategory>

#include "recording/pcm_audio_format_repo.h"

Q_LOGGING_CATEGORY(lcWavRepair, "app.recording")

namespace wav_header_repair {

Outcome repair(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) {
    qCWarning(lcWavRepair).noquote() << QStringLiteral("WAV header not checked: ") + file.errorString();
    return Outcome::failed;
  }
  const qint64 size = file.size();
  const QByteArray header = file.read(PcmAudioFormatRepo::kHeaderBytes);
  if (header.size() < PcmAudioFormatRepo::kHeaderBytes) return Outcome::notOurs;
  // Whole frames only: a kill in the middle of a write can leave half a sample at the end.
  const qint64 data = (size - PcmAudioFormatRepo::kHeaderBytes) / PcmAudioFormatRepo::kBytesPerFrame *
                      PcmAudioFormatRepo::kBytesPerFrame;
  const QByteArray expected = PcmAudioFormatRepo::wavHeader(data);
  // Everything but the two lengths (bytes 4-7 and 40-43) must be the recorder's.
  const auto sameFormat = [&] {
    return header.left(4) == expected.left(4) && header.mid(8, 32) == expected.mid(8, 32);
  };
  if (!sameFormat()) return Outcome::notOurs;
  if (header == expected) return Outcome::unchanged;
  // A length the header claims beyond the file, or short of it: the file's size is what was written.
  if (!file.seek(0) || file.write(expected) != expected.size() || !file.flush()) {
    qCWarning(lcWavRepair).noquote() << QStringLiteral("WAV header not repaired: ") + file.errorString();
    return Outcome::failed;
  }
  return Outcome::repaired;
}

}  // namespace wav_header_repair
