// The QR image of the clinic's hosted form in a white rounded card (232 px wide, 16 px padding,
// soft shadow), fitted into 200 × 200. The address comes from a document the client writes and
// from service answers, so the picture is loaded only when the address check allows it, over a
// plain network client (no tokens of ours), following a redirect only to the same scheme and an
// allowed address, and only up to 5 MiB and 4096 × 4096 px. Anything else leaves the empty space.
#pragma once

#include <QImage>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"

namespace qr_image {

inline constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
inline constexpr int kMaxSide = 4096;

using AddressCheck = std::function<bool(const QString& address)>;

// The picture behind `address`; fails when the check refuses the address or a redirect, on a status
// other than 2xx, a body over kMaxBytes, or bytes that are no picture of at most kMaxSide per side.
// Neither the address nor its query is ever part of an error.
Task<QImage> fetch(QNetworkAccessManager& network, QString address, AddressCheck allowed);
// The picture in `bytes`; null when they are none or it is larger than kMaxSide on a side (checked
// before it is decoded).
QImage decode(const QByteArray& bytes);

}  // namespace qr_image

class QrImageBox : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSide = 200;
  static constexpr int kPadding = 16;
  static constexpr int kCardWidth = kSide + 2 * kPadding;  // 232

  enum class State { empty, loading, shown, failed };

  explicit QrImageBox(qr_image::AddressCheck allowed, QWidget* parent = nullptr);
  ~QrImageBox() override;

  // Loads the picture of `address` unless it is the one already shown or loading.
  void setAddress(const QString& address);
  void setAddressCheck(qr_image::AddressCheck allowed) { _allowed = std::move(allowed); }

  State state() const { return _state; }
  const QImage& image() const { return _image; }
  // Where the picture is drawn inside the card.
  QRect imageArea() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static Task<void> run(QPointer<QrImageBox> box, std::shared_ptr<QNetworkAccessManager> network, QString address,
                        qr_image::AddressCheck allowed, quint64 request);

  qr_image::AddressCheck _allowed;
  std::optional<QString> _address;
  State _state = State::empty;
  QImage _image;
  std::shared_ptr<QNetworkAccessManager> _network;
  quint64 _request = 0;
};
