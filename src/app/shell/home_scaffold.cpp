#include "shell/home_scaffold.h"

#include <QEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "base/async/later.h"
#include "ui/widgets/circular_progress_indicator.h"
#include "accounts/login/login_auth.h"
#include "accounts/login/login_page.h"
#include "accounts/login/login_page_dependencies.h"
#include "ui/widgets/modal_overlay.h"

namespace {

// Runs `fn` on a later turn of the event loop once the window of `widget` has drawn its next
// frame. Nothing runs when `widget` goes first.
class AfterNextFrame : public QObject {
 public:
  AfterNextFrame(QWidget* widget, std::function<void()> fn) : QObject(widget), _widget(widget), _fn(std::move(fn)) {
    _window = widget->window();
    _window->installEventFilter(this);
    _window->update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _window && _window->isVisible() &&
        (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)) {
      _window->removeEventFilter(this);
      runLater(std::move(_fn), _widget);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget* _widget;
  QWidget* _window;
  std::function<void()> _fn;
};

}  // namespace

HomeScaffold::HomeScaffold(QWidget* parent) : HomeScaffold(Services{}, parent) {}

HomeScaffold::HomeScaffold(Services services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _users(_services.users) {
  setObjectName(QStringLiteral("HomeScaffold"));
  _layers = new QStackedLayout(this);
  _loading = new QWidget(this);
  _loading->setObjectName(QStringLiteral("shellLoading"));
  auto* loadingLayout = new QVBoxLayout(_loading);
  loadingLayout->addWidget(new CircularProgressIndicator(_loading), 0, Qt::AlignCenter);
  _frame = new QWidget(this);
  _frame->setObjectName(QStringLiteral("shellFrame"));
  auto* frameLayout = new QVBoxLayout(_frame);
  auto* title = new QLabel(QStringLiteral("DizoduRorari"), _frame);
  title->setAlignment(Qt::AlignCenter);
  frameLayout->addWidget(title);
  _layers->addWidget(_loading);
  _layers->addWidget(_frame);
  _layers->setCurrentWidget(_loading);
  _userStateSub = _users.watchCurrentShellUserState().listen([this](const ShellUserState& s) { onUserState(s); });
}

void HomeScaffold::onUserState(const ShellUserState& state) {
  _userState = state;
  _layers->setCurrentWidget(_frame);
  if (!state.isSignedIn) maybeShowLoginPrompt();
}

void HomeScaffold::maybeShowLoginPrompt() {
  if (_signInPromptPending) return;
  _signInPromptPending = true;
  new AfterNextFrame(this, [this] {
    if (_users.currentUserUid()) {
      _signInPromptPending = false;
      return;
    }
    openLoginPrompt();
  });
}

void HomeScaffold::openLoginPrompt() {
  // A modal of an earlier shell (the root view builds the shell anew on a change of language or
  // theme) stays open; this shell waits for it instead of opening a second one.
  ModalOverlay* overlay = ModalOverlay::find(this, QString::fromLatin1(LoginPage::kOverlayName));
  if (!overlay) {
    const LoginPageDependencies& dependencies =
        _services.loginDependencies ? *_services.loginDependencies : LoginPageDependencies::defaults();
    LoginAuth& auth = _services.loginAuth ? *_services.loginAuth : LoginAuth::cloud();
    overlay = showLoginModal(this, true, dependencies, auth);
  }
  _prompt = overlay;
  connect(overlay, &ModalOverlay::closed, this, [this] { _signInPromptPending = false; });
}
