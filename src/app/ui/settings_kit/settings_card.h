// A numbered card of the settings screen: the kit's framed card on the surface colour with the
// section header above the children, in order. The children bring their own gaps.
#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

class KvCard;
class QVBoxLayout;
class SectionHeader;

class SettingsCard : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString number;                    // "01" … "10", or "DEV"
    QString title;
    QPointer<QWidget> trailing;        // at the right end of the header; none when null
    QList<QPointer<QWidget>> children; // taken over by the card
    QMargins padding = QMargins(24, 24, 24, 24);
  };

  explicit SettingsCard(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  // Children that are no longer given are deleted; the others keep their state and take the new
  // order.
  void setProps(Props props);

  SectionHeader* header() const { return _header; }
  KvCard* card() const { return _card; }

  // The card grows no taller than its size hint (it does not stretch in a layout), and its height
  // follows its width where texts wrap: so the hint is the height the card needs at its current
  // width, not the height at its preferred width, which a narrower card would be cut to.
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeChildren(const QList<QPointer<QWidget>>& previous);

  Props _props;
  KvCard* _card;
  SectionHeader* _header;
  QVBoxLayout* _column;
};
