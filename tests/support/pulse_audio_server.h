// A real microphone for end-to-end tests: a PulseAudio server in user mode with its own runtime
// folder, a null sink, and a pipe source ("testmic", 16 kHz mono s16le, the default source) that
// sox feeds from a WAV file. Point the process's clients at it with `useForThisProcess` before the
// first audio device query. Every process it starts is ended by its own id.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class PulseAudioServer {
 public:
  // Starts the server; on failure gives none and says why in `whyNot`.
  static std::unique_ptr<PulseAudioServer> start(QString* whyNot);
  ~PulseAudioServer();

  QString address() const { return QStringLiteral("unix:") + _dir.filePath(QStringLiteral("native")); }
  // Sets PULSE_SERVER (and a runtime folder) for this process's audio clients.
  void useForThisProcess() const;
  // The number of record streams connected to the server now.
  int recordStreams() const;
  // Takes the server's one sound output (its null sink) away, or puts it back; gives whether pactl
  // did so.
  bool setSoundOutput(bool present);
  // Writes the samples of `wavPath`, converted to 16 kHz mono s16le, into the pipe source through
  // sox; gives whether sox finished without error.
  bool feed(const QString& wavPath, int timeoutMs = 30000);

  // Programs on PATH; an empty text when all are there, else the missing names.
  static QString missingPrograms();

 private:
  PulseAudioServer() = default;
  QString run(const QString& program, const QStringList& args, bool* ok = nullptr) const;

  QTemporaryDir _dir;
  std::unique_ptr<QProcess> _server;
};
