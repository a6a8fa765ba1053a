// A language dropdown of the settings screen, built on the dropdown field over optional language
// tags: first an empty choice (no tag) under the given label, then one row per language, labelled
// "<name> — <tag>". A tag that is absent, or not in the list, shows the empty choice's label. The
// field is open while the page's open-field id is this field's id; choosing a row first closes the
// field and then reports the row's tag (none for the empty choice).
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/settings_kit/kv_field.h"
#include "ui/theme/material_symbols.h"

// One language of the list: its tag ("sv") and its name ("Swedish").
struct SettingsLanguage {
  QString tag;
  QString name;

  bool operator==(const SettingsLanguage&) const = default;
};

class SettingsLanguageField : public QWidget {
  Q_OBJECT
 public:
  using Tag = std::optional<QString>;
  using Field = KVField<Tag>;

  struct Props {
    QString fieldId;
    SymbolIcon icon;
    QString label;
    Tag selectedTag;
    QString emptyLabel;                          // the label of the leading empty choice
    QList<SettingsLanguage> languages;
    std::optional<QString> openFieldId;          // the page's open field
    std::function<void(const QString& fieldId)> onToggleField;
    std::function<void()> onCloseField;
    std::function<void(const Tag& tag)> onChanged;
  };

  explicit SettingsLanguageField(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  Field* field() const { return _field; }

  // The field's items: the empty choice, then the languages in list order.
  static QList<KVFieldItem<Tag>> itemsFor(const QString& emptyLabel, const QList<SettingsLanguage>& languages);

 private:
  Field::Props fieldProps();

  Props _props;
  Field* _field;
};
