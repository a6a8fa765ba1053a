/*
 * Shows the visit audit settings: a switch for automatic audits, the checklists with the active
 * one marked, and buttons to create or import one. The card reads its values from VisitAuditStore
 * and rebuilds its whole content each time the store reports a change. It makes no edits itself:
 * taps and menu choices go out through the callbacks, and a change they make in the store comes
 * back as a rebuild. The store is held by reference, so it has to outlive the card.
 */
#include "audits/views/settings_visit_audit_card.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "audits/audits_log.h"
#include "audits/views/audit_texts.h"
#include "audits/visit_audit_markdown.h"
#include "audits/visit_audit_store.h"
#include "base/async/stream.h"
#include "base/text/bidi_text.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/settings_kit/settings_switch_row.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"
#include "ui/widgets/kept_notice.h"

namespace {

constexpr SymbolIcon kRadioOnIcon{0xE837};     // radio_button_checked
constexpr SymbolIcon kRadioOffIcon{0xE836};    // radio_button_unchecked
constexpr SymbolIcon kUploadFileIcon{0xE9FC};  // upload_file

// A hairline across the card.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent = nullptr) : QWidget(parent) {
    setFixedHeight(1);
    setAutoFillBackground(false);
  }

 protected:
  // The colour is looked up at each paint, so the line takes the current theme whenever it is
  // redrawn.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), KvTokens::of(this).line);
  }
};

// A wrapped text as tall as its lines at the width it is given (the card's column does not ask its
// children for a height at a width).
class WrappedText : public QWidget {
 public:
  static constexpr int kPadV = 4;

  // No width is known yet, so the height starts from the label's size hint; resizeEvent corrects
  // it once the layout has assigned a width.
  explicit WrappedText(KvLabel::Props props, QWidget* parent = nullptr)
      : QWidget(parent), _label(new KvLabel(std::move(props), this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(_label->sizeHint().height() + 2 * kPadV);
  }

 protected:
  // Fits the height to the text at the new width: a label needing 54 px gives 54 + 2 * 4 = 62.
  // Setting the height causes another resize event, and the comparison with the current height
  // ends that cycle, since the second pass wants the same value.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    _label->setGeometry(0, kPadV, width(), _label->heightForWidth(width()));
    const int wanted = _label->heightForWidth(width()) + 2 * kPadV;
    if (wanted != height()) setFixedHeight(wanted);
  }

 private:
  KvLabel* _label;
};

}  // namespace

// ---- one checklist ----

AuditProfileRow::AuditProfileRow(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  // Recognised by its id, not its name, so a user's checklist that happens to have the same name
  // is still treated as their own.
  const bool builtIn = _props.profile.id == kBuiltinFkAuditProfileId;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(12);

  _radio = new SettingsGlyph(
      SettingsGlyph::Props{isActive() ? kRadioOnIcon : kRadioOffIcon,
                           isActive() ? KvColor(&KvTokens::accent) : KvColor(&KvTokens::mutedText), 22},
      this);
  row->addWidget(_radio, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout();
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  // The checklist's own name and the app's "built-in" are runs of their own: the line reads in the
  // interface's direction whatever script the name is written in.
  QString name = _props.profile.name;
  if (builtIn) name = bidi_text::joinIsolated({name, audit_texts::builtIn.in(parent)}, QStringLiteral(" • "));
  _name = new KvLabel(KvLabel::Props{.text = name, .fontSize = 15, .fontWeight = 700}, this);
  // Counted by parsing the markdown each time a row is built, so the number follows the text of
  // the checklist. A text in which the parser finds no rules shows 0.
  const qsizetype count = parseVisitAuditMarkdown(_props.profile.markdown).rules.size();
  _count = new KvLabel(KvLabel::Props{.text = QString::number(count) + audit_texts::ruleCountSuffix.in(parent),
                                      .fontSize = 12,
                                      .color = &KvTokens::mutedText},
                       this);
  texts->addWidget(_name);
  texts->addWidget(_count);
  row->addLayout(texts, 1);

  _menuButton = new KvIconButton(KvIconButton::Props{kMoreVertIcon, [this] { openMenu(); }, 36, {}}, this);
  row->addWidget(_menuButton, 0, Qt::AlignVCenter);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AuditProfileRow::openMenu() {
  // An earlier menu is removed through the event loop, not at once, so it is not destroyed while
  // one of its own handlers may still be running.
  if (_menu) _menu->deleteLater();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("auditProfileMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The actions capture copies of the profile and of the callback, so a choice reports the
  // checklist as it was when the menu opened.
  const VisitAuditProfile profile = _props.profile;
  auto add = [&](const AuditText& text, const char* value, const std::function<void(const VisitAuditProfile&)>& report) {
    QAction* action = menu->addAction(text.in(this));
    action->setData(QString::fromLatin1(value));
    // With the row as context, the connection ends with the row, and an action cannot call back
    // for a row that is gone.
    connect(action, &QAction::triggered, this, [report, profile] {
      if (report) report(profile);
    });
  };
  const bool builtIn = profile.id == kBuiltinFkAuditProfileId;
  // The built-in checklist can only be duplicated; the others can also be edited and deleted.
  if (!builtIn) add(audit_texts::menuEdit, "edit", _props.onEdit);
  add(audit_texts::menuDuplicate, "duplicate", _props.onDuplicate);
  if (!builtIn) add(audit_texts::menuDelete, "delete", _props.onDelete);
  _menu = menu;
  // popup() takes the menu's top left corner, so the menu's width is subtracted to line up the
  // right edges, which needs the actions added first. For a button 36 px wide and a menu of 160,
  // the right edge is 35 and the menu starts at 35 - 160 = -125. In a right-to-left layout the
  // left edges meet and nothing is subtracted.
  const QPoint at = layoutDirection() == Qt::RightToLeft
                        ? _menuButton->rect().bottomLeft()
                        : _menuButton->rect().bottomRight() - QPoint(menu->sizeHint().width(), 0);
  menu->popup(_menuButton->mapToGlobal(at));
}

// Accepting the press keeps it from the parent and brings the release here, even if the pointer
// has left the row by then. Pressing another button while the left one is held clears _pressed and
// so cancels the tap.
void AuditProfileRow::mousePressEvent(QMouseEvent* event) {
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

// A tap needs the press and the release of the left button, with the release inside the row;
// dragging off the row before letting go cancels it. The callback comes last, after the row's own
// state is reset.
void AuditProfileRow::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  event->accept();
  if (tapped && _props.onActivate) _props.onActivate(_props.profile);
}

// ---- the card ----

SettingsVisitAuditCard::SettingsVisitAuditCard(VisitAuditStore& store, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _store(store), _callbacks(std::move(callbacks)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _card = new SettingsCard(SettingsCard::Props{}, this);
  column->addWidget(_card);
  // Queued: a load that ends at once must not rebuild the card in the middle of building it.
  connect(&_store, &VisitAuditStore::changed, this, &SettingsVisitAuditCard::rebuild, Qt::QueuedConnection);
  // Shows what the store holds already, before the load below has brought anything in.
  rebuild();
  // Started once, with the first build: a load that fails would otherwise be started again by
  // every rebuild its own notification causes.
  detach(_store.ensureLoaded(), "visit audit card load");
}

// Creates every widget anew and collects them in display order: explanation, notices, switch,
// divider, checklists, buttons. The card receives the list at the end, in a single call.
void SettingsVisitAuditCard::rebuild() {
  ++_builds;
  QList<QPointer<QWidget>> children;

  auto* explanation = new WrappedText(KvLabel::Props{.text = audit_texts::cardExplanation.in(this),
                                                     .fontSize = 13,
                                                     .color = &KvTokens::mutedText,
                                                     .maxLines = 12,
                                                     .lineHeight = 1.4});
  children << explanation;

  // What of the settings could not be read, and where it is kept.
  const kept_values::Places kept = _store.keptPlaces();
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // Up to three notices can appear together: one for values kept aside, one for values that belong
  // to no account, and one for a refused change.
  QStringList notices;
  if (!kept.keptAside.isEmpty()) notices << l10n.keptRecords_auditKeptAside(kept_notice::places(kept.keptAside));
  if (!kept.forNoAccount.isEmpty()) notices << l10n.keptRecords_auditForNoAccount(kept_notice::places(kept.forNoAccount));
  // A change the disk refused was not made: what shows is what is stored.
  if (const std::optional<QString> refused = _store.refusedChange())
    notices << l10n.recordsKept_auditChangeRefused(bidi_text::isolated(*refused));
  for (const QString& notice : std::as_const(notices)) {
    auto* text = new WrappedText(KvLabel::Props{.text = notice,
                                                .fontSize = 14,
                                                .fontWeight = 600,
                                                .color = AppTheme::of(this).colorScheme.error,
                                                .maxLines = 8});
    text->setObjectName(QStringLiteral("auditKeptNotice"));
    children << text;
  }

  // The switch starts from the stored value, and a flip is only reported to the owner. Whatever
  // the store then holds is what the next rebuild shows.
  _switch = new SettingsSwitchRow(SettingsSwitchRow::Props{audit_texts::autoAuditSwitch.in(this), std::nullopt,
                                                           _store.autoAudit(), [this](bool value) {
                                                             if (_callbacks.onAutoAuditChanged)
                                                               _callbacks.onAutoAuditChanged(value);
                                                           }});
  children << _switch << new Divider();

  // Forgets the rows of the previous build; clearing the list does not delete the widgets.
  _rows.clear();
  const QString activeId = _store.activeProfileId();
  for (const VisitAuditProfile& profile : _store.profiles()) {
    // Every row gets the same active id and decides for itself whether it is the marked one. The
    // callbacks are passed on as they are, so a row reports straight to the card's owner.
    auto* row = new AuditProfileRow(AuditProfileRow::Props{profile, activeId, _callbacks.onActivate, _callbacks.onEdit,
                                                           _callbacks.onDuplicate, _callbacks.onDelete},
                                    this);
    _rows << row;
    children << row;
  }

  auto* buttons = new QWidget();
  buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* line = new QHBoxLayout(buttons);
  line->setContentsMargins(0, 12, 0, 0);
  line->setSpacing(10);
  // The stretch takes up the free width and pushes both buttons to the trailing edge.
  line->addStretch(1);
  _create = new PillButton(PillButton::Props{audit_texts::createNew.in(this), kAddIcon,
                                             [this] {
                                               if (_callbacks.onCreate) _callbacks.onCreate();
                                             },
                                             PillVariant::solid},
                           buttons);
  _import = new PillButton(PillButton::Props{audit_texts::importMarkdown.in(this), kUploadFileIcon,
                                             [this] {
                                               if (_callbacks.onImport) _callbacks.onImport();
                                             },
                                             PillVariant::ghost},
                           buttons);
  line->addWidget(_create);
  line->addWidget(_import);
  children << buttons;

  // Comes last, when _switch, _rows, _create and _import already point to the new widgets that the
  // card is about to show.
  _card->setProps(SettingsCard::Props{QStringLiteral("08"), audit_texts::cardTitle.in(this), nullptr, children});
}
