// The four tab views of the form builder page: Setup, Questions, Translations and Messages (tab
// indexes 0 to 3). Each is stateless: it shows the values the page hands it and turns gestures into
// calls of the page's operations. The inputs attach the page's text documents (`ctrl`: made once
// per key and reused), so typing keeps its cursor while the page rebuilds. A text typed into an
// input goes to its setter, which stores it in the page and writes the draft; it does not rebuild
// the page, so the submit-row preview shows the new text at the next rebuild.
//
// Each tab is a vertically scrolling column whose scroll position is kept under its own key
// ("fb-setup", "fb-questions", "fb-translations", "fb-messages") in the page's position store.
#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "accounts/health_question.h"
#include "base/text/ordered_map.h"
#include "forms/health_form_template_selection.h"
#include "forms/health_form_translation_overview.h"
#include "forms/health_question_structure_sync.h"
#include "forms/views/fb_primitives.h"

class QHBoxLayout;
class QTextDocument;
class QVBoxLayout;
class CoreCard;
class CustomQuestionCard;
class CustomQuestionList;
class FbDisabledBanner;
class FbLanguageStrip;
class LanguagesCard;
class PatientQrCard;
class TemplateCard;

// The page's text document under the key, made with the text when there is none.
using FbCtrl = std::function<QTextDocument*(const QString& key, const QString& text)>;
// Asks for a text: `done` gets it as typed, or nothing when cancelled. `done` may be called after
// the tab that asked is gone, so it holds what it needs.
using FbPromptText = std::function<void(const QString& title, const QString& initial,
                                        std::function<void(std::optional<QString>)> done)>;
// Scroll positions of the tabs by storage key; the page keeps it across rebuilds.
using FbScrollPositions = std::map<QString, int>;

// A language's own name ("Svenska", …), or the code when it has none.
QString formLanguageNativeName(const QString& code);

// The scrolling column of a tab: 16 logical pixels of padding on the sides and at the top, 24 at the
// bottom.
class FbTabScroll : public QScrollArea {
  Q_OBJECT
 public:
  FbTabScroll(const FbTokens& tokens, QString storageKey, FbScrollPositions* positions, QWidget* parent);
  const QString& storageKey() const { return _storageKey; }
  QVBoxLayout* body() const { return _body; }

 private:
  QString _storageKey;
  QVBoxLayout* _body;
  std::optional<int> _pendingRestore;
};

class HealthFormBuilderSetupTab : public FbTabScroll {
  Q_OBJECT
 public:
  struct Props {
    HealthFormTemplates templates;
    std::optional<QString> templateId;
    QString name;
    FbCtrl ctrl;
    OrderedMap<bool> enabledLangs;
    std::function<void()> onPickTemplate;  // used only while there are templates
    std::function<void()> onNewBlank;
    std::function<void()> onDeleteTemplate;  // used only while the template has an id
    std::function<void(const QString&)> onNameChanged;
    std::function<void(const QString&, bool)> onLanguageChanged;
    std::function<void()> onPrintQr;
    FbScrollPositions* scrollPositions = nullptr;
  };
  HealthFormBuilderSetupTab(const FbTokens& tokens, Props props, QWidget* parent);

  TemplateCard* templateCard() const { return _template; }
  FbInput* nameInput() const { return _name; }
  LanguagesCard* languagesCard() const { return _languages; }
  PatientQrCard* qrCard() const { return _qr; }

 private:
  TemplateCard* _template;
  FbInput* _name;
  LanguagesCard* _languages;
  PatientQrCard* _qr;
};

// The head of the Questions and Messages tabs with the editing area below it, dimmed to 55 % and
// deaf to input while the edited language is disabled (the head stays usable).
class FbLanguageEditingTab : public FbTabScroll {
  Q_OBJECT
 public:
  static constexpr double kDisabledOpacity = 0.55;
  FbLanguageEditingTab(const FbTokens& tokens, const QString& storageKey, FbScrollPositions* positions,
                       const QString& caption, const QString& lang, const OrderedMap<bool>& enabledLangs,
                       std::function<void(const QString&)> onSwitchLang, QWidget* parent);

  FbLanguageStrip* languageStrip() const { return _strip; }
  FbDisabledBanner* banner() const { return _banner; }
  QWidget* editingArea() const { return _area; }
  bool editingBlocked() const { return _blocked; }

 protected:
  QVBoxLayout* area() const { return _areaLayout; }

 private:
  FbLanguageStrip* _strip;
  FbDisabledBanner* _banner = nullptr;
  QWidget* _area;
  QVBoxLayout* _areaLayout;
  bool _blocked;
};

class HealthFormBuilderQuestionsTab : public FbLanguageEditingTab {
  Q_OBJECT
 public:
  struct Props {
    QString lang;  // the edited language
    OrderedMap<bool> enabledLangs;
    std::vector<HealthQuestion> questions;  // the edited language's list
    OrderedMap<QString> titles;
    FbCtrl ctrl;
    // Direct text changes: each stores the text in the page and writes the draft.
    std::function<void(const QString& lang, const QString& text)> setTitle;
    std::function<void(const QString& lang, const QString& key, const QString& text)> setLabel;
    std::function<void(const QString&)> onSwitchLang;
    std::function<void()> onAdd;
    std::function<void(int, int)> onReorder;
    std::function<void(const QString& key, bool)> onRequiredChanged;
    std::function<void(const QString& key, HFQType)> onTypeChosen;
    std::function<void(const QString& key, const QString&)> onInputTypeChosen;
    std::function<void(const QString& key, const QString& lang, const QStringList&)> onOptionsChanged;
    FbPromptText promptText;
    std::function<void(const QString& key)> onRename;
    std::function<void(const QString& key)> onDelete;
    FbScrollPositions* scrollPositions = nullptr;
  };
  HealthFormBuilderQuestionsTab(const FbTokens& tokens, Props props, QWidget* parent);

  // Shows new questions and titles of the same language and enabled languages; false (nothing
  // changed) for others, or when the title's document was taken away: the page makes a new tab
  // then. A card or core row whose question changed only its label stays, showing the page's text;
  // a card moved to another place stays and takes the place's number; one whose question changed
  // otherwise, or whose document was taken away, is made anew; the others stay the same widgets,
  // with the focus and the text cursor in them.
  bool update(Props props);

  FbInput* titleInput() const { return _title; }
  CoreCard* coreCard() const { return _core; }
  AccentSmallButton* addButton() const { return _add; }
  // None without custom questions.
  CustomQuestionList* customList() const { return _list; }
  AddQuestionGhost* addGhost() const { return _ghost; }

 private:
  QTextDocument* ctrl(const QString& key, const QString& text) const;
  // The page's document key of a question's label in the tab's language.
  QString labelKey(const QString& questionKey) const;
  std::function<void(const QString&)> labelSetter(const QString& key) const;
  CoreCard* makeCoreCard(const std::vector<HealthQuestion>& core);
  CustomQuestionCard* makeCard(const HealthQuestion& question, int position);

  FbTokens _tokens;
  Props _props;
  QString _optionTitle;
  FbInput* _title;
  CoreCard* _core;
  AccentSmallButton* _add;
  CustomQuestionList* _list = nullptr;
  AddQuestionGhost* _ghost;
};

class TranslationsCell : public FbBox {
  Q_OBJECT
 public:
  static constexpr double kDisabledOpacity = 0.4;
  static constexpr int kCodeWidth = 28;
  TranslationsCell(const FbTokens& tokens, const QString& code, const QString& label, bool enabled,
                   std::function<void()> onEdit, QWidget* parent = nullptr);
  FbElidedText* textView() const { return _text; }

 private:
  FbElidedText* _text;
};

class TranslationsRow : public QWidget {
  Q_OBJECT
 public:
  TranslationsRow(const FbTokens& tokens, const HealthQuestion& question, bool core, bool hairlineAbove,
                  const QStringList& codes, const OrderedMap<bool>& enabledLangs,
                  const std::function<QString(const QString&)>& labelFor,
                  const std::function<void(const QString&)>& onEdit, QWidget* parent = nullptr);
  const QString& key() const { return _key; }
  // What the row was made from: the question's key, whether it is a core one, the hairline above,
  // and the label and the enabled flag of each language.
  struct Look {
    QString key;
    bool core = false;
    bool hairlineAbove = false;
    QStringList labels;
    QList<bool> enabled;
    bool operator==(const Look&) const = default;
  };
  const Look& look() const { return _look; }
  bool showsLock() const { return _lock != nullptr; }
  const QList<TranslationsCell*>& cells() const { return _cells; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _key;
  Look _look;
  QColor _line;
  bool _hairline;
  FbIcon* _lock = nullptr;
  QList<TranslationsCell*> _cells;
};

class CompletionTile : public FbBox {
  Q_OBJECT
 public:
  static constexpr double kDisabledOpacity = 0.5;
  CompletionTile(const FbTokens& tokens, const QString& code, const QString& nativeName, bool enabled, int total,
                 int missing, QWidget* parent = nullptr);
  FbElidedText* figureView() const { return _figure; }
  FbElidedText* lineView() const { return _line; }
  // Sage at 100 %, the text colour otherwise.
  const QColor& figureColor() const { return _figureColor; }

  // The share of translated labels, rounded half away from zero; 0 without questions.
  static int percent(int total, int missing);
  // Whether the tile was made from these.
  bool shows(bool enabled, int total, int missing) const {
    return _enabled == enabled && _total == total && _missing == missing;
  }

 private:
  bool _enabled;
  int _total;
  int _missing;
  FbElidedText* _figure;
  FbElidedText* _line;
  QColor _figureColor;
};

class HealthFormBuilderTranslationsTab : public FbTabScroll {
  Q_OBJECT
 public:
  struct Props {
    OrderedMap<bool> enabledLangs;
    HealthQuestionsByLang questionsByLang;
    FbPromptText promptText;
    // Sets the label of the question with the key in that language (draft written).
    std::function<void(const QString& code, const QString& key, const QString& text)> onUpdateLabel;
    FbScrollPositions* scrollPositions = nullptr;
  };
  HealthFormBuilderTranslationsTab(const FbTokens& tokens, Props props, QWidget* parent);

  // Shows new question lists: a tile or row whose figures or labels changed is made anew in its
  // place, the others stay the same widgets.
  void update(Props props);

  const HealthFormTranslationOverview& overview() const { return _overview; }
  const QList<CompletionTile*>& tiles() const { return _tiles; }
  const QList<TranslationsRow*>& rows() const { return _rows; }

 private:
  void edit(const QString& code, const QString& key);
  CompletionTile* makeTile(const QString& code) const;
  TranslationsRow::Look rowLook(const HealthQuestion& question, bool first) const;
  TranslationsRow* makeRow(const HealthQuestion& question, bool first);

  FbTokens _tokens;
  Props _props;
  QHBoxLayout* _tileRow = nullptr;
  QVBoxLayout* _rowsLayout = nullptr;
  HealthFormTranslationOverview _overview;
  QList<CompletionTile*> _tiles;
  QList<TranslationsRow*> _rows;
};

// The look-alike of the patient form's submit row: a box shaded from white to the page background.
class SubmitRowPreview : public QWidget {
  Q_OBJECT
 public:
  SubmitRowPreview(const FbTokens& tokens, const QString& submitLabel, const QString& submitAnotherLabel,
                   QWidget* parent = nullptr);
  PreviewPrimaryButton* primary() const { return _primary; }
  PreviewSecondaryButton* secondary() const { return _secondary; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _bottom;
  QColor _border;
  PreviewPrimaryButton* _primary;
  PreviewSecondaryButton* _secondary;
};

class HealthFormBuilderMessagesTab : public FbLanguageEditingTab {
  Q_OBJECT
 public:
  struct Props {
    QString lang;
    OrderedMap<bool> enabledLangs;
    OrderedMap<QString> thankYouHeadingByLang;
    OrderedMap<QString> thankYouBodyByLang;
    OrderedMap<QString> submitLabelByLang;
    OrderedMap<QString> submitAnotherLabelByLang;
    FbCtrl ctrl;
    // Direct text changes: each stores the text in the page and writes the draft.
    std::function<void(const QString& lang, const QString& text)> setThankYouHeading;
    std::function<void(const QString& lang, const QString& text)> setThankYouBody;
    std::function<void(const QString& lang, const QString& text)> setSubmitLabel;
    std::function<void(const QString& lang, const QString& text)> setSubmitAnotherLabel;
    std::function<void(const QString&)> onSwitchLang;
    bool paneShowing = false;
    std::function<void()> onOpenFullPreview;
    FbScrollPositions* scrollPositions = nullptr;
  };
  HealthFormBuilderMessagesTab(const FbTokens& tokens, Props props, QWidget* parent);

  FbInput* headingInput() const { return _heading; }
  FbInput* bodyInput() const { return _body; }
  FbInput* submitInput() const { return _submit; }
  FbInput* submitAnotherInput() const { return _submitAnother; }
  SubmitRowPreview* preview() const { return _preview; }
  // None while the preview pane is showing.
  FbPillButton* fullPreviewButton() const { return _fullPreview; }

 private:
  FbInput* _heading;
  FbInput* _body;
  FbInput* _submit;
  FbInput* _submitAnother;
  SubmitRowPreview* _preview;
  FbPillButton* _fullPreview = nullptr;
};
