// A stand-in for the sign-in facade in tests of code that follows the signed-in user: who is
// signed in now, and the stream of their ids that starts with the current state (on a later turn
// of the event loop, as the facade does) and then gives every sign-in and sign-out.
#pragma once

#include <QString>
#include <exception>
#include <memory>
#include <optional>

#include "base/async/later.h"
#include "base/async/stream.h"
#include "accounts/users_repo.h"

class FakeSignedInUser {
 public:
  struct User {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
  };

  void signIn(User user) {
    _user = user;
    _changes.add(user.uid);
  }
  void signOut() {
    _user.reset();
    _changes.add(std::nullopt);
  }
  void failChanges(std::exception_ptr error) { _changes.addError(error); }

  const std::optional<User>& user() const { return _user; }
  std::optional<QString> uid() const { return _user ? std::optional<QString>(_user->uid) : std::nullopt; }

  Stream<std::optional<QString>> uidChanges() const {
    const FakeSignedInUser* self = this;
    return Stream<std::optional<QString>>([self](StreamListener<std::optional<QString>> l) {
      auto alive = std::make_shared<bool>(true);
      const auto current = self->uid();
      runLater([alive, l, current] {
        if (*alive && l.onData) l.onData(current);
      });
      auto changes = std::make_shared<Subscription>(self->_changes.stream().listen(l));
      return Subscription([alive, changes] {
        *alive = false;
        changes->cancel();
      });
    });
  }

  // The seams of a UsersRepo on this user and the given database client.
  UsersRepo::Options usersRepoOptions(FsDatabase* database, FirestoreRestClient* rest = nullptr) const {
    const FakeSignedInUser* self = this;
    UsersRepo::Options o;
    o.currentUid = [self] { return self->uid(); };
    o.currentEmail = [self] { return self->_user ? self->_user->email : std::nullopt; };
    o.currentDisplayName = [self] { return self->_user ? self->_user->displayName : std::nullopt; };
    o.uidChanges = [self] { return self->uidChanges(); };
    o.database = database;
    o.rest = rest;
    return o;
  }

 private:
  std::optional<User> _user;
  StreamController<std::optional<QString>> _changes = StreamController<std::optional<QString>>::asyncBroadcast();
};

// Records what a stream delivers.
template <typename T>
struct StreamRecorder {
  std::vector<T> values;
  std::vector<std::exception_ptr> errors;
  bool done = false;
  Subscription subscription;

  void listen(const Stream<T>& stream) {
    subscription = stream.listen([this](const T& v) { values.push_back(v); },
                                 [this](std::exception_ptr e) { errors.push_back(e); }, [this] { done = true; });
  }
  const T& last() const { return values.back(); }
};
