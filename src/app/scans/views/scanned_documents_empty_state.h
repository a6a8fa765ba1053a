// The parts of the scanned-documents list page around the list: the pill buttons (the floating
// "Scan" button and the empty state's "Scan a document"), and the empty state with its drawn
// illustration of two paper cards and a plus badge.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/theme/material_symbols.h"

class KvLabel;
class QLabel;

// A pill of one colour with a white icon and a white bold label; it darkens while pressed. With a
// shadow it floats over what lies below.
class ScanPillButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr SymbolIcon kScannerIcon{0xE5FA};  // document_scanner

  struct Props {
    SymbolIcon icon;
    QString label;
    QColor color;
    std::function<void()> onTap;
    bool shadow = false;
    int height = 48;
  };

  explicit ScanPillButton(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont labelFont() const;
  int shadowRoom() const { return _props.shadow ? 10 : 0; }

  Props _props;
};

// The floating button of the documents list: the scanner icon and the label on the given colour,
// with a shadow.
class ScanDocumentsFab : public ScanPillButton {
  Q_OBJECT
 public:
  ScanDocumentsFab(const QString& label, std::function<void()> onTap, QColor color, QWidget* parent = nullptr);
};

// Two paper cards, tilted slightly against each other, and a round accent badge with a white plus
// at the lower end corner.
class ScannedDocumentsEmptyIllustration : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kBackTilt = -0.087;   // radians
  static constexpr double kFrontTilt = 0.052;
  static constexpr double kLineFractions[5] = {0.95, 0.70, 0.85, 0.50, 0.70};

  explicit ScannedDocumentsEmptyIllustration(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {150, 140}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Centred: the illustration, the title, the body (muted, centred, at most 280 px wide) and the
// primary pill button that runs the action.
class ScannedDocumentsEmptyState : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBodyMaxWidth = 280;

  ScannedDocumentsEmptyState(const QString& title, const QString& body, const QString& buttonLabel,
                             std::function<void()> onButton, QWidget* parent = nullptr);

  KvLabel* titleView() const { return _title; }
  // The body as given is its "plainText" property.
  QLabel* bodyView() const { return _body; }
  ScanPillButton* button() const { return _button; }

 private:
  KvLabel* _title;
  QLabel* _body;
  ScanPillButton* _button;
};
