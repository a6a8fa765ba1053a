// The chart marks found in one recording's transcript, shown as AI drafts inside the recording's
// detail view: a small map of the mouth with the marks per quadrant and tooth, one row per mark
// with the sentence it came from, and the buttons that save the drafts to the patient's chart and
// open the chart.
//
// The section holds no state of its own: everything it shows comes from its props, and every
// action goes back to the host through the callbacks it was given. A host changes what it shows
// with `setProps`.
//
// The mouth map is a picture of the mouth seen facing the patient (the patient's right on the
// viewer's left), so it keeps that arrangement whatever the layout direction; the rows of text
// follow the direction as usual.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "odontogram/tooth.h"
#include "odontogram/transcript_mark.h"
#include "odontogram/views/mini_mouth.h"

class AppLocalizations;

class KvButton;
class KvIconButton;
class QLabel;
class QVBoxLayout;

class OdontogramOverviewSection : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QList<TranscriptMark> marks;  // shown in this order
    std::function<void(const TranscriptMark&)> onMarkTap;
    std::optional<QString> selectedMarkKey;
    std::function<void(const TranscriptMark&)> onRemove;
    std::function<void()> onSave;       // none: no save button
    std::function<void()> onOpenChart;  // none: no view button
    QSet<QString> savedMarkKeys;
  };

  // The map of the mouth: four cells, each with its tag, its count and eight tooth dots.
  class MouthGrid : public QWidget {
   public:
    static constexpr int kPadding = 12;
    static constexpr int kRowGap = 8;
    static constexpr int kHeaderHeight = 16;
    static constexpr int kDotGap = 6;
    static constexpr int kCellGap = 8;  // on each side of the divider between two cells

    explicit MouthGrid(QWidget* parent = nullptr);
    void setMarks(QList<TranscriptMark> marks);

    // "Q1 · UR" … "Q4 · LR".
    static QString quadrantLabel(const AppLocalizations& l10n, Quadrant quadrant);
    // The teeth of the quadrant's dots from left to right on the screen.
    static const std::array<int, 8>& teethOf(Quadrant quadrant);
    // How a tooth's dot is drawn with the marks of that tooth: hollow when any is of type
    // missing, else the first mark's colour, else the empty colour at 55 %.
    static ToothDotStyle dotStyle(const QList<TranscriptMark>& marksOfTooth, const QColor& outline,
                                  const QColor& empty);

    // What is drawn now, for the tests: the cell's rectangle, a dot's rectangle and style, and the
    // count of a cell ("—" for none).
    QRectF cellRect(Quadrant quadrant) const;
    QRectF dotRect(int fdi) const;
    ToothDotStyle dotStyleOf(int fdi) const;
    QString countText(Quadrant quadrant) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

   protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

   private:
    double _dotSide(double width) const;
    QList<TranscriptMark> _marksOf(int fdi) const;
    QColor _outlineColor() const;
    QColor _emptyColor() const;

    QList<TranscriptMark> _marks;
  };

  // One mark: its colour, tooth, surfaces and type, its sentence, and the remove button.
  class MarkRow : public QWidget {
   public:
    MarkRow(TranscriptMark mark, bool selected, bool saved, std::function<void()> onTap,
            std::function<void()> onRemove, QWidget* parent = nullptr);

    const TranscriptMark& mark() const { return _mark; }
    bool isSelected() const { return _selected; }
    bool isSaved() const { return _saved; }
    bool isTappable() const { return bool(_onTap); }
    // "16 · MO"; the tooth alone when the mark has no surfaces.
    QString toothText() const;
    // The sentence between quotation marks; empty when the mark has none.
    QString sentenceText() const;
    bool showsNotFound() const { return _notFound != nullptr; }
    KvIconButton* removeButton() const { return _remove; }

   protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

   private:
    TranscriptMark _mark;
    bool _selected;
    bool _saved;
    std::function<void()> _onTap;
    QLabel* _tooth = nullptr;
    QWidget* _sentence = nullptr;
    QLabel* _notFound = nullptr;
    KvIconButton* _remove = nullptr;
  };

  explicit OdontogramOverviewSection(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  // A mark can be shown in its transcript when its start is 0 or more and below its end.
  static bool hasUsableSpan(const TranscriptMark& mark);
  // The marks whose key is not among the saved keys.
  static int unsavedCount(const QList<TranscriptMark>& marks, const QSet<QString>& savedKeys);

  MouthGrid* mouthGrid() const { return _grid; }
  const QList<MarkRow*>& rows() const { return _rows; }
  // None when not shown.
  KvButton* saveButton() const { return _save; }
  KvButton* viewButton() const { return _view; }
  QWidget* buttonRow() const { return _buttons; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void _rebuild();

  Props _props;
  QVBoxLayout* _column = nullptr;
  MouthGrid* _grid = nullptr;
  QList<MarkRow*> _rows;
  QWidget* _content = nullptr;
  QWidget* _buttons = nullptr;
  KvButton* _save = nullptr;
  KvButton* _view = nullptr;
};
