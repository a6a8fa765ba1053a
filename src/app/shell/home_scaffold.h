// The home screen of the application view: the shell with sidebar, tabs and recorder pill. For now
// it holds the part that decides about signing in: until the first sign-in state has arrived it
// shows a progress indicator; while nobody is signed in it opens the sign-in modal after the next
// drawn frame, and opens it again on a later signed-out build once it has closed.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "base/async/subscription.h"
#include "accounts/users_repo.h"
#include "ui/widgets/modal_overlay.h"

class LoginAuth;
class LoginPageDependencies;
class QStackedLayout;

class HomeScaffold : public QWidget {
  Q_OBJECT
 public:
  // What the shell reaches; an empty member takes the product's default.
  struct Services {
    UsersRepo::Options users;
    const LoginPageDependencies* loginDependencies = nullptr;
    LoginAuth* loginAuth = nullptr;
  };

  explicit HomeScaffold(QWidget* parent = nullptr);
  HomeScaffold(Services services, QWidget* parent = nullptr);

  // The last sign-in state heard, or none before the first.
  const std::optional<ShellUserState>& userState() const { return _userState; }
  bool signInPromptPending() const { return _signInPromptPending; }
  // The sign-in modal this shell opened or joined, while it is open.
  ModalOverlay* signInPrompt() const { return _prompt; }

 private:
  void onUserState(const ShellUserState& state);
  void maybeShowLoginPrompt();
  void openLoginPrompt();

  Services _services;
  UsersRepo _users;
  Subscription _userStateSub;
  std::optional<ShellUserState> _userState;
  bool _signInPromptPending = false;
  QPointer<ModalOverlay> _prompt;
  QStackedLayout* _layers;
  QWidget* _loading;
  QWidget* _frame;
};
