// The host's audio-player plugin for tests that play through a real media player.
#pragma once

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "plugins/plugins.h"
#include "support/async_test.h"
#include "support/host_microphone.h"
#include "support/pulse_audio_server.h"

// The host's plugin on the registry while it lives.
class HostAudioPlayerPlugin {
 public:
  HostAudioPlayerPlugin() { AudioPlayerPluginRegister(&_registrar); }
  ~HostAudioPlayerPlugin() {
    engine::ChannelRegistry::instance().setMethodHandler(QString::fromLatin1(plugin_channels::kAudioPlayer), nullptr);
    engine::ChannelRegistry::instance().setEventHandler(QString::fromLatin1(plugin_channels::kAudioPlayerEvents), {});
  }
  HostAudioPlayerPlugin(const HostAudioPlayerPlugin&) = delete;
  HostAudioPlayerPlugin& operator=(const HostAudioPlayerPlugin&) = delete;

 private:
  engine::PluginRegistrar _registrar{"AudioPlayerPlugin"};
};

// Writes `text` spoken by espeak-ng as a WAV file at `path`; false, with the reason in `whyNot`,
// when it cannot.
inline bool writeSpokenWav(const QString& path, const QString& text, QString* whyNot) {
  const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
  if (espeak.isEmpty()) {
    *whyNot = QStringLiteral("espeak-ng is missing (scripts/setup installs it)");
    return false;
  }
  QProcess speak;
  speak.start(espeak, {QStringLiteral("-w"), path, text});
  if (speak.waitForFinished(60'000) && speak.exitCode() == 0) return true;
  *whyNot = QString::fromLocal8Bit(speak.readAllStandardError());
  return false;
}

// What a playback test needs: the test audio server (this process's sound server from now on) and
// `text` spoken into "visit.wav" of a folder of its own, which goes with this value. `ready()` fails
// with the reason when either is missing.
class SpokenWav {
 public:
  explicit SpokenWav(const QString& text) : _server(PulseAudioEnvironment::server(&_whyNot)) {
    if (!_server) {
      _whyNot = QStringLiteral("no audio server: ") + _whyNot;
      return;
    }
    if (!_folder.isValid()) {
      _whyNot = QStringLiteral("no temporary folder: ") + _folder.errorString();
      return;
    }
    const QString path = _folder.filePath(QStringLiteral("visit.wav"));
    if (writeSpokenWav(path, text, &_whyNot)) _path = path;
  }
  ::testing::AssertionResult ready() const {
    if (_path.isEmpty()) return ::testing::AssertionFailure() << _whyNot.toStdString();
    return ::testing::AssertionSuccess();
  }
  PulseAudioServer& server() const { return *_server; }
  const QString& path() const { return _path; }

 private:
  QString _whyNot;
  PulseAudioServer* _server;
  QTemporaryDir _folder;
  QString _path;
};

// A computer without a sound output while it lives: the test audio server's one output is taken
// away (and this process's media devices have seen it go), and put back at the end.
class WithoutSoundOutput {
 public:
  explicit WithoutSoundOutput(PulseAudioServer& server) : _server(server) {
    _gone = _server.setSoundOutput(false) &&
            spinUntil([] { return QMediaDevices::defaultAudioOutput().isNull(); }, 30000);
  }
  ~WithoutSoundOutput() {
    _server.setSoundOutput(true);
    spinUntil([] { return !QMediaDevices::defaultAudioOutput().isNull(); }, 30000);
  }
  WithoutSoundOutput(const WithoutSoundOutput&) = delete;
  WithoutSoundOutput& operator=(const WithoutSoundOutput&) = delete;

  // Whether the output went.
  bool gone() const { return _gone; }

 private:
  PulseAudioServer& _server;
  bool _gone = false;
};
