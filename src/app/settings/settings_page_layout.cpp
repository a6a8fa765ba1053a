#include "settings/settings_page_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "settings/settings_sign_in_lock.h"
#include "ui/kv/kv_page.h"

namespace {

QVBoxLayout* settingsColumnLayout(QWidget* column) {
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(DesktopSettingsLayout::kCardGap);
  return layout;
}

}  // namespace

DesktopSettingsLayout::DesktopSettingsLayout(const QString& eyebrow, const QString& title, QList<QWidget*> left,
                                             QList<QWidget*> right, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("settingsLayout"));
  auto* column = new QWidget();
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);
  columnLayout->addWidget(new KvPageHeader({.eyebrow = eyebrow, .title = title}, column));

  // The box of the columns at the top left; its top leaves room for the lock pill of a first card.
  auto* area = new QWidget();
  auto* areaLayout = new QHBoxLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  areaLayout->setSpacing(0);
  _box = new QWidget(area);
  _box->setObjectName(QStringLiteral("settingsContentBox"));
  _box->setMaximumWidth(kMaxContentWidth);
  _box->setProperty(SignInLock::kPillHostProperty, true);
  auto* boxLayout = new QHBoxLayout(_box);
  boxLayout->setContentsMargins(0, SignInLock::kPillRise + 2, 0, 0);
  boxLayout->setSpacing(kColumnGap);
  _left = new QWidget(_box);
  _left->setObjectName(QStringLiteral("settingsLeftColumn"));
  _right = new QWidget(_box);
  _right->setObjectName(QStringLiteral("settingsRightColumn"));
  // Two equally wide columns, whatever their cards would ask for.
  for (QWidget* c : {_left, _right}) c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _leftLayout = settingsColumnLayout(_left);
  _rightLayout = settingsColumnLayout(_right);
  // No alignment flags here: an aligned item gets its preferred height, not the one its width
  // needs, and cards whose text wraps would be squeezed. The columns end in a stretch instead.
  boxLayout->addWidget(_left, 1);
  boxLayout->addWidget(_right, 1);
  areaLayout->addWidget(_box, 1);
  areaLayout->addStretch(0);
  _left->installEventFilter(this);
  _right->installEventFilter(this);

  _scroll = new KvPaneScroll(area, QMargins(), column);
  columnLayout->addWidget(_scroll, 1);

  auto* body = new KvPageBody(column, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(body);

  _narrow = new KvNarrowWatch(this);
  connect(_narrow, &KvNarrowWatch::narrowChanged, this, [this] { _place(); });
  setCards(std::move(left), std::move(right));
}

bool DesktopSettingsLayout::isNarrow() const { return _narrow->isNarrow(); }

void DesktopSettingsLayout::setCards(QList<QWidget*> left, QList<QWidget*> right) {
  _leftCards.clear();
  _rightCards.clear();
  for (QWidget* w : left) _leftCards << w;
  for (QWidget* w : right) _rightCards << w;
  _place();
}

void DesktopSettingsLayout::_place() {
  const bool narrow = isNarrow();
  // Take every card out, then put each where it belongs, in order.
  for (QVBoxLayout* layout : {_leftLayout, _rightLayout}) {
    while (QLayoutItem* item = layout->takeAt(0)) delete item;  // the cards stay; their items go
  }
  for (const QPointer<QWidget>& w : _leftCards) {
    if (!w) continue;
    if (w->parentWidget() != _left) w->setParent(_left);
    _leftLayout->addWidget(w);
    w->show();
  }
  QWidget* rightHost = narrow ? _left : _right;
  QVBoxLayout* rightLayout = narrow ? _leftLayout : _rightLayout;
  for (const QPointer<QWidget>& w : _rightCards) {
    if (!w) continue;
    if (w->parentWidget() != rightHost) w->setParent(rightHost);
    rightLayout->addWidget(w);
    w->show();
  }
  _leftLayout->addStretch(1);
  _rightLayout->addStretch(1);
  _right->setVisible(!narrow);
  _placePills();
}

void DesktopSettingsLayout::_placePills() {
  for (SignInLock* lock : _box->findChildren<SignInLock*>()) lock->placePill();
}

bool DesktopSettingsLayout::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == _left || watched == _right) &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    _placePills();
  }
  return QWidget::eventFilter(watched, event);
}
