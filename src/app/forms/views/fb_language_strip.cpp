/*
 * Shows which form language is being edited and lets the user pick another. FbLanguageStrip places
 * its items by hand: build() makes one per language code, _parts holds their shares of the width
 * in the same order, and place() turns the shares into geometry. A tap only reports the code; the
 * highlight moves when the owner answers with setEdited(), which rebuilds the items and animates
 * the shares from where they stand. The header and the banner are fixed once constructed.
 */
#include "forms/views/fb_language_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "accounts/form_languages.h"
#include "ui/l10n/catalogue_text.h"
#include "ui/l10n/view_catalogue.h"

namespace {

const CatalogueText kBannerText{&AppLocalizationsMessages::fbLanguages_bannerText};

// A code without a native name is shown as the code itself, so the item and the banner still have
// a text.
QString nativeName(const QString& code) {
  const QString* name = FormLanguages::nativeNames().find(code);
  return name ? *name : code;
}

class LanguageStripHairline : public QWidget {
 public:
  explicit LanguageStripHairline(QColor color) : _color(std::move(color)) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), _color);
  }

 private:
  QColor _color;
};

}  // namespace

// find() gives null for a missing code, which is why the pointer is tested before the value.
bool fbLanguageDisabled(const OrderedMap<bool>& enabledLangs, const QString& code) {
  const bool* on = enabledLangs.find(code);
  return !on || !*on;
}

EditingHeader::EditingHeader(const FbTokens& tokens, const QString& caption, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(10);
  auto* text = new FbElidedText(caption.toUpper(), fbFont(10.5, QFont::Bold), tokens.mutedText);
  // Fixed, so the caption keeps its full width and the hairline takes whatever is left.
  text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(text);
  layout->addWidget(new LanguageStripHairline(tokens.line), 1, Qt::AlignVCenter);
}

// The edited item shows a chip with the code and the native name; the others show only the code,
// centred between two stretches. The labels let the mouse through so that a tap on them lands on
// the item.
LangItem::LangItem(const FbTokens& tokens, const QString& code, bool edited, bool disabled, std::function<void()> onTap,
                   QWidget* parent)
    : FbBox(edited ? Look{tokens.surface, tokens.line, 1, 10, tokens.line} : Look{Qt::transparent, Qt::transparent, 1, 10},
            std::move(onTap), parent),
      _code(code),
      _edited(edited) {
  auto* layout = row();
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(6);
  if (edited) {
    auto* chip = new FbBox(Look{tokens.accent, Qt::transparent, 1, 5});
    chip->row()->setContentsMargins(5, 1, 5, 1);
    chip->row()->addWidget(new FbElidedText(code.toUpper(), fbMono(10.5, QFont::Bold), Qt::white));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(chip);
    auto* name = new FbElidedText(nativeName(code), fbFont(13.5, QFont::Bold), tokens.text);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(name, 1);
  } else {
    layout->addStretch(1);
    auto* text = new FbElidedText(code.toUpper(), fbMono(12, QFont::DemiBold), tokens.mutedText);
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text);
    // Reached only for an item that is not being edited: an edited language that is disabled gets
    // no mark, and showsDisabledMark() is false for it.
    if (disabled) {
      _disabledMark = new FbIcon(QStringLiteral("visibility_off"), tokens.mutedText, 14);
      layout->addWidget(_disabledMark);
    }
    layout->addStretch(1);
  }
  setMinimumWidth(0);
  // The strip sets the widths itself, so the item's contents must not ask for one. The height
  // equals the strip's.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setFixedHeight(38);
}

FbLanguageStrip::FbLanguageStrip(const FbTokens& tokens, const QString& editedCode, const OrderedMap<bool>& enabledLangs,
                                 std::function<void(const QString&)> onSelect, QWidget* parent)
    : QWidget(parent), _tokens(tokens), _onSelect(std::move(onSelect)) {
  build(editedCode, enabledLangs);
  // Filled in the order build() uses, since place() reads _parts by the item's index and needs a
  // share for each item.
  for (const QString& code : FormLanguages::codes()) _parts << (code == editedCode ? kEditedParts : kOtherParts);
  setFixedHeight(38);
  _move.setDuration(kAnimationMs);
  _move.setEasingCurve(QEasingCurve::OutCubic);
  _move.setStartValue(0.0);
  _move.setEndValue(1.0);
  // setEdited() fills _from and _to before it starts _move, and this handler reads both by index.
  // The value arrives already eased: halfway through the time it is 0.875, so a share growing from
  // 10 to 24 stands at 22.25.
  connect(&_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    for (qsizetype i = 0; i < _parts.size(); ++i) _parts[i] = _from[i] + (_to[i] - _from[i]) * t;
    place();
  });
}

// Replaces the items but leaves _parts alone, so the new ones can start at the widths the old ones
// had.
void FbLanguageStrip::build(const QString& editedCode, const OrderedMap<bool>& enabledLangs) {
  // The old items go on a later turn: one of them may be running the tap that led here.
  for (LangItem* old : _items) {
    old->hide();
    old->deleteLater();
  }
  _items.clear();
  for (const QString& code : FormLanguages::codes()) {
    auto* item = new LangItem(_tokens, code, code == editedCode, fbLanguageDisabled(enabledLangs, code),
                              [this, code] {
                                if (_onSelect) _onSelect(code);
                              },
                              this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    item->show();
    _items << item;
  }
}

// Starts from the current shares and not from the last target, so a change made during an
// animation carries on without a jump.
void FbLanguageStrip::setEdited(const QString& editedCode, const OrderedMap<bool>& enabledLangs) {
  build(editedCode, enabledLangs);
  _move.stop();
  _from = _parts;
  _to.clear();
  for (const QString& code : FormLanguages::codes()) _to << (code == editedCode ? kEditedParts : kOtherParts);
  // The new items have no geometry yet; this puts them at the starting widths before the first
  // step of the animation.
  place();
  _move.start();
}

void FbLanguageStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Shares out the width left after the gaps. With four items in 480 pixels, 462 are shared over 24
// + 10 + 10 + 10 = 54 parts: the edited one gets 205.33 and the others 85.56 each.
void FbLanguageStrip::place() {
  double total = 0;
  for (double part : _parts) total += part;
  const double free = width() - kSpacing * (_items.size() - 1);
  double x = 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (qsizetype i = 0; i < _items.size(); ++i) {
    const double w = total > 0 ? free * _parts[i] / total : 0;
    // Both edges are rounded from the exact running x, not the width alone, so rounding errors do
    // not add up. With the edited item first the boxes are 0 to 205, 211 to 297, 303 to 388 and
    // 394 to 480, ending flush.
    const int left = qRound(x);
    const int right = qRound(x + w);
    // Geometry set by hand is not mirrored by Qt, so right-to-left is done here: 0 to 205 in 480
    // becomes 275 to 480.
    const QRect box(rtl ? width() - right : left, 0, right - left, height());
    _items[i]->setGeometry(box);
    x += w + kSpacing;
  }
}

// Given no tap callback, so FbBox leaves presses on the banner to the parent.
FbDisabledBanner::FbDisabledBanner(const FbTokens& tokens, const QString& code, QWidget* parent)
    : FbBox(Look{tokens.amberTint, tokens.amber, 1, 12}, {}, parent) {
  auto* layout = row();
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(10);
  layout->addWidget(new FbIcon(QStringLiteral("visibility_off"), tokens.amber, 20), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  _title = new FbElidedText(l10n::catalogueFor(parent).fbLanguages_bannerTitle(nativeName(code)),
                            fbFont(13.5, QFont::Bold), tokens.text);
  texts->addWidget(_title);
  texts->addWidget(fbParagraph(kBannerText.in(parent), tokens.mutedText));
  layout->addLayout(texts, 1);
}
