// The views of the scan library tab: the drawn page thumbnail, one row of the list, the striped
// stand-in for a missing picture, and the document pane beside the list with its text and image
// segments.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "base/async/task.h"
#include "scans/scanned_document.h"
#include "ui/kv/kv_color.h"

class KvButton;
class KvEyebrow;
class KvLabel;
class KvPaneScroll;
class KvSegmented;
class QLabel;
class QPainter;
class QVariantAnimation;
class ScanPictureView;

// A drawn page of width w and height 1.22 w: a sheet with four text bars; a second sheet, turned
// by 3°, lies behind it when the document has more than one page.
class ScanDocThumb : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kHeightRatio = 1.22;
  static constexpr double kBackSheetTurn = 0.05235987755982988;  // 3° in radians

  explicit ScanDocThumb(int pageCount, int width = 36, QWidget* parent = nullptr);
  int pageCount() const { return _pageCount; }
  bool hasBackSheet() const { return _pageCount > 1; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _pageCount;
};

// One document of the list: the thumbnail, the title, the monospaced meta line and the snippet (or
// "No text extracted" in italics). A selected row has the accent tint and an accent border; an
// unselected one shows the raised surface under the pointer.
class ScanLibraryRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBackgroundMs = 200;

  struct Props {
    QString title;
    QString meta;
    QString snippet;
    QString emptySnippet;
    int pageCount = 1;
    bool selected = false;
    std::function<void()> onTap;
  };

  explicit ScanLibraryRow(Props props, QWidget* parent = nullptr);
  ~ScanLibraryRow() override;

  const Props& props() const { return _props; }
  // Marks the row as the one the pane shows, in place.
  void setSelected(bool selected);
  // The third line as shown: the snippet, or the text for an empty one.
  QString shownSnippet() const;
  bool snippetIsItalic() const;
  bool isHovered() const { return _hovered; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor targetBackground() const;
  void animateBackground();

  Props _props;
  QLabel* _snippet;
  bool _hovered = false;
  bool _pressed = false;
  QColor _from;
  QColor _to;
  double _progress = 1;
  QVariantAnimation* _animation;
};

// Diagonal stripes in a rounded, bordered box: the stand-in for a picture that is not there.
struct StripePainter {
  QColor stripe;
  QColor background;
  QColor border;

  static constexpr double kRadius = 14;
  static constexpr double kStripeWidth = 12;
  static constexpr double kStep = 33.9408;  // 24 × √2

  void paint(QPainter& painter, const QSizeF& size) const;
  // Whether a painter with these colours must repaint what `old` painted.
  bool shouldRepaint(const StripePainter& old) const;
  bool operator==(const StripePainter&) const = default;
};

// The document pane: the day and time, the title and "Copy text", the segments "text" and
// "image", and the body of the chosen segment. Another document brings the text segment back.
class ScanLibraryDetail : public QWidget {
  Q_OBJECT
 public:
  using Resolve = std::function<Task<QString>(QString gsUri)>;

  struct Props {
    ScannedDocumentRef document;
    QString meta;
    QString title;
    Resolve resolveDownloadUrl;
    std::function<void()> onCopy;  // none: no copy button
    QString copyLabel;
    QString textTabLabel;
    QString imageTabLabel;
    QString emptyText;
    QString imageCaption;
  };

  explicit ScanLibraryDetail(Props props, QWidget* parent = nullptr);

  void setProps(Props props);
  const Props& props() const { return _props; }
  QString segment() const { return _segment; }
  void setSegment(const QString& id);

  KvEyebrow* metaLabel() const { return _meta; }
  KvLabel* titleLabel() const { return _title; }
  KvButton* copyButton() const { return _copy; }
  KvSegmented* segments() const { return _segments; }
  // The text of the text segment (none in the image segment).
  QLabel* textView() const { return _textView; }
  // The image segment's parts: the picture, the spinner while the address is asked for, the
  // striped placeholder.
  ScanPictureView* picture() const;
  QWidget* imageSpinner() const { return _imageSpinner; }
  QWidget* imagePlaceholder() const { return _placeholder; }

 private:
  void rebuildHeader();
  void rebuildBody();
  QWidget* textBody();
  QWidget* imageBody();
  QWidget* imagePlaceholderView(QWidget* parent);
  void showPlaceholderInImage();
  static Task<void> resolveAndLoad(QPointer<ScanLibraryDetail> detail, Task<QString> address, quint64 request);

  Props _props;
  QString _segment = QStringLiteral("text");
  KvEyebrow* _meta;
  KvLabel* _title;
  KvButton* _copy = nullptr;
  QWidget* _headerRow;
  KvSegmented* _segments;
  KvPaneScroll* _scroll = nullptr;
  QWidget* _bodyHost;
  QPointer<QWidget> _body;
  QLabel* _textView = nullptr;
  QPointer<ScanPictureView> _picture;
  QPointer<QWidget> _imageSpinner;
  QPointer<QWidget> _placeholder;
  QPointer<QWidget> _imageBox;
  quint64 _imageRequest = 0;
};
