// The capture page: the camera picture of a paper document, the shutter, the upload through the
// scans repository and the wait for the recognised text; the outcome in a floating message, and
// the page closes itself on success. Without a camera (or when it cannot be opened) the page says
// so and stays until the user goes back.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "base/async/task.h"
#include "platform/camera.h"
#include "scans/scans_repo.h"

class ScanAppBar;
class ScanCaptureBottomBar;
class ScanCaptureCornerFrame;
class ScanCaptureScrim;
class ScanCaptureUnavailableMessage;
class ScanCaptureWarmingMessage;

class ScanDocumentPage : public QWidget {
  Q_OBJECT
 public:
  enum class CaptureState { warming, ready, unavailable, capturing, uploading, ocr };
  static constexpr const char* kRouteName = "scanDocumentRoute";

  struct Services {
    ScansRepo::Options repo;
    CameraFacility* cameras = nullptr;  // default: the host's camera plugin
  };

  explicit ScanDocumentPage(QWidget* parent = nullptr);
  explicit ScanDocumentPage(Services services, QWidget* parent = nullptr);
  ~ScanDocumentPage() override;

  // Pushes the page over the window of `anchor`.
  static ScanDocumentPage* open(QWidget* anchor);
  static ScanDocumentPage* open(QWidget* anchor, Services services);

  CaptureState state() const { return _state; }
  // The controller of the chosen camera (none before one is chosen).
  CameraController* controller() const { return _controller.get(); }

  ScanAppBar* appBar() const { return _appBar; }
  ScanCaptureBottomBar* bottomBar() const { return _bottomBar; }
  // The views shown now (none when the state does not show them).
  QWidget* preview() const;
  ScanCaptureCornerFrame* cornerFrame() const;
  ScanCaptureWarmingMessage* warmingMessage() const;
  ScanCaptureUnavailableMessage* unavailableMessage() const;

  // The shutter's action: acts only in `ready` with an initialised camera.
  void captureAndUpload();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  static Task<void> initCamera(QPointer<ScanDocumentPage> page, CameraFacility* cameras);
  static Task<void> runCapture(QPointer<ScanDocumentPage> page, std::shared_ptr<ScansRepo> repo,
                               std::shared_ptr<CameraController> controller, QString failureTemplate, QString signInFirst,
                               QString success);
  void setState(CaptureState state);
  void showSuccess(const QString& message);
  void showFailure(const QString& message);
  void rebuild();
  // The texts in the language of the page's catalogue now.
  void applyTexts();
  void layoutLayers();

  Services _services;
  std::shared_ptr<ScansRepo> _repo;  // shared with a step still under way when the page goes
  // Disposed with the page; a step under way keeps the object until it ends.
  std::shared_ptr<CameraController> _controller;
  CaptureState _state = CaptureState::warming;

  QWidget* _preview;
  ScanCaptureScrim* _scrim;
  ScanAppBar* _appBar;
  ScanCaptureWarmingMessage* _warming;
  ScanCaptureUnavailableMessage* _unavailable;
  ScanCaptureCornerFrame* _frame;
  ScanCaptureBottomBar* _bottomBar;
};
