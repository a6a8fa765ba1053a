/*
 * Builds the account card's widgets once and then redraws them from the current props. The
 * constructor, setProps and changeEvent all end in _apply, which fills the texts, adds or drops
 * the signature field and the organisation panel, and hands the card its final list of children.
 * Typed text goes from the field to the owner's KvTextController, and changes made there come back
 * into the field. A signature is committed through _commitSignature, either on return or by the
 * application-wide event filter when a press lands elsewhere. Callbacks are read from the props at
 * the moment they are needed, so a replaced one takes effect at once.
 */
#include "settings/settings_account_card.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "accounts/login/login_input_field.h"
#include "accounts/users_repo.h"
#include "ui/kv/kv_avatar.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/theme/app_theme.h"

namespace {

constexpr int kAvatarSize = 44;
constexpr SymbolIcon kPersonOutlineIcon{0xE7FF};  // person_outline

// The signed-out avatar: a circle in the highest surface container colour with a person outline.
class AccountAvatarPlaceholder : public QWidget {
 public:
  explicit AccountAvatarPlaceholder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("accountAvatarPlaceholder"));
    setFixedSize(kAvatarSize, kAvatarSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppColorScheme& cs = AppTheme::of(this).colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cs.surfaceContainerHighest);
    p.drawEllipse(rect());
    // The 22 px icon is centred in the 44 px circle: (44 - 22) / 2 leaves 11 px on each side.
    const QRectF icon((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22);
    material_symbols::paint(p, icon, kPersonOutlineIcon, cs.onSurfaceVariant, layoutDirection());
  }
};

// A child of the card with `top` px of space above `content`, made under `parent` so that it
// starts in the card's theme and language.
QWidget* spacedAbove(QWidget* content, int top, const QString& objectName, QWidget* parent) {
  auto* block = new QWidget(parent);
  block->setObjectName(objectName);
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, top, 0, 0);
  // Adding the content to the layout makes the block its parent, whatever parent it was created
  // with. Deleting the block therefore deletes the content too, which is why the card holds both
  // through QPointer.
  layout->addWidget(content);
  return block;
}

}  // namespace

SettingsAccountStatusText SettingsAccountStatusText::fromLocalizedStatus(const QString& email, bool isSignedIn,
                                                                         const QString& localizedStatus) {
  const QStringList lines = localizedStatus.split(QLatin1Char('\n'));
  SettingsAccountStatusText out;
  // Splitting yields at least one part even for an empty status, so there is a first line to take.
  out.caption = lines.first();
  // A line break decides, not the text after it. "A\nB\nC" gives the caption "A" and the detail
  // "B\nC", and "A\n" gives an empty detail even for a signed-in user; the e-mail is used only
  // when there is no break at all.
  if (lines.size() > 1) {
    out.detail = lines.mid(1).join(QLatin1Char('\n'));
  } else if (isSignedIn) {
    out.detail = email;
  }
  return out;
}

SettingsAccountCard::SettingsAccountCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("settingsAccountCard"));

  _statusRow = new QWidget();
  _statusRow->setObjectName(QStringLiteral("accountStatusRow"));
  auto* row = new QHBoxLayout(_statusRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _avatar = new KvAvatar({.name = {}, .size = kAvatarSize}, _statusRow);
  _avatar->setObjectName(QStringLiteral("accountAvatar"));
  _placeholder = new AccountAvatarPlaceholder(_statusRow);
  row->addWidget(_avatar, 0, Qt::AlignVCenter);
  row->addWidget(_placeholder, 0, Qt::AlignVCenter);
  row->addSpacing(14);
  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  _caption = new KvLabel({.text = {}, .fontSize = 11, .fontWeight = 700, .letterSpacing = 0.6});
  _caption->setObjectName(QStringLiteral("accountStatusCaption"));
  // The ignored width hint keeps a long caption or e-mail from widening the row; the labels take
  // the space left between the avatar and the button.
  _caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _detail = new KvLabel({.text = {}, .fontSize = 14.5, .fontWeight = 600});
  _detail->setObjectName(QStringLiteral("accountStatusDetail"));
  _detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The status stands centred beside the avatar, with or without its detail line.
  column->addStretch(1);
  column->addWidget(_caption);
  column->addWidget(_detail);
  column->addStretch(1);
  row->addLayout(column, 1);
  row->addSpacing(12);
  _authButton = new PillButton({.label = {}, .icon = {}, .onPressed = [] {}}, _statusRow);
  _authButton->setObjectName(QStringLiteral("accountAuthButton"));
  row->addWidget(_authButton, 0, Qt::AlignVCenter);

  _card = new SettingsCard({.number = QString::fromLatin1(kNumber), .title = {}, .trailing = {}, .children = {_statusRow}},
                           this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_card);

  // Installed on the application because presses outside the card must be seen as well, and those
  // never reach the card's own handlers.
  qApp->installEventFilter(this);
  // Comes last, since it writes to every widget made above. Until it runs the texts are empty and
  // the button does nothing.
  _apply();
}

SettingsAccountCard::~SettingsAccountCard() { qApp->removeEventFilter(this); }

// The new props replace the old ones as a whole; a member left out falls back to its default and
// is not carried over.
void SettingsAccountCard::setProps(Props props) {
  _props = std::move(props);
  _apply();
}

// Can be run any number of times: the field and the panel are created only when missing and
// otherwise kept. The card's children are handed over at the end, once it is settled which blocks
// exist.
void SettingsAccountCard::_apply() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const AppColorScheme& cs = AppTheme::of(this).colorScheme;
  const SettingsUserState& user = _props.userState;
  const QString email = user.email.value_or(QString());

  const QString localized = user.isSignedIn ? l10n.settingsAccount_signedInAs(email) : l10n.settingsAccount_notSignedIn();
  const SettingsAccountStatusText status = SettingsAccountStatusText::fromLocalizedStatus(email, user.isSignedIn, localized);
  _caption->setProps({.text = status.caption.toUpper(), .fontSize = 11, .fontWeight = 700, .letterSpacing = 0.6,
                      .color = cs.onSurfaceVariant});
  _detail->setProps({.text = status.detail, .fontSize = 14.5, .fontWeight = 600, .color = cs.onSurface});
  _detail->setVisible(!status.detail.isEmpty());

  _avatar->setProps({.name = email, .size = kAvatarSize});
  _avatar->setVisible(user.isSignedIn);
  _placeholder->setVisible(!user.isSignedIn);

  const bool signedIn = user.isSignedIn;
  QPointer<SettingsAccountCard> self(this);
  _authButton->setProps({.label = signedIn ? l10n.settingsAccount_signOut() : l10n.settingsAccount_signIn(),
                         .icon = {},
                         .onPressed =
                             [self, signedIn] {
                               if (!self || !self->_props.onAuthButton) return;
                               // Called through a copy, because the owner may answer with
                               // setProps, which would replace the stored function while it is
                               // still running.
                               const auto onAuthButton = self->_props.onAuthButton;
                               onAuthButton(signedIn);
                             },
                         .variant = signedIn ? PillVariant::ghost : PillVariant::solid,
                         .height = 40});

  // The signature field, only while signed in.
  if (signedIn && !_signatureField) {
    auto* field = new LoginInputField(QStringLiteral("edit"), this);
    field->setObjectName(QStringLiteral("signatureNameField"));
    _signatureField = field;
    _signatureBlock = spacedAbove(field, 16, QStringLiteral("signatureNameBlock"), this);
    // textEdited reports only the user's typing and not setText, so text arriving from the
    // controller is not written back to it.
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (_props.signatureName) _props.signatureName->setText(text);
    });
    connect(field, &QLineEdit::returnPressed, this, [this] {
      if (_signatureField) _commitSignature(_signatureField->text());
    });
  } else if (!signedIn && _signatureField) {
    disconnect(_controllerConnection);
    // Forgetting the controller makes the next sign-in, which creates a new field, connect to it
    // again even if the owner still passes the same one.
    _boundController = nullptr;
    _signatureField = nullptr;
    _signatureBlock = nullptr;  // the card deletes the child that is no longer given
  }
  if (_signatureField) {
    _signatureField->setLabel(l10n.settingsAccount_signatureLabel());
    _signatureField->setHint(l10n.settingsAccount_signatureHint());
    // The field shows the owner's text; the owner may change it (a load, another window).
    if (_boundController.data() != _props.signatureName) {
      disconnect(_controllerConnection);
      _boundController = _props.signatureName;
      if (_props.signatureName) {
        QPointer<LoginInputField> field = _signatureField;
        // With the field as context, the connection ends when the field is deleted.
        _controllerConnection = connect(_props.signatureName, &KvTextController::textChanged, _signatureField,
                                        [field](const QString& text) {
                                          // Typing "Ann" sets the controller, whose signal returns
                                          // here with the same "Ann". Skipping equal text matters
                                          // because setText would move the cursor to the end in
                                          // the middle of an edit.
                                          if (field && field->text() != text) field->setText(text);
                                        });
      }
    }
    // The connection reports only later changes, so the text the controller already holds is
    // copied here. Without a controller the field keeps the text it has.
    if (_props.signatureName && _signatureField->text() != _props.signatureName->text()) {
      _signatureField->setText(_props.signatureName->text());
    }
  }

  // The organisation panel, only while signed in with a cloud account.
  const bool showPanel = signedIn && user.hasCurrentFirebaseUser;
  OrganizationAccessPanel::Props panelProps{.usersRepo = _props.usersRepo,
                                            .reviewingUids = _props.reviewingUids,
                                            .onReview = _props.onReviewRequest};
  if (showPanel && !_panel) {
    _panel = new OrganizationAccessPanel(std::move(panelProps), this);
    _panelBlock = spacedAbove(_panel, 16, QStringLiteral("organizationPanelBlock"), this);
  } else if (showPanel) {
    _panel->setProps(std::move(panelProps));
  } else if (_panel) {
    // Ends the membership watch now rather than when the card deletes the child.
    _panel->setProps({});
    _panel = nullptr;
    _panelBlock = nullptr;
  }

  // The order here is the order handed to the card: status, signature, organisation. A block
  // dropped above is simply missing from the list.
  QList<QPointer<QWidget>> children{_statusRow};
  if (_signatureBlock) children << _signatureBlock;
  if (_panelBlock) children << _panelBlock;
  // Starting from the card's present props keeps its number.
  SettingsCard::Props card = _card->props();
  card.title = l10n.settingsAccount_title();
  card.children = children;
  _card->setProps(std::move(card));
}

void SettingsAccountCard::_commitSignature(const QString& text) {
  if (!_props.onCommitSignatureName) return;
  const auto onCommit = _props.onCommitSignatureName;
  onCommit(text);
}

// Sees the events of the whole application and commits when a press leaves the focused signature
// field. It only observes: the press still goes on to its target.
bool SettingsAccountCard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && _signatureField && _signatureField->hasFocus()) {
    // Qt also sends a press to the window object, which is not a widget; the cast gives null there
    // and the press is left for the widget that receives it next.
    auto* target = qobject_cast<QWidget*>(watched);
    QWidget* field = _signatureField.data();
    const bool inside = target && (target == field || field->isAncestorOf(target));
    if (target && !inside) {
      // Clearing the focus before committing also prevents a second commit: a press the target
      // ignores is offered to its parents and passes through here again, but by then the field has
      // no focus.
      if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
      _commitSignature(_props.signatureName ? _props.signatureName->text() : _signatureField->text());
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsAccountCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Placed under another window, the card may be in another language.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) _apply();
}
