/*
 * Builds the bars and the notice that surround the form builder's tabs. The constructors take the
 * colours, texts and callbacks, lay out the primitives and pass the callbacks on to the boxes or
 * tabs that detect the taps. A tap only runs its callback: the selected tab and the preview
 * highlight are fixed at construction, so showing another state takes a new widget. The tab bar
 * and the bottom bar also paint a one-pixel line along one edge, and their layout margins keep the
 * children off it.
 */
#include "forms/views/fb_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/theme/material_symbols.h"
#include "ui/l10n/catalogue_text.h"

namespace {

// These constants hold which message to show, not its text; the text is looked up through a widget
// when a constructor calls in().
const CatalogueText kCaption{&AppLocalizationsMessages::fbFrame_caption};
const CatalogueText kPreviewTooltip{&AppLocalizationsMessages::fbFrame_previewTooltip};
const CatalogueText kSave{&AppLocalizationsMessages::fbFrame_save};
// In step with kTabIcons: entry i of both makes tab i, and i is also the number FbTabBar reports.
// A tab added or moved in one must be added or moved in the other, and the loop in FbTabBar counts
// to 4.
const CatalogueText kTabs[4] = {
    {&AppLocalizationsMessages::formsPage_tabSetup},
    {&AppLocalizationsMessages::formsPage_tabQuestions},
    {&AppLocalizationsMessages::formsPage_tabTranslations},
    {&AppLocalizationsMessages::formsPage_tabMessages},
};
const char* const kTabIcons[4] = {"tune", "list", "translate", "chat_bubble"};
const CatalogueText kSaveAndClose{&AppLocalizationsMessages::fbFrame_saveAndClose};
const CatalogueText kDiscard{&AppLocalizationsMessages::fbFrame_discard};
const CatalogueText kDraftNotSaved{&AppLocalizationsMessages::fbDraft_notSaved};

// Opens a painter on the widget itself, which Qt allows only while that widget is being painted,
// so call it from the widget's paintEvent.
void fillBackground(QWidget* widget, const QColor& color) {
  QPainter p(widget);
  p.fillRect(widget->rect(), color);
}

}  // namespace

// The fifth value of the look is the shadow colour, for which FbBox gives up its bottom pixel row.
// The fixed size policy keeps the pill at the size of its icon and label, so a narrow bar shortens
// the title and not this button.
AccentSavePill::AccentSavePill(const FbTokens& tokens, std::function<void()> onTap, const QString& label,
                               QWidget* parent)
    : FbBox(Look{tokens.accent, Qt::transparent, 1, 999, tokens.accentTint}, std::move(onTap), parent) {
  auto* layout = row();
  layout->setContentsMargins(12, 7, 16, 7);
  layout->setSpacing(6);
  layout->addWidget(new FbIcon(QStringLiteral("check"), Qt::white, 18));
  auto* text = new FbElidedText(label, fbFont(14, QFont::Bold), Qt::white);
  layout->addWidget(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

FbAppBar::FbAppBar(const FbTokens& tokens, Props props, QWidget* parent)
    : QWidget(parent), _background(tokens.pageBackground) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(10);

  _back = new FbBox(FbBox::Look{tokens.surface, tokens.line, 1, 10}, std::move(props.onBack));
  // 40 less a margin of 10 on both sides leaves exactly the 20 pixels of the icon. The preview
  // button below uses the same sums.
  _back->setFixedSize(40, 40);
  _back->row()->setContentsMargins(10, 10, 10, 10);
  _back->row()->addWidget(new FbIcon(QStringLiteral("arrow_back"), tokens.text, 20));
  layout->addWidget(_back);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  _caption = new FbElidedText(kCaption.in(this).toUpper(), fbFont(10.5, QFont::Bold), tokens.mutedText);
  _title = new FbElidedText(props.title, fbFont(17, QFont::Bold), tokens.text);
  texts->addWidget(_caption);
  texts->addWidget(_title);
  // The only stretch in the row: the texts take the width the buttons leave, and a long title is
  // elided there.
  layout->addLayout(texts, 1);

  // Read once, for the fill, the border and the icon's colour. While the preview is hidden both
  // box colours are transparent, so FbBox draws no border and only the icon is seen.
  const bool showing = props.previewShowing;
  _preview = new FbBox(FbBox::Look{showing ? tokens.accentTint : QColor(Qt::transparent),
                                   showing ? tokens.accent : QColor(Qt::transparent), 1, 10},
                       std::move(props.onPreview));
  _preview->setFixedSize(40, 40);
  _preview->setToolTip(kPreviewTooltip.in(this));
  _preview->row()->setContentsMargins(10, 10, 10, 10);
  _preview->row()->addWidget(new FbIcon(QStringLiteral("visibility"), showing ? tokens.accent : tokens.text, 20));
  layout->addWidget(_preview);

  _save = new AccentSavePill(tokens, std::move(props.onSave), kSave.in(this));
  layout->addWidget(_save);
}

void FbAppBar::paintEvent(QPaintEvent*) { fillBackground(this, _background); }

// The width hint is ignored, so the equal stretch factors in FbTabBar give the tabs equal widths
// however long their labels are.
TabItem::TabItem(const FbTokens& tokens, TabEntry entry, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _tokens(tokens), _entry(std::move(entry)), _selected(selected), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setFixedHeight(56);
}

// Lays the item out by hand in its 56 pixels: icon from 8 to 28, label from 30 to 48, and the
// selected tab's marker in the last 3. In an item 100 wide the icon spans 40 to 60, the label 4 to
// 96 and the marker 36 to 64.
void TabItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = _selected ? _tokens.accent : _tokens.mutedText;
  material_symbols::paint(p, QRectF(width() / 2.0 - 10, 8, 20, 20), _entry.icon, color);
  const QFont font = fbFont(12, _selected ? QFont::Bold : QFont::Medium);
  p.setFont(font);
  p.setPen(color);
  const QRect labelRect(4, 30, width() - 8, 18);
  // Elided with the metrics of the font it is drawn in; the bold of the selected tab is wider, so
  // the same label may be cut sooner there.
  p.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine,
             QFontMetrics(font).elidedText(_entry.label, Qt::ElideRight, labelRect.width()));
  if (_selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(_tokens.accent);
    p.drawRoundedRect(QRectF(width() / 2.0 - 14, height() - 3, 28, 3), 1.5, 1.5);
  }
}

// Counts on release and only inside the item, so sliding off before letting go cancels the tap.
void TabItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

FbTabBar::FbTabBar(const FbTokens& tokens, int selectedIndex, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent), _tokens(tokens) {
  auto* layout = new QHBoxLayout(this);
  // The bottom margin of 1 leaves free the row where paintEvent draws the line; without it the
  // tabs would lie over that line.
  layout->setContentsMargins(8, 0, 8, 1);
  layout->setSpacing(0);
  for (int i = 0; i < 4; ++i) {
    // An index outside 0 to 3 leaves all four tabs unselected. The lambda takes copies of the
    // callback and of i, as it outlives this loop.
    auto* tab = new TabItem(tokens, TabEntry{QString::fromLatin1(kTabIcons[i]), kTabs[i].in(parent)}, i == selectedIndex,
                            [onTap, i] {
                              if (onTap) onTap(i);
                            });
    _tabs << tab;
    layout->addWidget(tab, 1);
  }
}

void FbTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), _tokens.pageBackground);
  p.fillRect(QRect(0, height() - 1, width(), 1), _tokens.line);
}

FbDraftNotice::FbDraftNotice(const FbTokens& tokens, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fbDraftNotice"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(16, 8, 16, 8);
  auto* box = new FbBox(FbBox::Look{tokens.amberTint, tokens.amber, 1, 12});
  auto* row = box->row();
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(10);
  // Held at the top so that the icon stays beside the first line when the text wraps.
  row->addWidget(new FbIcon(QStringLiteral("warning"), tokens.amber, 20), 0, Qt::AlignTop);
  _text = fbParagraph(kDraftNotSaved.in(parent), tokens.text);
  row->addWidget(_text, 1);
  outer->addWidget(box);
}

QString FbDraftNotice::text() const { return _text->text(); }

// The save button takes the width that the discard button leaves. An empty onDiscard gives a
// discard button at half opacity that ignores taps, as FbPillButton does for a missing callback.
FbBottomBar::FbBottomBar(const FbTokens& tokens, std::function<void()> onSaveAndClose, std::function<void()> onDiscard,
                         int bottomInset, QWidget* parent)
    : QWidget(parent), _tokens(tokens) {
  auto* layout = new QHBoxLayout(this);
  // An inset of 0 leaves 10 pixels under the buttons, 8 leaves 18, and 34 is capped at 22 and
  // leaves 32; a negative inset counts as 0.
  layout->setContentsMargins(16, 12, 16, spaceBelowButtons(bottomInset));
  layout->setSpacing(10);
  _save = new FbBox(FbBox::Look{tokens.accent, Qt::transparent, 1, 12, tokens.accentTint}, std::move(onSaveAndClose));
  _save->setFixedHeight(46);
  auto* row = _save->row();
  row->setContentsMargins(14, 0, 14, 0);
  // The equal stretches before and after keep the icon and label together in the middle.
  row->addStretch(1);
  row->addWidget(new FbIcon(QStringLiteral("save"), Qt::white, 18));
  row->addWidget(new FbElidedText(kSaveAndClose.in(parent), fbFont(14.5, QFont::Bold), Qt::white));
  row->addStretch(1);
  layout->addWidget(_save, 1);
  _discard = new FbPillButton(tokens, QStringLiteral("delete"), kDiscard.in(parent), tokens.mutedText, std::nullopt,
                              std::move(onDiscard));
  _discard->setFixedHeight(46);
  layout->addWidget(_discard);
}

void FbBottomBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), _tokens.surface);
  p.fillRect(QRect(0, 0, width(), 1), _tokens.line);
}
