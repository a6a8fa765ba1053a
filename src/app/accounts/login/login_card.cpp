/*
 * Draws the login card and keeps its content in step with the controller. Each changed() signal
 * reaches onChanged(), which compares structureKey() with the key of the view last built: a
 * different key builds the view anew, the same key only lets the shown view sync itself. Locale,
 * palette and direction changes come to the same comparison through scheduleRebuild(), on a later
 * turn. The container lays the content out between two stretches and places the language chip by
 * hand above it.
 */
#include "accounts/login/login_card.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "base/async/later.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_messenger.h"
#include "accounts/login/login_input_field.h"
#include "accounts/login/login_language_menu.h"
#include "accounts/login/login_views.h"

namespace {
constexpr int kCardPadding = 30;
constexpr int kRadius = 24;
}  // namespace

// ---------------------------------------------------------------------------------------------

LoginCardContainer::LoginCardContainer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LoginCardContainer"));
  setMaximumWidth(kMaxWidth + 2 * kShadow);
  setMinimumHeight(kMinHeight + 2 * kShadow);
  _layout = new QVBoxLayout(this);
  // The panel stands 6 pixels above the middle of its shadow; the top leaves room for the chip.
  _layout->setContentsMargins(kShadow + kCardPadding, kShadow - 6 + kCardPadding + 14, kShadow + kCardPadding,
                              kShadow + 6 + kCardPadding);
  _layout->setSpacing(0);
  // The content goes between these two stretches, at index 1, which centres it vertically when the
  // panel is taller than it needs.
  _layout->addStretch(1);
  _layout->addStretch(1);
  rebuildLanguageMenu();
}

void LoginCardContainer::rebuildLanguageMenu() {
  delete _language;
  _language = new LoginLanguageMenu(this);
  // A child made after its parent was shown stays hidden until it is shown itself.
  _language->show();
  placeLanguageMenu();
}

void LoginCardContainer::setContent(QWidget* content) {
  if (_content) {
    // Taken out of the layout and hidden at once, so the old view takes no room while it waits for
    // its deletion.
    _layout->removeWidget(_content);
    _content->hide();
    _content->deleteLater();
  }
  _content = content;
  content->setParent(this);
  _layout->insertWidget(1, content);
  content->show();
  // The new content is stacked above the older children and would otherwise cover the chip.
  _language->raise();
}

// A widget of 556 by 596 holds a panel of 520 by 560: 18 off each side, 12 off the top and 24 off
// the bottom.
QRect LoginCardContainer::panelRect() const { return rect().adjusted(kShadow, kShadow - 6, -kShadow, -kShadow - 6); }

QSize LoginCardContainer::sizeHint() const {
  const int width = kMaxWidth + 2 * kShadow;
  const int height = _layout->hasHeightForWidth() ? _layout->totalHeightForWidth(width) : _layout->totalSizeHint().height();
  return {width, qMax(height, minimumHeight())};
}

void LoginCardContainer::placeLanguageMenu() {
  if (!_language) return;
  const QRect panel = panelRect();
  const QSize s = _language->sizeHint();
  const int x = layoutDirection() == Qt::RightToLeft ? panel.left() + 14 : panel.right() - 14 - s.width();
  _language->setGeometry(x, panel.top() + 14, s.width(), s.height());
}

void LoginCardContainer::resizeEvent(QResizeEvent*) { placeLanguageMenu(); }

void LoginCardContainer::paintEvent(QPaintEvent*) {
  const AppColorScheme& cs = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards, so the 1 pixel outline falls on whole pixels instead of blurring over
  // two.
  const QRectF panel = QRectF(panelRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A soft shadow: translucent rounded rectangles growing outwards and downwards.
  p.setPen(Qt::NoPen);
  // Nine overlapping layers, i from 18 down to 2, add up to the darkest tone next to the panel.
  // The widest reaches 18 sideways, 12 up and 24 down, just the margins that panelRect() leaves.
  for (int i = kShadow; i > 0; i -= 2) {
    QColor shadow(0, 0, 0, cs.isDark() ? 9 : 5);
    p.setBrush(shadow);
    p.drawRoundedRect(panel.adjusted(-i, -i + 6, i, i + 6), kRadius + i, kRadius + i);
  }
  p.setBrush(cs.surface);
  p.setPen(QPen(cs.outlineVariant, 1));
  p.drawRoundedRect(panel, kRadius, kRadius);
}

// ---------------------------------------------------------------------------------------------

LoginCard::LoginCard(bool requireSignIn, const LoginPageDependencies& dependencies, LoginAuth& auth, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("LoginCard"));
  _controller = new LoginCardController(
      requireSignIn, dependencies, auth,
      [this]() -> std::shared_ptr<const AppLocalizations> {
        const AppLocalizations* current = AppLocalizations::of(this);
        return lookupAppLocalizations(current ? current->localeName() : QStringLiteral("en"));
      },
      this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _container = new LoginCardContainer(this);
  layout->addWidget(_container);
  connect(_controller, &LoginCardController::changed, this, &LoginCard::onChanged);
  connect(_controller, &LoginCardController::closeRequested, this, &LoginCard::closeRequested);
  connect(_controller, &LoginCardController::snackBar, this,
          [this](const QString& text) { app_messenger::showAppSnack(this, text); });
  rebuild();
}

// Holds what calls for a new view: mode, pending account, language and theme. With a pending
// account, English and the light theme it ends in "|1|en|0". Busy state, texts and field messages
// are left out, so changes of those go through sync().
QString LoginCard::structureKey() const {
  const AppLocalizations* l10n = AppLocalizations::of(this);
  return QStringLiteral("%1|%2|%3|%4")
      .arg(int(_controller->mode()))
      .arg(_controller->pendingAccount() ? 1 : 0)
      .arg(l10n ? l10n->localeName() : QString())
      .arg(AppTheme::of(this).isDark() ? 1 : 0);
}

void LoginCard::onChanged() {
  if (structureKey() != _builtKey) {
    rebuild();
    return;
  }
  QWidget* content = _container->content();
  if (auto* form = qobject_cast<LoginSignInForm*>(content)) form->sync();
  if (auto* form = qobject_cast<LoginRegistrationForm*>(content)) form->sync();
  if (auto* panel = qobject_cast<LoginRegistrationSuccessPanel*>(content)) panel->sync();
}

void LoginCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The root view sets the new locale before it installs the new catalogue and theme: build
  // anew on a later turn, once both are in place.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::LayoutDirectionChange)
    scheduleRebuild();
}

void LoginCard::scheduleRebuild() {
  if (_rebuildScheduled) return;
  _rebuildScheduled = true;
  runLater(
      [this] {
        // Lowered first so that a later event can schedule again; several events before this run
        // share it.
        _rebuildScheduled = false;
        if (structureKey() != _builtKey) rebuild();
      },
      this);
}

void LoginCard::rebuild() {
  // The field with the focus keeps it in the new views.
  QString focused;
  // Remembered by object name, because the widget itself is replaced. It must be read before
  // setContent() hides the old view, which takes the focus away.
  if (auto* field = qobject_cast<LoginInputField*>(QApplication::focusWidget()); field && isAncestorOf(field))
    focused = field->objectName();

  _builtKey = structureKey();
  _container->rebuildLanguageMenu();
  QWidget* view = nullptr;
  switch (_controller->mode()) {
    case LoginAuthMode::signIn:
      view = new LoginSignInForm(*_controller, true, true, _container);
      break;
    case LoginAuthMode::registration:
      view = new LoginRegistrationForm(*_controller, _container);
      break;
    case LoginAuthMode::registrationSuccess:
      view = new LoginRegistrationSuccessPanel(*_controller, _container);
      break;
  }
  _container->setContent(view);
  if (!focused.isEmpty()) {
    // The new view may lack a field of that name; then no field is given the focus.
    if (auto* field = view->findChild<LoginInputField*>(focused)) field->setFocus(Qt::OtherFocusReason);
  }
}
