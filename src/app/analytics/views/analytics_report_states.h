// The views around the report's cards: the card that stands in for the report while the first
// cache is fetched, the amber banner over figures that are not current, and the prompt bar in
// which the user asks the report agent about the clinic's data.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "analytics/views/analytics_report_cards.h"
#include "ui/theme/material_symbols.h"

class KvButton;
class KvLineEdit;
class KvSpinner;
class KvTextController;
class QLabel;

// Centred and at most 360 px wide: a tinted square with a spinner while busy (else the refresh
// icon), the title, a muted line and three fixed steps, the first two ticked and the third pending.
class AnalyticsLoadingStateCard : public AnalyticsLocalizedCard {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 360;
  static constexpr int kIconBox = 52;
  static constexpr SymbolIcon kRefreshIcon{0xE5D5};  // refresh

  // One step: a ticked or an empty circle and its text.
  class Step : public QWidget {
   public:
    static constexpr SymbolIcon kDone{0xE86C};     // check_circle
    static constexpr SymbolIcon kPending{0xEF4A};  // circle
    Step(QString text, bool done, QWidget* parent = nullptr);
    const QString& text() const { return _text; }
    bool isDone() const { return _done; }
    QSize sizeHint() const override;

   protected:
    void paintEvent(QPaintEvent* event) override;

   private:
    QString _text;
    bool _done;
  };

  explicit AnalyticsLoadingStateCard(bool busy, QWidget* parent = nullptr);

  bool isBusy() const { return _busy; }
  // Made when the card is first polished: the spinner (busy only) and the steps.
  KvSpinner* spinner() const { return _spinner; }
  QList<Step*> steps() const { return _steps; }

 protected:
  void build(const AppLocalizations& l10n) override;

 private:
  bool _busy;
  KvSpinner* _spinner = nullptr;
  QList<Step*> _steps;
};

// The amber banner: the information icon in its square, the title, the message with the time of the
// figures shown, and "Try again", which calls onRetry on every tap.
class AnalyticsUnavailableBanner : public AnalyticsLocalizedCard {
  Q_OBJECT
 public:
  static constexpr double kRadius = 16;
  static constexpr SymbolIcon kInfoIcon{0xE88E};  // info
  static constexpr SymbolIcon kRefreshIcon{0xE5D5};

  AnalyticsUnavailableBanner(QString timeText, std::function<void()> onRetry, QWidget* parent = nullptr);

  QLabel* message() const { return _message; }
  QAbstractButton* retryButton() const { return _retry; }

 protected:
  void build(const AppLocalizations& l10n) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void applyColors();

  QString _timeText;
  std::function<void()> _onRetry;
  QLabel* _title = nullptr;
  QLabel* _message = nullptr;
  QAbstractButton* _retry = nullptr;
};

// A rounded surface bar: the sparkle icon, a one-line field bound to the page's prompt text and a
// small primary "Generate". Enter in the field and the button both call onSubmit, whatever the
// field holds: the owner trims the question and drops an empty one.
class AnalyticsAiPromptBar : public AnalyticsLocalizedCard {
  Q_OBJECT
 public:
  static constexpr SymbolIcon kSparkle{0xE65F};       // auto_awesome
  static constexpr SymbolIcon kGenerateIcon{0xE5D8};  // arrow_upward

  AnalyticsAiPromptBar(KvTextController* controller, std::function<void()> onSubmit, QWidget* parent = nullptr);

  // Made when the bar is first polished.
  KvLineEdit* field() const { return _field; }
  KvButton* generateButton() const { return _generate; }

  // Puts the keyboard focus into the field, leaving its text as it is.
  void focusField();

 protected:
  void build(const AppLocalizations& l10n) override;

 private:
  void submit();

  QPointer<KvTextController> _controller;
  std::function<void()> _onSubmit;
  KvLineEdit* _field = nullptr;
  KvButton* _generate = nullptr;
};
