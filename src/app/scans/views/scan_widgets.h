// The views that the scan pages share: the round icon button, the app bar with its back button,
// the bordered card, and the icons of the scan screens.
#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QWidget>
#include <functional>

#include "ui/kv/kv_label.h"
#include "ui/theme/material_symbols.h"

namespace scan_icons {
inline constexpr SymbolIcon back{0xE5C4, true};        // arrow_back
inline constexpr SymbolIcon textSnippet{0xF1C6};        // text_snippet
inline constexpr SymbolIcon image{0xE3F4};              // image
inline constexpr SymbolIcon verified{0xEF76};           // verified
inline constexpr SymbolIcon document{0xE873};           // description
inline constexpr SymbolIcon zoomIn{0xE8FF};             // zoom_in
inline constexpr SymbolIcon imageNotSupported{0xF116};  // image_not_supported
inline constexpr SymbolIcon brokenImage{0xE3AD};        // broken_image
inline constexpr SymbolIcon openInFull{0xF1CE};         // open_in_full
inline constexpr SymbolIcon download{0xF090};           // download
inline constexpr SymbolIcon copy{0xE14D};               // content_copy
inline constexpr SymbolIcon folder{0xE2C7};             // folder
inline constexpr SymbolIcon more{0xE5D3};               // more_horiz
inline constexpr SymbolIcon share{0xE80D};              // share
inline constexpr SymbolIcon pinch{0xEB38};              // pinch
}  // namespace scan_icons

// The accent of the scan screens (the same in both brightnesses) and the sage of the confidence
// badge.
inline constexpr QRgb kScanAccent = 0xFFC8533A;
inline constexpr QRgb kScanSage = 0xFF7A8C6A;

// A label that shows its text upper-cased.
class ScanUpperLabel : public KvLabel {
 public:
  using KvLabel::KvLabel;
  QString shownText() const override { return text().toUpper(); }
};

// A round icon button. On a dark background: black at 55 % with a white border at 15 % and a white
// icon; otherwise the theme's surface, outline-variant border and on-surface icon.
class ScanIconBtn : public QAbstractButton {
  Q_OBJECT
 public:
  ScanIconBtn(SymbolIcon icon, std::function<void()> onTap, bool dark = false, int size = 40,
              QWidget* parent = nullptr);

  SymbolIcon icon() const { return _icon; }
  bool isDark() const { return _dark; }

  QSize sizeHint() const override { return {_size, _size}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SymbolIcon _icon;
  bool _dark;
  int _size;
};

// The top bar of a scan page: the back button (it closes the page when the page is on a route),
// the eyebrow upper-cased in small semibold letters, and the title on one line in bold 18 px.
class ScanAppBar : public QWidget {
  Q_OBJECT
 public:
  ScanAppBar(const QString& eyebrow, const QString& title, bool dark = false, QWidget* parent = nullptr);
  void setTexts(const QString& eyebrow, const QString& title);

  ScanIconBtn* backButton() const { return _back; }
  KvLabel* eyebrowLabel() const { return _eyebrow; }
  KvLabel* titleLabel() const { return _title; }
  // The eyebrow as shown.
  QString shownEyebrow() const;

 private:
  QWidget* routePage() const;

  ScanIconBtn* _back;
  KvLabel* _eyebrow;
  KvLabel* _title;
};

// The theme's surface with a 1 px outline-variant border and 16 px rounded corners around the
// child and its padding. With a tap action the whole card is a tap target that darkens while
// pressed; without one it ignores the pointer.
class ScanCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 16;

  // Takes ownership of `child`.
  ScanCard(QWidget* child, QMargins padding, std::function<void()> onTap = {}, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }
  bool isTappable() const { return static_cast<bool>(_onTap); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* _child;
  std::function<void()> _onTap;
  bool _pressed = false;
};
