// The smaller views of the Recordings detail frame: the waiting view of a recording still being
// processed, the titled block around a summary, and the notice under a generated summary. Each is
// built from its fields alone.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class KvLabel;
class KvSpinner;

class RecordingsBusyView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kVerticalPadding = 80;
  static constexpr int kHintMaxWidth = 320;

  explicit RecordingsBusyView(const QString& title, QWidget* parent = nullptr);

  KvSpinner* spinner() const { return _spinner; }
  KvLabel* title() const { return _title; }
  QWidget* hint() const { return _hint; }

 private:
  KvSpinner* _spinner;
  KvLabel* _title;
  QWidget* _hint;
};

class RecordingsSummaryBlock : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `child`.
  RecordingsSummaryBlock(const QString& label, QWidget* child, QWidget* parent = nullptr);

  // The label as shown: "— " before it.
  QString shownLabel() const;

 private:
  QString _label;
};

class RecordingsAiNotice : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;

  // Takes ownership of the trailing views (usually buttons).
  explicit RecordingsAiNotice(const QList<QWidget*>& trailing = {}, QWidget* parent = nullptr);

  KvLabel* text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KvLabel* _text;
};
