// A settings row with a switch: the title, with the subtitle under it when there is one, taking the
// width, then the kit's switch showing the value. With a change callback a tap anywhere on the row
// (gaps included) or on the switch reports the negated value; the row never flips its own value,
// the owner hands the new one back. Without a callback the row and the switch ignore taps.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class KvLabel;
class KvSwitch;

class SettingsSwitchRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 16;
  static constexpr int kPadV = 10;

  struct Props {
    QString title;
    std::optional<QString> subtitle;
    bool value = false;
    std::function<void(bool)> onChanged;  // none: the row is disabled
  };

  explicit SettingsSwitchRow(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  KvLabel* titleView() const { return _title; }
  KvLabel* subtitleView() const { return _subtitle; }
  KvSwitch* switchView() const { return _switch; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void applyProps();
  void change();

  Props _props;
  KvLabel* _title;
  KvLabel* _subtitle;
  KvSwitch* _switch;
  bool _pressed = false;
};
