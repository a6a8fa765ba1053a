// The form builder's own colour set and text helpers. The builder draws itself with a small kit of
// its own (frame, language strip, primitives, dialogs); every piece takes these tokens, fetched
// once per build of the page. The first ten roles equal the design tokens of the same name.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

struct FbTokens {
  QColor pageBackground;  // page, app bar, tab bar
  QColor text;            // main text and icons
  QColor mutedText;       // captions, inactive tabs and icons
  QColor surface;         // cards, bottom bar, sheets, default input fill
  QColor raisedSurface;   // chips, fields, rows, section tags
  QColor line;            // borders and hairlines
  QColor accent;          // selection, switches on, primary buttons, check marks
  QColor accentTint;      // background of selected or pinned marks
  QColor sage;            // a fully translated language
  QColor amber;           // disabled-language banner icon and border
  QColor amberTint;       // disabled-language banner background

  static const FbTokens& light();
  static const FbTokens& dark();
  // The dark set when the theme of `context` is dark, the light set otherwise.
  static const FbTokens& of(const QWidget* context);
};

// The builder's own texts come in the four catalogue languages; any catalogue other than
// Ukrainian, Swedish or English (and a view outside any catalogue) gets the Arabic text.
struct FbText {
  const char* en;
  const char* sv;
  const char* uk;
  const char* ar;

  QString in(const QWidget* context) const;
  QString inLanguage(const QString& code) const;
};

// The monospaced style of question keys, language codes, section tags and question numbers:
// JetBrains Mono at `pixelSize` logical pixels.
QFont fbMono(double pixelSize, int weight = QFont::Normal, double letterSpacing = 0);
