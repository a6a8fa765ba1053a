/*
 * Builds three cards of the Setup tab entirely in their constructors: each one lays out its title,
 * labels and controls from the values it is handed and passes the caller's callbacks on to the
 * controls. A tap therefore travels from the control straight to the callback, and no method here
 * updates a card afterwards, so other values call for a new card. Two widgets also paint
 * themselves: the language row draws its separator line, and the QR view draws a matrix that it
 * encoded once at construction.
 */
#include "forms/views/setup_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <exception>

#include "accounts/form_languages.h"
#include "forms/forms_log.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/catalogue_text.h"
#include "ui/l10n/view_catalogue.h"

namespace {

// These constants hold pointers to message members, not text. The text is looked up by `in(this)`
// while a card is being built.
const CatalogueText kSetupTemplateTitle{&AppLocalizationsMessages::fbSetup_templateTitle};
const CatalogueText kCurrentTemplate{&AppLocalizationsMessages::fbSetup_currentTemplate};
const CatalogueText kSetupNewBlank{&AppLocalizationsMessages::fbSetup_newBlank};
const CatalogueText kSetupDelete{&AppLocalizationsMessages::fbSetup_delete};
const CatalogueText kLanguagesTitle{&AppLocalizationsMessages::fbSetup_languagesTitle};
const CatalogueText kQrTitle{&AppLocalizationsMessages::fbSetup_qrTitle};
const CatalogueText kQrSubtitle{&AppLocalizationsMessages::fbSetup_qrSubtitle};

// Makes an unparented label that wraps, for text that may need several lines; the layout it is
// added to gives it a parent. Plain text format keeps Qt from reading any markup in the string.
// The palette is changed on a copy, so it has to be set back on the label to take effect.
QLabel* mutedLines(const FbTokens& tokens, const QString& text, double size) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(fbFont(size));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, tokens.mutedText);
  label->setPalette(palette);
  return label;
}

}  // namespace

// ---- 01 template ----

TemplateCard::TemplateCard(const FbTokens& tokens, Props props, QWidget* parent) : FbCard(tokens, nullptr, 14, parent) {
  auto* layout = column();
  layout->setSpacing(12);
  layout->addWidget(new FbSectionTitle(tokens, QStringLiteral("01"), kSetupTemplateTitle.in(this),
                                       l10n::catalogueFor(this).fbSetup_templateSubtitle(), nullptr, this));
  // Without an id, or with one that matches no template, `current` is empty and the field shows
  // the same "new blank" text as the button below it.
  const std::optional<HealthFormTemplate> current = HealthFormTemplateSelection::byId(props.templates, props.templateId);
  _field = new FbField(tokens, kCurrentTemplate.in(this), current ? current->name : kSetupNewBlank.in(this),
                       QStringLiteral("assignment"), new FbIcon(QStringLiteral("expand_more"), tokens.mutedText, 20),
                       std::move(props.onPick), this);
  layout->addWidget(_field);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  _newBlank = new FbPillButton(tokens, QStringLiteral("note_add"), kSetupNewBlank.in(this), std::nullopt, std::nullopt,
                               std::move(props.onNewBlank), this);
  // The border is the accent colour at 34% opacity, while the label keeps the full accent.
  QColor deleteBorder = tokens.accent;
  deleteBorder.setAlphaF(0.34f);
  _delete = new FbPillButton(tokens, QStringLiteral("delete"), kSetupDelete.in(this), tokens.accent, deleteBorder,
                             std::move(props.onDelete), this);
  // Equal stretch factors let the two buttons share the spare width evenly.
  buttons->addWidget(_newBlank, 1);
  buttons->addWidget(_delete, 1);
  layout->addLayout(buttons);
}

// ---- 03 languages ----

LanguageRow::LanguageRow(const FbTokens& tokens, const QString& code, const QString& nativeName, bool enabled,
                         bool hairlineAbove, std::function<void(const QString&, bool)> onChanged, QWidget* parent)
    : QWidget(parent), _code(code), _line(tokens.line), _hairline(hairlineAbove) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 10, 0, 10);
  row->setSpacing(12);
  auto* codeBox = new FbBox(FbBox::Look{tokens.raisedSurface, tokens.line, 1, 8});
  codeBox->setFixedSize(36, 30);
  codeBox->row()->setContentsMargins(0, 0, 0, 0);
  auto* codeText = new FbElidedText(code.toUpper(), fbMono(12, QFont::Bold), tokens.text);
  codeBox->row()->addWidget(codeText, 0, Qt::AlignCenter);
  row->addWidget(codeBox);
  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  names->addWidget(new FbElidedText(nativeName, fbFont(14.5, QFont::Bold), tokens.text));
  names->addWidget(new FbElidedText(code, fbMono(11), tokens.mutedText));
  row->addLayout(names, 1);
  // `code` is captured as a copy because the parameter is a reference that may end with the
  // constructor call, while the switch can fire much later. The check lets a caller pass no
  // callback at all.
  _switch = new FbSwitch(tokens, enabled, [code, onChanged = std::move(onChanged)](bool value) {
    if (onChanged) onChanged(code, value);
  });
  row->addWidget(_switch);
}

// The line fills the top pixel row of this widget. The card stacks its rows with zero spacing, so
// it sits exactly on the boundary to the row above.
void LanguageRow::paintEvent(QPaintEvent*) {
  if (!_hairline) return;
  QPainter p(this);
  p.fillRect(QRectF(0, 0, width(), 1), _line);
}

LanguagesCard::LanguagesCard(const FbTokens& tokens, const OrderedMap<bool>& enabledLangs,
                             std::function<void(const QString&, bool)> onChanged, QWidget* parent)
    : FbCard(tokens, nullptr, 14, parent) {
  auto* layout = column();
  layout->setSpacing(0);
  layout->addWidget(new FbSectionTitle(
      tokens, QStringLiteral("03"), kLanguagesTitle.in(this),
      l10n::catalogueFor(this).fbSetup_languagesSubtitle(), nullptr,
      this));
  layout->addSpacing(6);
  // The language list decides which rows exist and in what order; the map is only looked up. A
  // code that is in the map but not in the list gets no row.
  for (const QString& code : FormLanguages::codes()) {
    const bool* on = enabledLangs.find(code);
    const QString* name = FormLanguages::nativeNames().find(code);
    // A code missing from the map counts as off, and one without a native name shows the code
    // itself. `_rows` is still empty for the first row, so only the later ones get a line above.
    // The callback is copied, not moved, because the next pass needs it again.
    auto* row = new LanguageRow(tokens, code, name ? *name : code, on && *on, !_rows.isEmpty(), onChanged, this);
    _rows << row;
    layout->addWidget(row);
  }
}

// ---- 04 patient QR ----

QrCodeView::QrCodeView(const FbTokens& tokens, const QString& text, int side, QWidget* parent)
    : QWidget(parent), _text(text), _border(tokens.line) {
  setFixedSize(side, side);
  setAccessibleName(l10n::catalogueFor(this).fbSetup_qrCodeName());
  // A refused text must not stop the card from being built: `_code` stays empty, `hasCode()` is
  // false and painting ends after the white box. Level L is the lowest QR error correction, which
  // needs the fewest modules for a given text and so leaves each one larger in a small box.
  try {
    _code = QrMatrix::encode(text, QrLevel::L);
  } catch (const std::exception& e) {
    // The id is the template's own; nothing of a patient is in it, but keep it out of the log anyway.
    qCWarning(lcForms) << "Patient QR not drawn:" << e.what();
  }
}

void QrCodeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(_border, 1));
  p.setBrush(Qt::white);
  // The half-pixel inset puts the centre line of the 1-pixel pen in the middle of the outermost
  // pixels. Without it the outer half of the border would fall outside the widget and be cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  if (!_code) return;
  // Module edges fall on rounded positions, so neighbours meet without gaps or overlaps.
  p.setRenderHint(QPainter::Antialiasing, false);
  // The drawing area is what the margin leaves on both sides: a 72-pixel view gives 72 - 20 = 52.
  const double span = std::min(width(), height()) - 2.0 * kMargin;
  const int n = _code->size();
  // Left or top edge of module `i`. With a span of 52 and 21 modules, edge(0) is 10, edge(1) about
  // 12.48 and edge(21) is 62, the far margin.
  const auto edge = [&](int i) { return kMargin + span * i / n; };
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kModuleColor));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (!_code->dark(x, y)) continue;
      // The right edge of one module is computed by the same expression as the left edge of the
      // next, so both round to the same pixel.
      p.drawRect(QRectF(QPointF(edge(x), edge(y)), QPointF(edge(x + 1), edge(y + 1))));
    }
  }
}

PatientQrCard::PatientQrCard(const FbTokens& tokens, const QString& payload, std::function<void()> onPrint,
                             QWidget* parent)
    : FbCard(tokens, nullptr, 14, parent) {
  auto* layout = column();
  layout->setSpacing(12);
  layout->addWidget(new FbSectionTitle(tokens, QStringLiteral("04"), kQrTitle.in(this), kQrSubtitle.in(this), nullptr, this));
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  _code = new QrCodeView(tokens, payload, kCodeSide, this);
  row->addWidget(_code);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  // The stretches above and below keep the two texts vertically centred beside the code.
  lines->addStretch(1);
  lines->addWidget(new FbElidedText(l10n::catalogueFor(this).fbSetup_qrLinked(), fbFont(14, QFont::Bold), tokens.text));
  lines->addWidget(mutedLines(tokens, l10n::catalogueFor(this).fbSetup_qrRefreshes(), 12.5));
  lines->addStretch(1);
  row->addLayout(lines, 1);
  _print = new IconChipButton(tokens, QStringLiteral("print"), std::move(onPrint), this);
  row->addWidget(_print, 0, Qt::AlignVCenter);
  layout->addLayout(row);
}
