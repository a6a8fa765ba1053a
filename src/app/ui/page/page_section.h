// A titled section of a page: a bordered card with an icon, a one-line title, an optional trailing
// view at the right of the title, and the body below.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class PageSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 16;
  static constexpr double kRadius = 18;
  static constexpr int kIconSize = 20;
  static constexpr int kIconGap = 10;
  static constexpr int kBodyGap = 12;

  PageSection(const QString& title, const QIcon& icon, QList<QWidget*> body, QWidget* trailing = nullptr,
              QWidget* parent = nullptr);

  QString title() const;
  QWidget* titleView() const { return _title; }
  QWidget* trailing() const { return _trailing; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _title;
  QWidget* _trailing;
};
