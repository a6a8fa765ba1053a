// A hint line of the settings screen: muted italic text, wrapped, inside its spacing (callers give
// a top spacing only, such as 10 or 6).
#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

class KvLabel;

class SettingsHelper : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kFontSize = 13;

  struct Props {
    QString text;
    QMargins padding;
  };

  explicit SettingsHelper(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  KvLabel* label() const { return _label; }

 private:
  Props _props;
  KvLabel* _label;
};
