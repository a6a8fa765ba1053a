/*
 * Builds the views of the login card: sign-in, registration and the panel shown after it. Text
 * fields are bound to the LoginCardController by bindLoginField(), clicks and Enter call its
 * methods, and sync() carries its state back into labels, check marks, error messages and enabled
 * flags. The constructors of the views that have a sync() call it last, once the widgets it
 * touches exist, and it has to be called again after a change in the controller. What a
 * constructor reads for itself, such as requireSignIn() or the theme colours, isn't refreshed by
 * sync().
 */
#include "accounts/login/login_views.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_style.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/material_symbols.h"
#include "accounts/login/login_field_binding.h"
#include "accounts/login/login_input_field.h"
#include "accounts/login/login_organization_picker.h"
#include "accounts/login/login_style.h"

namespace {

using Field = LoginRegistrationField;
using Text = LoginTextField;
using login_style::css;
using login_style::withOpacity;

// A view opened outside the root view (in a window of its own) still finds a catalogue.
QVBoxLayout* column(QWidget* w, int spacing) {
  // Without margins, nested columns line up with the one around them; the gaps come from `spacing`
  // and the explicit addSpacing() calls.
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

LoginInputField* inputField(QWidget* parent, const QString& objectName, const QString& icon, const QString& label) {
  auto* field = new LoginInputField(icon, parent);
  field->setObjectName(objectName);
  field->setLabel(label);
  return field;
}

// The action key of `from` moves the focus to `to`.
void focusNextOnReturn(LoginInputField* from, QWidget* to) {
  // `to` is also the context of the connection, so the connection ends with it and the lambda
  // can't run on a deleted widget. With the Tab reason, a line edit selects its text on arrival,
  // just as it does when the user presses Tab.
  QObject::connect(from, &QLineEdit::returnPressed, to, [to] { to->setFocus(Qt::TabFocusReason); });
}

// One segment of the kind selector: icon and label, filled when selected; the outer corners of the
// pair are rounded, following the layout direction.
class SegmentButton : public QAbstractButton {
 public:
  SegmentButton(const QString& iconName, bool leading, QWidget* parent)
      : QAbstractButton(parent), _iconName(iconName), _leading(leading) {
    // A click toggles the check state by itself, but the state that counts is the controller's,
    // which RegistrationKindSelector::sync() writes back.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Room for the text, an icon, the 8 px gap and the sides. With 80 px of text the hint is 140
    // wide; paintEvent() fills 18 + 8 + 80 = 106 of it, which leaves 17 px at each end.
    return {textWidth + 20 + 8 + 32, 40};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppColorScheme& cs = AppTheme::of(this).colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The layout mirrors the pair from right to left, so the rounded end has to change sides as
    // well. The leading segment is rounded on the left when reading left to right; the trailing
    // one gets there when reading right to left, as false == false is true.
    const bool startSide = _leading == (layoutDirection() == Qt::LeftToRight);  // rounded on the left
    // Inset by half a pixel so that the 1 px outline, which is centred on the path, covers whole
    // pixels instead of blurring over two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At the 40 px height of sizeHint() the inset rectangle is 39 high and the radius 19.5, so the
    // end is a full half circle.
    const double radius = r.height() / 2;
    QPainterPath path;
    if (startSide) {
      path.moveTo(r.right(), r.top());
      path.lineTo(r.left() + radius, r.top());
      // Qt counts angles anticlockwise from three o'clock: from 90, the top, a sweep of 180 runs
      // round the left side to the bottom. The other branch sweeps by -180 to go round the right
      // side.
      path.arcTo(QRectF(r.left(), r.top(), 2 * radius, r.height()), 90, 180);
      path.lineTo(r.right(), r.bottom());
    } else {
      path.moveTo(r.left(), r.top());
      path.lineTo(r.right() - radius, r.top());
      path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, r.height()), 90, -180);
      path.lineTo(r.left(), r.bottom());
    }
    path.closeSubpath();
    QColor fg = isChecked() ? cs.onSecondaryContainer : cs.onSurface;
    // An unselected segment isn't filled, so what lies behind it shows through the outline.
    if (isChecked()) p.fillPath(path, isEnabled() ? cs.secondaryContainer : withOpacity(cs.secondaryContainer, 0.5));
    if (!isEnabled()) fg = withOpacity(fg, 0.55);
    // darker(100) returns the colour unchanged, so only the unselected segment, which has no fill,
    // gets the stronger outline.
    p.setPen(QPen(cs.outlineVariant.darker(isChecked() ? 100 : 115), 1));
    p.drawPath(path);

    const int iconSize = 18;
    const int gap = 8;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Icon, gap and text are centred as one block. In a segment 200 wide with 80 px of text the
    // total is 106 and x is 47: left to right the icon is at 47 and the text at 73, right to left
    // the text is at 47 and the icon at 135.
    const int total = iconSize + gap + textWidth;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = (width() - total) / 2;
    const QRectF iconRect(rtl ? x + textWidth + gap : x, (height() - iconSize) / 2.0, iconSize, iconSize);
    material_symbols::paint(p, iconRect, _iconName, fg);
    // The pen was set to the outline colour for the path; the text needs the foreground colour,
    // dimmed when the segment is disabled.
    p.setPen(fg);
    p.setFont(font());
    const QRect textRect(rtl ? x : x + iconSize + gap, 0, textWidth + 1, height());
    p.drawText(textRect, Qt::AlignCenter, text());
  }

 private:
  QString _iconName;
  bool _leading;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

LoginCardHeader::LoginCardHeader(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LoginCardHeader"));
  const AppTheme& theme = AppTheme::of(parent);
  const AppColorScheme& cs = theme.colorScheme;
  auto* layout = column(this, 6);
  _title = login_style::textLabel(this, QStringLiteral("headerTitle"),
                                  login_style::eyebrowStyle(theme.textTheme.labelMedium, cs.primary, locale()),
                                  Qt::AlignHCenter);
  // The style has no capitals of its own, so the text itself is changed, through the widget's
  // locale rather than QString::toUpper(), because case rules can differ between languages.
  _title->setText(locale().toUpper(title));
  auto* product = login_style::textLabel(this, QStringLiteral("headerProduct"),
                                         theme.textTheme.headlineMedium.withWeight(700).withSize(30), Qt::AlignHCenter);
  // A fixed name, the same in every language, so it doesn't come from the catalogue.
  product->setText(QStringLiteral("DizoduRorari"));
  _subtitle = login_style::textLabel(this, QStringLiteral("headerSubtitle"),
                                     theme.textTheme.bodyMedium.withColor(cs.onSurfaceVariant), Qt::AlignHCenter);
  _subtitle->setText(subtitle);
  layout->addWidget(_title);
  layout->addWidget(product);
  layout->addSpacing(2);
  layout->addWidget(_subtitle);
}

// Returns what the label shows, which is the title in capitals and not the string given to the
// constructor.
QString LoginCardHeader::title() const { return _title->text(); }
QString LoginCardHeader::subtitle() const { return _subtitle->text(); }

// ---------------------------------------------------------------------------------------------

LoginSignInForm::LoginSignInForm(LoginCardController& controller, bool showProviderButtons, bool showAppleButton,
                                 QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("LoginSignInForm"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent);
  const AppTheme& theme = AppTheme::of(parent);
  const AppColorScheme& cs = theme.colorScheme;
  auto* layout = column(this, 12);

  // requireSignIn() is read while the form is built, here for the subtitle and below for the skip
  // button. If the answer changes later, the form has to be built again.
  layout->addWidget(new LoginCardHeader(l10n.login_signInTitle(),
                                        controller.requireSignIn() ? l10n.login_signInSubtitleRequired()
                                                                   : l10n.login_signInSubtitleOptional(),
                                        this));
  layout->addSpacing(8);
  _email = inputField(this, QStringLiteral("signInEmail"), QStringLiteral("mail"), l10n.login_emailLabel());
  // Input method hints steer on-screen keyboards and input methods; they don't check what is
  // typed.
  _email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  _password = inputField(this, QStringLiteral("signInPassword"), QStringLiteral("lock"), l10n.login_passwordLabel());
  _password->setEchoMode(QLineEdit::Password);
  bindLoginField(_email, controller, Text::email);
  bindLoginField(_password, controller, Text::password);
  focusNextOnReturn(_email, _password);
  // Enter in the last field and a click on the button call the same method, so both ways of
  // signing in behave alike.
  connect(_password, &QLineEdit::returnPressed, &controller, &LoginCardController::loginWithEmail);
  layout->addWidget(_email);
  layout->addWidget(_password);

  // Left without a text here, because sync() at the end of the constructor chooses between the
  // idle and the busy wording.
  _signIn = login_style::filledButton(this, QStringLiteral("signInButton"));
  connect(_signIn, &QAbstractButton::clicked, &controller, &LoginCardController::loginWithEmail);
  layout->addSpacing(4);
  layout->addWidget(_signIn);

  // The Apple button sits inside this block, so showAppleButton has no effect unless
  // showProviderButtons is set too.
  if (showProviderButtons) {
    auto* rule = new QWidget(this);
    rule->setObjectName(QStringLiteral("orContinueWith"));
    auto* ruleLayout = new QHBoxLayout(rule);
    ruleLayout->setContentsMargins(0, 4, 0, 4);
    ruleLayout->setSpacing(10);
    // Makes one rule line for each call. Both lines are added with stretch 1 and the label with
    // none, so the lines share the spare width equally and the label stays in the middle.
    auto line = [rule] {
      auto* f = new QFrame(rule);
      f->setFrameShape(QFrame::HLine);
      f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      return f;
    };
    auto* orLabel = login_style::textLabel(rule, QStringLiteral("orContinueWithLabel"),
                                           theme.textTheme.bodySmall.withColor(cs.onSurfaceVariant));
    // textLabel() turns wrapping on; between two expanding lines the short text should keep to one
    // line.
    orLabel->setWordWrap(false);
    orLabel->setText(l10n.login_orContinueWith());
    ruleLayout->addWidget(line(), 1);
    ruleLayout->addWidget(orLabel);
    ruleLayout->addWidget(line(), 1);
    layout->addWidget(rule);

    _google = login_style::filledButton(this, QStringLiteral("googleButton"), QStringLiteral("login"));
    _google->setText(l10n.login_continueWithGoogle());
    connect(_google, &QAbstractButton::clicked, &controller, &LoginCardController::loginWithGoogle);
    layout->addWidget(_google);
    if (showAppleButton) {
      // No icon name is passed, because the mark is drawn by appleIcon() and isn't a glyph of the
      // icon font. The 20 px icon size set below matches the default size at which it is drawn.
      _apple = login_style::filledButton(this, QStringLiteral("appleButton"));
      _apple->setIcon(login_style::appleIcon(cs.onPrimary, withOpacity(cs.onPrimary, 0.72)));
      _apple->setIconSize(QSize(20, 20));
      _apple->setText(l10n.login_continueWithApple());
      connect(_apple, &QAbstractButton::clicked, &controller, &LoginCardController::loginWithApple);
      layout->addWidget(_apple);
    }
  }

  _register = login_style::textButton(this, QStringLiteral("registerLink"));
  _register->setText(l10n.login_registerLink());
  connect(_register, &QAbstractButton::clicked, &controller, &LoginCardController::switchToRegister);
  layout->addSpacing(4);
  layout->addWidget(_register, 0, Qt::AlignHCenter);
  // The way past the form exists only where signing in is optional.
  if (!controller.requireSignIn()) {
    _skip = login_style::textButton(this, QStringLiteral("skipButton"));
    _skip->setText(l10n.login_skipForNow());
    connect(_skip, &QAbstractButton::clicked, &controller, &LoginCardController::skip);
    layout->addWidget(_skip, 0, Qt::AlignHCenter);
  }
  // Set on the form, the sheet reaches the filled buttons below it through their loginFilled
  // property. The text buttons don't have the property and keep their own sheets.
  setStyleSheet(login_style::loginCardButtonStyle(cs));
  sync();
}

// Copies the busy state into the buttons. It can be called at any time after construction and
// changes nothing in the controller.
void LoginSignInForm::sync() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool busy = _controller.busy();
  _signIn->setText(busy ? l10n.login_signingIn() : l10n.login_signInButton());
  // The provider buttons may not have been created, hence the null check. The skip button isn't in
  // the list, so it stays enabled while a sign-in is running.
  for (QAbstractButton* b : {_signIn, _google, _apple, _register})
    if (b) b->setEnabled(!busy);
}

// ---------------------------------------------------------------------------------------------

RegistrationKindSelector::RegistrationKindSelector(LoginCardController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("RegistrationKindSelector"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The segments have to touch to look like one control: each rounds only its outer end and is
  // straight where the two meet.
  layout->setSpacing(0);
  _admin = new SegmentButton(QStringLiteral("admin_panel_settings"), true, this);
  _admin->setObjectName(QStringLiteral("kindAdminClinic"));
  _admin->setText(l10n.login_kindNewClinic());
  _tenant = new SegmentButton(QStringLiteral("group_add"), false, this);
  _tenant->setObjectName(QStringLiteral("kindTenantUser"));
  _tenant->setText(l10n.login_kindJoinClinic());
  for (QAbstractButton* b : {_admin, _tenant}) AppTheme::of(parent).textTheme.labelLarge.applyTo(b);
  layout->addWidget(_admin, 1);
  layout->addWidget(_tenant, 1);
  // Connected to clicked, which setChecked() doesn't emit, so sync() can correct the check marks
  // without calling back into the controller. With toggled, every correction would select a kind
  // again.
  connect(_admin, &QAbstractButton::clicked, &controller,
          [&controller] { controller.selectRegistrationKind(LoginRegistrationKind::adminClinic); });
  connect(_tenant, &QAbstractButton::clicked, &controller,
          [&controller] { controller.selectRegistrationKind(LoginRegistrationKind::tenantUser); });
  sync();
}

void RegistrationKindSelector::sync() {
  // A single comparison drives both segments: a kind other than adminClinic selects the tenant
  // side, so they can't end up both on or both off.
  const bool admin = _controller.registrationKind() == LoginRegistrationKind::adminClinic;
  // Exactly one segment is selected, whatever a click did to the check state.
  _admin->setChecked(admin);
  _tenant->setChecked(!admin);
  // Disabling the parent disables both segments with it, and their paintEvent() then dims fill and
  // text.
  setEnabled(!_controller.busy());
}

// ---------------------------------------------------------------------------------------------

LoginFieldWithError* LoginFieldGroup::addField(LoginInputField* field, LoginCardController& controller,
                                               LoginTextField text, LoginRegistrationField messageField,
                                               QList<LoginRegistrationField> clears) {
  // A field has two keys: `text` says which controller value it edits, and `messageField` says
  // whose error appears under it. They come from different enums, so a new field needs both.
  bindLoginField(field, controller, text, std::move(clears));
  // The wrapper is returned for the caller to put in a layout in place of the bare field. Without
  // it, sync() would have nowhere to show the field's message.
  auto* wrapper = new LoginFieldWithError(field, this);
  // The name is derived from the field's own: firstName gives firstNameWrapper. So the field has
  // to be named before it is added.
  wrapper->setObjectName(field->objectName() + QStringLiteral("Wrapper"));
  _wrappers.append({messageField, wrapper});
  return wrapper;
}

// Searches in the order of the addField() calls and returns the first match, or null if this group
// has no such field, which callers have to allow for.
LoginFieldWithError* LoginFieldGroup::wrapperFor(LoginRegistrationField field) const {
  for (const auto& [f, w] : _wrappers)
    if (f == field) return w;
  return nullptr;
}

void LoginFieldGroup::sync(const LoginCardController& controller) {
  for (const auto& [field, wrapper] : _wrappers) {
    // find() gives a null pointer when the field has no error. That case is passed on as nullopt
    // instead of being skipped, so a message shown earlier disappears once the controller has
    // dropped it.
    const QString* message = controller.fieldErrors().find(field);
    wrapper->setMessage(message ? std::optional<QString>(*message) : std::nullopt);
  }
}

LoginRegistrationAccountFields::LoginRegistrationAccountFields(LoginCardController& controller, QWidget* parent)
    : LoginFieldGroup(parent) {
  setObjectName(QStringLiteral("LoginRegistrationAccountFields"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent);
  auto* layout = column(this, 10);
  auto* first = inputField(this, QStringLiteral("firstName"), QStringLiteral("person"), l10n.login_firstName());
  // Has an empty icon name, as it shares a row with the first name, which carries the icon for
  // both.
  auto* last = inputField(this, QStringLiteral("lastName"), QString(), l10n.login_lastName());
  auto* email = inputField(this, QStringLiteral("registerEmail"), QStringLiteral("mail"), l10n.login_emailLabel());
  email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  auto* password = inputField(this, QStringLiteral("registerPassword"), QStringLiteral("lock"), l10n.login_passwordLabel());
  password->setEchoMode(QLineEdit::Password);
  auto* confirm =
      inputField(this, QStringLiteral("confirmPassword"), QStringLiteral("lock_reset"), l10n.login_confirmPassword());
  confirm->setEchoMode(QLineEdit::Password);

  // Created without a parent, since addLayout() below takes it over. The wrappers already belong
  // to this group, so the row only arranges them.
  auto* names = new QHBoxLayout();
  names->setSpacing(10);
  // Both names stretch equally. AlignBottom leaves the width alone but gives each wrapper its
  // preferred height, resting on the lower edge of the row when the other one is taller.
  names->addWidget(addField(first, controller, Text::firstName, Field::firstName, {Field::firstName}), 1, Qt::AlignBottom);
  names->addWidget(addField(last, controller, Text::lastName, Field::lastName, {Field::lastName}), 1, Qt::AlignBottom);
  layout->addLayout(names);
  layout->addWidget(addField(email, controller, Text::email, Field::email, {Field::email}));
  // The list names the confirmation as well as the password, because whether the two match depends
  // on both; the other fields list only themselves.
  auto* passwordWrapper = addField(password, controller, Text::password, Field::password,
                                   {Field::password, Field::confirmPassword});
  passwordWrapper->setHelperText(l10n.login_passwordHelp());
  layout->addWidget(passwordWrapper);
  layout->addWidget(
      addField(confirm, controller, Text::confirmPassword, Field::confirmPassword, {Field::confirmPassword}));
  // Enter follows the order on screen and the chain stops at the confirmation, since what comes
  // after it depends on the kind of registration and belongs to another view.
  focusNextOnReturn(first, last);
  focusNextOnReturn(last, email);
  focusNextOnReturn(email, password);
  focusNextOnReturn(password, confirm);
  // Shows messages the controller already holds, so a group built after a failed attempt doesn't
  // start out without them.
  sync(controller);
}

LoginAdminClinicFields::LoginAdminClinicFields(LoginCardController& controller, QWidget* parent)
    : LoginFieldGroup(parent) {
  // The same string is the key for this content in LoginRegistrationForm::wantedContentKey() and
  // showContent().
  setObjectName(QStringLiteral("admin-clinic-fields"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent);
  auto* layout = column(this, 10);
  auto* clinic = inputField(this, QStringLiteral("clinicName"), QStringLiteral("apartment"), l10n.login_clinicName());
  auto* orgId = inputField(this, QStringLiteral("organizationalId"), QStringLiteral("badge"), l10n.login_organizationalId());
  // A sample of the expected form, digits and a hyphen, shown as a hint and not entered as a
  // value.
  orgId->setHint(QStringLiteral("556677-8899"));
  orgId->setInputMethodHints(Qt::ImhPreferNumbers);
  // setValidator() doesn't take ownership, so the validator is made a child of the field and goes
  // with it. QLineEdit emits returnPressed only while the validator accepts the text, so the step
  // on to the next field depends on it too.
  orgId->setValidator(new DigitsAndHyphenValidator(orgId));
  auto* dentists =
      inputField(this, QStringLiteral("dentistCount"), QStringLiteral("medical_services"), l10n.login_dentistCount());
  dentists->setInputMethodHints(Qt::ImhPreferNumbers);
  auto* address = inputField(this, QStringLiteral("address"), QStringLiteral("location_on"), l10n.login_address());
  auto* postal = inputField(this, QStringLiteral("postalCode"), QString(), l10n.login_postalCode());
  auto* city = inputField(this, QStringLiteral("city"), QString(), l10n.login_city());

  layout->addWidget(addField(clinic, controller, Text::clinicName, Field::clinicName, {Field::clinicName}));
  // The two enums spell this key differently: organizationalId for the text, organizationId for
  // the message.
  layout->addWidget(addField(orgId, controller, Text::organizationalId, Field::organizationId, {Field::organizationId}));
  layout->addWidget(addField(dentists, controller, Text::dentistCount, Field::dentistCount, {Field::dentistCount}));
  layout->addWidget(addField(address, controller, Text::address, Field::address, {Field::address}));
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  // The postal code and the city share the row 2 to 3: of 500 px, 10 go to the gap, 196 to the
  // postal code and 294 to the city.
  row->addWidget(addField(postal, controller, Text::postalCode, Field::postalCode, {Field::postalCode}), 2, Qt::AlignBottom);
  row->addWidget(addField(city, controller, Text::city, Field::city, {Field::city}), 3, Qt::AlignBottom);
  layout->addLayout(row);
  focusNextOnReturn(clinic, orgId);
  focusNextOnReturn(orgId, dentists);
  focusNextOnReturn(dentists, address);
  focusNextOnReturn(address, postal);
  focusNextOnReturn(postal, city);
  // The last field submits. These fields are shown only for the clinic kind, for which the form's
  // main button calls registerAccount() as well, so Enter and the button agree.
  connect(city, &QLineEdit::returnPressed, &controller, &LoginCardController::registerAccount);
  sync(controller);
}

// ---------------------------------------------------------------------------------------------

LoginTenantAccountFirstMessage::LoginTenantAccountFirstMessage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tenant-account-first"));
  const AppTheme& theme = AppTheme::of(parent);
  auto* layout = new QHBoxLayout(this);
  // The contents margins keep the icon and the text clear of the rounded border that paintEvent()
  // draws at the widget's edge.
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(12);
  auto* icon = new QLabel(this);
  icon->setTextFormat(Qt::PlainText);
  icon->setObjectName(QStringLiteral("noteIcon"));
  // Drawn once at the pixel ratio the widget has now, which keeps it sharp on a high-density
  // screen.
  icon->setPixmap(material_symbols::pixmap(QStringLiteral("shield"), theme.colorScheme.primary, 22, devicePixelRatioF()));
  icon->setAlignment(Qt::AlignTop);
  auto* text = login_style::textLabel(this, QStringLiteral("noteText"),
                                      theme.textTheme.bodyMedium.withColor(theme.colorScheme.onSurfaceVariant));
  text->setText(l10n::catalogueFor(parent).login_tenantAccountFirst());
  layout->addWidget(icon, 0, Qt::AlignTop);
  layout->addWidget(text, 1);
}

// The background is painted by hand under the child labels. Its colours are looked up on each
// paint, unlike those of the icon and the text, which are fixed in the constructor.
void LoginTenantAccountFirstMessage::paintEvent(QPaintEvent*) {
  const AppColorScheme& cs = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(cs.outlineVariant, 1));
  p.setBrush(cs.surfaceContainerHighest);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The circular sage badge with a check mark.
class SuccessBadge : public QWidget {
 public:
  explicit SuccessBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("successBadge"));
    // The fixed square is what makes the ellipse in paintEvent() a circle.
    setFixedSize(64, 64);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const KvTokens& tokens = KvTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens.sage);
    p.drawEllipse(rect());
    // 16 px off each side of the 64 px badge leaves a 32 px square in the middle for the check
    // mark.
    material_symbols::paint(p, QRectF(rect()).adjusted(16, 16, -16, -16), QStringLiteral("check"), Qt::white);
  }
};

// `content` centred in a row of the full width, at most `maxWidth` wide. (A word-wrapped label
// placed with an alignment gets its preferred width only, and its height is then worked out for
// that width, which can cut lines off.)
QWidget* centredRow(QWidget* parent, QWidget* content, int maxWidth) {
  // The stretches of 1, 100 and 1 give the content nearly all the width until it reaches its
  // maximum. With a maximum of 420, a row of 800 leaves 190 on each side, while in a row of 400
  // the content gets about 392 and the sides about 4 each.
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // From here on the row owns the content, whatever parent it was created with.
  content->setParent(row);
  content->setMaximumWidth(maxWidth);
  layout->addStretch(1);
  layout->addWidget(content, 100);
  layout->addStretch(1);
  return row;
}

// A rounded pill with an icon and a short text.
QWidget* statusPill(QWidget* parent, const QString& iconName, const QString& text) {
  const AppTheme& theme = AppTheme::of(parent);
  const AppColorScheme& cs = theme.colorScheme;
  auto* pill = new QFrame(parent);
  pill->setObjectName(QStringLiteral("statusPill"));
  // The rule names the pill because a QLabel is a QFrame too: a plain QFrame rule would also draw
  // a border and background round the icon and the text inside.
  pill->setStyleSheet(QStringLiteral("QFrame#statusPill { background: %1; border: 1px solid %2; border-radius: 16px; }")
                          .arg(css(cs.surfaceContainerHighest), css(cs.outlineVariant)));
  auto* layout = new QHBoxLayout(pill);
  layout->setContentsMargins(12, 6, 14, 6);
  layout->setSpacing(8);
  auto* icon = new QLabel(pill);
  icon->setTextFormat(Qt::PlainText);
  icon->setPixmap(material_symbols::pixmap(iconName, cs.primary, 18, parent->devicePixelRatioF()));
  auto* label = login_style::textLabel(pill, QStringLiteral("statusPillText"), theme.textTheme.labelLarge);
  // The pill is placed with an alignment and so gets its preferred size; wrapping would make that
  // size depend on the label's guess at a good width.
  label->setWordWrap(false);
  label->setText(text);
  layout->addWidget(icon);
  layout->addWidget(label);
  return pill;
}

}  // namespace

LoginRegistrationSuccessPanel::LoginRegistrationSuccessPanel(LoginCardController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("LoginRegistrationSuccessPanel"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent);
  const AppTheme& theme = AppTheme::of(parent);
  const AppColorScheme& cs = theme.colorScheme;
  // Chooses every text and icon below. Without a recorded kind the panel falls back to the clinic
  // wording. It is read once, so a later change doesn't alter a panel already built.
  const bool admin = controller.successKind().value_or(LoginRegistrationKind::adminClinic) ==
                     LoginRegistrationKind::adminClinic;
  auto* layout = column(this, 12);
  // Together with the stretch at the end, this keeps the contents in the middle of the height when
  // there is room to spare.
  layout->addStretch(1);
  layout->addWidget(new SuccessBadge(this), 0, Qt::AlignHCenter);
  layout->addSpacing(4);
  auto* eyebrow = login_style::textLabel(this, QStringLiteral("successEyebrow"),
                                         login_style::eyebrowStyle(theme.textTheme.labelMedium, cs.primary, locale()),
                                         Qt::AlignHCenter);
  eyebrow->setText(locale().toUpper(l10n.login_registrationComplete()));
  auto* title = login_style::textLabel(this, QStringLiteral("successTitle"),
                                       theme.textTheme.headlineSmall.withWeight(700), Qt::AlignHCenter);
  title->setText(admin ? l10n.login_clinicRegisteredTitle() : l10n.login_accessRequestSentTitle());
  auto* body = login_style::textLabel(this, QStringLiteral("successBody"),
                                      theme.textTheme.bodyMedium.withColor(cs.onSurfaceVariant), Qt::AlignHCenter);
  body->setText(admin ? l10n.login_clinicRegisteredBody() : l10n.login_accessRequestSentBody());
  layout->addWidget(eyebrow);
  layout->addWidget(title);
  layout->addWidget(centredRow(this, body, 420));
  layout->addWidget(statusPill(this, admin ? QStringLiteral("admin_panel_settings") : QStringLiteral("hourglass_top"),
                               admin ? l10n.login_youAreAdmin() : l10n.login_awaitingApproval()),
                    0, Qt::AlignHCenter);
  // Someone who registered with an account they already had doesn't get the note about
  // verification.
  if (controller.newAccountCreated()) {
    auto* note = new QWidget(this);
    note->setObjectName(QStringLiteral("verificationNote"));
    auto* noteLayout = new QHBoxLayout(note);
    noteLayout->setContentsMargins(0, 4, 0, 0);
    noteLayout->setSpacing(10);
    auto* icon = new QLabel(note);
    icon->setTextFormat(Qt::PlainText);
    icon->setPixmap(material_symbols::pixmap(QStringLiteral("mark_email_unread"), cs.primary, 20, devicePixelRatioF()));
    auto* text = login_style::textLabel(note, QStringLiteral("verificationNoteText"),
                                        theme.textTheme.bodySmall.withColor(cs.onSurfaceVariant));
    text->setText(l10n.login_verificationNote());
    noteLayout->addWidget(icon, 0, Qt::AlignTop);
    noteLayout->addWidget(text, 1);
    // The note has the same maximum width as the body text above, so their edges line up; inside
    // it the text takes what the icon leaves.
    layout->addWidget(centredRow(this, note, 420));
  }
  layout->addSpacing(10);
  QAbstractButton* back = login_style::filledButton(this, QStringLiteral("backToLogin"));
  back->setText(l10n.login_backToLogin());
  // "Back" points to where reading starts, which is the right-hand side in a right-to-left layout.
  // The button was made without an icon, so this is the first one it gets.
  login_style::setButtonIcon(back, layoutDirection() == Qt::RightToLeft ? QStringLiteral("arrow_forward")
                                                                       : QStringLiteral("arrow_back"),
                             cs.onPrimary, withOpacity(cs.onPrimary, 0.72));
  // This panel doesn't install loginCardButtonStyle(), so the button brings its own colours. The
  // radius of 23 is half the 46 px minimum height set by filledButton(), which makes the ends half
  // circles.
  back->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 23px;"
                                     " padding: 12px 18px; font-weight: 600; }\n"
                                     "QPushButton:disabled { background: %3; color: %4; }")
                          .arg(css(cs.primary), css(cs.onPrimary), css(withOpacity(cs.primary, 0.42)),
                               css(withOpacity(cs.onPrimary, 0.72))));
  // Setting an invalid QVariant removes the dynamic property, here the radius of 14 from
  // filledButton(), which no longer fits this shape.
  back->setProperty(AppStyle::kCornerRadiusProperty, QVariant());  // a pill: the focus ring's default
  connect(back, &QAbstractButton::clicked, &controller, &LoginCardController::switchToSignIn);
  _back = back;
  layout->addWidget(back);
  layout->addStretch(1);
  sync();
}

// Only the button follows the controller; the texts were settled in the constructor.
void LoginRegistrationSuccessPanel::sync() { _back->setEnabled(!_controller.busy()); }

// ---------------------------------------------------------------------------------------------

LoginRegistrationForm::LoginRegistrationForm(LoginCardController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller), _hasAccount(controller.pendingAccount().has_value()) {
  // _hasAccount is a snapshot that decides on the header, the account fields and the wording of
  // the second button. The content and the main button ask pendingAccount() afresh each time, so
  // the two can differ if an account appears while this form is open.
  setObjectName(QStringLiteral("LoginRegistrationForm"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent);
  auto* layout = column(this, 12);
  layout->addWidget(_hasAccount ? new LoginCardHeader(l10n.login_setupClinicTitle(), l10n.login_setupClinicSubtitle(), this)
                                : new LoginCardHeader(l10n.login_registerTitle(), l10n.login_registerSubtitle(), this));
  layout->addSpacing(6);
  // Someone whose account already exists isn't asked for a name and password again. _account is
  // then not created, and sync() checks for that.
  if (!_hasAccount) {
    _account = new LoginRegistrationAccountFields(controller, this);
    layout->addWidget(_account);
    layout->addSpacing(2);
  }
  _kind = new RegistrationKindSelector(controller, this);
  layout->addWidget(_kind);
  _contentHost = new QWidget(this);
  _contentHost->setObjectName(QStringLiteral("registrationContent"));
  auto* stack = new QStackedLayout(_contentHost);
  // StackAll keeps every page visible instead of just the current one, which the cross-fade in
  // showContent() relies on. While two pages are there, the host makes room for the larger.
  stack->setStackingMode(QStackedLayout::StackAll);
  stack->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_contentHost);

  _primary = login_style::filledButton(this, QStringLiteral("registrationPrimary"));
  // The lambda uses `this` although the controller is the context. That holds because the sender
  // is a child of the form: when the form goes, the button and its connection go too.
  connect(_primary, &QAbstractButton::clicked, &controller, [this] {
    // Decided at the moment of the click. A tenant without an account first needs one, which is
    // the first branch; a new clinic, or a tenant whose account exists, goes to registerAccount().
    // sync() picks the button's label by the same conditions, so change both together.
    if (_controller.registrationKind() == LoginRegistrationKind::tenantUser && !_controller.pendingAccount()) {
      _controller.continueTenantRegistration();
    } else {
      _controller.registerAccount();
    }
  });
  layout->addSpacing(4);
  layout->addWidget(_primary);
  _secondary = login_style::textButton(this, QStringLiteral("registrationBack"));
  _secondary->setText(_hasAccount ? l10n.login_useAnotherAccount() : l10n.login_alreadyHaveAccount());
  connect(_secondary, &QAbstractButton::clicked, &controller, &LoginCardController::switchToSignIn);
  layout->addWidget(_secondary, 0, Qt::AlignHCenter);
  setStyleSheet(login_style::loginCardButtonStyle(AppTheme::of(parent).colorScheme));
  // Places the first content without a fade and records its key, so that sync() finds the right
  // content in place. Both calls come last because sync() uses the selector, the content host and
  // both buttons.
  showContent(wantedContentKey(), false);
  sync();
}

// Turns the controller's state into the content to show: the clinic fields for a new clinic, the
// organization picker for a tenant with an account, and otherwise the note that an account comes
// first. The key is a plain string so that sync() can compare it with the current one.
QString LoginRegistrationForm::wantedContentKey() const {
  if (_controller.registrationKind() == LoginRegistrationKind::adminClinic) return QStringLiteral("admin-clinic-fields");
  return _controller.pendingAccount() ? QStringLiteral("tenant-fields") : QStringLiteral("tenant-account-first");
}

// Replaces the content under the kind selector. The new widget is always built afresh, so what has
// to outlast a switch must be kept in the controller. A key that matches neither of the first two
// gives the note.
void LoginRegistrationForm::showContent(const QString& key, bool animate) {
  QWidget* next = nullptr;
  if (key == u"admin-clinic-fields") {
    next = new LoginAdminClinicFields(_controller, _contentHost);
  } else if (key == u"tenant-fields") {
    next = new LoginOrganizationPicker(_controller, _contentHost);
  } else {
    next = new LoginTenantAccountFirstMessage(_contentHost);
  }
  // The cast isn't checked: it relies on the constructor having given the host a QStackedLayout.
  auto* stack = static_cast<QStackedLayout*>(_contentHost->layout());
  // Remembered before _content moves on to the new widget. A QPointer turns null if the widget is
  // deleted elsewhere, which the checks below count on.
  QPointer<QWidget> previous = _content;
  _content = next;
  _contentKey = key;
  stack->addWidget(next);
  // Making the new page current raises it above the old one, which stays visible underneath.
  stack->setCurrentWidget(next);
  if (!animate || !previous) {
    // Null for the first content, where delete does nothing. Deleting a widget also takes it out
    // of the layout.
    delete previous;
    return;
  }
  // Cross-fade: the new content fades in over the old one, which fades out and goes.
  auto fade = [](QWidget* w, double from, double to) {
    // Gives the widget an opacity effect and returns an animation that isn't started yet. The
    // widget owns both, so neither outlives it. It has just one effect at a time: content replaced
    // while still fading in loses the old effect and starts fading out from 1.0.
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(from);
    w->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", w);
    animation->setDuration(kCrossFadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    return animation;
  };
  auto* in = fade(next, 0.0, 1.0);
  // At full opacity the effect has no more use, and as long as it is set the widget is drawn by
  // way of an offscreen image.
  connect(in, &QPropertyAnimation::finished, next, [next] { next->setGraphicsEffect(nullptr); });
  in->start(QAbstractAnimation::DeleteWhenStopped);
  // The old content stays on screen until its fade ends, but the mouse should no longer reach it
  // or its children.
  previous->setAttribute(Qt::WA_TransparentForMouseEvents);
  previous->setFocusPolicy(Qt::NoFocus);
  auto* out = fade(previous, 1.0, 0.0);
  // The animation is a child of the widget it fades, so deleting the widget right here would
  // destroy the sender in the middle of its own signal. deleteLater() waits for the event loop.
  connect(out, &QPropertyAnimation::finished, previous, [previous] {
    if (previous) previous->deleteLater();
  });
  out->start(QAbstractAnimation::DeleteWhenStopped);
}

// Brings the whole form in line with the controller. The content is swapped first, so that the
// calls below reach the new widget and not the one on its way out.
void LoginRegistrationForm::sync() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString key = wantedContentKey();
  // Comparing keys keeps the current widget, with its focus and cursor, when only messages or the
  // busy state have changed.
  if (key != _contentKey) showContent(key, true);
  if (_account) _account->sync(_controller);
  // The content's type tells which sync() applies. A cast that doesn't match gives null, so the
  // note, which has nothing to update, is passed over.
  if (auto* fields = qobject_cast<LoginAdminClinicFields*>(_content.data())) fields->sync(_controller);
  if (auto* picker = qobject_cast<LoginOrganizationPicker*>(_content.data())) picker->sync();
  _kind->sync();

  const bool busy = _controller.busy();
  const bool tenant = _controller.registrationKind() == LoginRegistrationKind::tenantUser;
  QString label;
  if (busy) {
    // A tenant with an account is sending a request. A tenant without one is still having the
    // account created, so that case shares its text with the new clinic.
    label = tenant && _controller.pendingAccount() ? l10n.login_sendingRequest() : l10n.login_creatingAccount();
  } else if (tenant) {
    // Names the step the click will start: with an account the request is sent, without one the
    // account is created and the search for an organization follows.
    label = _controller.pendingAccount() ? l10n.login_sendAccessRequest() : l10n.login_createAccountAndSearch();
  } else {
    label = l10n.login_createAccount();
  }
  _primary->setText(label);
  _primary->setEnabled(!busy);
  _secondary->setEnabled(!busy);
}
