// A patient's round badge: the patient's initials ("Patient" without a name) on the accent tint.
#pragma once

#include <QString>
#include <QWidget>

class PatientAvatar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 40;

  explicit PatientAvatar(QString text, QWidget* parent = nullptr);
  QString text() const { return _text; }
  QSize sizeHint() const override { return {kSize, kSize}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
};
