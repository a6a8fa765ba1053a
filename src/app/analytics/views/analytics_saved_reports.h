// The "My reports" tab: the prompt bar over the charts the user saved from the report agent's
// answers, each a card with its question, its day, a small chart and a delete button, followed by
// a tile that starts a new report. The tab follows the stream of saved reports: a spinner until
// its first list, the grid of the latest list, or an error card when the stream fails. Deleting
// asks nothing; the card goes when the stream delivers the shorter list.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "analytics/analytics_repo_saved_reports.h"
#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "ui/theme/material_symbols.h"

class AnalyticsAiPromptBar;
class KvLabel;
class KvTextController;

// One saved report on a surface card: the question (the chart's title when the question is
// empty) over "Saved " and the day, the delete button, and the body: mini bars for a bar or line
// chart with numbers, the explanation for a "text" chart, the full chart view otherwise.
class SavedReportCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr SymbolIcon kDeleteIcon{0xE872};  // delete
  static constexpr int kDeleteSize = 28;
  static constexpr QRgb kBarColor = 0xFFC8533A;

  enum class Body { miniBars, text, chart };

  SavedReportCard(SavedReport report, std::function<void()> onDelete, QWidget* parent = nullptr);

  const SavedReport& report() const { return _report; }
  Body bodyKind() const { return _bodyKind; }
  QWidget* body() const { return _body; }
  // Made when the card is first polished.
  KvLabel* title() const { return _title; }
  KvLabel* dateLine() const { return _dateLine; }
  QAbstractButton* deleteButton() const { return _delete; }

 protected:
  bool event(QEvent* event) override;

 private:
  void build();

  SavedReport _report;
  std::function<void()> _onDelete;
  Body _bodyKind = Body::chart;
  QWidget* _body = nullptr;
  KvLabel* _title = nullptr;
  KvLabel* _dateLine = nullptr;
  QAbstractButton* _delete = nullptr;
};

// A 200 px tile in a dashed rounded outline: an icon and "New report from AI prompt"; a tap calls
// onTap.
class NewReportTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 200;
  static constexpr SymbolIcon kIcon{0xE145};  // add

  explicit NewReportTile(std::function<void()> onTap, QWidget* parent = nullptr);

  QString text() const;

  QSize sizeHint() const override { return {240, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> _onTap;
  bool _pressed = false;
};

// The error icon and the message on a surface card, in place of the grid.
class LoadFailedCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr SymbolIcon kErrorIcon{0xE000};  // error
  static constexpr QRgb kIconColor = 0xFFC8533A;

  explicit LoadFailedCard(QString message, QWidget* parent = nullptr);
  const QString& message() const { return _message; }

 private:
  QString _message;
};

// One card per report in the given order, then the new-report tile. Three columns (each a third of
// the width less two 20 px gaps) in a wide window, one column in a narrow one; items flow from the
// reading start, wrap, keep their own heights and align at their tops, 20 px apart both ways.
class MyReportsGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 20;

  MyReportsGrid(std::vector<SavedReport> reports, std::function<void(const QString& id)> onDelete,
                std::function<void()> onNewReport, QWidget* parent = nullptr);

  QList<SavedReportCard*> cards() const { return _cards; }
  NewReportTile* tile() const { return _tile; }
  // The width of every item at the grid's `width`.
  int itemWidth(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Lays the items out at `width` (placing them when `apply`); gives the height they take.
  int arrange(int width, bool apply) const;
  QList<QWidget*> items() const;

  QList<SavedReportCard*> _cards;
  NewReportTile* _tile = nullptr;
  bool _narrow = false;
};

// The tab: the prompt bar, 24 px, and by the state of the saved reports: the spinner in a 200 px
// area while it waits for the first list, the grid of the latest list, or "Could not load
// reports." after a failure (the prompt bar stays usable). The new-report tile puts the keyboard
// focus into the prompt field.
class AnalyticsSavedReportsTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 24;
  static constexpr int kWaitingHeight = 200;

  enum class State { waiting, shown, failed };

  AnalyticsSavedReportsTab(Stream<std::vector<SavedReport>> reports, KvTextController* controller,
                           std::function<void()> onSubmitPrompt, std::function<void(const QString& id)> onDeleteReport,
                           QWidget* parent = nullptr);

  State state() const { return _state; }
  AnalyticsAiPromptBar* promptBar() const { return _promptBar; }
  // The grid while the reports are shown, the error card after a failure; none otherwise.
  MyReportsGrid* grid() const { return _grid; }
  LoadFailedCard* failedCard() const { return _failed; }
  QWidget* waitingArea() const { return _waiting; }

 private:
  void showContent(QWidget* content);

  std::function<void(const QString&)> _onDeleteReport;
  AnalyticsAiPromptBar* _promptBar = nullptr;
  QWidget* _slot = nullptr;
  QWidget* _waiting = nullptr;
  QPointer<MyReportsGrid> _grid;
  QPointer<LoadFailedCard> _failed;
  State _state = State::waiting;
  Subscription _subscription;
};
