// The head of the builder's Questions and Messages tabs: a caption with a hairline, the strip of
// the four form languages (the edited one wide, the others narrow; disabled ones marked with a
// crossed-out eye and still selectable) and the banner shown while the edited language is
// disabled. A code missing from the enabled map counts as disabled.
#pragma once

#include <QList>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "base/text/ordered_map.h"
#include "forms/views/fb_primitives.h"

class EditingHeader : public QWidget {
  Q_OBJECT
 public:
  EditingHeader(const FbTokens& tokens, const QString& caption, QWidget* parent = nullptr);
};

class LangItem : public FbBox {
  Q_OBJECT
 public:
  LangItem(const FbTokens& tokens, const QString& code, bool edited, bool disabled, std::function<void()> onTap,
           QWidget* parent = nullptr);
  const QString& code() const { return _code; }
  bool isEdited() const { return _edited; }
  // Whether the crossed-out eye is shown.
  bool showsDisabledMark() const { return _disabledMark != nullptr; }

 private:
  QString _code;
  bool _edited;
  FbIcon* _disabledMark = nullptr;
};

class FbLanguageStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kEditedParts = 24;
  static constexpr int kOtherParts = 10;
  static constexpr int kAnimationMs = 200;
  static constexpr int kSpacing = 6;

  FbLanguageStrip(const FbTokens& tokens, const QString& editedCode, const OrderedMap<bool>& enabledLangs,
                  std::function<void(const QString&)> onSelect, QWidget* parent = nullptr);

  const QList<LangItem*>& items() const { return _items; }
  QSize sizeHint() const override { return {480, 44}; }

  // Shows another edited language (or other enabled flags) in the strip the page keeps: the items
  // are drawn anew and their widths move to the new shares over 200 ms (ease-out).
  void setEdited(const QString& editedCode, const OrderedMap<bool>& enabledLangs);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build(const QString& editedCode, const OrderedMap<bool>& enabledLangs);
  void place();

  FbTokens _tokens;
  std::function<void(const QString&)> _onSelect;
  QList<LangItem*> _items;
  QList<double> _parts;  // the current share of each item (animated towards its target)
  QVariantAnimation _move;
  QList<double> _from;
  QList<double> _to;
};

class FbDisabledBanner : public FbBox {
  Q_OBJECT
 public:
  FbDisabledBanner(const FbTokens& tokens, const QString& code, QWidget* parent = nullptr);
  FbElidedText* titleView() const { return _title; }

 private:
  FbElidedText* _title;
};

// Whether the language counts as disabled in `enabledLangs` (a missing code does).
bool fbLanguageDisabled(const OrderedMap<bool>& enabledLangs, const QString& code);
