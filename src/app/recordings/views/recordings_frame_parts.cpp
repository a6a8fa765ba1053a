/*
 * Builds three small widgets whose layouts are put together in their constructors. The waiting
 * view stacks a spinner, a title and a wrapped hint; the summary block sets a prefixed label above
 * a widget it is given; the notice lines up an icon, a text and trailing widgets on a tinted
 * background. Texts are fixed at construction, while the colours painted here are read from the
 * theme tokens at each paint. Widgets added to a layout become children of the view, which then
 * deletes them.
 */
#include "recordings/views/recordings_frame_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

#include "ui/kv/kv_color.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/material_symbols.h"
#include "ui/theme/text_style.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr int kSparkleSize = 18;

// A few lines of centred text in the muted colour; the colour follows the theme it is shown in.
class CentredHint : public QWidget {
 public:
  explicit CentredHint(QString text) : _text(std::move(text)) {
    setFont(TextStyle{.fontSize = 12.5}.font(font()));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(RecordingsBusyView::kHintMaxWidth);
  }
  QString text() const { return _text; }
  bool hasHeightForWidth() const override { return true; }
  // Three wrapped lines need 3 * 19 = 57 pixels; a text without words has no lines and takes no
  // height.
  int heightForWidth(int width) const override { return int(layoutLines(width).size()) * lineHeight(); }
  QSize sizeHint() const override {
    const int width = RecordingsBusyView::kHintMaxWidth;
    return {width, heightForWidth(width)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // A layout that centres the hint gives it its preferred height, not the height of its width.
    const int needed = heightForWidth(width());
    // A narrower width can add lines, so the needed height is enforced as a minimum. The
    // comparison ends the cycle: the relayout asked for here may resize the hint again, and at an
    // unchanged width there is nothing left to do.
    if (minimumHeight() != needed) {
      setMinimumHeight(needed);
      updateGeometry();
    }
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(KvTokens::of(this).mutedText);
    int y = 0;
    for (const QString& line : layoutLines(width())) {
      p.drawText(QRect(0, y, width(), lineHeight()), Qt::AlignCenter | Qt::TextSingleLine, line);
      y += lineHeight();
    }
  }

 private:
  // The font size 12.5 times 1.5 is 18.75, rounded to 19. Measuring and painting share this value,
  // so the lines fill exactly the height asked for.
  int lineHeight() const { return qRound(12.5 * 1.5); }
  QStringList layoutLines(int width) const {
    const QFontMetrics m(font());
    QStringList lines;
    QString line;
    for (const QString& word : _text.split(u' ', Qt::SkipEmptyParts)) {
      const QString next = line.isEmpty() ? word : line + u' ' + word;
      // Greedy wrapping: a word that would pass the width starts the next line. The isEmpty() test
      // lets a word wider than the whole line stand alone and uncut, with no empty line before it.
      if (!line.isEmpty() && m.horizontalAdvance(next) > width) {
        lines.append(line);
        line = word;
      } else {
        line = next;
      }
    }
    if (!line.isEmpty()) lines.append(line);
    return lines;
  }

  QString _text;
};

// A glyph of the icon font in a fixed colour token.
class SymbolView : public QWidget {
 public:
  SymbolView(SymbolIcon icon, int size) : _icon(icon) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    material_symbols::paint(p, QRectF(rect()), _icon, KvTokens::of(this).accent, layoutDirection());
  }

 private:
  SymbolIcon _icon;
};

}  // namespace

RecordingsBusyView::RecordingsBusyView(const QString& title, QWidget* parent) : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
  column->setSpacing(0);
  _spinner = new KvSpinner({.color = &KvTokens::accent, .size = 30, .strokeWidth = 3});
  column->addWidget(_spinner, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  _title = new KvLabel({.text = title, .fontSize = 14, .fontWeight = 600, .color = &KvTokens::text});
  // Maximum lets a long title shrink below its preferred width but not grow past it.
  _title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  column->addWidget(_title, 0, Qt::AlignHCenter);
  column->addSpacing(6);
  _hint = new CentredHint(l10n.recordings_frame_busyHint());
  column->addWidget(_hint, 0, Qt::AlignHCenter);
}

RecordingsSummaryBlock::RecordingsSummaryBlock(const QString& label, QWidget* child, QWidget* parent)
    : QWidget(parent), _label(label) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new KvEyebrow({.text = shownLabel(), .color = &KvTokens::accent, .fontSize = 11}));
  // A null child leaves the label alone in the column.
  if (child) column->addWidget(child);
}

QString RecordingsSummaryBlock::shownLabel() const { return QStringLiteral("— ") + _label; }

RecordingsAiNotice::RecordingsAiNotice(const QList<QWidget*>& trailing, QWidget* parent) : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  row->addWidget(new SymbolView(kSparkleIcon, kSparkleSize), 0, Qt::AlignVCenter);
  _text = new KvLabel({.text = l10n.recordings_frame_aiNotice(),
                       .fontSize = 13,
                       .fontWeight = 500,
                       .color = &KvTokens::text,
                       .maxLines = 4});
  _text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(_text, 1, Qt::AlignVCenter);
  // Stretch 0 keeps the trailing views at their own width, in list order, while the text with its
  // stretch of 1 takes what is left.
  for (QWidget* view : trailing) row->addWidget(view, 0, Qt::AlignVCenter);
}

void RecordingsAiNotice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(KvTokens::of(this).accentTint);
  p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}
