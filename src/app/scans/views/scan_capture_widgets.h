// The views of the capture page: the bottom bar (hint or progress pill, shutter, two small
// actions) and the overlays over the camera picture (scrim, warming and unavailable messages, the
// corner frame).
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

#include "ui/theme/material_symbols.h"

class KvSpinner;
class QLabel;
class QPainter;
class QVariantAnimation;

namespace scan_capture {
inline constexpr QRgb kWarmWhite = 0xFFFDFBF7;
inline constexpr QRgb kRing = 0xFF1A1612;
inline constexpr QRgb kAccent = 0xFFC8533A;
inline constexpr double kUploadFraction = 0.62;
inline constexpr double kOcrFraction = 0.34;
}  // namespace scan_capture

// The hint over the shutter: white text in a translucent dark pill.
class ScanCaptureHintPill : public QWidget {
  Q_OBJECT
 public:
  explicit ScanCaptureHintPill(const QString& text, QWidget* parent = nullptr);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* _label;
};

// A 3 px track with an accent fill as wide as the fraction (clamped to 0…1).
class ScanCaptureProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit ScanCaptureProgressBar(double fraction, QWidget* parent = nullptr);
  double fraction() const { return _fraction; }
  // The fill's width at the bar's present width.
  double fillWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _fraction;
};

// The step under way: a tile with a motion icon, the eyebrow, the label and the progress bar.
class ScanCaptureProgressPill : public QWidget {
  Q_OBJECT
 public:
  ScanCaptureProgressPill(const QString& eyebrow, const QString& label, double fraction, QWidget* parent = nullptr);
  QString eyebrow() const { return _eyebrow; }
  QString label() const { return _label; }
  ScanCaptureProgressBar* bar() const { return _bar; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _eyebrow;
  QString _label;
  ScanCaptureProgressBar* _bar;
};

// The 80 px round shutter. Busy: the inner disc turns accent, shrinks to 72 % and spins (over
// 150 ms). Neither enabled nor busy: drawn at 40 %. Takes taps only when enabled.
class ScanCaptureShutterButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSize = 80;
  static constexpr int kChangeMs = 150;

  ScanCaptureShutterButton(bool enabled, bool busy, std::function<void()> onTap, QWidget* parent = nullptr);
  void setStatus(bool enabled, bool busy);
  bool isBusy() const { return _busy; }
  double drawOpacity() const;

  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _busy;
  double _busyProgress;
  QVariantAnimation* _animation;
  KvSpinner* _spinner;
};

// An icon above its label, white at 85 % when enabled and 40 % when not.
class ScanCaptureSmallAction : public QAbstractButton {
  Q_OBJECT
 public:
  ScanCaptureSmallAction(SymbolIcon icon, const QString& label, bool enabled, std::function<void()> onTap,
                         QWidget* parent = nullptr);
  QString label() const { return _label; }
  void setLabel(const QString& label);
  double drawOpacity() const { return isEnabled() ? 0.85 : 0.4; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SymbolIcon _icon;
  QString _label;
};

class ScanCaptureBottomBar : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    bool ready = false;
    bool capturing = false;
    bool uploading = false;
    bool recognising = false;
    std::function<void()> onCapture;
    QString hint;
    QString uploadEyebrow;
    QString uploadLabel;
    QString ocrEyebrow;
    QString ocrLabel;
    QString fromLibraryLabel;
    QString flipLabel;
  };

  explicit ScanCaptureBottomBar(Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }
  void setProps(Props props);

  // The status line's view: the hint pill, a progress pill, or none.
  ScanCaptureHintPill* hintPill() const { return _hint; }
  ScanCaptureProgressPill* progressPill() const { return _progress; }
  ScanCaptureShutterButton* shutter() const { return _shutter; }
  ScanCaptureSmallAction* fromLibrary() const { return _fromLibrary; }
  ScanCaptureSmallAction* flip() const { return _flip; }

 private:
  void rebuildStatus();

  Props _props;
  QWidget* _statusSlot;
  ScanCaptureHintPill* _hint = nullptr;
  ScanCaptureProgressPill* _progress = nullptr;
  ScanCaptureShutterButton* _shutter;
  ScanCaptureSmallAction* _fromLibrary;
  ScanCaptureSmallAction* _flip;
};

// Darkens the top and bottom edges: black at 55 % at each edge, clear from 18 % to 55 % of the
// height.
class ScanCaptureScrim : public QWidget {
  Q_OBJECT
 public:
  explicit ScanCaptureScrim(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A white spinner above the text.
class ScanCaptureWarmingMessage : public QWidget {
  Q_OBJECT
 public:
  explicit ScanCaptureWarmingMessage(const QString& text, QWidget* parent = nullptr);
  QString text() const { return _text; }
  void setText(const QString& text);

 private:
  QString _text;
  QLabel* _label;
};

// A large crossed-out camera, the title in bold and the body in a smaller, muted white.
class ScanCaptureUnavailableMessage : public QWidget {
  Q_OBJECT
 public:
  ScanCaptureUnavailableMessage(const QString& title, const QString& body, QWidget* parent = nullptr);
  QString title() const { return _title; }
  QString body() const { return _body; }
  void setTexts(const QString& title, const QString& body);

 private:
  QString _title;
  QString _body;
  QLabel* _titleLabel;
  QLabel* _bodyLabel;
};

enum class ScanCaptureCorner { tl, tr, bl, br };

// Strokes one corner bracket: two edges of the square joined by a quarter circle at the corner.
struct CornerBracketPainter {
  QColor color = QColor::fromRgba(scan_capture::kWarmWhite);
  double strokeWidth = 3;
  double radius = 6;
  bool top = true;
  bool left = true;

  static CornerBracketPainter forCorner(ScanCaptureCorner corner);
  void paint(QPainter& painter, const QSizeF& size) const;
  bool shouldRepaint(const CornerBracketPainter& old) const;
};

class ScanCaptureCornerBracket : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 26;
  explicit ScanCaptureCornerBracket(ScanCaptureCorner corner, QWidget* parent = nullptr);
  ScanCaptureCorner corner() const { return _corner; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScanCaptureCorner _corner;
};

// The area the document should fill (the screen less 36 px at the sides, 140 px at the top and
// 230 px at the bottom) with a bracket in each corner.
class ScanCaptureCornerFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSide = 36;
  static constexpr int kTop = 140;
  static constexpr int kBottom = 230;

  explicit ScanCaptureCornerFrame(QWidget* parent = nullptr);
  QRect frameArea() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ScanCaptureCornerBracket* _brackets[4];
};
