// The signed-in user's standing in a clinic organisation, as the account card shows it: one of
// five views for the latest membership value of the user document (the administrator's panel of
// pending join requests, or a status box for pending, rejected, member, no organisation).
//
// The panel listens to the users repository's membership watch for as long as it exists; every
// new set of properties asks the repository for a fresh stream and listens to it in place of the
// old one, keeping the last value on screen until the new stream delivers. Before the first value
// the membership counts as empty. The panel only shows and forwards: a review goes to the owner's
// callback, which also keeps the set of user ids under review.
#pragma once

#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "accounts/organization_access.h"
#include "base/async/subscription.h"
#include "ui/theme/material_symbols.h"

class QToolButton;
class QVBoxLayout;
class UsersRepo;

// Reviews a join request: the organisation, the requesting user and whether to approve.
using OrganizationReviewCallback =
    std::function<void(const QString& organizationId, const QString& tenantUid, bool approve)>;

// A framed box with an icon beside a title and a body text. With the error flag the icon takes the
// scheme's error colour instead of primary.
class OrganizationStatusBox : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    SymbolIcon icon;
    QString title;
    QString body;
    bool error = false;
  };

  explicit OrganizationStatusBox(Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
};

// One pending join request: the shown name (and the e-mail under it when the name is the display
// name), then approve and reject, both disabled while the request's user is under review (a
// request without a user id counts as under review).
class OrganizationRequestRow : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString organizationId;
    OrganizationJoinRequest request;
    QSet<QString> reviewingUids;
    OrganizationReviewCallback onReview;
  };

  explicit OrganizationRequestRow(Props props, QWidget* parent = nullptr);

  bool isBusy() const;
  QToolButton* approveButton() const { return _approve; }
  QToolButton* rejectButton() const { return _reject; }

 private:
  Props _props;
  QToolButton* _approve;
  QToolButton* _reject;
};

// The administrator's box: who they manage access for, and the pending requests, newest first.
class OrganizationAdminPanel : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString organizationId;
    QString organizationName;
    std::vector<OrganizationJoinRequest> pendingRequests;
    QSet<QString> reviewingUids;
    OrganizationReviewCallback onReview;
  };

  explicit OrganizationAdminPanel(Props props, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class OrganizationAccessPanel : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    const UsersRepo* usersRepo = nullptr;
    QSet<QString> reviewingUids;
    OrganizationReviewCallback onReview;
  };

  // Which of the five views a membership value gets, in the order they are tested.
  enum class View { admin, pending, rejected, member, none };
  static View viewFor(const UserOrganizationAccess& access);

  explicit OrganizationAccessPanel(Props props, QWidget* parent = nullptr);

  void setProps(Props props);

  const UserOrganizationAccess& access() const { return _access; }
  // Whether the panel listens to a membership stream now.
  bool isWatching() const { return _subscription.active(); }
  // The view shown now (an OrganizationAdminPanel or an OrganizationStatusBox).
  QWidget* content() const { return _content; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void _listen();
  void _rebuild();

  Props _props;
  UserOrganizationAccess _access;
  Subscription _subscription;
  QVBoxLayout* _layout;
  QWidget* _content = nullptr;
};
