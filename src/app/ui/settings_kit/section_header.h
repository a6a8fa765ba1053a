// The header row of a settings card: the card's number in the monospaced style and the accent
// colour, the title on one line taking the rest of the width, and an optional view at the end.
// Beside that view the title keeps its whole width and the view gives way; alone, the title ends
// in an ellipsis when the row is narrower than it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class KvLabel;
class QHBoxLayout;

class SectionHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kNumberSize = 12;
  static constexpr double kTitleSize = 17;
  static constexpr int kGap = 12;

  struct Props {
    QString number;               // "01" … "10", or "DEV"
    QString title;
    QPointer<QWidget> trailing;   // taken over by the header; none when null
  };

  explicit SectionHeader(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  // A trailing view that is no longer given is deleted.
  void setProps(Props props);

  QWidget* numberView() const;
  KvLabel* titleView() const { return _title; }

 private:
  class Number;

  void placeTrailing(QWidget* previous);

  Props _props;
  QHBoxLayout* _row;
  Number* _number;  // a QWidget
  KvLabel* _title;
};
