// The first-run setup guide: a dialog of optional steps (processing mode, transcription model,
// microphone test, automatic visit audit, health-declaration form, compliance overview) that ends
// with the offer of the guided tour. Every choice takes effect the moment it is made; the footer's
// buttons only move between steps, and the guide always opens at its first step.
//
// The card is at most 640 wide and 680 high with 24 free to the window's edges: a header (title,
// subtitle, close button), the step counter and a bar of one segment per step, the step's content
// in a scrolling area (cross-faded over 180 ms when the step changes, at once where animations are
// switched off) and the footer. However the guide closes, it counts as completed on this device.
#pragma once

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "forms/views/health_form_builder_page.h"
#include "onboarding/local_model_download_controller.h"
#include "onboarding/mic_test_controller.h"
#include "onboarding/setup_guide_controller.h"
#include "ui/settings_kit/kv_field.h"

#include "onboarding/local_model_download_card.h"
#include "onboarding/mic_test_step.h"
#include "ui/kv/kv_label.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/plan_switch.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/settings_kit/settings_switch_row.h"

class KvIconButton;
class QScrollArea;
class SetupGuideService;

// The step bar: `total` equal segments with small gaps, those up to and including the current one
// in the theme's primary colour, the later ones in a neutral surface colour.
class SetupGuideProgressBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 6;
  static constexpr int kGap = 4;

  explicit SetupGuideProgressBar(QWidget* parent = nullptr);
  void setProgress(int current, int total);
  int current() const { return _current; }
  int total() const { return _total; }
  // The colour segment `index` is drawn in.
  QColor segmentColor(int index) const;

  QSize sizeHint() const override { return {200, kHeight}; }
  QSize minimumSizeHint() const override { return {0, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _current = 0;
  int _total = 0;
};

class SetupGuideDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 640;
  static constexpr int kMaxHeight = 680;
  static constexpr int kEdge = 24;
  static constexpr int kFadeMs = 180;
  static constexpr const char* kOverlayName = "setupGuide";

  // What the guide works with; an empty member takes the product's.
  struct Services {
    SetupGuideController::Services guide;
    std::optional<MicTestController::Services> microphone;              // the host's microphone
    std::optional<LocalModelDownloadController::Services> models;       // the recognition services
    HealthFormBuilderPage::Options builder;
    std::function<void()> startTour;  // TourController::instance().startTour()
  };

  explicit SetupGuideDialog(Services services, QWidget* parent = nullptr);
  ~SetupGuideDialog() override;

  SetupGuideController& controller() const { return *_controller; }

  // Closes the guide; with `withTour` the tour starts once the dialog has gone.
  void finish(bool withTour);
  // Opens the form builder over the guide; the form saved there is then the selected one.
  void openFormBuilder();

  // ---- Views (as last built) ----
  QWidget* card() const { return _card; }
  KvLabel* titleView() const { return _title; }
  KvIconButton* closeButton() const { return _close; }
  KvLabel* counterView() const { return _counter; }
  SetupGuideProgressBar* progressBar() const { return _progress; }
  QScrollArea* contentScroll() const { return _scroll; }
  QWidget* content() const { return _content; }
  PillButton* backButton() const { return _back; }
  PillButton* skipButton() const { return _skip; }
  PillButton* continueButton() const { return _continue; }
  PillButton* finishButton() const { return _finish; }
  PillButton* tourButton() const { return _tour; }
  // The step's controls, while its step is shown.
  PlanSwitch* planSwitch() const { return _planSwitch; }
  LocalModelDownloadCard* modelCard() const { return _modelCard; }
  MicTestStep* micTest() const { return _micTest; }
  SettingsSwitchRow* auditRow() const { return _auditRow; }
  QWidget* formsSpinner() const { return _formsSpinner; }
  KVField<QString>* formField() const { return _formField; }
  PillButton* builderButton() const { return _builderButton; }
  // The labels of the done step's rows.
  QList<KvLabel*> doneLabels() const;
  // Whether the done step's row of `step` is ticked: the model row once a model is on disk, the
  // microphone row once the test ran through; the others always. False while the step is not shown.
  bool doneRowTicked(SetupGuideStep step) const;
  bool isCrossFading() const { return _fade.state() == QAbstractAnimation::Running; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void placeCard();
  void showStep(SetupGuideStep step, bool animate);
  void forgetStepViews();
  QWidget* buildStepContent(SetupGuideStep step);
  QWidget* buildPlanControls();
  QWidget* buildAuditControls();
  QWidget* buildHealthFormControls();
  void applyPlanSwitch();
  void applyHealthForm();
  void applyAuditRow();
  QString stepLabel(SetupGuideStep step) const;

  Services _services;
  SetupGuideController* _controller;
  bool _finishing = false;

  QWidget* _card;
  KvLabel* _title;
  KvLabel* _subtitle;
  KvIconButton* _close;
  KvLabel* _counter;
  SetupGuideProgressBar* _progress;
  QScrollArea* _scroll;
  QWidget* _fadeCover;
  PillButton* _back;
  PillButton* _skip;
  PillButton* _continue;
  PillButton* _finish;
  PillButton* _tour;

  QPointer<QWidget> _content;
  std::optional<SetupGuideStep> _shownStep;
  QPixmap _leaving;
  QVariantAnimation _fade;

  QPointer<PlanSwitch> _planSwitch;
  QPointer<LocalModelDownloadCard> _modelCard;
  QPointer<MicTestStep> _micTest;
  QPointer<SettingsSwitchRow> _auditRow;
  QPointer<QWidget> _formsSection;
  QPointer<QWidget> _formsSpinner;
  QPointer<KVField<QString>> _formField;
  QPointer<PillButton> _builderButton;
  QList<QPointer<KvLabel>> _doneLabels;
  QMap<SetupGuideStep, QPointer<SettingsGlyph>> _doneMarks;
  bool _micTested = false;  // the microphone test ran through all its phases
  bool _formFieldOpen = false;
};

// Opens the guide over the window of `context`: marks it shown in this run first and completed once
// it has closed, however it closed. `guide` is the process's service when none.
SetupGuideDialog* openSetupGuideDialog(QWidget* context, SetupGuideDialog::Services services,
                                       SetupGuideService* guide = nullptr);
// The same; completes when the guide has closed.
Task<void> showSetupGuideDialog(QWidget* context, SetupGuideDialog::Services services,
                                SetupGuideService* guide = nullptr);
// The guide with the product's services.
Task<void> showSetupGuideDialog(QWidget* context);
