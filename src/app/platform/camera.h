// The device's cameras: the list of them with the direction each lens faces, and a controller for
// one camera that opens it, delivers a live preview, takes pictures and closes it again.
//
// The product's facility talks to the host's camera plugin over the channel "dizodu/camera" (the
// preview frames come over "dizodu/camera/preview"). A host that registers no camera plugin
// answers nothing: listing the cameras then fails with MissingPluginException.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "base/async/task.h"

enum class CameraLensDirection { front, back, external };

struct CameraDescription {
  QString name;  // the host's id of the camera
  CameraLensDirection lensDirection = CameraLensDirection::external;
  bool operator==(const CameraDescription&) const = default;
};

enum class CameraResolutionPreset { low, medium, high, veryHigh, ultraHigh, max };
enum class CameraImageFormat { jpeg };

// A picture taken by a controller: the file the host wrote and the reading of its bytes.
struct CapturedPicture {
  QString path;
  std::function<Task<QByteArray>()> readAsBytes;
};

class CameraController {
 public:
  virtual ~CameraController() = default;

  virtual const CameraDescription& description() const = 0;
  // Opens the camera; fails when the host cannot.
  virtual Task<void> initialize() = 0;
  virtual bool isInitialized() const = 0;
  // Fails when the controller is not initialised or the host cannot take one.
  virtual Task<CapturedPicture> takePicture() = 0;
  // The latest preview frame (null before the first one) and who hears of each new one.
  virtual QImage previewFrame() const = 0;
  virtual void setPreviewListener(std::function<void()> onFrame) = 0;
  // Closes the camera; the controller takes no further calls. Safe to call more than once.
  virtual void dispose() = 0;
};

class CameraFacility {
 public:
  struct ControllerOptions {
    CameraResolutionPreset preset = CameraResolutionPreset::high;
    bool enableAudio = false;
    CameraImageFormat imageFormat = CameraImageFormat::jpeg;
  };

  static constexpr const char* kChannel = "dizodu/camera";
  static constexpr const char* kPreviewChannel = "dizodu/camera/preview";

  virtual ~CameraFacility() = default;
  virtual Task<QList<CameraDescription>> availableCameras() = 0;
  virtual std::unique_ptr<CameraController> createController(const CameraDescription& camera,
                                                             ControllerOptions options) = 0;

  // The host's camera plugin.
  static CameraFacility& host();

  // The channel's forms: a lens direction by name ("front", "back", anything else external) and
  // a camera list as the host answers it (a list of maps with "name" and "lensDirection").
  static CameraLensDirection lensDirectionFromName(const QString& name);
  static QList<CameraDescription> parseCameraList(const QVariant& answer);
};
