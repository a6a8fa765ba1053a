/*
 * Runs a private PulseAudio server from a temporary folder and plays sound files into its pipe
 * microphone. The start writes a server script, launches the daemon and polls with pactl until the
 * microphone is listed. Later queries and changes also go through short-lived pactl processes,
 * pointed at the server's own socket. The socket, pipe, script and log share the folder, which is
 * declared before the process and so is removed after it.
 */
#include "support/pulse_audio_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

QString PulseAudioServer::missingPrograms() {
  QStringList missing;
  for (const char* program : {"pulseaudio", "pactl", "sox"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) missing << QString::fromLatin1(program);
  return missing.join(QStringLiteral(", "));
}

std::unique_ptr<PulseAudioServer> PulseAudioServer::start(QString* whyNot) {
  auto fail = [whyNot](const QString& why) {
    if (whyNot) *whyNot = why;
    return std::unique_ptr<PulseAudioServer>();
  };
  const QString missing = missingPrograms();
  if (!missing.isEmpty()) return fail(QStringLiteral("not installed: ") + missing);

  std::unique_ptr<PulseAudioServer> pa(new PulseAudioServer());
  if (!pa->_dir.isValid()) return fail(QStringLiteral("no temporary folder"));
  const QString dir = pa->_dir.path();
  QDir().mkpath(dir + QStringLiteral("/runtime"));
  // A runtime folder is meant to be open to its owner alone, hence mode 0700.
  QFile::setPermissions(dir + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QFile script(pa->_dir.filePath(QStringLiteral("default.pa")));
  if (!script.open(QIODevice::WriteOnly)) return fail(QStringLiteral("cannot write the server script"));
  // The socket path must match address(), and the pipe path and sample format must match what
  // feed() gives sox. Anonymous access lets clients in without the server's cookie, which they
  // would otherwise have to find under its separate HOME.
  script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1/native auth-anonymous=1\n"
                              "load-module module-null-sink sink_name=nullsink\n"
                              "load-module module-pipe-source source_name=testmic file=%1/mic.fifo "
                              "format=s16le rate=16000 channels=1\n"
                              "set-default-source testmic\n")
                   .arg(dir)
                   .toUtf8());
  // Closing flushes the script to disk before the server reads it.
  script.close();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Home, runtime and config folders all lie in the temporary folder, which keeps the user's own
  // PulseAudio settings and state out of this server. A PULSE_SERVER inherited from the
  // environment is dropped for the same reason.
  env.insert(QStringLiteral("HOME"), dir);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/runtime"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
  env.remove(QStringLiteral("PULSE_SERVER"));
  pa->_server = std::make_unique<QProcess>();
  pa->_server->setProcessEnvironment(env);
  pa->_server->setProcessChannelMode(QProcess::MergedChannels);
  // The log goes to a file, so no pipe has to be drained while the server runs, and its end can be
  // quoted if the start fails.
  pa->_server->setStandardOutputFile(pa->_dir.filePath(QStringLiteral("server.log")));
  // -n skips the default script and -F loads ours. Without daemonizing, the server stays the child
  // that the destructor can stop, and the idle time of -1 keeps it up while no client is
  // connected.
  pa->_server->start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(), QStringLiteral("--daemonize=no"),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--log-target=stderr")});
  if (!pa->_server->waitForStarted(10000)) return fail(QStringLiteral("pulseaudio did not start: ") + pa->_server->errorString());

  // Up once pactl sees the pipe source.
  QDeadlineTimer deadline(20000);
  while (!deadline.hasExpired()) {
    if (pa->_server->state() != QProcess::Running) break;
    bool ok = false;
    const QString sources = pa->run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}, &ok);
    // An answer from pactl alone is not enough: the socket module loads before the pipe source, so
    // the source itself must be listed. The deadline is checked between tries, so a slow pactl can
    // stretch the wait past it.
    if (ok && sources.contains(QStringLiteral("testmic"))) return pa;
    QThread::msleep(50);
  }
  QFile log(pa->_dir.filePath(QStringLiteral("server.log")));
  log.open(QIODevice::ReadOnly);
  return fail(QStringLiteral("pulseaudio did not come up: ") + QString::fromUtf8(log.readAll().right(800)));
}

PulseAudioServer::~PulseAudioServer() {
  if (_server && _server->state() != QProcess::NotRunning) {
    _server->terminate();
    if (!_server->waitForFinished(5000)) {
      _server->kill();
      _server->waitForFinished(2000);
    }
  }
}

void PulseAudioServer::useForThisProcess() const {
  // Changes the environment of the whole process, and the destructor does not undo it. Clients
  // that are already connected are not moved.
  qputenv("PULSE_SERVER", address().toUtf8());
  qputenv("PULSE_RUNTIME_PATH", _dir.filePath(QStringLiteral("runtime")).toUtf8());
}

QString PulseAudioServer::run(const QString& program, const QStringList& args, bool* ok) const {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PULSE_SERVER"), address());
  env.insert(QStringLiteral("HOME"), _dir.path());
  p.setProcessEnvironment(env);
  p.start(program, args);
  // A program that cannot start skips the second wait. Output is returned even after a failure, so
  // callers that need a valid answer must look at `ok`.
  const bool finished = p.waitForStarted(5000) && p.waitForFinished(15000);
  if (!finished) {
    p.kill();
    p.waitForFinished(2000);
  }
  if (ok) *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return QString::fromUtf8(p.readAllStandardOutput());
}

bool PulseAudioServer::setSoundOutput(bool present) {
  bool ok = false;
  if (present) {
    // Uses the same sink name as the start script, so the output comes back under the name it had.
    run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=nullsink")}, &ok);
  } else {
    // Unloading by module name needs no index, and removes every null sink that is loaded.
    run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}, &ok);
  }
  return ok;
}

int PulseAudioServer::recordStreams() const {
  bool ok = false;
  const QString out = run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &ok);
  // pactl prints one line per stream; two lines with a final newline split into three parts, and
  // skipping the empty one gives 2. A failed pactl also gives 0, the same as no streams.
  return ok ? int(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) : 0;
}

bool PulseAudioServer::feed(const QString& wavPath, int timeoutMs) {
  QProcess sox;
  // Raw signed 16-bit little-endian mono at 16000 Hz is what the pipe source was loaded with; a
  // raw stream has no header to tell the server otherwise.
  sox.start(QStringLiteral("sox"), {wavPath, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                    QStringLiteral("signed-integer"), QStringLiteral("-b"), QStringLiteral("16"),
                                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-r"), QStringLiteral("16000"),
                                    QStringLiteral("-L"), _dir.filePath(QStringLiteral("mic.fifo"))});
  if (!sox.waitForStarted(5000)) return false;
  // The event loop keeps running meanwhile, so the capture goes on taking the samples.
  QDeadlineTimer deadline(timeoutMs);
  // A pipe holds only so much, so sox blocks until the server reads on. Each turn handles events
  // and then waits up to 5 ms for sox, which also keeps this loop from spinning.
  while (sox.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    sox.waitForFinished(5);
  }
  // Out of time: sox is ended here, and the samples already written stay delivered.
  if (sox.state() != QProcess::NotRunning) {
    sox.kill();
    sox.waitForFinished(2000);
    return false;
  }
  return sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}
