// A page picture from its download address: fetched over a plain network client (no disk cache,
// no tokens beside the one the address carries), decoded on a worker, and shown fitted inside the
// view, centred, optionally with rounded corners or with zoom (wheel, touchpad and touch-screen
// pinch) and pan (drag). While the picture loads the view shows a spinner; when it cannot be loaded,
// a broken-picture icon.
#pragma once

#include <QImage>
#include <QNetworkAccessManager>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

#include "ui/kv/kv_color.h"

#include "base/async/task.h"

class KvSpinner;

namespace scan_picture {
// The bytes behind the address, decoded; fails on a status other than 2xx or bytes that are no
// picture. Neither the address nor its query is ever part of an error or a log line.
Task<QImage> fetch(QNetworkAccessManager& network, QUrl url);
}  // namespace scan_picture

class ScanPictureView : public QWidget {
  Q_OBJECT
 public:
  enum class State { empty, loading, shown, failed };
  static constexpr double kMinScale = 1.0;
  static constexpr double kMaxScale = 4.0;

  struct Props {
    double cornerRadius = 0;
    bool zoomable = false;
    KvColor spinnerColor = &KvTokens::accent;
  };

  explicit ScanPictureView(Props props, QWidget* parent = nullptr);
  ~ScanPictureView() override;

  // Loads the picture from the address (the view's own request; a later call replaces it).
  void load(const QUrl& url);
  // Shows the spinner until `load` is called.
  void showLoading();

  State state() const { return _state; }
  const QImage& image() const { return _image; }
  // Zoom relative to the fitted picture (1 = fitted), and the pan from the centred place.
  double scale() const { return _scale; }
  QPointF pan() const { return _pan; }
  // Where the picture is drawn now.
  QRectF pictureRect() const;

 Q_SIGNALS:
  void stateChanged(ScanPictureView::State state);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  static Task<void> run(QPointer<ScanPictureView> view, std::shared_ptr<QNetworkAccessManager> network, QUrl url,
                        quint64 request);
  void setState(State state);
  void abortDownloads();
  QRectF fittedRect() const;
  void clampPan();
  void zoomAbout(QPointF at, double factor);

  Props _props;
  State _state = State::empty;
  QImage _image;
  std::shared_ptr<QNetworkAccessManager> _network;
  KvSpinner* _spinner;
  quint64 _request = 0;
  double _scale = 1.0;
  QPointF _pan;
  std::optional<QPointF> _dragFrom;
};
