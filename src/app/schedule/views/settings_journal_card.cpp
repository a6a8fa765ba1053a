/*
 * Builds the settings card for the journal connection, with one block for the clinic's own
 * integration and another for Tolbek. The props are its whole input: the constructor and setProps
 * both end in rebuild, which makes the switch and the matching block anew and hands them to the
 * card. Choices and edits leave through the callbacks in the props, and the view shows a changed
 * selection, open list or loading state only when new props arrive. The Tolbek block grows clinic
 * and template parts once a key is present, each showing a status row until its list can be used.
 */
#include "schedule/views/settings_journal_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QVBoxLayout>

#include "schedule/tolbek_repo.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/settings_kit/settings_switch_row.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kSaveIcon{0xE161};      // save
constexpr SymbolIcon kClinicIcon{0xE0AF};    // business
constexpr SymbolIcon kTemplateIcon{0xE873};  // description
constexpr char16_t kObscuringCharacter = u'\u2022';

// Draws every character of a password field as "•", whatever the platform's style would use.
class ObscuringStyle : public QProxyStyle {
 public:
  // QLineEdit asks its style for the password character through this hint; the other hints pass
  // through, so the field otherwise follows the platform's style.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return kObscuringCharacter;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// A hairline across the card.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), KvTokens::of(this).line);
  }
};

// A lightly tinted panel behind a short notice.
class NoticePanel : public QWidget {
 public:
  NoticePanel(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    // The stretch gives the label the panel's full width, so a long notice wraps over up to three
    // lines before it is cut.
    row->addWidget(new KvLabel({.text = text, .fontSize = 12.5, .color = &KvTokens::text, .maxLines = 3}, this), 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = KvTokens::of(this).sage;
    // The low opacity lets the card's own surface show through, so the tint follows the theme
    // without a second colour.
    tint.setAlphaF(0.14);
    kv_paint::paintBox(p, rect(), 10, tint, Qt::transparent, 0);
  }
};

QWidget* column(QWidget* parent, int spacing) {
  auto* w = new QWidget(parent);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return w;
}

// Valid only for widgets made by column(), whose layout is known to be a QVBoxLayout; the static
// cast does not check it.
QVBoxLayout* columnOf(QWidget* w) { return static_cast<QVBoxLayout*>(w->layout()); }

// The pill at the end of its own row.
QHBoxLayout* atEnd(QWidget* pill) {
  // The row has no parent yet. The caller must add it to a layout, which then owns it; the pill
  // itself already belongs to its block.
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  row->addWidget(pill);
  return row;
}

// Null when the input's editor is not a single-line one, so callers test the result before using
// it.
QLineEdit* lineEditOf(KvTextInput* input) { return qobject_cast<QLineEdit*>(input->editor()); }

}  // namespace

// ---- JournalSegmented ----

const QList<JournalSegmentedOption>& JournalSegmented::options() {
  // The value doubles as the label, so these names are the same in every interface language. The
  // first value must stay the constant that rebuild compares with to choose the block.
  static const QList<JournalSegmentedOption> kOptions{
      {QString::fromLatin1(SettingsJournalCard::kOwnIntegration), QString::fromLatin1(SettingsJournalCard::kOwnIntegration)},
      {QStringLiteral("Tolbek"), QStringLiteral("Tolbek")}};
  return kOptions;
}

namespace {

// A free function, because the props have to be complete before the base class constructor runs.
KvSegmented::Props segmentedProps(const QString& selected, std::function<void(const QString&)> onChanged) {
  KvSegmented::Props props;
  for (const JournalSegmentedOption& option : JournalSegmented::options()) {
    props.tabs << KvSegmentTab{.id = option.value, .label = option.label};
  }
  props.selectedId = selected;
  props.onChanged = std::move(onChanged);
  props.expand = true;
  return props;
}

}  // namespace

JournalSegmented::JournalSegmented(const QString& selected, std::function<void(const QString&)> onChanged,
                                   QWidget* parent)
    : KvSegmented(segmentedProps(selected, std::move(onChanged)), parent) {}

// ---- SettingsJournalCard ----

SettingsJournalCard::SettingsJournalCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The card is made once with empty props and kept; rebuild only gives it new props.
  _card = new SettingsCard(SettingsCard::Props{}, this);
  layout->addWidget(_card);
  rebuild();
}

// The input fields are made anew as well and bound again to the text controllers named in the
// props, so text to be kept has to live in those controllers, not in the widgets.
void SettingsJournalCard::setProps(Props props) {
  _props = std::move(props);
  rebuild();
}

void SettingsJournalCard::rebuild() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // Cleared first because a build sets only the pointers of the views it makes: with the own
  // integration, for example, the key input and both Tolbek lists stay null.
  _ownBlock = nullptr;
  _tolbekBlock = nullptr;
  _apiKeyInput = nullptr;
  _clinicBlock = nullptr;
  _templateBlock = nullptr;
  _clinicField = nullptr;
  _connectedNotice = nullptr;
  _templateField = nullptr;
  _templateText = nullptr;
  _resetTemplate = nullptr;
  _saveTemplate = nullptr;
  _clinicStatus = nullptr;
  _templateStatus = nullptr;

  QList<QPointer<QWidget>> children;
  _segmented = new JournalSegmented(_props.integration, _props.onIntegrationChanged, this);
  children << _segmented.data();
  // Any value other than the own integration, even an empty one, leads to the Tolbek block.
  if (_props.integration == QLatin1String(kOwnIntegration)) {
    _ownBlock = buildOwnBlock();
    children << _ownBlock.data();
  } else {
    _tolbekBlock = buildTolbekBlock();
    children << _tolbekBlock.data();
  }
  _card->setProps(SettingsCard::Props{QStringLiteral("04"), l10n.journalCard_title(), nullptr, children});
}

// Two switches, the destination address and a save pill. Return in the address field and the pill
// lead to the same callback.
QWidget* SettingsJournalCard::buildOwnBlock() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QWidget* block = column(this, 16);
  QVBoxLayout* layout = columnOf(block);
  layout->addWidget(new SettingsSwitchRow(
      {.title = l10n.journalCard_sendTranscriptions(), .value = _props.sendTranscriptions, .onChanged = _props.onSendTranscriptionsChanged},
      block));
  layout->addWidget(new SettingsSwitchRow(
      {.title = l10n.journalCard_sendSummaries(), .value = _props.sendSummaries, .onChanged = _props.onSendSummariesChanged},
      block));
  auto* email = new KvTextInput(
      {.label = l10n.journalCard_destinationEmail(), .controller = _props.emailField, .hint = l10n.journalCard_emailHint()},
      block);
  email->setObjectName(QStringLiteral("journalEmail"));
  if (QLineEdit* edit = lineEditOf(email)) {
    edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // A copy of the callback, so the connection does not depend on _props, which setProps
    // overwrites. With the input as context, the connection ends when the input is destroyed.
    const std::function<void()> save = _props.onSaveOwnSettings;
    connect(edit, &QLineEdit::returnPressed, email, [save] {
      if (save) save();
    });
  }
  layout->addWidget(email);
  // While a save is running the pill gets no action, so it cannot start a second one.
  auto* pill = new PillButton({.label = l10n.journalCard_saveOwnSettings(),
                               .icon = kSaveIcon,
                               .onPressed = _props.savingOwnSettings ? nullptr : _props.onSaveOwnSettings},
                              block);
  pill->setObjectName(QStringLiteral("journalSaveOwn"));
  layout->addLayout(atEnd(pill));
  return block;
}

// The key, the read-only switch and the save pill are there in each build; the clinic and template
// parts depend on the key field's text at that moment.
QWidget* SettingsJournalCard::buildTolbekBlock() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QWidget* block = column(this, 16);
  QVBoxLayout* layout = columnOf(block);
  _apiKeyInput = new KvTextInput(
      {.label = l10n.journalCard_apiKey(), .controller = _props.apiKeyField, .hint = l10n.journalCard_apiKeyHint()}, block);
  _apiKeyInput->setObjectName(QStringLiteral("journalApiKey"));
  if (QLineEdit* edit = lineEditOf(_apiKeyInput)) {
    // The key is the user's own secret: never shown in clear, never offered to other programs.
    edit->setEchoMode(QLineEdit::Password);
    auto* obscuring = new ObscuringStyle();
    // setStyle does not take ownership, so the style is made a child of the field and is deleted
    // with it.
    obscuring->setParent(edit);
    edit->setStyle(obscuring);
    // Asks the input method not to remember what is typed, and not to predict or capitalise it,
    // which would alter a key.
    edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    const std::function<void()> save = _props.onSaveTolbekSettings;
    connect(edit, &QLineEdit::returnPressed, _apiKeyInput, [save] {
      if (save) save();
    });
  }
  layout->addWidget(_apiKeyInput);
  layout->addWidget(new SettingsSwitchRow({.title = l10n.journalCard_readOnly(),
                                           .subtitle = l10n.journalCard_readOnlySubtitle(),
                                           .value = _props.readOnly,
                                           .onChanged = _props.onReadOnlyChanged},
                                          block));
  auto* pill = new PillButton({.label = l10n.journalCard_saveTolbekSettings(),
                               .icon = kSaveIcon,
                               .onPressed = _props.savingTolbekSettings ? nullptr : _props.onSaveTolbekSettings},
                              block);
  pill->setObjectName(QStringLiteral("journalSaveTolbek"));
  layout->addLayout(atEnd(pill));

  // The text is read once per build, so the parts below appear or vanish at the next rebuild, not
  // while the user types. A missing controller and a key of blanks both count as no key.
  const QString key = _props.apiKeyField ? _props.apiKeyField->text() : QString();
  if (!key.trimmed().isEmpty()) {
    layout->addWidget(new Divider(block));
    _clinicBlock = buildClinicBlock();
    layout->addWidget(_clinicBlock);
    layout->addWidget(new Divider(block));
    _templateBlock = buildTemplateBlock();
    layout->addWidget(_templateBlock);
  }
  return block;
}

// Returns the row that stands in for a list, or null when the list can be shown. Loading wins over
// an error and an error over emptiness: a retry after a failure shows the spinner even if the old
// error is still set, and an error is shown rather than "none found" when the list is empty too.
QWidget* SettingsJournalCard::buildStatus(bool loading, const std::optional<QString>& error, bool empty,
                                          const QString& loadingText, const QString& emptyText,
                                          const QString& refreshTooltip, const std::function<void()>& refresh) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  if (!loading && !error && !empty) return nullptr;
  auto* line = new QWidget(this);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  if (loading) {
    row->addWidget(new KvSpinner({.size = 16, .strokeWidth = 2}, line));
    row->addWidget(new KvLabel({.text = loadingText, .fontSize = 13, .color = &KvTokens::mutedText}, line), 1);
  } else if (error) {
    row->addWidget(new KvLabel({.text = *error, .fontSize = 13, .color = AppTheme::of(this).colorScheme.error, .maxLines = 3}, line), 1);
    // The retry pill and the refresh button of the empty state call the same function, so a failed
    // and an empty fetch are repeated in the same way.
    row->addWidget(new PillButton({.label = l10n.journalCard_retry(),
                                   .icon = kRefreshIcon,
                                   .onPressed = refresh,
                                   .variant = PillVariant::ghost,
                                   .height = 36},
                                  line));
  } else {
    row->addWidget(new SettingsGlyph({.icon = kInfoIcon, .size = 18}, line));
    row->addWidget(new KvLabel({.text = emptyText, .fontSize = 13, .color = &KvTokens::mutedText, .maxLines = 2}, line), 1);
    row->addWidget(new KvIconButton({.icon = kRefreshIcon, .onTap = refresh, .size = 36, .tooltip = refreshTooltip}, line));
  }
  return line;
}

QWidget* SettingsJournalCard::buildClinicBlock() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QWidget* block = column(this, 12);
  QVBoxLayout* layout = columnOf(block);
  _clinicStatus = buildStatus(_props.loadingClinics, _props.clinicsError, _props.clinics.isEmpty(),
                              l10n.journalCard_fetchingClinics(), l10n.journalCard_noClinics(),
                              l10n.journalCard_refreshClinics(), _props.onRefreshClinics);
  // A status row replaces the field altogether, also during a refresh with clinics already listed;
  // _clinicField then stays null, as rebuild left it.
  if (_clinicStatus) {
    layout->addWidget(_clinicStatus);
    return block;
  }
  KVField<QString>::Props field;
  field.icon = kClinicIcon;
  field.label = l10n.journalCard_clinic();
  field.valueText = TolbekClinicSelection::labelFor(_props.clinics, l10n.journalCard_selectClinic(), _props.selectedClinic);
  // The field does not decide for itself whether it is open. The props name at most one open
  // field, so the clinic and template lists are never both open.
  field.open = _props.openField == QLatin1String(kClinicField);
  for (const TolbekClinic& clinic : std::as_const(_props.clinics)) {
    field.items << KVFieldItem<QString>{.value = clinic.id, .label = clinic.label(), .subtitle = std::nullopt};
  }
  // This field's value type has no "none", so no selection is passed as an empty string, which
  // matches no clinic with a non-empty id.
  field.selectedValue = _props.selectedClinic.value_or(QString());
  const Props& p = _props;
  // The callbacks are copied into the closures, which hold no reference to this card or its props.
  field.onToggle = [toggle = p.onToggleField] {
    if (toggle) toggle(QString::fromLatin1(kClinicField));
  };
  // The field closes before the choice is reported.
  field.onSelect = [close = p.onCloseField, chosen = p.onClinicChosen](const KVFieldItem<QString>& item) {
    if (close) close();
    if (chosen) chosen(item.value);
  };
  field.onClose = p.onCloseField;
  _clinicField = new KVField<QString>(std::move(field), block);
  _clinicField->setObjectName(QStringLiteral("journalClinic"));
  layout->addWidget(_clinicField);
  // Reached only with a loaded, non-empty clinic list, so the notice never stands beside a spinner
  // or an error.
  if (_props.selectedClinic) {
    _connectedNotice = new NoticePanel(l10n.journalCard_connected(), block);
    layout->addWidget(_connectedNotice);
  }
  return block;
}

// A heading, then either a status row or the template choice with its text editor and two pills.
// The heading stays in both cases.
QWidget* SettingsJournalCard::buildTemplateBlock() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QWidget* block = column(this, 12);
  QVBoxLayout* layout = columnOf(block);
  layout->addWidget(new KvLabel({.text = l10n.journalCard_defaultTemplate().toUpper(),
                                 .fontSize = 11,
                                 .fontWeight = 700,
                                 .letterSpacing = 0.8,
                                 .color = &KvTokens::mutedText},
                                block));
  _templateStatus = buildStatus(_props.loadingTemplates, _props.templatesError, _props.templates.isEmpty(),
                                l10n.journalCard_fetchingTemplates(), l10n.journalCard_noTemplates(),
                                l10n.journalCard_refresh(), _props.onRefreshTemplates);
  if (_templateStatus) {
    layout->addWidget(_templateStatus);
    return block;
  }
  // One flag for the editor and both pills: without a template there is no text to edit, reset or
  // save.
  const bool chosen = _props.selectedTemplate.has_value();
  // The value is optional here, unlike the clinic's, because "none" is a choice the user can make
  // and must differ from any template id.
  KVField<std::optional<QString>>::Props field;
  field.icon = kTemplateIcon;
  field.label = l10n.journalCard_template();
  field.valueText = TolbekTemplateSelection::labelFor(l10n.journalCard_selectTemplate(), l10n.journalCard_none(),
                                                      _props.selectedTemplate, _props.templates);
  field.open = _props.openField == QLatin1String(kTemplateField);
  // Comes first in the list and lets the user go back to no template. Its empty value equals an
  // absent selection, so the two match when nothing is chosen.
  field.items << KVFieldItem<std::optional<QString>>{.value = std::nullopt, .label = l10n.journalCard_none(), .subtitle = std::nullopt};
  for (const TolbekTemplate& t : std::as_const(_props.templates)) {
    field.items << KVFieldItem<std::optional<QString>>{.value = t.id, .label = t.name, .subtitle = std::nullopt};
  }
  field.selectedValue = _props.selectedTemplate;
  const Props& p = _props;
  field.onToggle = [toggle = p.onToggleField] {
    if (toggle) toggle(QString::fromLatin1(kTemplateField));
  };
  // As with the clinic, the list closes before the choice is passed on; choosing "none" reports an
  // empty optional.
  field.onSelect = [close = p.onCloseField, chosenCallback = p.onTemplateChosen](const KVFieldItem<std::optional<QString>>& item) {
    if (close) close();
    if (chosenCallback) chosenCallback(item.value);
  };
  field.onClose = p.onCloseField;
  _templateField = new KVField<std::optional<QString>>(std::move(field), block);
  _templateField->setObjectName(QStringLiteral("journalTemplate"));
  layout->addWidget(_templateField);

  _templateText = new KvTextInput({.label = l10n.journalCard_templateText(),
                                   .controller = _props.templateTextField,
                                   .hint = QString(),
                                   .maxLines = 6},
                                  block);
  _templateText->setObjectName(QStringLiteral("journalTemplateText"));
  _templateText->setMaximumHeight(260);
  // The monospaced font is set only if the editor is a plain text area; another kind keeps its own
  // font.
  if (auto* area = qobject_cast<QPlainTextEdit*>(_templateText->editor())) area->setFont(KVText::mono(12).font(area->font()));
  _templateText->setEnabled(chosen);
  if (_props.templateTextField) {
    // Only the user's edits count: the page also puts a template's text into the field.
    const std::function<void(const QString&)> changed = _props.onTemplateTextChanged;
    // Guarded, because the editor belongs to the input and may be gone when the controller next
    // changes.
    QPointer<QWidget> editor = _templateText->editor();
    // The signal comes from the controller, which is passed in from outside, so the input is the
    // context: the connection ends with this input, and a later build makes its own.
    connect(_props.templateTextField, &KvTextController::textChanged, _templateText, [changed, editor](const QString& text) {
      // Focus tells typing from text set by the page: loading a template's text while the focus is
      // elsewhere reports nothing.
      if (changed && editor && editor->hasFocus()) changed(text);
    });
  }
  layout->addWidget(_templateText);
  layout->addWidget(new KvLabel({.text = l10n.journalCard_templateTextHelp(), .fontSize = 12, .color = &KvTokens::mutedText, .maxLines = 2},
                                block));

  // With no template chosen both pills are still shown but get no action, so the layout does not
  // jump when one is picked.
  _resetTemplate = new PillButton({.label = l10n.journalCard_resetTemplateText(),
                                   .icon = kRestartIcon,
                                   .onPressed = chosen ? _props.onResetTemplateText : nullptr,
                                   .variant = PillVariant::ghost},
                                  block);
  _saveTemplate = new PillButton({.label = l10n.journalCard_saveTemplateText(),
                                  .icon = kSaveIcon,
                                  .onPressed = chosen ? _props.onSaveTemplateText : nullptr},
                                 block);
  auto* row = new QHBoxLayout();
  row->addWidget(_resetTemplate);
  // The stretch sends reset to the leading edge and save to the trailing one, in line with the
  // save pills of the other blocks.
  row->addStretch(1);
  row->addWidget(_saveTemplate);
  layout->addLayout(row);
  return block;
}
