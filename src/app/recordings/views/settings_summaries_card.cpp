/*
 * Builds the settings card for the summary language and keeps its texts in the current language.
 * The constructor makes an empty card and build() fills it; later calls of build() only refresh
 * the same widgets, so it can run on each language or parent change. New props from the screen
 * reach the language field through fieldProps(), which joins them with the localised texts.
 */
#include "recordings/views/settings_summaries_card.h"

#include <QEvent>
#include <QVBoxLayout>

#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings_kit/settings_card.h"

namespace {

constexpr char32_t kTranslateGlyph = 0xe8e2;

}  // namespace

SettingsSummariesCard::SettingsSummariesCard(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _card = new SettingsCard(SettingsCard::Props{}, this);
  column->addWidget(_card);
  build();
}

void SettingsSummariesCard::setProps(Props props) {
  _props = std::move(props);
  // Only the field depends on the props; the title and the note come from the catalogue alone, so
  // build() is not needed here.
  _field->setProps(fieldProps());
}

void SettingsSummariesCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The texts follow the catalogue of the window the card is shown in.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) build();
}

SettingsLanguageField::Props SettingsSummariesCard::fieldProps() const {
  // Outside a localisation scope (before the card is placed) the texts stay empty.
  const AppLocalizations* l10n = AppLocalizations::of(this);
  // The values are given by position, so their order must follow the declaration of the field's
  // props.
  return SettingsLanguageField::Props{
      QString(kFieldId),
      SymbolIcon{kTranslateGlyph},
      l10n ? l10n->settings_summaries_preferredLanguage() : QString(),
      _props.selectedLanguage,
      l10n ? l10n->settings_summaries_useDeviceLanguage(_props.deviceLanguage) : QString(),
      _props.languages,
      _props.openFieldId,
      _props.onToggleField,
      _props.onCloseField,
      [onSelect = _props.onSelect](const std::optional<QString>& tag) {
        // Calling an empty std::function throws, so a screen that gives no onSelect is simply not
        // told of the choice.
        if (onSelect) onSelect(tag);
      },
  };
}

void SettingsSummariesCard::build() {
  // A null field marks the first call, made by the constructor; widgets are created only then, and
  // a later call would otherwise add a second set.
  if (!_field) {
    _field = new SettingsLanguageField(fieldProps());
    auto* noteBox = new QWidget();
    auto* noteColumn = new QVBoxLayout(noteBox);
    noteColumn->setContentsMargins(0, 8, 0, 0);
    _note = new KvLabel(KvLabel::Props{}, noteBox);
    noteColumn->addWidget(_note);
    noteBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _card->setProps(SettingsCard::Props{QStringLiteral("03"), QString(), nullptr, {_field, noteBox}});
  } else {
    _field->setProps(fieldProps());
  }
  const AppLocalizations* l10n = AppLocalizations::of(this);
  // Without a catalogue the note and the title keep what they had; the ParentChange event runs
  // this again once the card is placed.
  if (!l10n) return;
  _note->setProps(KvLabel::Props{.text = l10n->settings_summaries_defaultNote(),
                                 .fontSize = 12,
                                 .color = &KvTokens::mutedText,
                                 .maxLines = 6,
                                 .lineHeight = 1.4,
                                 .italic = true});
  // Starts from the card's present props so that the number "03" and the two child widgets
  // survive; only the title is replaced.
  SettingsCard::Props card = _card->props();
  card.title = l10n->settings_summaries_title();
  _card->setProps(card);
}
