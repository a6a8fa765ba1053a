// A search box: a search icon, the text, and a clear icon while there is text. Every edit is
// reported at once; the clear icon empties the text and reports the empty text once.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "ui/kv/kv_text_field.h"
#include "ui/theme/material_symbols.h"

class KvSearchField : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 42;
  static constexpr int kPadH = 14;
  static constexpr double kRadius = 12;
  static constexpr SymbolIcon kSearchIcon{0xE8B6};
  static constexpr SymbolIcon kClearIcon{0xE5CD};

  struct Props {
    KvTextController* controller = nullptr;  // owned by the caller
    QString hint;
    std::function<void(const QString&)> onChanged;
  };

  explicit KvSearchField(Props props, QWidget* parent = nullptr);

  KvLineEdit* editor() const { return _editor; }
  QWidget* clearIcon() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class Glyph;

  void report(const QString& text);
  void clear();

  Props _props;
  KvLineEdit* _editor;
  Glyph* _clear;
};
