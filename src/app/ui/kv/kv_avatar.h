// A person's round badge: the initials of the name on a tint of the theme's primary colour.
#pragma once

#include <QString>
#include <QWidget>

class KvAvatar : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString name;
    int size = 36;
  };

  explicit KvAvatar(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);
  // The text shown: the initials of the name, "?" without a name.
  QString shownText() const;

  QSize sizeHint() const override { return {_props.size, _props.size}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
};
