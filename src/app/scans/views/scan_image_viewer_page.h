// The page picture of one scanned document on a black page, fitted and centred, with zoom and pan.
// The picture's address is asked of the page's own scans repository once per opening; when it
// cannot be had, the page says so in a floating message and closes itself.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "base/async/task.h"
#include "scans/scans_repo.h"

class KvLabel;
class KvSpinner;
class ScanAppBar;
class ScanPictureView;

// The translucent pill below the picture with the pinch icon and the hint.
class ScanPinchHint : public QWidget {
  Q_OBJECT
 public:
  explicit ScanPinchHint(const QString& text, QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KvLabel* _label;
};

class ScanImageViewerPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kRouteName = "scanImageViewerRoute";

  ScanImageViewerPage(QString gsUri, QString title, ScansRepo::Options repoOptions = {}, QWidget* parent = nullptr);
  ~ScanImageViewerPage() override;

  // Pushes the viewer over the window of `anchor`.
  static ScanImageViewerPage* open(QWidget* anchor, const QString& gsUri, const QString& title,
                                   ScansRepo::Options repoOptions = {});

  ScanAppBar* appBar() const { return _appBar; }
  ScanPictureView* picture() const { return _picture; }
  ScanPinchHint* hint() const { return _hint; }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  static Task<void> resolve(QPointer<ScanImageViewerPage> page, Task<QString> address);
  void applyTexts();

  QString _gsUri;
  QString _title;
  std::unique_ptr<ScansRepo> _repo;
  ScanAppBar* _appBar;
  ScanPictureView* _picture;
  ScanPinchHint* _hint;
};
