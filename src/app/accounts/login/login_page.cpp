#include "accounts/login/login_page.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "accounts/login/login_auth.h"
#include "accounts/login/login_card.h"
#include "accounts/login/login_input_field.h"
#include "accounts/login/login_page_dependencies.h"
#include "accounts/login/orvane_wordmark.h"
#include "ui/theme/reduced_motion.h"
#include "ui/widgets/modal_overlay.h"

namespace {
constexpr int kMargin = 24;
// Above and below the card only the room of its entrance rise: the stretches around it centre it in
// a tall window, and a window just tall enough for the card shows it whole instead of a scroll bar
// for the last few pixels.
constexpr int kVerticalMargin = LoginModalFrame::kEntranceRise;
const QColor kFrameLayer(0, 0, 0, 46);  // the frame's own dark layer over the application
}  // namespace

LoginModalFrame::LoginModalFrame(bool requireSignIn, LoginCard* card, QWidget* parent)
    : QWidget(parent), _requireSignIn(requireSignIn), _card(card) {
  setObjectName(QStringLiteral("LoginModalFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("loginScroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  // The style sheet goes on the scroll bar alone: on the scroll area it would fix the palette of
  // everything below it (the card included) to the theme of the moment, and a later change of
  // theme would not reach the card.
  _scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }\n"
      "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 90); border-radius: 3px; min-height: 40px; }\n"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  _column = new QWidget(_scroll);
  _column->setObjectName(QStringLiteral("loginColumn"));
  _column->setAutoFillBackground(false);
  _columnLayout = new QVBoxLayout(_column);
  _columnLayout->setContentsMargins(kMargin, kVerticalMargin + kEntranceRise, kMargin, kVerticalMargin - kEntranceRise);
  _columnLayout->setSpacing(14);
  _columnLayout->addStretch(1);
  card->setParent(_column);
  card->setMaximumWidth(LoginCardContainer::kMaxWidth + 2 * LoginCardContainer::kShadow);
  // Centred between stretches rather than by an alignment: the height is then worked out for the
  // width the card really gets.
  auto* cardRow = new QHBoxLayout();
  cardRow->addStretch(1);
  cardRow->addWidget(card, 100);
  cardRow->addStretch(1);
  _columnLayout->addLayout(cardRow);
  _wordmark = new OrvaneWordmark(_column);
  _columnLayout->addWidget(_wordmark, 0, Qt::AlignHCenter);
  _columnLayout->addStretch(1);
  _scroll->setWidget(_column);
  _column->setAutoFillBackground(false);  // setWidget turns it on: the layers behind must show
  layout->addWidget(_scroll);
  _scroll->viewport()->installEventFilter(this);
  _column->installEventFilter(this);

  // Entrance: the card and the wordmark fade in and rise into place; with reduced motion they
  // stand in place at once.
  if (reduced_motion::enabled()) {
    _columnLayout->setContentsMargins(kMargin, kVerticalMargin, kMargin, kVerticalMargin);
    return;
  }
  _fade = new QGraphicsOpacityEffect(_column);
  _fade->setOpacity(0);
  _column->setGraphicsEffect(_fade);
  _entrance.setDuration(kEntranceMs);
  _entrance.setStartValue(0.0);
  _entrance.setEndValue(1.0);
  _entrance.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    if (_fade) _fade->setOpacity(t);
    const int rise = qRound(kEntranceRise * (1.0 - t));
    _columnLayout->setContentsMargins(kMargin, kVerticalMargin + rise, kMargin, kVerticalMargin - rise);
  });
  connect(&_entrance, &QVariantAnimation::finished, this, [this] { _column->setGraphicsEffect(nullptr); });
  _entrance.start();
}

bool LoginModalFrame::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == _scroll->viewport() || watched == _column) && event->type() == QEvent::MouseButtonPress)
    pressedAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
  if (watched == _scroll->viewport() && event->type() == QEvent::Resize) fitWordmark();
  return QWidget::eventFilter(watched, event);
}

void LoginModalFrame::fitWordmark() {
  const int width = _scroll->viewport()->width();
  const int column = _column->hasHeightForWidth() ? _column->heightForWidth(width) : _column->sizeHint().height();
  const int withWordmark = column +
                           (_wordmark->isVisibleTo(_column) ? 0 : _wordmark->height() + _columnLayout->spacing());
  _wordmark->setVisible(withWordmark <= _scroll->viewport()->height());
}

void LoginModalFrame::mousePressEvent(QMouseEvent* event) { pressedAt(event->globalPosition().toPoint()); }

void LoginModalFrame::pressedAt(const QPoint& globalPos) {
  const QRect panel = _card->container()->panelRect();
  const QPoint inContainer = _card->container()->mapFromGlobal(globalPos);
  if (panel.contains(inContainer)) return;
  if (!_requireSignIn) Q_EMIT dismissRequested();
}

void LoginModalFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kFrameLayer);
}

// ---------------------------------------------------------------------------------------------

LoginPage::LoginPage(bool requireSignIn, const LoginPageDependencies& dependencies, LoginAuth& auth, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("LoginPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The card is built inside this page, so that it finds the window's catalogue and theme.
  _card = new LoginCard(requireSignIn, dependencies, auth, this);
  _frame = new LoginModalFrame(requireSignIn, _card, this);
  layout->addWidget(_frame);
  connect(_card, &LoginCard::closeRequested, this, &LoginPage::closeRequested);
  connect(_frame, &LoginModalFrame::dismissRequested, this, &LoginPage::closeRequested);
}

ModalOverlay* showLoginModal(QWidget* anchor, bool requireSignIn, const LoginPageDependencies& dependencies,
                             LoginAuth& auth) {
  ModalOverlay::Options options;
  options.barrierColor = QColor(0, 0, 0, qRound(0.54 * 255));
  const AppLocalizations* l10n = AppLocalizations::of(anchor);
  options.barrierLabel = l10n ? l10n->login_barrierLabel() : QStringLiteral("Login");
  options.barrierDismissible = false;
  options.transitionMs = 200;
  LoginPage* page = nullptr;
  ModalOverlay* overlay = ModalOverlay::open(anchor, options, [&](QWidget* parent) {
    page = new LoginPage(requireSignIn, dependencies, auth, parent);
    return page;
  });
  overlay->setObjectName(QString::fromLatin1(LoginPage::kOverlayName));
  // The card builds itself anew in a new language (its own menu offers one).
  overlay->setProperty(ModalOverlay::kFollowsLanguageProperty, true);
  QObject::connect(page, &LoginPage::closeRequested, overlay, &ModalOverlay::close);
  if (auto* email = page->findChild<LoginInputField*>(QStringLiteral("signInEmail"))) email->setFocus();
  return overlay;
}

ModalOverlay* showLoginModal(QWidget* anchor, bool requireSignIn) {
  return showLoginModal(anchor, requireSignIn, LoginPageDependencies::defaults(), LoginAuth::cloud());
}
