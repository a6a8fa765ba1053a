/*
 * Shows the pilot tools as one settings card: an intro, a hint when the tools cannot run, a
 * wrapping row of buttons, a busy bar and an output box. The constructor and setProps() both store
 * the props and end in rebuild(), which makes the contents anew from those props and hands them to
 * the one SettingsCard that the view keeps. Control flows back only through the callbacks in the
 * props. The helper widgets work out their height from the width they are given, and the text
 * widgets take their colours when shown and again when their parent or style changes.
 */
#include "schedule/views/settings_pilot_tools_card.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>

#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_wrap_layout.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"
#include "ui/l10n/app_localizations.h"

namespace {

constexpr SymbolIcon kUploadIcon{0xF09B};   // upload
constexpr SymbolIcon kSyncIcon{0xE627};     // sync
constexpr double kOutputSize = 12;
constexpr double kOutputLineHeight = 1.45;

// Holds a view that wraps (text, a wrapping row of buttons) at the height it takes at the width it
// is given: the card's column asks its children for no height at a width.
class FitHeight : public QWidget {
 public:
  // Takes the child over as its own. The size hint is only a first height; the first resize
  // replaces it with the height at the real width.
  FitHeight(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    _child->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(_child->sizeHint().height());
  }

 protected:
  // Fixing the height raises another resize, so this runs again with the same width. It then finds
  // the same height and stops, which is why the result must depend on the width alone. A child
  // that needs 48 px at the given width makes a 20 px holder grow to 48, and the second pass
  // changes nothing.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const int h = _child->hasHeightForWidth() ? _child->heightForWidth(width()) : _child->sizeHint().height();
    _child->setGeometry(0, 0, width(), h);
    if (h != height()) setFixedHeight(h);
  }

 private:
  QWidget* _child;
};

// A small muted text that wraps at the width it is given, in the colours of the theme it is shown in.
class SmallText : public QLabel {
 public:
  SmallText(const QString& text, bool italic, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QFont font = kv_paint::font(parent, 12.5, 400);
    font.setItalic(italic);
    setFont(font);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    applyColors();
    QLabel::showEvent(event);
  }
  // The theme is looked up through the widget's place in the tree, so a new parent can mean new
  // colours. Setting the palette raises PaletteChange, which is not handled here, so applyColors()
  // does not set itself off again.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange) applyColors();
    QLabel::changeEvent(event);
  }

 private:
  void applyColors() {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, KvTokens::of(this).mutedText);
    setPalette(p);
  }
};

QLabel* smallText(const QString& text, bool italic, QWidget* parent) { return new SmallText(text, italic, parent); }

// The pilot tools are for the clinic's administrators and speak English in every language of the
// app, as their outcome texts and the seed confirmation do.
const AppLocalizations& english() {
  // Looked up once, on first use. release() gives up ownership on purpose: the catalogue stays
  // alive until the process ends, so the returned reference stays valid.
  static const AppLocalizations* catalogue = lookupAppLocalizations(QStringLiteral("en")).release();
  return *catalogue;
}

// The output box: the text selectable, monospaced, as tall as its lines.
class OutputBox : public QTextEdit {
 public:
  OutputBox(const QString& text, QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    // Must follow setReadOnly(), which sets the interaction flags itself and would overwrite
    // these.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(12, 10, 12, 10);
    setFont(KVText::mono(kOutputSize).font(font()));
    setPlainText(text);
    // The line height is a property of the text blocks, so it is merged in after setPlainText()
    // has made them. The factor 1.45 becomes 145 percent.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(kOutputLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    applyColors();
    QTextEdit::showEvent(event);
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange) applyColors();
    QTextEdit::changeEvent(event);
  }
  // The text is laid out at the viewport's width, and the box then takes the height that results.
  // The 20 is the top and bottom viewport margin of 10 each, so it must change with them. A
  // document 52.2 px tall gives 53 + 20 + 0 = 73, as the box has no frame. Fixing the height
  // resizes again at the same width, and the comparison ends that.
  void resizeEvent(QResizeEvent* event) override {
    QTextEdit::resizeEvent(event);
    document()->setTextWidth(viewport()->width());
    const int height = qCeil(document()->size().height()) + 20 + 2 * frameWidth();
    if (height != this->height()) setFixedHeight(height);
  }

 private:
  void applyColors() {
    const KvTokens& t = KvTokens::of(this);
    QPalette p = palette();
    p.setColor(QPalette::Base, t.raisedSurface);
    p.setColor(QPalette::Text, t.text);
    setPalette(p);
  }
};

}  // namespace

SettingsPilotToolsCard::SettingsPilotToolsCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Starts empty; it has to exist before rebuild(), which only fills it.
  _card = new SettingsCard(SettingsCard::Props{}, this);
  column->addWidget(_card);
  rebuild();
}

// Makes new widgets even for equal props, so pointers taken earlier from buttons() or the other
// accessors do not belong to the new contents.
void SettingsPilotToolsCard::setProps(Props props) {
  _props = std::move(props);
  rebuild();
}

void SettingsPilotToolsCard::rebuild() {
  QList<QPointer<QWidget>> children;
  children << new FitHeight(smallText(english().pilotTools_intro(), false, this), this);
  _hint = nullptr;
  if (!_props.canRun) {
    // Keeps the label itself, not the FitHeight around it, so that is what enablingHint() returns.
    _hint = smallText(english().pilotTools_enablingHint(), true, this);
    children << new FitHeight(_hint, this);
  }

  // Every button is off while an action runs or while the tools cannot run.
  const bool enabled = _props.canRun && !_props.busy;
  // Turns a callback into what the button gets: an empty function when the tools are off or no
  // callback was given, otherwise a copy. With canRun true and busy true, all the buttons get the
  // empty one.
  const auto action = [enabled](const std::function<void()>& callback) -> std::function<void()> {
    if (!enabled || !callback) return nullptr;
    return callback;
  };
  auto* row = new QWidget(this);
  auto* wrap = new KvWrapLayout(10, 10, row);
  wrap->setContentsMargins(0, 0, 0, 0);
  // This order is the one buttons() promises, and the loop below lays the row out in the same
  // order.
  _buttons = {
      new PillButton({.label = english().pilotTools_provision(), .icon = kUploadIcon,
                      .onPressed = action(_props.onProvision), .variant = PillVariant::solid}, row),
      new PillButton({.label = english().pilotTools_refresh(), .icon = kSyncIcon,
                      .onPressed = action(_props.onRefreshContext), .variant = PillVariant::ghost}, row),
      new PillButton({.label = english().pilotTools_dryRun(), .icon = kPlayIcon, .onPressed = action(_props.onDryRun),
                      .variant = PillVariant::ghost}, row),
      new PillButton({.label = english().pilotTools_create(), .icon = kFlaskIcon, .onPressed = action(_props.onCreate),
                      .variant = PillVariant::solid}, row),
      new PillButton({.label = english().pilotTools_forceReseed(), .icon = kRestartIcon,
                      .onPressed = action(_props.onForceReseed), .variant = PillVariant::ghost}, row),
  };
  for (PillButton* button : std::as_const(_buttons)) wrap->addWidget(button);
  // The row may break into several lines, so its height depends on the width, as with the texts.
  children << new FitHeight(row, this);

  _progress = nullptr;
  if (_props.busy) {
    _progress = new QProgressBar(this);
    _progress->setRange(0, 0);  // no fixed value
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    children << _progress.data();
  }
  _output = nullptr;
  // Depends on the text alone: earlier output stays visible while another action runs or while the
  // tools are off.
  if (!_props.output.isEmpty()) {
    _output = new OutputBox(_props.output, this);
    children << _output.data();
  }
  _card->setProps(SettingsCard::Props{english().pilotTools_eyebrow(), english().pilotTools_title(), nullptr, children});
}
