/*
 * Paints a round badge of fixed size with a short text centred on it, reading its colours from the
 * theme tokens at each paint.
 */
#include "patients/views/patient_avatar.h"

#include <QPainter>

#include "ui/theme/kv_tokens.h"

PatientAvatar::PatientAvatar(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
  setFixedSize(kSize, kSize);
}

void PatientAvatar::paintEvent(QPaintEvent*) {
  const KvTokens& tokens = KvTokens::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tokens.accentTint);
  painter.drawEllipse(QRectF(rect()));
  QFont font = this->font();
  // "Patient" has seven characters and gets 10 px; initials such as "AB" get 14.
  font.setPixelSize(_text.size() > 3 ? 10 : 14);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(tokens.accent);
  painter.drawText(rect(), Qt::AlignCenter, _text);
}
