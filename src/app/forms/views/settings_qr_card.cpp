/*
 * Builds the settings card that generates the hosted form and shows its QR code. setProps() stores
 * the properties, and rebuild() picks the content from two conditions: whether a form is selected
 * and whether there is an image address. The regenerate square and the picture's row are made once
 * and reused, while the lock box and the button rows are made anew. The square and the Generate
 * button both lead to generate(), which decides whether a generation may start. Tasks are started
 * and left to run, so their outcome reaches the card only as new properties.
 */
#include "forms/views/settings_qr_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "forms/form_address_policy.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kDocumentIcon{0xE873};  // description
constexpr SymbolIcon kPrintIcon{0xE8AD};     // print
constexpr SymbolIcon kOpenIcon{0xE89E};      // open_in_new

// A row of buttons, centred, 8 px apart.
QWidget* centredRow(const QList<QWidget*>& items, int top) {
  // The row is returned without a parent, so the caller has to place it in one. The equal
  // stretches at both ends keep the items in the middle, and the items become the row's children.
  auto* row = new QWidget();
  row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, top, 0, 0);
  line->setSpacing(8);
  line->addStretch(1);
  for (QWidget* item : items) {
    item->setParent(row);
    line->addWidget(item);
  }
  line->addStretch(1);
  return row;
}

// Lays out the rounded box on the raised surface that says why nothing can be generated.
class LockBox : public QWidget {
 public:
  LockBox(const QString& title, const QString& body) {
    setObjectName(QStringLiteral("qrLockBox"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(12);
    // Held at the top, so that the glyph stays beside the title when the texts wrap onto more
    // lines.
    line->addWidget(new SettingsGlyph({.icon = kLockIcon, .color = &KvTokens::mutedText, .size = 20}, this), 0,
                    Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    titleLabel = new KvLabel({.text = title, .fontSize = 13.5, .fontWeight = 600, .maxLines = 3}, this);
    bodyLabel = new KvLabel({.text = body, .fontSize = 13, .color = &KvTokens::mutedText, .maxLines = 4}, this);
    texts->addWidget(titleLabel);
    texts->addWidget(bodyLabel);
    line->addLayout(texts, 1);
  }
  KvLabel* titleLabel;
  KvLabel* bodyLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The pen is 1 px wide and centred on the path. Inset by half a pixel, the left edge runs at
    // 0.5 and covers exactly 0 to 1; at 0 half of it would fall outside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Colours are looked up at each paint rather than kept.
    const KvTokens& tokens = KvTokens::of(this);
    p.fillPath(box, tokens.raisedSurface);
    p.setPen(QPen(tokens.line, 1));
    p.drawPath(box);
  }
};

}  // namespace

// ---- the regenerate square ----

RegenerateSquare::RegenerateSquare(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("qrRegenerateButton"));
  setFixedSize(kSide, kSide);
  setCursor(Qt::PointingHandCursor);
  _ring = new KvSpinner({.color = &KvTokens::accent, .size = 16, .strokeWidth = 2}, this);
  // (32 - 16) / 2 = 8, so the ring takes the same 16 px square at (8, 8) in which paintEvent()
  // draws the refresh icon. Change both together.
  _ring->setGeometry((kSide - 16) / 2, (kSide - 16) / 2, 16, 16);
  _ring->hide();
  // The action is read at the time of the click, so it can be set or replaced after construction.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_action) _action();
  });
}

// Changes the look only: a click while busy still reaches the action, and the card's generate() is
// what withholds it.
void RegenerateSquare::setBusy(bool busy) {
  _busy = busy;
  _ring->setVisible(busy);
  // The icon is painted by the square itself, not by a child, so it needs a repaint to vanish or
  // return.
  update();
}

void RegenerateSquare::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KvTokens& tokens = KvTokens::of(this);
  QPainterPath square;
  square.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  if (underMouse() && _action) p.fillPath(square, kvWithOpacity(tokens.text, 0.05));
  p.setPen(QPen(tokens.line, 1));
  p.drawPath(square);
  // While busy the ring occupies this place.
  if (!_busy) material_symbols::paint(p, QRectF(8, 8, 16, 16), kRefreshIcon, tokens.mutedText, layoutDirection());
}

// ---- the first form's buttons ----

BuildActions::BuildActions(Props props, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qrBuildActions"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 16, 0, 0);
  line->setSpacing(8);
  line->addStretch(1);
  // Without a form, or while busy, the button is still shown but gets an empty callback, so
  // pressing it starts nothing.
  _generate = new PillButton({.label = l10n.settings_qr_generate(),
                              .icon = kDocumentIcon,
                              .onPressed = props.hasForm && !props.busy ? props.onGenerate : std::function<void()>(),
                              .variant = PillVariant::solid},
                             this);
  _generate->setObjectName(QStringLiteral("qrGenerateButton"));
  line->addWidget(_generate);
  // Depends on the form alone, so the preview stays available while a generation runs.
  if (props.hasForm) {
    _preview = new PillButton({.label = l10n.settings_health_forms_preview(),
                               .icon = kPreviewIcon,
                               .onPressed = props.onPreview,
                               .variant = PillVariant::ghost},
                              this);
    _preview->setObjectName(QStringLiteral("qrPreviewButton"));
    line->addWidget(_preview);
  }
  line->addStretch(1);
}

// ---- the card ----

SettingsQrCard::SettingsQrCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("settingsQrCard"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _card = new SettingsCard(SettingsCard::Props{}, this);
  layout->addWidget(_card);
  // Made without a parent; rebuild() hands it to the card as the trailing widget of the title.
  _regenerate = new RegenerateSquare();
  _regenerate->setAction([this] { generate(); });
  _image = new QrImageBox({});
  _imageRow = centredRow({_image}, 16);
  _imageRow->setObjectName(QStringLiteral("qrImageRow"));
  // Comes last because rebuild() uses the card, the square, the picture and its row without
  // checking them.
  rebuild();
}

void SettingsQrCard::setProps(Props props) {
  _props = std::move(props);
  rebuild();
}

void SettingsQrCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Placed under another window, the card may be in another language.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
}

// The checks are made against the properties at the time of the tap, whichever button it came from
// and however that button looked.
void SettingsQrCard::generate() {
  // Withheld, not failed: nothing to generate from, or a generation already runs.
  if (!_props.hasForm || _props.busy || !_props.onGenerate) return;
  detach(_props.onGenerate(), "QR card: generate");
}

// With neither form nor image the card shows the lock box and an idle Generate button; with a form
// only, Generate and Preview. With an image only it shows the lock box, the picture and Print;
// with both, the picture, Print and Preview. A form address adds the open button wherever there is
// a picture.
void SettingsQrCard::rebuild() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool hasForm = _props.hasForm;
  // An empty address counts as no image. The test also guards the dereference at the end of this
  // method.
  const bool hasImage = _props.qrImageUrl.has_value() && !_props.qrImageUrl->isEmpty();
  QList<QPointer<QWidget>> children;

  _regenerate->setBusy(_props.busy);
  _regenerate->setToolTip(hasForm ? l10n.settings_qr_regenerateTooltip() : l10n.settings_qr_readOnlyTooltip());

  _lock = nullptr;
  if (!hasForm) {
    _lock = new LockBox(l10n.settings_qr_lockTitle(), l10n.settings_qr_lockBody());
    children << _lock;
  }

  // Shared by the two places that can show a preview button. It captures only the card, so the
  // copies kept by the buttons outlive this call.
  const auto preview = [this] {
    if (_props.onPreview) _props.onPreview();
  };
  // All four are cleared before the branches below, so that the accessors do not give a button
  // left from the previous rebuild.
  _build = nullptr;
  _print = nullptr;
  _preview = nullptr;
  _openLive = nullptr;
  if (!hasImage) {
    _build = new BuildActions({.hasForm = hasForm, .busy = _props.busy, .onGenerate = [this] { generate(); },
                               .onPreview = preview},
                              _card);
    // Belongs to the build row and is null without a form. previewButton() thus gives the button
    // in use, whichever row holds it.
    _preview = _build->previewButton();
    children << QPointer<QWidget>(_build.data());
  }
  // The picture's row stays in the card, hidden while there is no picture, so that it is not
  // loaded again at every change.
  children << _imageRow;
  if (hasImage) {
    QList<QWidget*> buttons;
    // This button and the next two are made without a parent; centredRow() adopts them.
    _print = new PillButton({.label = l10n.settings_qr_print(),
                             .icon = kPrintIcon,
                             .onPressed =
                                 [this] {
                                   if (_props.onPrint) detach(_props.onPrint(), "QR card: print");
                                 },
                             .variant = PillVariant::solid});
    _print->setObjectName(QStringLiteral("qrPrintButton"));
    buttons << _print;
    if (hasForm) {
      _preview = new PillButton(
          {.label = l10n.settings_health_forms_preview(), .icon = kPreviewIcon, .onPressed = preview, .variant = PillVariant::ghost});
      _preview->setObjectName(QStringLiteral("qrPreviewButton"));
      buttons << _preview;
    }
    // Depends on the address alone: the latest form can be opened even when no template is
    // selected.
    if (_props.formUrl && !_props.formUrl->isEmpty()) {
      _openLive = new PillButton({.label = l10n.settings_qr_openLive(),
                                  .icon = kOpenIcon,
                                  .onPressed =
                                      [this] {
                                        if (_props.onOpenLiveForm) detach(_props.onOpenLiveForm(), "QR card: open live form");
                                      },
                                  .variant = PillVariant::ghost});
      _openLive->setObjectName(QStringLiteral("qrOpenLiveButton"));
      buttons << _openLive;
    }
    children << centredRow(buttons, 16);
  }

  _card->setProps(SettingsCard::Props{.number = QStringLiteral("06"),
                                      .title = l10n.settings_qr_title(),
                                      .trailing = _regenerate,
                                      .children = children});
  // Done only after the card has been handed the row. The constructor makes the row without a
  // parent, and Qt would open such a widget as a window of its own if it were shown.
  _imageRow->setVisible(hasImage);
  if (hasImage) {
    // The check goes in before the address, so that the new address meets the current rule.
    _image->setAddressCheck(_props.imageAddressAllowed ? _props.imageAddressAllowed
                                                       : qr_image::AddressCheck([](const QString& address) {
                                                           return FormAddressPolicy::allows(address);
                                                         }));
    _image->setAddress(*_props.qrImageUrl);
  }
}
