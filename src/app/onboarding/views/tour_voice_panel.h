// The tour's last, optional step: why a short voice sample helps, a sentence of the kind the user
// will read, and the way to the voice enrolment page or past it. What it offers follows the
// controller's voice status: "Skip for now" and "Record now" while no profile exists, a single
// "Finish tour" once one does (set up before the tour, or saved from this panel).
//
// On the desktop the panel is a card of at most 480 wide centred in its area; in the compact
// layout it is a sheet at the bottom with a grab handle. It fades in while rising 6 pixels over
// 220 ms, and is shown whole at once when animations are switched off.
//
// "Record now" stays busy while the enrolment page is open: a second tap does nothing, and the
// busy state clears when the page closes, also when it fails (the failure goes on to the caller
// that started the page, which logs it).
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class KvLabel;
class KvSpinner;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TourController;

// A button of the voice panel: filled with the primary colour or outlined on the surface colour; a
// busy one shows a white progress circle and ignores taps.
class TourPanelButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kMinSide = 44;
  static constexpr double kRadius = 13;

  struct Props {
    QString label;
    std::function<void()> onTap;
    bool primary = false;
    bool busy = false;
  };

  explicit TourPanelButton(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);
  // The progress circle, shown while busy.
  KvSpinner* spinner() const { return _spinner; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Props _props;
  KvSpinner* _spinner;
  bool _hovered = false;
};

class TourVoicePanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kEntranceMs = 220;
  static constexpr int kMaxCardWidth = 480;
  static constexpr int kMargin = 24;           // around the desktop card
  static constexpr double kMaxHeightShare = 0.85;
  static constexpr double kRiseDistance = 6;

  // `compact`: the sheet of the compact layout; `bottomInset`: the safe area kept below its contents.
  TourVoicePanel(TourController& controller, bool compact, int bottomInset = 0, QWidget* parent = nullptr);
  ~TourVoicePanel() override;

  bool compact() const { return _compact; }
  bool isBusy() const { return _busy; }

  // The drawn frame of the card or sheet, and where it comes to rest.
  QWidget* card() const { return _card; }
  QRect restingCardRect() const;
  // The entrance's progress through its curve (1 once it has ended or when it is skipped).
  double entranceValue() const;
  // The opacity the card is drawn at now.
  double cardOpacity() const;

  QWidget* grabHandle() const { return _handle; }
  KvLabel* eyebrow() const { return _eyebrow; }
  KvLabel* title() const { return _title; }
  // The paragraphs, set on a line height of their own (a multiple of their size).
  KvLabel* body() const { return _body; }
  QWidget* sampleBox() const { return _sampleBox; }
  KvLabel* sampleSentence() const { return _sample; }
  QWidget* statusRow() const { return _statusRow; }
  KvLabel* statusTitle() const { return _statusTitle; }
  // The buttons of the moment: skip and record while no profile exists, finish once one does.
  TourPanelButton* skipButton() const { return _skip; }
  TourPanelButton* recordButton() const { return _record; }
  TourPanelButton* finishButton() const { return _finish; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void rebuild();
  void relayout();
  void recordNow();
  void setBusy(bool busy);
  void applyEntrance();
  friend class TourVoicePanelEnrollment;

  TourController& _controller;
  const bool _compact;
  const int _bottomInset;
  bool _busy = false;
  QVariantAnimation _entrance;

  QWidget* _card = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  QGraphicsOpacityEffect* _fade = nullptr;
  QWidget* _handle = nullptr;
  KvLabel* _eyebrow = nullptr;
  KvLabel* _title = nullptr;
  KvLabel* _body = nullptr;
  QWidget* _sampleBox = nullptr;
  KvLabel* _sampleCaption = nullptr;
  KvLabel* _sample = nullptr;
  QWidget* _statusRow = nullptr;
  KvLabel* _statusTitle = nullptr;
  KvLabel* _statusNote = nullptr;
  QWidget* _idleButtons = nullptr;
  TourPanelButton* _skip = nullptr;
  TourPanelButton* _record = nullptr;
  TourPanelButton* _finish = nullptr;
  QVBoxLayout* _column = nullptr;
};
