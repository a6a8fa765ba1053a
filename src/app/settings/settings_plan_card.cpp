/*
 * Creates the plan card's widgets once and pushes values into them on each update. The
 * constructor, setProps and changes of language or parent all lead to _apply, which refills the
 * switch and the note, picks the contents for the mode and hands the card its new child list. The
 * on-device contents are built blank by one method and filled by another, so they last from update
 * to update; the cloud contents are rebuilt instead. Choices leave through the callbacks in the
 * props, and only the consent row passes through a handler here, which asks in a dialog before it
 * forwards a yes.
 */
#include "settings/settings_plan_card.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "onboarding/local_model_download_card.h"
#include "recording/views/voice_profile_card.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/plan_switch.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/settings_kit/settings_helper.h"
#include "ui/settings_kit/settings_switch_row.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"

namespace {

constexpr SymbolIcon kOnDeviceIcon{0xE932};   // the on-device option
constexpr SymbolIcon kCloudIcon{0xF15C};      // the cloud option
constexpr SymbolIcon kCloudPanelIcon{0xE7AF}; // the cloud panel
constexpr SymbolIcon kTranslateIcon{0xE8E2};  // translate

// A 1 px line in outlineVariant across the width.
QWidget* planCardLine(QWidget* context) {
  // The context serves only to look up the theme; the line has no parent until a layout takes it
  // in. Its colour is read once, here.
  auto* line = new QFrame();
  line->setObjectName(QStringLiteral("planCardLine"));
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                          .arg(AppTheme::of(context).colorScheme.outlineVariant.name(QColor::HexArgb)));
  return line;
}

// The cloud plan's note: a rounded panel in the accent tint.
class PlanCloudPanel : public QWidget {
 public:
  PlanCloudPanel(const QString& title, const QString& body) {
    setObjectName(QStringLiteral("planCloudPanel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 13, 16, 13);
    row->setSpacing(12);
    row->addWidget(new SettingsGlyph({.icon = kCloudPanelIcon, .color = &KvTokens::accent, .size = 22}), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* titleLabel = kvWrapping(new KvLabel({.text = title, .fontSize = 13.5, .fontWeight = 700, .color = &KvTokens::text, .maxLines = 2}));
    titleLabel->setObjectName(QStringLiteral("planCloudTitle"));
    auto* bodyLabel = kvWrapping(new KvLabel({.text = body, .fontSize = 12, .color = &KvTokens::mutedText, .maxLines = 4}));
    bodyLabel->setObjectName(QStringLiteral("planCloudBody"));
    column->addWidget(titleLabel);
    column->addWidget(bodyLabel);
    row->addLayout(column, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, KvTokens::of(this).accentTint);
  }
};

}  // namespace

// The services are asked for when a lambda runs, not here, so making an Embedded reaches none of
// them until the on-device contents are built.
SettingsPlanCard::Embedded SettingsPlanCard::Embedded::defaults() {
  return {.makeModelCard =
              [](std::optional<QString> language, QWidget* parent) {
                return new LocalModelDownloadCard(std::move(language), LocalModelDownloadController::defaultServices(), parent);
              },
          .makeVoiceProfileCard = [](QWidget* parent) -> QWidget* {
            return new VoiceProfileCard(VoiceProfileCard::defaultServices(), parent);
          }};
}

SettingsPlanCard::SettingsPlanCard(Props props, Embedded embedded, QWidget* parent)
    : QWidget(parent), _props(std::move(props)), _embedded(std::move(embedded)) {
  setObjectName(QStringLiteral("settingsPlanCard"));
  _planSwitch = new PlanSwitch({});
  _planSwitch->setObjectName(QStringLiteral("planSwitch"));
  _note = new SettingsHelper({.text = {}, .padding = QMargins(0, 10, 0, 0)});
  _note->setObjectName(QStringLiteral("planNote"));
  _card = new SettingsCard({.number = QString::fromLatin1(kNumber), .title = {}, .trailing = {}, .children = {_planSwitch, _note}},
                           this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_card);
  // Must come last: _apply uses _planSwitch, _note and _card without a check.
  _apply();
}

// Replaces every prop, callbacks included: a field left out of the new Props goes back to its
// default instead of keeping its old value.
void SettingsPlanCard::setProps(Props props) {
  _props = std::move(props);
  _apply();
}

// Can run any number of times. Each mode other than "free" takes the cloud branch, and the two
// content pointers are never both set afterwards, as each branch clears what the other fills.
void SettingsPlanCard::_apply() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool free = _props.planMode == QLatin1String("free");
  const bool plus = _props.planMode == QLatin1String("plus");

  QList<PlanSwitchOption> options{{.value = QStringLiteral("free"), .icon = kOnDeviceIcon,
                                   .label = l10n.settingsPlan_freeLabel(), .subtitle = l10n.settingsPlan_freeSubtitle()}};
  if (_props.hasCloudUser) {
    options << PlanSwitchOption{.value = QStringLiteral("plus"), .icon = kCloudIcon, .label = l10n.settingsPlan_plusLabel(),
                                .subtitle = l10n.settingsPlan_plusSubtitle()};
  }
  _planSwitch->setProps({.options = options, .selected = _props.planMode, .onChanged = _props.onPlanModeChanged});
  _note->setProps({.text = plus ? l10n.settingsPlan_plusNote() : l10n.settingsPlan_freeNote(), .padding = QMargins(0, 10, 0, 0)});

  // The contents below the switch follow the mode: the views of the other mode go.
  if (free) {
    _plusContent = nullptr;
    // Built only when missing. An update that stays in "free", such as a new helpImprove value,
    // keeps the model and voice cards that already exist and only refills the contents.
    if (!_freeContent) _freeContent = _buildFreePlanContent();
    _applyFreePlanContent();
  } else {
    // Clearing these pointers deletes nothing by itself. It makes the accessors return null in the
    // cloud plan and, through the check on _freeContent, has a return to "free" build new widgets
    // instead of reusing the old ones.
    _freeContent = nullptr;
    _modelCard = nullptr;
    _voiceCard = nullptr;
    _languageField = nullptr;
    _helpImproveRow = nullptr;
    // Rebuilt each time: it only holds texts.
    _plusContent = _buildPlusPlanContent();
  }

  QList<QPointer<QWidget>> children{_planSwitch, _note};
  children << (free ? _freeContent : _plusContent);
  // Starts from the card's present props so that the number given in the constructor is carried
  // over.
  SettingsCard::Props card = _card->props();
  card.title = l10n.settingsPlan_title();
  card.children = children;
  _card->setProps(std::move(card));
}

QWidget* SettingsPlanCard::_buildFreePlanContent() {
  // Made under the card, so that what it holds starts in the card's theme and language.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("planFreeContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 14, 0, 0);
  column->setSpacing(0);

  auto* eyebrow = new KvEyebrow({.text = {}, .color = std::nullopt, .fontSize = 11}, content);
  // _applyFreePlanContent finds the eyebrow by this name, and the language note by its own; a name
  // changed in one place only leaves that text empty.
  eyebrow->setObjectName(QStringLiteral("planLocalModelEyebrow"));
  column->addWidget(eyebrow);
  column->addSpacing(8);
  // Remembered before the card is made with it, so the fill that follows sees no difference and
  // does not set the same language again.
  _modelCardLanguage = _props.transcriptionLanguage;
  // An empty factory leaves out the card together with its 14 px gap; calling an empty
  // std::function would throw.
  if (_embedded.makeModelCard) {
    _modelCard = _embedded.makeModelCard(_modelCardLanguage, content);
    column->addWidget(_modelCard);
    column->addSpacing(14);
  }
  if (_embedded.makeVoiceProfileCard) {
    _voiceCard = _embedded.makeVoiceProfileCard(content);
    column->addWidget(_voiceCard);
    column->addSpacing(14);
  }
  column->addWidget(planCardLine(this));
  column->addSpacing(14);
  _languageField = new SettingsLanguageField({}, content);
  _languageField->setObjectName(QStringLiteral("transcriptionLanguageField"));
  column->addWidget(_languageField);
  auto* languageNote = new SettingsHelper({.text = {}, .padding = QMargins(0, 6, 0, 0)}, content);
  languageNote->setObjectName(QStringLiteral("transcriptionLanguageNote"));
  column->addWidget(languageNote);
  column->addSpacing(14);
  column->addWidget(planCardLine(this));
  column->addSpacing(8);
  _helpImproveRow = new SettingsSwitchRow({}, content);
  _helpImproveRow->setObjectName(QStringLiteral("helpImproveRow"));
  // The consent's subtitle is long: it wraps within the row instead of being cut after one line.
  kvWrapping(_helpImproveRow->titleView());
  kvWrapping(_helpImproveRow->subtitleView());
  column->addWidget(_helpImproveRow);
  return content;
}

// Needs _freeContent, _languageField and _helpImproveRow, which are used without a check; _apply
// builds them first. The model card is optional and is checked.
void SettingsPlanCard::_applyFreePlanContent() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  if (auto* eyebrow = _freeContent->findChild<KvEyebrow*>(QStringLiteral("planLocalModelEyebrow"))) {
    eyebrow->setProps({.text = l10n.settingsPlan_localModel(), .color = std::nullopt, .fontSize = 11});
  }
  // Example: built with no language, then given props with "de": the two differ, so the card gets
  // "de" once, and the next update with "de" leaves it alone.
  if (_modelCard && _modelCardLanguage != _props.transcriptionLanguage) {
    _modelCardLanguage = _props.transcriptionLanguage;
    _modelCard->setLanguage(_modelCardLanguage);
  }
  _languageField->setProps({.fieldId = QString::fromLatin1(kTranscriptionLanguageFieldId),
                            .icon = kTranslateIcon,
                            .label = l10n.settingsPlan_languageLabel(),
                            .selectedTag = _props.transcriptionLanguage,
                            .emptyLabel = l10n.settingsPlan_autoDetect(),
                            .languages = _props.languages,
                            .openFieldId = _props.openFieldId,
                            .onToggleField = _props.onToggleField,
                            .onCloseField = _props.onCloseField,
                            .onChanged = _props.onTranscriptionLanguageChanged});
  if (auto* note = _freeContent->findChild<SettingsHelper*>(QStringLiteral("transcriptionLanguageNote"))) {
    note->setProps({.text = l10n.settingsPlan_languageNote(), .padding = QMargins(0, 6, 0, 0)});
  }
  // The row's callback holds a QPointer instead of this, so a call that comes after the card is
  // gone does nothing.
  QPointer<SettingsPlanCard> self(this);
  std::function<void(bool)> onChanged;
  // While a save runs the row gets an empty callback, so no further change reaches
  // _handleHelpImproveChanged until props with helpImproveSaving false arrive.
  if (!_props.helpImproveSaving) {
    onChanged = [self](bool value) {
      if (self) self->_handleHelpImproveChanged(value);
    };
  }
  _helpImproveRow->setProps({.title = l10n.settingsPlan_helpImproveTitle(),
                             .subtitle = l10n.settingsPlan_helpImproveSubtitle(),
                             .value = _props.helpImprove,
                             .onChanged = std::move(onChanged)});
}

QWidget* SettingsPlanCard::_buildPlusPlanContent() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("planPlusContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 14, 0, 0);
  column->addWidget(new PlanCloudPanel(l10n.settingsPlan_cloudTitle(), l10n.settingsPlan_plusNote()));
  return content;
}

void SettingsPlanCard::_handleHelpImproveChanged(bool value) {
  QPointer<SettingsPlanCard> self(this);
  // Reads the callback when the answer comes, not when the dialog opens, so a setProps in between
  // takes effect.
  auto forward = [self](bool enabled) {
    if (!self || !self->_props.onHelpImproveChanged) return;
    // The copy keeps the function alive while it runs: the owner may call setProps from inside it,
    // which replaces the one in _props, or delete this card.
    const auto onChanged = self->_props.onHelpImproveChanged;
    onChanged(enabled);
  };
  if (!value) {
    forward(false);
    return;
  }
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString body = l10n.settingsPlan_consentBody();
  const QString cancel = l10n.settingsPlan_consentCancel();
  const QString agree = l10n.settingsPlan_consentAgree();
  auto populate = [body, cancel, agree](KvModalPage* page) {
    QPointer<KvModalPage> dialog(page);
    auto* text = kvWrapping(new KvLabel({.text = body, .fontSize = 14, .color = &KvTokens::text, .maxLines = 40}));
    text->setObjectName(QStringLiteral("consentText"));
    page->setBody(text);
    auto* cancelButton = new KvButton({.label = cancel, .onPressed = [dialog] {
                                         if (dialog) dialog->close(std::any(false));
                                       }});
    cancelButton->setObjectName(QStringLiteral("consentCancel"));
    auto* agreeButton = new KvButton({.label = agree, .onPressed = [dialog] {
                                        if (dialog) dialog->close(std::any(true));
                                      },
                                      .primary = true});
    agreeButton->setObjectName(QStringLiteral("consentAgree"));
    page->setActions({cancelButton, agreeButton});
  };
  // Only an explicit "I agree" goes on; "Cancel", a click beside the dialog or its going away
  // leave the consent as it is.
  auto settled = [forward](std::optional<std::any> result) {
    // No result gives nullptr, std::any(false) a pointer to false and std::any(true) a pointer to
    // true; only the last forwards. The pointer form of any_cast also gives nullptr for another
    // type, where the reference form would throw.
    const bool* agreed = result ? std::any_cast<bool>(&*result) : nullptr;
    if (agreed && *agreed) forward(true);
  };
  KvModalPage::open(this, {.title = l10n.settingsPlan_consentTitle(), .eyebrow = {}, .width = 520}, populate, settled);
}

// The base class handles the event first. Both cases need a full _apply because the texts come
// from the catalogue looked up for this widget, which may be another one under a new parent.
void SettingsPlanCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) _apply();
}
