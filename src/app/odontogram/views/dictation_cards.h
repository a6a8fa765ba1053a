// The small views of a live dictation on the chart page: the words heard since the last entry with
// what the parser understood of them (`LivePartialCard` with its `ParseChip`s), and one committed
// entry (`EntryChip`) that the dentist can undo by its button or by swiping it toward the start of
// the reading direction.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "odontogram/dental_utterance_parser.h"
#include "odontogram/dictation_controller.h"

class QAbstractButton;
class QLabel;
class ChipFlow;

// A label in capitals above-left of a monospaced value, on a small outlined tag.
class ParseChip : public QWidget {
  Q_OBJECT
 public:
  ParseChip(QString label, QString value, QWidget* parent = nullptr);

  const QString& label() const { return _label; }
  const QString& value() const { return _value; }
  // "TOOTH 46".
  QString text() const { return _label.toUpper() + QLatin1Char(' ') + _value; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont _labelFont() const;
  QFont _valueFont() const;

  QString _label;
  QString _value;
};

class LivePartialCard : public QWidget {
  Q_OBJECT
 public:
  LivePartialCard(QString partialText, std::optional<ParsedFinding> parse, QWidget* parent = nullptr);

  void setInputs(QString partialText, std::optional<ParsedFinding> parse);

  // The quoted words as shown.
  QString quotedText() const;
  // The chips in order, each as its `ParseChip::text`.
  QStringList chipTexts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Texts and colours come from the theme and the catalogue of the place the card is shown in.
  void _rebuild();

  QString _partialText;
  std::optional<ParsedFinding> _parse;
  QLabel* _heading;
  QLabel* _quote;
  ChipFlow* _chips;
};

class EntryChip : public QWidget {
  Q_OBJECT
 public:
  // Part of the width a swipe must travel to undo.
  static constexpr double kDismissShare = 0.4;

  EntryChip(DictationEntry entry, std::function<void()> onUndo, QWidget* parent = nullptr);

  const DictationEntry& entry() const { return _entry; }
  QString squareText() const;
  QString typeText() const;
  QString surfacesText() const;
  QString elapsedText() const;
  QString utteranceText() const;
  QColor entryColor() const;
  QAbstractButton* undoButton() const { return _undo; }
  // How far the card has been dragged (negative: to the left).
  double dragOffset() const { return _offset; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The sign of a swipe toward the start of the reading direction.
  double _startwards() const { return layoutDirection() == Qt::RightToLeft ? 1.0 : -1.0; }
  void _placeButton();
  void _callUndo();

  DictationEntry _entry;
  std::function<void()> _onUndo;
  QAbstractButton* _undo;
  std::optional<double> _pressX;
  double _offset = 0;
  bool _undone = false;
};
