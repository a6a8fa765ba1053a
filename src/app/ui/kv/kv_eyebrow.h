// A caption over a title: the text upper-cased, bold, slightly spaced, on one line.
#pragma once

#include <optional>

#include "ui/kv/kv_label.h"

class KvEyebrow : public KvLabel {
  Q_OBJECT
 public:
  struct Props {
    QString text;
    std::optional<KvColor> color;  // the muted text colour when absent
    double fontSize = 11;
  };

  explicit KvEyebrow(Props props, QWidget* parent = nullptr);
  void setProps(Props props);

 protected:
  QString shownText() const override { return text().toUpper(); }

 private:
  static KvLabel::Props labelProps(const Props& props);
};
