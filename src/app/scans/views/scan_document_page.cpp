/*
 * Runs a document scan from opening the camera to the recognised text. The constructor stacks
 * every view once, and the capture state then decides through rebuild which of them show and what
 * the bottom bar displays. Once the page stands, initCamera picks and opens a camera and moves the
 * state from warming to ready or unavailable. The shutter starts runCapture, which goes through
 * capturing, uploading and ocr, then closes the page on success or returns to ready after a
 * failure. Both are coroutines that may outlive the page, so they hold it by a guarded pointer and
 * ask again after waiting before they touch it.
 */
#include "scans/views/scan_document_page.h"

#include <QPainter>
#include <algorithm>
#include <QResizeEvent>

#include "base/async/later.h"
#include "scans/scans_log.h"
#include "scans/views/scan_capture_widgets.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_widgets.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/app_messenger.h"

namespace {

// The live picture of the camera, filling the view (cropped to its shape).
class CameraPreview : public QWidget {
 public:
  // Mouse events pass through the picture, so it never takes a press meant for something beneath
  // it.
  explicit CameraPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scanCameraPreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Only a weak reference is kept: the page owns the controller, and the preview must not prolong
  // its life. Once the controller is gone, paintEvent draws nothing and the page's black
  // background shows.
  void setController(std::shared_ptr<CameraController> controller) {
    _controller = controller;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const std::shared_ptr<CameraController> controller = _controller.lock();
    if (!controller) return;
    const QImage frame = controller->previewFrame();
    if (frame.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Covers the whole view: the larger of the two scales.
    const double scale = std::max(width() / double(frame.width()), height() / double(frame.height()));
    // The overflow is split evenly between opposite edges. A 640 x 480 frame in a 360 x 720 view
    // has scales 0.5625 and 1.5; 1.5 wins, the picture becomes 960 x 720 and starts at x = -300,
    // so 300 px are cut off on each side.
    const QSizeF scaled(frame.width() * scale, frame.height() * scale);
    p.drawImage(QRectF(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), frame);
  }

 private:
  std::weak_ptr<CameraController> _controller;
};

// Translates the platform's lens direction into the repository's own enum. The return after the
// switch covers a value outside the three named ones, which counts as external.
ScanCameraLensDirection lensOf(const CameraDescription& camera) {
  switch (camera.lensDirection) {
    case CameraLensDirection::front: return ScanCameraLensDirection::front;
    case CameraLensDirection::back: return ScanCameraLensDirection::back;
    case CameraLensDirection::external: return ScanCameraLensDirection::external;
  }
  return ScanCameraLensDirection::external;
}

// The picture is taken by value, so the coroutine holds its own share and the picture lives until
// the reading ends, even if the caller has dropped it.
Task<QByteArray> readPicture(std::shared_ptr<CapturedPicture> picture) {
  Task<QByteArray> reading = picture->readAsBytes();
  QByteArray bytes = co_await std::move(reading);
  co_return bytes;
}

}  // namespace

ScanDocumentPage::ScanDocumentPage(QWidget* parent) : ScanDocumentPage(Services{}, parent) {}

ScanDocumentPage::ScanDocumentPage(Services services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _repo(std::make_shared<ScansRepo>(_services.repo)) {
  setObjectName(QStringLiteral("scanDocumentPage"));
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  _preview = new CameraPreview(this);
  _scrim = new ScanCaptureScrim(this);
  _appBar = new ScanAppBar(l10n.scans_captureEyebrow(), l10n.scans_captureTitle(), true, this);
  _warming = new ScanCaptureWarmingMessage(l10n.scans_cameraWarming(), this);
  _unavailable = new ScanCaptureUnavailableMessage(l10n.scans_cameraUnavailableTitle(),
                                                   l10n.scans_cameraUnavailableBody(), this);
  _frame = new ScanCaptureCornerFrame(this);
  // The shutter callback and the delayed camera start both use this guard, so either does nothing
  // if it runs after the page is destroyed.
  const QPointer<ScanDocumentPage> guard(this);
  ScanCaptureBottomBar::Props bar;
  bar.onCapture = [guard] {
    if (guard) guard->captureAndUpload();
  };
  _bottomBar = new ScanCaptureBottomBar(std::move(bar), this);
  // Must follow the creation of all the views: it writes to each text view, reads the bottom bar's
  // props and ends in rebuild, which sets the first visibility for the warming state.
  applyTexts();
  // The camera is looked up once the page stands (the warming message shows meanwhile).
  CameraFacility* cameras = _services.cameras ? _services.cameras : &CameraFacility::host();
  runLater(
      [guard, cameras] {
        if (guard) detach(initCamera(guard, cameras), "scan camera");
      },
      this);
}

// Disposes the camera at once instead of waiting for the last owner, since a running capture may
// still hold a share of the controller.
ScanDocumentPage::~ScanDocumentPage() {
  if (_controller) _controller->dispose();
}

ScanDocumentPage* ScanDocumentPage::open(QWidget* anchor) { return open(anchor, Services{}); }

// The builder captures locals by reference and moves the services out, so it has to run before
// push returns, and once at most. The result stays null if the builder is not run.
ScanDocumentPage* ScanDocumentPage::open(QWidget* anchor, Services services) {
  ScanDocumentPage* page = nullptr;
  scan_route::push(anchor, QString::fromLatin1(kRouteName), [&](QWidget* parent) -> QWidget* {
    page = new ScanDocumentPage(std::move(services), parent);
    return page;
  });
  return page;
}

// Static, with a guarded pointer, because the page can be destroyed while the coroutine waits. The
// facility is a plain pointer that is used again after the first wait, so it must outlive the
// listing.
Task<void> ScanDocumentPage::initCamera(QPointer<ScanDocumentPage> page, CameraFacility* cameras) {
  // No camera, no plugin, or a camera that will not open: the page says so in its own view and
  // nothing is logged.
  try {
    Task<QList<CameraDescription>> listing = cameras->availableCameras();
    const QList<CameraDescription> found = co_await std::move(listing);
    QList<ScanCamera> choices;
    // The camera's name serves as its id, which is how the repository's choice is matched back to
    // a platform description below. If two cameras share a name, the last one is taken.
    for (const CameraDescription& camera : found) choices.append(ScanCamera{camera.name, camera.name, lensOf(camera)});
    const std::optional<ScanCamera> chosen = ScansRepo::preferredDocumentCamera(choices);
    if (!chosen) {
      if (scan_route::isShown(page)) page->setState(CaptureState::unavailable);
      co_return;
    }
    if (!page) co_return;
    CameraDescription description;
    for (const CameraDescription& camera : found)
      if (camera.name == chosen->id) description = camera;
    std::shared_ptr<CameraController> controller = cameras->createController(description, {});
    // Stored before the camera is opened, so that the page's destructor can dispose it even while
    // initialize is still under way.
    page->_controller = controller;
    Task<void> opening = controller->initialize();
    co_await std::move(opening);
    if (!scan_route::isShown(page)) co_return;
    if (controller->isInitialized()) {
      // The preview gets the controller before the state becomes ready, because rebuild shows the
      // preview at that moment.
      static_cast<CameraPreview*>(page->_preview)->setController(controller);
      const QPointer<QWidget> preview = page->_preview;
      // The listener belongs to the controller, which a running capture can keep beyond the page,
      // so it checks that the preview still exists before asking for a repaint.
      controller->setPreviewListener([preview] {
        if (preview) preview->update();
      });
      page->setState(CaptureState::ready);
    } else {
      page->setState(CaptureState::unavailable);
    }
  } catch (...) {
    if (scan_route::isShown(page)) page->setState(CaptureState::unavailable);
  }
}

void ScanDocumentPage::captureAndUpload() {
  if (_state != CaptureState::ready || !_controller || !_controller->isInitialized()) return;
  // The texts in the language of this moment.
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString failureTemplate = l10n.scans_scanFailed(QStringLiteral("\u0001"));
  const QString signInFirst = l10n.scans_signInFirst();
  const QString success = l10n.scans_scanSuccessful();
  // Leaving ready before the coroutine starts makes a second press of the shutter fail the check
  // above, so two captures cannot overlap.
  setState(CaptureState::capturing);
  detach(runCapture(QPointer<ScanDocumentPage>(this), _repo, _controller, failureTemplate, signInFirst, success),
         "scan capture");
}

// Takes the repository, the controller and the finished texts by value, so that no step has to
// reach through the page for them. If the page goes away midway, the coroutine stops at its next
// check without showing anything.
Task<void> ScanDocumentPage::runCapture(QPointer<ScanDocumentPage> page, std::shared_ptr<ScansRepo> repo,
                                        std::shared_ptr<CameraController> controller, QString failureTemplate,
                                        QString signInFirst, QString success) {
  std::exception_ptr failure;
  try {
    Task<CapturedPicture> taking = controller->takePicture();
    CapturedPicture taken = co_await std::move(taking);
    // Shared because the source callback may be called after this point, and each reading takes
    // its own share.
    auto picture = std::make_shared<CapturedPicture>(std::move(taken));
    if (!scan_route::isShown(page)) co_return;
    page->setState(CaptureState::uploading);
    ScansRepo::JpegSource source = [picture] { return readPicture(picture); };
    Task<std::optional<QString>> uploading = repo->uploadCapturedJpegForCurrentUser(std::move(source));
    const std::optional<QString> gsUri = co_await std::move(uploading);
    // An empty result is not an exception: it means nobody is signed in. The page asks for that
    // and returns to ready, so the user can try again.
    if (!gsUri) {
      if (!scan_route::isShown(page)) co_return;
      page->showFailure(signInFirst);
      page->setState(CaptureState::ready);
      co_return;
    }
    if (!scan_route::isShown(page)) co_return;
    page->setState(CaptureState::ocr);
    Task<ScannedDocumentRef> recognising = repo->waitForOcrForFile(*gsUri);
    // Only the arrival of the recognised document matters here; its content is not used, and an
    // error while waiting ends in the catch below.
    const ScannedDocumentRef document = co_await std::move(recognising);
    Q_UNUSED(document);
    if (!scan_route::isShown(page)) co_return;
    // The message comes before the pop because showSnack needs the page as its anchor; after the
    // pop the page is not touched again.
    page->showSuccess(success);
    scan_route::maybePop(page);
    co_return;
  } catch (...) {
    // The error is kept for the message below, and the log line is written even when the page is
    // already gone.
    failure = std::current_exception();
    qCWarning(lcScans).noquote() << QStringLiteral("Scan capture failed: ") + scan_route::shownErrorText(failure);
  }
  if (!scan_route::isShown(page)) co_return;
  QString message = failureTemplate;
  // The template was made with the character U+0001 where the error text belongs, since the error
  // was not known when the capture began. Swapping it in here keeps the sentence in the language
  // of that moment.
  message.replace(QChar(0x0001), scan_route::uploadErrorText(page, failure));
  page->showFailure(message);
  page->setState(CaptureState::ready);
}

void ScanDocumentPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) applyTexts();
}

void ScanDocumentPage::applyTexts() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  _appBar->setTexts(l10n.scans_captureEyebrow(), l10n.scans_captureTitle());
  _warming->setText(l10n.scans_cameraWarming());
  _unavailable->setTexts(l10n.scans_cameraUnavailableTitle(), l10n.scans_cameraUnavailableBody());
  // Starts from the bar's current props, so the capture callback and the state flags survive a
  // change of language.
  ScanCaptureBottomBar::Props bar = _bottomBar->props();
  bar.hint = l10n.scans_captureHint();
  bar.uploadEyebrow = l10n.scans_uploadEyebrow();
  bar.uploadLabel = l10n.scans_uploadLabel();
  bar.ocrEyebrow = l10n.scans_ocrEyebrow();
  bar.ocrLabel = l10n.scans_ocrLabel();
  bar.fromLibraryLabel = l10n.scans_fromLibrary();
  bar.flipLabel = l10n.scans_flip();
  _bottomBar->setProps(std::move(bar));
  // Called directly, since setState would return early when the state has not changed.
  rebuild();
}

void ScanDocumentPage::setState(CaptureState state) {
  if (state == _state) return;
  _state = state;
  rebuild();
}

void ScanDocumentPage::showSuccess(const QString& message) {
  SnackOptions options;
  options.icon = SnackIcon::success();
  scan_route::showSnack(this, message, std::move(options));
}

void ScanDocumentPage::showFailure(const QString& message) {
  SnackOptions options;
  options.icon = SnackIcon::failure();
  scan_route::showSnack(this, message, std::move(options));
}

// Asks for visibility relative to the page, so the answer follows the state even while the page
// itself is not on screen. The three accessors below work the same way.
QWidget* ScanDocumentPage::preview() const { return _preview->isVisibleTo(this) ? _preview : nullptr; }

ScanCaptureCornerFrame* ScanDocumentPage::cornerFrame() const { return _frame->isVisibleTo(this) ? _frame : nullptr; }

ScanCaptureWarmingMessage* ScanDocumentPage::warmingMessage() const {
  return _warming->isVisibleTo(this) ? _warming : nullptr;
}

ScanCaptureUnavailableMessage* ScanDocumentPage::unavailableMessage() const {
  return _unavailable->isVisibleTo(this) ? _unavailable : nullptr;
}

// Derives all visibility from the state alone, so it can be repeated at any time. The preview
// stays through uploading and ocr, while the corner frame goes as soon as the picture is taken.
void ScanDocumentPage::rebuild() {
  const CaptureState s = _state;
  const bool cameraShown = s == CaptureState::ready || s == CaptureState::capturing || s == CaptureState::uploading ||
                           s == CaptureState::ocr;
  _preview->setVisible(cameraShown && _controller && _controller->isInitialized());
  _warming->setVisible(s == CaptureState::warming);
  _unavailable->setVisible(s == CaptureState::unavailable);
  _frame->setVisible(s == CaptureState::ready || s == CaptureState::capturing);
  ScanCaptureBottomBar::Props props = _bottomBar->props();
  props.ready = s == CaptureState::ready;
  props.capturing = s == CaptureState::capturing;
  props.uploading = s == CaptureState::uploading;
  props.recognising = s == CaptureState::ocr;
  _bottomBar->setProps(std::move(props));
  // New props may change the bar's size hint, so the layers are placed again after they are set.
  layoutLayers();
}

void ScanDocumentPage::layoutLayers() {
  const QRect all = rect();
  for (QWidget* layer : {_preview, static_cast<QWidget*>(_scrim), static_cast<QWidget*>(_warming),
                         static_cast<QWidget*>(_unavailable), static_cast<QWidget*>(_frame)})
    layer->setGeometry(all);
  const int barTop = _appBar->sizeHint().height();
  _appBar->setGeometry(0, 0, width(), barTop);
  const int bottomHeight = _bottomBar->sizeHint().height();
  _bottomBar->setGeometry(0, height() - bottomHeight, width(), bottomHeight);
  // The full-size layers cover the whole page, so both bars are lifted above them to stay visible
  // and receive presses.
  _appBar->raise();
  _bottomBar->raise();
}

void ScanDocumentPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutLayers();
}

// Black shows wherever no camera frame is drawn, as while warming up or without a camera.
void ScanDocumentPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}
