// The common frame of the Recordings tab's detail panes (a cloud recording and an on-device job): a
// card holding a header (optional back arrow, eyebrow, title line, actions), the audio strip, the
// tab control and a scrolling body. Stateless: the pane that shows it owns every action and builds
// the frame anew when its data changes.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class KvCard;
class KvEyebrow;
class KvIconButton;
class KvPaneScroll;

// The title of a detail pane on one line: the title (22 px, bold; italic and muted while it is a
// placeholder) and, three spaces after it, the secondary title in the monospaced style. What does
// not fit ends in an ellipsis: the secondary title first, then the title.
class RecordingsTitleLine : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kTitleSize = 22;
  static constexpr double kTitleSpacing = -0.4;
  static constexpr double kSecondarySize = 14;

  RecordingsTitleLine(QString title, bool placeholder, QString secondary, QWidget* parent = nullptr);

  struct Shown {
    QString title;
    QString secondary;  // empty when nothing of it is shown
  };
  // What is drawn at `width`.
  Shown shownAt(int width) const;

  QFont titleFont() const;
  QFont secondaryFont() const;
  bool isPlaceholder() const { return _placeholder; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _title;
  bool _placeholder;
  QString _secondary;
};

class RecordingsDetailChrome : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSectionGap = 18;
  static constexpr int kActionSpacing = 8;
  static constexpr int kBackSize = 40;
  static constexpr int kBodyMaxWidth = 720;
  static constexpr double kEyebrowSize = 11;
  // Between the titles and the actions.
  static constexpr int kActionsGap = 28;

  // The frame takes ownership of every view it is given.
  struct Props {
    QString eyebrow;
    QString title;
    bool titleIsPlaceholder = false;
    QString secondaryTitle;  // nothing when empty
    QList<QWidget*> actions;
    QWidget* audioStrip = nullptr;
    QWidget* tabs = nullptr;
    QWidget* body = nullptr;
    std::function<void()> onBack;  // no back arrow when absent
  };

  explicit RecordingsDetailChrome(Props props, QWidget* parent = nullptr);

  KvCard* card() const { return _card; }
  // The back arrow, or nullptr without a back callback.
  KvIconButton* backButton() const { return _back; }
  KvEyebrow* eyebrow() const { return _eyebrow; }
  RecordingsTitleLine* titleLine() const { return _title; }
  // The row of action views, or nullptr when there are none.
  QWidget* actionsRow() const { return _actions; }
  KvPaneScroll* bodyScroll() const { return _scroll; }
  // The audio strip as given or last replaced, or nullptr.
  QWidget* audioStrip() const { return _strip; }
  // Puts `strip` where the audio strip is and deletes the one it replaces; the rest of the frame
  // (the body's scroll position, a selection in it) stays as it is.
  void replaceAudioStrip(QWidget* strip);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fitActions();

  KvCard* _card = nullptr;
  QWidget* _head = nullptr;
  KvIconButton* _back = nullptr;
  KvEyebrow* _eyebrow = nullptr;
  RecordingsTitleLine* _title = nullptr;
  QWidget* _actions = nullptr;
  KvPaneScroll* _scroll = nullptr;
  QPointer<QWidget> _strip;
};
