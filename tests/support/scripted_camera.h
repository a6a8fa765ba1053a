// A camera facility that a test scripts: the cameras it lists, whether opening fails, and pictures
// (a JPEG made with QImage) that can be held until the test lets them through. What the cameras did
// is kept in a log the test reads.
#pragma once

#include <QBuffer>
#include <QCoroFuture>
#include <QFuture>
#include <QImage>
#include <QPromise>
#include <memory>

#include "base/errors/app_exception.h"
#include "platform/camera.h"

namespace scripted_camera {

// A JPEG of 400 × 300 pixels.
inline QByteArray pictureBytes() {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 60));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

inline Task<QByteArray> giveBytes(QByteArray bytes) { co_return bytes; }

// What the scripted cameras did, shared with the test.
struct CameraLog {
  QString opened;
  CameraFacility::ControllerOptions options;
  int pictures = 0;
  bool disposed = false;
  // While set, a picture waits for the test to finish it.
  std::shared_ptr<QPromise<void>> gate;
};

class ScriptedCamera : public CameraController {
 public:
  ScriptedCamera(CameraDescription camera, bool failInit, std::shared_ptr<CameraLog> log)
      : _camera(std::move(camera)), _failInit(failInit), _log(std::move(log)) {}
  const CameraDescription& description() const override { return _camera; }
  Task<void> initialize() override {
    if (_failInit) throw AppException(QStringLiteral("CameraException: cannot open"));
    _initialized = true;
    co_return;
  }
  bool isInitialized() const override { return _initialized; }
  Task<CapturedPicture> takePicture() override {
    const std::shared_ptr<CameraLog> log = _log;
    ++log->pictures;
    if (log->gate) {
      QFuture<void> open = log->gate->future();
      co_await open;
    }
    const QByteArray bytes = pictureBytes();
    co_return CapturedPicture{QStringLiteral("/tmp/capture.jpg"), [bytes] { return giveBytes(bytes); }};
  }
  QImage previewFrame() const override {
    QImage frame(320, 480, QImage::Format_RGB32);
    frame.fill(QColor(90, 110, 130));
    return frame;
  }
  void setPreviewListener(std::function<void()>) override {}
  void dispose() override { _log->disposed = true; }

 private:
  CameraDescription _camera;
  bool _failInit;
  bool _initialized = false;
  std::shared_ptr<CameraLog> _log;
};

class ScriptedFacility : public CameraFacility {
 public:
  Task<QList<CameraDescription>> availableCameras() override {
    const QList<CameraDescription> list = cameras;
    co_return list;
  }
  std::unique_ptr<CameraController> createController(const CameraDescription& camera,
                                                     ControllerOptions options) override {
    log->opened = camera.name;
    log->options = options;
    return std::make_unique<ScriptedCamera>(camera, failInit, log);
  }
  QList<CameraDescription> cameras{{QStringLiteral("back-0"), CameraLensDirection::back}};
  bool failInit = false;
  std::shared_ptr<CameraLog> log = std::make_shared<CameraLog>();
};

}  // namespace scripted_camera
