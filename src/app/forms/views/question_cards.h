// The question cards of the builder's Questions tab: one card for the core identity questions and
// one card per custom question. They keep no state: each shows the question the page hands it and
// reports every gesture through the callbacks it is given; the page changes the template and makes
// anew the cards (and core rows) whose question changed. The text being typed lives in the page's
// text documents; the cards only attach them. The three pickers of a custom card (type, more menu, input type) are bottom sheets; each
// reports at most one event when it closes, and nothing when it is dismissed or closes on the
// current value.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "accounts/health_question.h"
#include "forms/views/fb_primitives.h"

class ModalOverlay;
class QPlainTextEdit;
class QTextDocument;

// Whether the two differ only in their labels (which the inputs show from the page's documents).
bool sameApartFromLabel(const HealthQuestion& a, const HealthQuestion& b);

// The type pill's and type picker's name of a type ("Short text", "Long text", …).
QString healthQuestionTypeName(HFQType type);
// The input type picker's label of `text`, `date`, `email` or `number` in the interface language of
// `context`.
QString healthQuestionInputTypeLabel(const QString& inputType, const QWidget* context);
// The input types in picker order.
const QStringList& healthQuestionInputTypes();

class CoreQuestionRow : public QWidget {
  Q_OBJECT
 public:
  CoreQuestionRow(const FbTokens& tokens, const HealthQuestion& question, QWidget* labelInput,
                  std::function<void(const HealthQuestion&, bool)> onRequiredChanged, QWidget* parent = nullptr);
  // The question the row was made from (its label as it was then: the input shows the page's text).
  const HealthQuestion& question() const { return _question; }
  QWidget* labelInput() const { return _labelInput; }
  // The switch of an optional core question; none for the locked ones (they show the tag).
  FbSwitch* requiredSwitch() const { return _switch; }
  FbBadge* requiredTag() const { return _tag; }
  FbBadge* typeBadge() const { return _badge; }

 private:
  HealthQuestion _question;
  QWidget* _labelInput;
  FbSwitch* _switch = nullptr;
  FbBadge* _tag = nullptr;
  FbBadge* _badge = nullptr;
};

class CoreCard : public FbCard {
  Q_OBJECT
 public:
  CoreCard(const FbTokens& tokens, const std::vector<HealthQuestion>& questions, int pinnedCount,
           const std::function<QWidget*(const HealthQuestion&)>& labelInputFor,
           std::function<void(const HealthQuestion&, bool)> onRequiredChanged, QWidget* parent = nullptr);
  const QList<CoreQuestionRow*>& rows() const { return _rows; }
  // Shows `questions` (as many as the card was made with): a row whose question changed apart from
  // its label, or that `stale` says of, is made anew in its place, the others stay. False when the
  // count differs (nothing changed then).
  bool update(const std::vector<HealthQuestion>& questions,
              const std::function<bool(const CoreQuestionRow*)>& stale = {});

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FbTokens _tokens;
  QColor _stripe;
  std::function<QWidget*(const HealthQuestion&)> _labelInputFor;
  std::function<void(const HealthQuestion&, bool)> _onRequiredChanged;
  QList<CoreQuestionRow*> _rows;
};

// The drag handle and number on a custom card's left rail. A press on the handle is left to the
// enclosing reorderable list, which finds the position with `positionUnder`.
class CustomQuestionDragRail : public QWidget {
  Q_OBJECT
 public:
  CustomQuestionDragRail(const FbTokens& tokens, int number, int position, QWidget* parent = nullptr);
  int position() const { return _position; }
  void setPosition(int number, int position);
  QWidget* handle() const { return _handle; }
  // The list position whose drag handle holds `widget` (the widget under a press); none elsewhere.
  static std::optional<int> positionUnder(const QWidget* widget);

 private:
  int _position;
  QWidget* _handle;
  FbElidedText* _number;
};

class TypePill : public FbBox {
  Q_OBJECT
 public:
  TypePill(const FbTokens& tokens, HFQType type, std::function<void()> onTap, QWidget* parent = nullptr);
};

class CustomQuestionHeader : public QWidget {
  Q_OBJECT
 public:
  CustomQuestionHeader(const FbTokens& tokens, const HealthQuestion& question, std::function<void()> onTypeTap,
                       std::function<void()> onMoreTap, QWidget* parent = nullptr);
  TypePill* typePill() const { return _pill; }
  FbBox* moreButton() const { return _more; }

 private:
  TypePill* _pill;
  FbBox* _more;
};

class CustomQuestionLabelEditor : public QWidget {
  Q_OBJECT
 public:
  CustomQuestionLabelEditor(const FbTokens& tokens, const QString& langCode, QTextDocument* controller,
                            std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return _editor; }
  FbElidedText* captionView() const { return _caption; }
  // The hint shown while the field is empty.
  const QString& hint() const { return _hint; }

 private:
  QPlainTextEdit* _editor;
  FbElidedText* _caption;
  QString _hint;
};

class CustomQuestionRequiredRow : public QWidget {
  Q_OBJECT
 public:
  CustomQuestionRequiredRow(const FbTokens& tokens, bool required, std::function<void(bool)> onChanged,
                            QWidget* parent = nullptr);
  FbSwitch* requiredSwitch() const { return _switch; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _line;
  FbSwitch* _switch;
};

class OptionChip : public FbBox {
  Q_OBJECT
 public:
  OptionChip(const FbTokens& tokens, const QString& text, bool placeholder, std::function<void()> onTap,
             std::function<void()> onRemove, QWidget* parent = nullptr);
  FbElidedText* textView() const { return _text; }
  FbBox* removeButton() const { return _remove; }

 private:
  FbElidedText* _text;
  FbBox* _remove;
};

class AddOptionChip : public FbBox {
  Q_OBJECT
 public:
  AddOptionChip(const FbTokens& tokens, std::function<void()> onTap, QWidget* parent = nullptr);
};

class ChoiceOptionsEditor : public QWidget {
  Q_OBJECT
 public:
  ChoiceOptionsEditor(const FbTokens& tokens, const QStringList& options, std::function<void()> onAdd,
                      std::function<void(int)> onEdit, std::function<void(int)> onRemove, QWidget* parent = nullptr);
  const QList<OptionChip*>& chips() const { return _chips; }
  AddOptionChip* addChip() const { return _add; }

 private:
  QList<OptionChip*> _chips;
  AddOptionChip* _add;
};

class InputTypeRow : public QWidget {
  Q_OBJECT
 public:
  InputTypeRow(const FbTokens& tokens, const QString& inputType, std::function<void()> onTap, QWidget* parent = nullptr);
  FbBox* pill() const { return _pill; }
  FbElidedText* valueView() const { return _value; }

 private:
  FbBox* _pill;
  FbElidedText* _value;
};

class CustomQuestionCard : public FbCard {
  Q_OBJECT
 public:
  struct Props {
    HealthQuestion question;
    int number = 1;  // position in the custom list + 1
    QString langCode;
    QTextDocument* labelController = nullptr;  // the page's
    int position = 0;
    std::function<void(const QString&)> onLabelChanged;
    std::function<void(bool)> onRequiredChanged;
    std::function<void(HFQType)> onTypeChosen;
    std::function<void(const QString&)> onInputTypeChosen;
    std::function<void()> onAddOption;
    std::function<void(int)> onEditOption;
    std::function<void(int)> onRemoveOption;
    std::function<void()> onRename;
    std::function<void()> onDelete;
  };
  CustomQuestionCard(const FbTokens& tokens, Props props, QWidget* parent = nullptr);

  const QString& questionKey() const { return _props.question.key; }
  // The question the card was made from (its label as it was then: the editor shows the page's text).
  const HealthQuestion& question() const { return _props.question; }
  int position() const { return _props.position; }
  // Moves the card to another place in the list: its number and drag position follow.
  void setPosition(int position);
  CustomQuestionDragRail* rail() const { return _rail; }
  CustomQuestionHeader* header() const { return _header; }
  CustomQuestionLabelEditor* labelEditor() const { return _labelEditor; }
  ChoiceOptionsEditor* optionsEditor() const { return _options; }
  InputTypeRow* inputTypeRow() const { return _inputType; }
  CustomQuestionRequiredRow* requiredRow() const { return _required; }

  // Open their sheet and give it; the answer arrives later through the callbacks.
  ModalOverlay* pickType();
  ModalOverlay* showKebabMenu();
  ModalOverlay* pickInputType();

 private:
  Props _props;
  CustomQuestionDragRail* _rail = nullptr;
  CustomQuestionHeader* _header = nullptr;
  CustomQuestionLabelEditor* _labelEditor = nullptr;
  ChoiceOptionsEditor* _options = nullptr;
  InputTypeRow* _inputType = nullptr;
  CustomQuestionRequiredRow* _required = nullptr;
};
