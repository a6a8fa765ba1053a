// The settings screen's card "01": whether and as whom the user is signed in, the sign-in or
// sign-out button, the signature name stamped on signed notes and chart changes, and the user's
// standing in a clinic organisation.
//
// The card keeps no state of its own: the owner hands it the user state, the signature-name text
// (which the owner keeps), the users repository, the user ids under review and the callbacks, and
// hands new ones with setProps. The signature name is committed when the field is submitted, and
// when a tap lands outside the field while it has the focus (the focus then leaves it); typing
// alone commits nothing. The organisation panel exists only for a signed-in user with a cloud
// account, and its membership watch ends with it.
#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>

#include "accounts/current_user_document.h"
#include "accounts/login/login_input_field.h"
#include "settings/organization_access_panel.h"
#include "ui/kv/kv_text_field.h"

class KvAvatar;
class KvLabel;
class PillButton;
class SettingsCard;
class UsersRepo;

// The two lines of the sign-in status: the caption, and the detail under it (may be empty).
struct SettingsAccountStatusText {
  QString caption;
  QString detail;

  // From the localised status ("Signed in as\n<e-mail>" or "Not signed in"): the caption is its
  // first line; the detail is the other lines, or else the e-mail for a signed-in user.
  static SettingsAccountStatusText fromLocalizedStatus(const QString& email, bool isSignedIn,
                                                       const QString& localizedStatus);

  bool operator==(const SettingsAccountStatusText&) const = default;
};

class SettingsAccountCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kNumber = "01";

  struct Props {
    SettingsUserState userState;
    KvTextController* signatureName = nullptr;  // owned by the owner
    const UsersRepo* usersRepo = nullptr;       // owned by the owner
    QSet<QString> reviewingUids;
    std::function<void(bool isSignedIn)> onAuthButton;
    std::function<void(const QString& name)> onCommitSignatureName;
    OrganizationReviewCallback onReviewRequest;
  };

  explicit SettingsAccountCard(Props props, QWidget* parent = nullptr);
  ~SettingsAccountCard() override;

  const Props& props() const { return _props; }
  void setProps(Props props);

  SettingsCard* card() const { return _card; }
  KvLabel* captionView() const { return _caption; }
  KvLabel* detailView() const { return _detail; }
  KvAvatar* avatar() const { return _avatar; }
  QWidget* avatarPlaceholder() const { return _placeholder; }
  PillButton* authButton() const { return _authButton; }
  // None while signed out.
  LoginInputField* signatureField() const { return _signatureField; }
  // None unless signed in with a cloud account.
  OrganizationAccessPanel* organizationPanel() const { return _panel; }

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _apply();
  void _commitSignature(const QString& text);

  Props _props;
  SettingsCard* _card = nullptr;
  QWidget* _statusRow = nullptr;
  KvAvatar* _avatar = nullptr;
  QWidget* _placeholder = nullptr;
  KvLabel* _caption = nullptr;
  KvLabel* _detail = nullptr;
  PillButton* _authButton = nullptr;
  QPointer<QWidget> _signatureBlock;
  QPointer<LoginInputField> _signatureField;
  QPointer<KvTextController> _boundController;
  QMetaObject::Connection _controllerConnection;
  QPointer<OrganizationAccessPanel> _panel;
  QPointer<QWidget> _panelBlock;
};
