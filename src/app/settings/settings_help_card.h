// The settings screen's card "09": replay the guided tour, run the setup guide again. The card keeps
// no state; each row calls its callback.
#pragma once

#include <QWidget>
#include <functional>

class FieldRow;
class SettingsCard;

class SettingsHelpCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kNumber = "09";

  struct Props {
    std::function<void()> onStartTour;
    std::function<void()> onOpenSetupGuide;
  };

  explicit SettingsHelpCard(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  SettingsCard* card() const { return _card; }
  FieldRow* tourRow() const { return _tourRow; }
  FieldRow* setupGuideRow() const { return _setupRow; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void _apply();

  Props _props;
  SettingsCard* _card;
  FieldRow* _tourRow;
  FieldRow* _setupRow;
};
