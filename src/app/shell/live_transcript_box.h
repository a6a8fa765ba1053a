// The live transcript of a running recording in a rounded box: a header with the title and an
// "ON DEVICE" badge above a scrolling body. Its title and placeholder come from the catalogue of the
// view's scope. The body shows the text exactly as given (a placeholder
// while it is blank) and follows new text to its end; the user may scroll back in between.
#pragma once

#include <QLabel>
#include <QMargins>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class LiveTranscriptBox : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kScrollMs = 180;

  struct Props {
    QString text;
    QMargins margin;
  };

  explicit LiveTranscriptBox(Props props, QWidget* parent = nullptr);

  // A text different from the last one scrolls the body to its end once it is laid out.
  void setText(const QString& text);
  const QString& text() const { return _props.text; }

  QScrollArea* body() const { return _scroll; }
  // What the body shows: the text, or the placeholder while the text is blank.
  QString shownText() const { return _bodyLabel->text(); }
  bool showsPlaceholder() const { return _placeholder; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applyTexts();
  void applyText();
  void applyStyle();
  void scrollToEndLater();

  Props _props;
  QLabel* _titleLabel;
  QLabel* _bodyLabel;
  QScrollArea* _scroll;
  QPropertyAnimation _scrollAnimation;
  QString _title;
  QString _listening;
  bool _placeholder = true;
  bool _styling = false;
};

// The "ON DEVICE" badge of the transcript box: a dot and the text on a faint primary-colour pill.
class OnDevicePill : public QWidget {
  Q_OBJECT
 public:
  explicit OnDevicePill(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont badgeFont() const;
};
