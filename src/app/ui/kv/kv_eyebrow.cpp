/*
 * Turns the caption's few settings into a full label's, when built and when changed alike, leaving
 * measuring, cutting and painting to KvLabel.
 */
#include "ui/kv/kv_eyebrow.h"

KvLabel::Props KvEyebrow::labelProps(const Props& props) {
  return KvLabel::Props{
      .text = props.text,
      .fontSize = props.fontSize,
      .fontWeight = 700,
      .letterSpacing = 0.6,
      .color = props.color.value_or(KvColor(&KvTokens::mutedText)),
      .maxLines = 1,
  };
}

KvEyebrow::KvEyebrow(Props props, QWidget* parent) : KvLabel(labelProps(props), parent) {}

void KvEyebrow::setProps(Props props) { KvLabel::setProps(labelProps(props)); }
