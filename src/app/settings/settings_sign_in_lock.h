// The sign-in lock over a settings card that needs a cloud account. Unlocked it shows the card
// alone, unchanged. Locked, the card is drawn at 40 % and takes no input at all (no click, no
// hover, and no keyboard focus either, so that Tab does not walk into a card the user cannot
// use), and a pill with a lock and "SIGN IN TO EDIT" sits centred on the card's top edge, its top
// 10 px above the card. The pill itself does nothing; signing in is done on the account card.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;

// The pill: a rounded label on the surface colour with a soft shadow around it.
class SignInLockPill : public QWidget {
  Q_OBJECT
 public:
  // Room around the pill for its shadow.
  static constexpr int kShadowRoom = 10;

  explicit SignInLockPill(QWidget* parent = nullptr);

  void setLabel(const QString& label);
  QString label() const { return _label; }
  // The pill's own rectangle inside the widget (the widget is larger by the shadow's room).
  QRect pillRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont _font() const;
  QString _label;
};

class SignInLock : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kLockedOpacity = 0.4;
  static constexpr int kPillRise = 10;

  // Takes over `child`.
  SignInLock(QWidget* child, bool unlocked, const QString& label, QWidget* parent = nullptr);
  ~SignInLock() override;

  void setUnlocked(bool unlocked);
  void setLabel(const QString& label);
  bool isUnlocked() const { return _unlocked; }
  QWidget* child() const { return _child; }
  // None while unlocked.
  SignInLockPill* pill() const { return _pill; }
  // Puts the pill in place again; the layout calls it after it moved a column.
  void placePill() { _placePill(); }

  // The pill is drawn in the nearest ancestor that carries this property (else the lock's
  // parent), so that it may reach above the card's column.
  static constexpr const char* kPillHostProperty = "signInLockPillHost";

 protected:
  bool event(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _apply();
  void _placePill();

  QWidget* _child;
  bool _unlocked;
  QString _label;
  QPointer<QGraphicsOpacityEffect> _dim;
  QPointer<SignInLockPill> _pill;
};
