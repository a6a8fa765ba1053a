/*
 * Lets the user search for a clinic and choose one from the results. Typed text goes through the
 * field binding into the controller, and sync() reads the controller's state back, reduces it to
 * one named state and rebuilds the area below the field when that differs from what is shown. A
 * click on a row calls selectOrganization on the controller and changes nothing in the picker
 * directly. Since the picker pulls its state, sync() has to run after a controller change for the
 * change to appear.
 */
#include "accounts/login/login_organization_picker.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/text/ecma_text.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/material_symbols.h"
#include "accounts/login/login_card_controller.h"
#include "accounts/login/login_input_field.h"
#include "accounts/login/login_style.h"
#include "accounts/login/login_field_binding.h"
#include "accounts/login/organization_suggestion_labels.h"

namespace {

constexpr int kLineGap = 2;

// A row of the result list: the clinic's text; a click chooses it.
class SuggestionRow : public QAbstractButton {
 public:
  SuggestionRow(const OrganizationSuggestion& organization, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("suggestionRow"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(displayLabel(organization));
    const AppColorScheme& cs = AppTheme::of(parent).colorScheme;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    _text = new OrganizationSuggestionText(organization, cs.onSurface, cs.onSurfaceVariant, this);
    // Without this the text widget would receive the mouse events itself; clicks and the pointer
    // are meant for the button around it.
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(_text);
  }
  // The height comes from the text plus the margins: a name line of 20 and an address line of 16
  // give 20 + 2 + 16 + 20 = 58.
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // An idle row paints nothing, so the list's own background shows through.
    if (!underMouse() && !hasFocus()) return;
    QPainter p(this);
    p.fillRect(rect(), login_style::withOpacity(AppTheme::of(this).colorScheme.primary, 0.08));
  }
  void enterEvent(QEnterEvent* e) override {
    QAbstractButton::enterEvent(e);
    // The highlight depends on underMouse(), so entering and leaving must each ask for a repaint.
    update();
  }
  void leaveEvent(QEvent* e) override {
    QAbstractButton::leaveEvent(e);
    update();
  }

 private:
  OrganizationSuggestionText* _text;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

OrganizationSuggestionText::OrganizationSuggestionText(const OrganizationSuggestion& organization,
                                                       const QColor& mainColor, const QColor& secondaryColor,
                                                       QWidget* parent)
    : QWidget(parent),
      _organization(organization),
      _address(addressLine(organization)),
      _main(mainColor),
      _secondary(secondaryColor) {
  setObjectName(QStringLiteral("OrganizationSuggestionText"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The painted text may be elided; the accessible name carries the label and address in full.
  setAccessibleName(_address.isEmpty() ? displayLabel(organization) : displayLabel(organization) + u", " + _address);
}

// Worked out from the theme on each call, and used by both sizeHint and paintEvent, so that
// measured and painted text agree.
QFont OrganizationSuggestionText::nameFont() const {
  return AppTheme::of(this).textTheme.bodyMedium.withWeight(700).font(font());
}

QFont OrganizationSuggestionText::smallFont() const { return AppTheme::of(this).textTheme.bodySmall.font(font()); }

QSize OrganizationSuggestionText::sizeHint() const {
  const QFontMetrics name(nameFont());
  const QFontMetrics small(smallFont());
  int height = name.height();
  if (!_address.isEmpty()) height += kLineGap + small.height();
  // The width at which nothing is elided: a name of 120 and an identifier of 60 ask for 120 + 12 +
  // 60 = 192.
  return {name.horizontalAdvance(_organization.name) + 12 + small.horizontalAdvance(_organization.organizationalId),
          height};
}

// The small width lets a layout squeeze the text, which paintEvent then elides; the height stays
// that of the full lines.
QSize OrganizationSuggestionText::minimumSizeHint() const { return {40, sizeHint().height()}; }

void OrganizationSuggestionText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QFont nf = nameFont();
  const QFont sf = smallFont();
  const QFontMetrics name(nf);
  const QFontMetrics small(sf);
  // The identifier gets at most half the width, so a long one cannot push out the name. At 200
  // wide, an identifier of 130 is cut to 100 and the name keeps 200 - 100 - 12 = 88.
  const int idWidth = qMin(small.horizontalAdvance(_organization.organizationalId), width() / 2);
  // In a very narrow widget the difference goes below zero, for example 10 - 5 - 12 = -7, and is
  // raised to 0.
  const int nameWidth = qMax(0, width() - idWidth - 12);
  const QRect nameRect(rtl ? width() - nameWidth : 0, 0, nameWidth, name.height());
  // Uses the height of the name's line, so that the smaller text is centred on the same line.
  const QRect idRect(rtl ? 0 : width() - idWidth, 0, idWidth, name.height());
  p.setFont(nf);
  p.setPen(_main);
  p.drawText(nameRect, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
             name.elidedText(_organization.name, Qt::ElideRight, nameWidth));
  p.setFont(sf);
  p.setPen(_secondary);
  p.drawText(idRect, (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
             small.elidedText(_organization.organizationalId, Qt::ElideRight, idWidth));
  if (!_address.isEmpty()) {
    const QRect addressRect(0, name.height() + kLineGap, width(), small.height());
    p.drawText(addressRect, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
               small.elidedText(_address, Qt::ElideRight, width()));
  }
}

// ---------------------------------------------------------------------------------------------

LoginOrganizationPicker::LoginOrganizationPicker(LoginCardController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("tenant-fields"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  _field = new LoginInputField(QStringLiteral("search"), this);
  _field->setObjectName(QStringLiteral("organizationSearch"));
  _field->setLabel(l10n.login_findClinic());
  _field->setHint(l10n.login_findClinicHint());
  bindLoginField(_field, controller, LoginTextField::organizationSearch, {LoginRegistrationField::organizationSearch});
  // The wrapper takes over the field as its child and places it under the message label.
  _wrapper = new LoginFieldWithError(_field, this);
  _wrapper->setObjectName(QStringLiteral("organizationSearchWrapper"));
  layout->addWidget(_wrapper);
  _suggestions = new QWidget(this);
  _suggestions->setObjectName(QStringLiteral("organizationSuggestions"));
  _suggestionsLayout = new QVBoxLayout(_suggestions);
  _suggestionsLayout->setContentsMargins(0, 0, 0, 0);
  _suggestionsLayout->setSpacing(0);
  layout->addWidget(_suggestions);
  // Shows the state the controller already has, such as a clinic selected before this widget was
  // built.
  sync();
}

// The message and the spinner are updated on every call; only the area below the field is guarded
// by the signature.
void LoginOrganizationPicker::sync() {
  const QString* message = _controller.fieldErrors().find(LoginRegistrationField::organizationSearch);
  _wrapper->setMessage(message ? std::optional<QString>(*message) : std::nullopt);
  _field->setBusy(_controller.searchingOrganizations());

  QString state;
  // The order is the priority: a selected clinic hides an error, an error hides a running search,
  // and a running search hides earlier results.
  if (_controller.selectedOrganization()) {
    state = QStringLiteral("selected");
  } else if (_controller.organizationSearchError()) {
    state = QStringLiteral("error");
  } else if (_controller.searchingOrganizations()) {
    state = QStringLiteral("searching");
  } else if (ecma::trimmed(_controller.text(LoginTextField::organizationSearch)).size() < 2 ||
             !_controller.organizationSuggestions().isEmpty()) {
    // Results are listed whatever the length of the text. Without results, fewer than two
    // characters after trimming show nothing: " a " counts as one, while "ab" goes on to
    // "noResults".
    state = _controller.organizationSuggestions().isEmpty() ? QStringLiteral("nothing") : QStringLiteral("list");
  } else {
    state = QStringLiteral("noResults");
  }
  // Rebuild only when what is shown changes, so that a row under the mouse keeps its place.
  QString signature = state;
  if (state == u"selected") signature += displayLabel(*_controller.selectedOrganization());
  if (state == u"error") signature += *_controller.organizationSearchError();
  if (state == u"list") {
    // The identifier is part of the signature, so two clinics with the same label still count as
    // different rows.
    for (const auto& s : _controller.organizationSuggestions()) signature += u'\n' + s.id + u'\t' + displayLabel(s);
  }
  if (signature == _shownSignature) return;
  _shownSignature = signature;
  rebuildSuggestions(state);
}

void LoginOrganizationPicker::rebuildSuggestions(const QString& state) {
  _state = state;
  // Removed later: a row may be the sender of the click that led here.
  while (QLayoutItem* item = _suggestionsLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop, so the old widget is hidden now to keep it from showing
      // beside the new content.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands over the layout item, which must be deleted here; that does not delete the
    // widget it refers to.
    delete item;
  }
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const AppTheme& theme = AppTheme::of(this);
  const AppColorScheme& cs = theme.colorScheme;

  if (state == u"selected") {
    auto* tile = new QFrame(_suggestions);
    tile->setObjectName(QStringLiteral("selectedClinic"));
    // The selector names this one frame. QLabel derives from QFrame, so a rule for plain QFrame
    // would also give the icon's label a background.
    tile->setStyleSheet(QStringLiteral("QFrame#selectedClinic { background: %1; border-radius: 14px; }")
                            .arg(login_style::css(cs.primaryContainer)));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(tile);
    icon->setTextFormat(Qt::PlainText);
    // Rendered at the screen's pixel ratio to stay sharp on high-density displays.
    icon->setPixmap(
        material_symbols::pixmap(QStringLiteral("check_circle"), cs.onPrimaryContainer, 22, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(new OrganizationSuggestionText(*_controller.selectedOrganization(), cs.onPrimaryContainer,
                                                  login_style::withOpacity(cs.onPrimaryContainer, 0.8), tile),
                   1);
    _suggestionsLayout->addWidget(tile);
  } else if (state == u"error" || state == u"searching" || state == u"noResults") {
    const bool error = state == u"error";
    auto* label = login_style::textLabel(_suggestions, QStringLiteral("suggestionsMessage"),
                                         theme.textTheme.bodySmall.withColor(error ? cs.error : cs.onSurfaceVariant));
    // The error text comes ready from the controller; the other two are taken from the catalogue.
    label->setText(error ? *_controller.organizationSearchError()
                         : state == u"searching" ? l10n.login_searchingClinics() : l10n.login_noClinicFound());
    _suggestionsLayout->addWidget(label);
  } else if (state == u"list") {
    auto* frame = new QFrame(_suggestions);
    frame->setObjectName(QStringLiteral("suggestionList"));
    frame->setStyleSheet(QStringLiteral("QFrame#suggestionList { border: 1px solid %1; border-radius: 14px; background: %2; }")
                             .arg(login_style::css(cs.outlineVariant), login_style::css(cs.surface)));
    auto* frameLayout = new QVBoxLayout(frame);
    // One pixel on each side keeps the scroll area off the frame's border line.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows follow the width of the viewport, so long texts are elided and no horizontal scroll
    // bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* rows = new QWidget(scroll);
    rows->setObjectName(QStringLiteral("suggestionRows"));
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    bool first = true;
    for (const OrganizationSuggestion& s : _controller.organizationSuggestions()) {
      // Lines go between rows only: three clinics get two lines.
      if (!first) {
        auto* rule = new QFrame(rows);
        rule->setFrameShape(QFrame::HLine);
        rowsLayout->addWidget(rule);
      }
      first = false;
      auto* row = new SuggestionRow(s, rows);
      // The lambda holds its own copy of the clinic, because selecting one may replace the list
      // that the loop reads from.
      connect(row, &QAbstractButton::clicked, &_controller, [this, s] { _controller.selectOrganization(s); });
      rowsLayout->addWidget(row);
    }
    scroll->setWidget(rows);
    // Measured after all rows are in the layout; earlier the hint would miss some of them.
    const int contentHeight = rows->sizeHint().height();
    // Content of 120 gives a scroll area of 122, below the limit. The 2 taken off the maximum
    // makes room for the frame's top and bottom margins, so the whole frame stays within
    // kListMaxHeight.
    scroll->setFixedHeight(qMin(contentHeight + 2, kListMaxHeight - 2));
    frameLayout->addWidget(scroll);
    _suggestionsLayout->addWidget(frame);
  }
  // A hidden widget takes no part in the layout, so an empty area leaves no gap under the field.
  _suggestions->setVisible(state != u"nothing");
}
