// The settings card "Tolbek Pilot Tools" (number "DEV"): temporary administrator actions against
// the journal system's test tenant. The card is a stateless view: the settings screen passes whether
// the tools may run, whether an action runs and the output text, and hears the five buttons through
// the callbacks. English only.
#pragma once

#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QTextEdit>
#include <QWidget>
#include <functional>

class PillButton;
class SettingsCard;

class SettingsPilotToolsCard : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    bool canRun = false;
    bool busy = false;
    QString output;
    std::function<void()> onProvision;
    std::function<void()> onRefreshContext;
    std::function<void()> onDryRun;
    std::function<void()> onCreate;
    std::function<void()> onForceReseed;
  };

  explicit SettingsPilotToolsCard(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  SettingsCard* card() const { return _card; }
  // In the order of the row: provision, refresh context, dry run, create, force reseed.
  QList<PillButton*> buttons() const { return _buttons; }
  // None while the tools can run.
  QWidget* enablingHint() const { return _hint; }
  // None while nothing runs.
  QProgressBar* progress() const { return _progress; }
  // None while the output is empty.
  QTextEdit* outputView() const { return _output; }

 private:
  void rebuild();

  Props _props;
  SettingsCard* _card;
  QList<PillButton*> _buttons;
  QPointer<QWidget> _hint;
  QPointer<QProgressBar> _progress;
  QPointer<QTextEdit> _output;
};
