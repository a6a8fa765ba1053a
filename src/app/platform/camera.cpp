/*
 * Drives the host's cameras over a method channel and receives the preview over an event channel.
 * The facility lists cameras and makes controllers; a controller creates the camera on the host,
 * opens it under the returned id, and only then counts as initialized and listens for frames.
 * Every wait in initialize() may be overtaken by dispose(), so both sides share a heap-allocated
 * alive flag that outlives the controller. Between them they decide who closes the host's camera:
 * initialize() while opening is under way, dispose() afterwards. Pictures stay in the host's file
 * until their bytes are asked for.
 */
#include "platform/camera.h"

#include <QFile>
#include <QVariantMap>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/errors/app_exception.h"
#include "platform/method_channel.h"
#include "platform/platform_log.h"

namespace {

QString channel() { return QString::fromLatin1(CameraFacility::kChannel); }

// These names are what the host receives. The return after the switch covers a value outside the
// enum and falls back to the default preset of ControllerOptions.
QString presetName(CameraResolutionPreset preset) {
  switch (preset) {
    case CameraResolutionPreset::low: return QStringLiteral("low");
    case CameraResolutionPreset::medium: return QStringLiteral("medium");
    case CameraResolutionPreset::high: return QStringLiteral("high");
    case CameraResolutionPreset::veryHigh: return QStringLiteral("veryHigh");
    case CameraResolutionPreset::ultraHigh: return QStringLiteral("ultraHigh");
    case CameraResolutionPreset::max: return QStringLiteral("max");
  }
  return QStringLiteral("high");
}

// Opening and reading happen on a worker, so a large picture does not block the caller. The path
// is captured by value because the work runs apart from this frame; a file that cannot be opened
// surfaces as an AppException at the await.
Task<QByteArray> readFile(QString path) {
  Task<QByteArray> reading = onWorker([path]() -> QByteArray {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("Cannot read the picture file"));
    return file.readAll();
  });
  QByteArray bytes = co_await std::move(reading);
  co_return bytes;
}

// A camera of the host's plugin. The host names the opened camera by a number that every later
// call carries; its preview frames come as encoded images over the preview channel.
class ChannelCameraController : public CameraController {
 public:
  ChannelCameraController(CameraDescription camera, CameraFacility::ControllerOptions options)
      : _camera(std::move(camera)), _options(options), _alive(std::make_shared<bool>(true)) {}
  // Destroying an open controller closes its camera on the host; after an explicit dispose() the
  // alive flag makes this a no-op.
  ~ChannelCameraController() override { dispose(); }

  const CameraDescription& description() const override { return _camera; }
  bool isInitialized() const override { return _initialized; }
  QImage previewFrame() const override { return _frame; }
  void setPreviewListener(std::function<void()> onFrame) override { _onFrame = std::move(onFrame); }

  Task<void> initialize() override {
    // Copied before the first wait: once the controller is destroyed, `this` may not be touched,
    // and only this copy can still tell.
    const std::shared_ptr<bool> alive = _alive;
    QVariantMap create{{QStringLiteral("cameraName"), _camera.name},
                       {QStringLiteral("resolutionPreset"), presetName(_options.preset)},
                       {QStringLiteral("enableAudio"), _options.enableAudio},
                       {QStringLiteral("imageFormatGroup"), QStringLiteral("jpeg")}};
    Task<QVariant> creating = platform::invokeMethod(channel(), QStringLiteral("create"), create);
    const QVariant created = co_await std::move(creating);
    const qint64 cameraId = created.toMap().value(QStringLiteral("cameraId")).toLongLong();
    const QVariantMap id{{QStringLiteral("cameraId"), cameraId}};
    // From here on the host holds a camera: one disposed of, or failing to open, while the host
    // answers is closed there again, or it would stay on with nobody to close it.
    if (!*alive) {
      detach(closeOnHost(id), "camera dispose");
      co_return;
    }
    // Members are written only after the alive check above, since the controller may have gone
    // while the host was creating the camera.
    _cameraId = cameraId;
    try {
      Task<QVariant> opening = platform::invokeMethod(channel(), QStringLiteral("initialize"), id);
      const QVariant opened = co_await std::move(opening);
      Q_UNUSED(opened);
    } catch (...) {
      // A catch block cannot co_await, so the closing runs detached and the original error reaches
      // the caller at once.
      detach(closeOnHost(id), "camera dispose");
      throw;
    }
    // A dispose() during the opening found _initialized still false and sent nothing to the host,
    // so the camera has to be closed here.
    if (!*alive) {
      detach(closeOnHost(id), "camera dispose");
      co_return;
    }
    _initialized = true;
    _preview = platform::receiveBroadcastStream(QString::fromLatin1(CameraFacility::kPreviewChannel), id)
                   .listen(
                       [this, alive](const QVariant& frame) {
                         // Checked before any member is used, as the lambda holds a bare `this`.
                         if (!*alive) return;
                         // Bytes that are no readable image give a null QImage, which replaces the
                         // previous frame and is still announced to the listener.
                         _frame = QImage::fromData(frame.toByteArray());
                         if (_onFrame) _onFrame();
                       },
                       [](std::exception_ptr error) {
                         qCDebug(lcPlatform).noquote() << QStringLiteral("Camera preview error: ") + describeError(error);
                       });
  }

  Task<CapturedPicture> takePicture() override {
    if (!_initialized) throw AppException(QStringLiteral("CameraException: the camera is not initialized"));
    const QVariantMap id{{QStringLiteral("cameraId"), _cameraId}};
    Task<QVariant> taking = platform::invokeMethod(channel(), QStringLiteral("takePicture"), id);
    const QVariant answer = co_await std::move(taking);
    const QString path = answer.toString();
    // The reader captures the path alone, so the bytes can be read after the controller is
    // disposed of or destroyed.
    co_return CapturedPicture{path, [path] { return readFile(path); }};
  }

  // The alive flag falls first, which makes a second call return at once and tells a running
  // initialize() to stop. The last frame stays readable through previewFrame().
  void dispose() override {
    if (!*_alive) return;
    *_alive = false;
    _preview.cancel();
    _onFrame = nullptr;
    // Nothing is open, or initialize() is still waiting and will close the camera itself when it
    // sees the flag.
    if (!_initialized) return;
    _initialized = false;
    const QVariantMap id{{QStringLiteral("cameraId"), _cameraId}};
    detach(closeOnHost(id), "camera dispose");
  }

 private:
  // Static and given the id by value, so it can finish after the controller is gone. It runs
  // detached with nobody to receive an error, hence failures are only logged.
  static Task<void> closeOnHost(QVariantMap id) {
    try {
      Task<QVariant> closing = platform::invokeMethod(channel(), QStringLiteral("dispose"), id);
      const QVariant closed = co_await std::move(closing);
      Q_UNUSED(closed);
    } catch (...) {
      qCDebug(lcPlatform).noquote() << QStringLiteral("Camera not closed: ") + describeError(std::current_exception());
    }
  }

  CameraDescription _camera;
  CameraFacility::ControllerOptions _options;
  std::shared_ptr<bool> _alive;
  // Holds -1 until the host has answered "create"; takePicture() and dispose() use it only once
  // _initialized is set.
  qint64 _cameraId = -1;
  bool _initialized = false;
  QImage _frame;
  std::function<void()> _onFrame;
  Subscription _preview;
};

class ChannelCameraFacility : public CameraFacility {
 public:
  Task<QList<CameraDescription>> availableCameras() override {
    Task<QVariant> asking = platform::invokeMethod(channel(), QStringLiteral("availableCameras"));
    const QVariant answer = co_await std::move(asking);
    co_return parseCameraList(answer);
  }

  std::unique_ptr<CameraController> createController(const CameraDescription& camera,
                                                     ControllerOptions options) override {
    return std::make_unique<ChannelCameraController>(camera, options);
  }
};

}  // namespace

// One facility serves the whole process, built on the first call; callers get a reference and do
// not own it.
CameraFacility& CameraFacility::host() {
  static ChannelCameraFacility facility;
  return facility;
}

CameraLensDirection CameraFacility::lensDirectionFromName(const QString& name) {
  if (name == QLatin1String("front")) return CameraLensDirection::front;
  if (name == QLatin1String("back")) return CameraLensDirection::back;
  return CameraLensDirection::external;
}

// Keeps the host's order. An answer that is no list gives an empty result, while an entry that is
// no map still yields a camera, with an empty name and the external direction.
QList<CameraDescription> CameraFacility::parseCameraList(const QVariant& answer) {
  QList<CameraDescription> cameras;
  const QVariantList entries = answer.toList();
  for (const QVariant& entry : entries) {
    const QVariantMap map = entry.toMap();
    cameras.append(CameraDescription{map.value(QStringLiteral("name")).toString(),
                                     lensDirectionFromName(map.value(QStringLiteral("lensDirection")).toString())});
  }
  return cameras;
}
