/*
 * Shows where the current user stands with a clinic: a status box for no clinic, a pending or
 * rejected request or a membership, and for an administrator a panel with the join requests to
 * approve or reject. OrganizationAccessPanel listens to the users repository, keeps the last
 * access it received and swaps its single content widget whenever that access, the props or the
 * language change. A click in a request row goes out through the onReview callback. The inner
 * widgets take their data once, in their constructors, so a change reaches them only through a new
 * build by the panel.
 */
#include "settings/organization_access_panel.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "accounts/users_repo.h"
#include "settings/settings_log.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/app_theme.h"

namespace {

constexpr SymbolIcon kHourglassIcon{0xE88B};     // hourglass_empty
constexpr SymbolIcon kBlockIcon{0xE14B};         // block
constexpr SymbolIcon kVerifiedUserIcon{0xE8E8};  // verified_user
constexpr SymbolIcon kBusinessIcon{0xE0AF};      // business
constexpr SymbolIcon kAdminPanelIcon{0xEF3D};    // admin_panel_settings
constexpr double kBoxRadius = 14;
constexpr int kBoxPadding = 14;

// The box behind a status or the administrator's panel: the highest surface container colour
// inside a 1 px outlineVariant line.
void paintOrganizationBox(QWidget* box) {
  // The colours are looked up on each paint, not stored.
  const AppColorScheme& cs = AppTheme::of(box).colorScheme;
  QPainter p(box);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // A 1 px pen is centred on its path, so the path is moved in by half a pixel to keep the line
  // sharp and inside the widget. In a box 100 px wide it runs from 0.5 to 99.5, and the line
  // covers the first and the last pixel.
  path.addRoundedRect(QRectF(box->rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
  p.fillPath(path, cs.surfaceContainerHighest);
  p.setPen(QPen(cs.outlineVariant, 1));
  p.drawPath(path);
}

// The icon, 10 px, then the title over the body, 2 px apart, aligned at the top.
QHBoxLayout* iconTitleBodyRow(QWidget* owner, SymbolIcon icon, const QColor& iconColor, const QString& title,
                              const QString& body) {
  // The owner serves only to find the theme. The glyph and labels are made without a parent and
  // get one when the caller adds the returned row to a layout installed on a widget, so the caller
  // must do that.
  const AppColorScheme& cs = AppTheme::of(owner).colorScheme;
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* glyph = new SettingsGlyph({.icon = icon, .color = iconColor, .size = 24});
  glyph->setObjectName(QStringLiteral("organizationIcon"));
  row->addWidget(glyph, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* titleLabel = kvWrapping(new KvLabel({.text = title, .fontSize = 14, .fontWeight = 700, .color = cs.onSurface, .maxLines = 3}));
  titleLabel->setObjectName(QStringLiteral("organizationTitle"));
  auto* bodyLabel = kvWrapping(new KvLabel({.text = body, .fontSize = 12, .color = cs.onSurfaceVariant, .maxLines = 6}));
  bodyLabel->setObjectName(QStringLiteral("organizationBody"));
  column->addWidget(titleLabel);
  column->addWidget(bodyLabel);
  // The stretch gives the texts all the width the icon leaves, which is the width they wrap at.
  row->addLayout(column, 1);
  return row;
}

QToolButton* reviewButton(QWidget* parent, const QString& objectName, const QString& iconName, const QColor& color,
                          const QColor& fill, const QString& tooltip) {
  const AppColorScheme& cs = AppTheme::of(parent).colorScheme;
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  // The disabled icon is the normal surface text colour at 38 percent opacity, whatever colour the
  // enabled icon has.
  QColor disabled = cs.onSurface;
  disabled.setAlphaF(0.38);
  button->setIcon(material_symbols::icon(iconName, color, disabled, 20));
  button->setIconSize(QSize(20, 20));
  // The corner radius of 18 in the style sheet is half this size and makes the button a circle;
  // the two must change together.
  button->setFixedSize(36, 36);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setCursor(Qt::PointingHandCursor);
  button->setAutoRaise(true);
  // A fully transparent fill is written as the keyword, any other as a hex value that includes its
  // alpha. The reject button takes the first path, the approve button the second.
  const QString background = fill.alpha() == 0 ? QStringLiteral("transparent") : fill.name(QColor::HexArgb);
  // Reached with the keyboard (a click does not take the focus), the button is ringed in the
  // primary colour.
  button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 18px; }"
                                       "QToolButton:focus { border: 2px solid %2; }"
                                       "QToolButton:disabled { background: transparent; }")
                            .arg(background, cs.primary.name(QColor::HexArgb)));
  return button;
}

}  // namespace

// ---- OrganizationStatusBox ----

OrganizationStatusBox::OrganizationStatusBox(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("organizationStatusBox"));
  // A widget made without a parent looks the theme up from itself.
  const AppColorScheme& cs = AppTheme::of(parent ? parent : this).colorScheme;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding);
  // The error flag colours only the icon; title and body look the same in either case.
  layout->addLayout(iconTitleBodyRow(this, _props.icon, _props.error ? cs.error : cs.primary, _props.title, _props.body));
}

void OrganizationStatusBox::paintEvent(QPaintEvent*) { paintOrganizationBox(this); }

// ---- OrganizationRequestRow ----

OrganizationRequestRow::OrganizationRequestRow(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("organizationRequestRow"));
  const AppColorScheme& cs = AppTheme::of(parent ? parent : this).colorScheme;
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  const OrganizationJoinRequest& request = _props.request;

  const QString displayName = request.displayName.value_or(QString()).trimmed();
  const QString emailOrUnknown = request.email.isEmpty() ? l10n.settingsAccount_unknownUser() : request.email;
  // The first line is the trimmed display name, else the email, else the text for an unknown user.
  // A name of only spaces counts as missing, so "  " with the email "a@b" shows "a@b" alone, while
  // " Ann " shows "Ann" with the email below.
  const QString shownName = displayName.isEmpty() ? emailOrUnknown : displayName;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* name = new KvLabel({.text = shownName, .fontSize = 13, .fontWeight = 700, .color = cs.onSurface});
  name->setObjectName(QStringLiteral("requestName"));
  name->setMinimumWidth(0);
  // With the width hint ignored, a long name cannot force the row wider; the label takes what the
  // column gives it.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(name);
  // Without a display name the first line already shows the email or the unknown-user text, so a
  // second line would repeat it.
  if (!displayName.isEmpty()) {
    auto* email = new KvLabel({.text = emailOrUnknown, .fontSize = 12, .color = cs.onSurfaceVariant});
    email->setObjectName(QStringLiteral("requestEmail"));
    email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(email);
  }
  row->addLayout(column, 1);
  row->addSpacing(8);

  _approve = reviewButton(this, QStringLiteral("approveRequest"), QStringLiteral("check"), cs.onSecondaryContainer,
                          cs.secondaryContainer, l10n.settingsAccount_approve());
  _reject = reviewButton(this, QStringLiteral("rejectRequest"), QStringLiteral("close"), cs.error, Qt::transparent,
                         l10n.settingsAccount_reject());
  row->addWidget(_approve, 0, Qt::AlignVCenter);
  row->addSpacing(4);
  row->addWidget(_reject, 0, Qt::AlignVCenter);

  // Read once for the look of the buttons. When the set of uids under review changes, the panel
  // builds new rows instead of updating this one.
  const bool busy = isBusy();
  _approve->setEnabled(!busy);
  _reject->setEnabled(!busy);
  // Both buttons share one handler; approve is captured by value and becomes the decision passed
  // to onReview.
  for (const bool approve : {true, false}) {
    QToolButton* button = approve ? _approve : _reject;
    connect(button, &QToolButton::clicked, this, [this, approve] {
      // Without a callback a click does nothing.
      if (isBusy() || !_props.onReview) return;
      // The owner may rebuild the panel from the callback: the arguments and the callback are copies.
      const OrganizationReviewCallback onReview = _props.onReview;
      const QString organizationId = _props.organizationId;
      const QString uid = _props.request.uid;
      onReview(organizationId, uid, approve);
    });
  }
}

bool OrganizationRequestRow::isBusy() const {
  // A request without a uid counts as busy for good: there is nobody to name in the callback, so
  // both of its buttons stay off.
  return _props.request.uid.isEmpty() || _props.reviewingUids.contains(_props.request.uid);
}

// ---- OrganizationAdminPanel ----

OrganizationAdminPanel::OrganizationAdminPanel(Props props, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("organizationAdminPanel"));
  const AppColorScheme& cs = AppTheme::of(parent ? parent : this).colorScheme;
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding);
  layout->setSpacing(0);
  layout->addLayout(iconTitleBodyRow(this, kAdminPanelIcon, cs.primary, l10n.settingsAccount_adminTitle(),
                                     l10n.settingsAccount_adminBody(props.organizationName)));
  layout->addSpacing(14);

  auto* list = new QVBoxLayout();
  // The indent of 34 is the 24 px icon plus the 10 px gap of the row above, so the list starts
  // under the title. Changing either there means changing it here.
  list->setContentsMargins(34, 0, 0, 0);
  list->setSpacing(0);
  auto* heading = new KvLabel({.text = l10n.settingsAccount_pendingUsers(), .fontSize = 12, .fontWeight = 700, .color = cs.onSurface});
  heading->setObjectName(QStringLiteral("pendingUsersHeading"));
  list->addWidget(heading);
  list->addSpacing(8);
  if (props.pendingRequests.empty()) {
    auto* empty = kvWrapping(new KvLabel({.text = l10n.settingsAccount_noPendingRequests(), .fontSize = 12,
                                          .color = cs.onSurfaceVariant, .maxLines = 3}));
    empty->setObjectName(QStringLiteral("noPendingRequests"));
    list->addWidget(empty);
  }
  // An empty list skips the loop and leaves only the text added above.
  for (size_t i = 0; i < props.pendingRequests.size(); ++i) {
    list->addWidget(new OrganizationRequestRow({.organizationId = props.organizationId,
                                                .request = props.pendingRequests[i],
                                                .reviewingUids = props.reviewingUids,
                                                .onReview = props.onReview},
                                               this));
    // Dividers stand only between rows: with three requests they follow the first and the second,
    // and at i = 2 the test 3 == 3 ends the loop.
    if (i + 1 == props.pendingRequests.size()) break;
    // A 16 px tall space with a line through its middle.
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("requestDivider"));
    divider->setFixedHeight(16);
    auto* dividerLayout = new QVBoxLayout(divider);
    dividerLayout->setContentsMargins(0, 0, 0, 0);
    auto* line = new QFrame(divider);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(cs.outlineVariant.name(QColor::HexArgb)));
    dividerLayout->addWidget(line, 0, Qt::AlignVCenter);
    list->addWidget(divider);
  }
  // Joining the column to the installed layout gives the labels that were made without a parent
  // this panel as their owner.
  layout->addLayout(list);
}

void OrganizationAdminPanel::paintEvent(QPaintEvent*) { paintOrganizationBox(this); }

// ---- OrganizationAccessPanel ----

OrganizationAccessPanel::View OrganizationAccessPanel::viewFor(const UserOrganizationAccess& access) {
  // The first match wins, so the order matters. An access without an organization is none whatever
  // else it says, an administrator is never shown as pending or rejected, and an access with an
  // organization that matches no other test is shown as a member.
  if (!access.hasOrganization()) return View::none;
  if (access.isAdmin()) return View::admin;
  if (access.isPending()) return View::pending;
  if (access.isRejected()) return View::rejected;
  return View::member;
}

OrganizationAccessPanel::OrganizationAccessPanel(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)), _layout(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("organizationAccessPanel"));
  _layout->setContentsMargins(0, 0, 0, 0);
  // Building before listening puts a view for the initial _access in place, so the panel has
  // content before the stream delivers anything.
  _rebuild();
  _listen();
}

// The last known _access is kept, so the panel goes on showing it with the new props until the new
// stream reports something different. Listening starts afresh on each call, even when the
// repository is the same.
void OrganizationAccessPanel::setProps(Props props) {
  _props = std::move(props);
  _rebuild();
  _listen();
}

void OrganizationAccessPanel::_listen() {
  // Without a repository the watching stops, but _access is not cleared: the view stays as it was
  // last built.
  if (!_props.usersRepo) {
    _subscription.cancel();
    return;
  }
  // The stream may still call back after the panel is gone; the guarded pointer is then null and
  // the handler returns.
  QPointer<OrganizationAccessPanel> self(this);
  // The new stream's listening starts before the old one ends, so that a shared watch underneath
  // is not torn down and started again.
  Subscription next = _props.usersRepo->watchOrganizationAccessForCurrentUser().listen(
      [self](const UserOrganizationAccess& access) {
        // An equal access is dropped so that the widgets are not replaced for nothing, for
        // instance when a new stream first repeats what the panel already shows.
        if (!self || self->_access == access) return;
        self->_access = access;
        self->_rebuild();
      },
      [](std::exception_ptr error) {
        // Rethrowing is the way to reach the message inside an exception_ptr. The error is only
        // logged; _access and the view stay as they are. A null pointer throws nothing and logs
        // nothing.
        try {
          if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
          qCWarning(lcSettings) << "the clinic membership could not be watched:" << e.what();
        } catch (...) {
          qCWarning(lcSettings) << "the clinic membership could not be watched";
        }
      });
  _subscription = std::move(next);
}

// Builds the replacement first, then retires the old content and puts the new one in its place.
// Nothing is updated in place, so the props and _access must be up to date before this is called.
void OrganizationAccessPanel::_rebuild() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // A missing name and an empty one both become the text for an unknown clinic.
  const QString name = _access.name && !_access.name->isEmpty() ? *_access.name : l10n.settingsAccount_unknownClinic();
  QWidget* next = nullptr;
  // Each case sets next, which is added to the layout below without a null check, so a new View
  // value needs its own case here.
  switch (viewFor(_access)) {
    case View::admin:
      // The administrator's view is the only one that uses the pending requests, the uids under
      // review and the review callback. A missing organization id is passed on as an empty string.
      next = new OrganizationAdminPanel({.organizationId = _access.organizationId.value_or(QString()),
                                         .organizationName = name,
                                         .pendingRequests = _access.pendingRequests,
                                         .reviewingUids = _props.reviewingUids,
                                         .onReview = _props.onReview},
                                        this);
      break;
    case View::pending:
      next = new OrganizationStatusBox({.icon = kHourglassIcon, .title = l10n.settingsAccount_pendingTitle(),
                                        .body = l10n.settingsAccount_pendingBody(name)},
                                       this);
      break;
    case View::rejected:
      next = new OrganizationStatusBox({.icon = kBlockIcon, .title = l10n.settingsAccount_rejectedTitle(),
                                        .body = l10n.settingsAccount_rejectedBody(name), .error = true},
                                       this);
      break;
    case View::member:
      next = new OrganizationStatusBox({.icon = kVerifiedUserIcon, .title = l10n.settingsAccount_memberTitle(),
                                        .body = l10n.settingsAccount_memberBody(name)},
                                       this);
      break;
    case View::none:
      next = new OrganizationStatusBox({.icon = kBusinessIcon, .title = l10n.settingsAccount_noOrganizationTitle(),
                                        .body = l10n.settingsAccount_noOrganizationBody()},
                                       this);
      break;
  }
  // There is no old content on the first build. Later the old widget outlives this call, as
  // deleteLater() waits for the event loop, so it is taken out of the layout and hidden at once to
  // keep it from showing beside the new one.
  if (_content) {
    _layout->removeWidget(_content);
    // A button of the old view may be sending the signal that led here.
    _content->hide();
    _content->deleteLater();
  }
  _content = next;
  _layout->addWidget(_content);
}

void OrganizationAccessPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The texts are read from the catalogue while the widgets are built, so another language needs a
  // new build. The access and the subscription are left alone.
  if (event->type() == QEvent::LanguageChange) _rebuild();
}
