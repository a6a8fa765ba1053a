// A labelled text field: the label as an eyebrow, 6 px, and a filled, rounded field whose outline
// turns to the accent colour while it has the focus. One line of text, or a field `maxLines`
// lines tall that takes line breaks.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/kv/kv_text_field.h"

class KvEyebrow;

class KvTextInput : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;
  static constexpr double kBorderWidth = 1.5;
  static constexpr int kPadH = 14;
  static constexpr int kPadV = 11;
  static constexpr double kFontSize = 14;

  struct Props {
    QString label;
    KvTextController* controller = nullptr;  // owned by the caller
    QString hint;
    int maxLines = 1;
  };

  explicit KvTextInput(Props props, QWidget* parent = nullptr);

  // The editor: a KvLineEdit for one line, else a KvTextArea.
  QWidget* editor() const { return _editor; }
  QWidget* field() const;
  // The outline colour drawn now.
  QColor outlineColor() const;

 private:
  class Field;

  Props _props;
  KvEyebrow* _label;
  Field* _field;
  QWidget* _editor;
};
