/*
 * Builds the scrolling detail page of a recording from a Props value that the caller fills.
 * RecordingDetailContent splits those props among the patient header, the regenerate controls and
 * a column of collapsible sections. Each section gets either ready-made content, which it then
 * owns, or a text that it turns into a view itself. No section opens or closes itself: a click on
 * its header runs a callback, and the new state appears when the page is built again with other
 * props. Summary HTML goes through a text view whose document refuses to load resources and which
 * grows to its full height, so that only the page scrolls.
 */
#include "recordings/views/recording_detail_sections.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include "base/text/text_fmt.h"
#include "odontogram/views/odontogram_overview_section.h"
#include "recordings/views/audio_panel.h"
#include "recordings/views/highlighted_transcript_text.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/glyph_view.h"
#include "ui/theme/symbol_icons.h"
#include "ui/widgets/kept_notice.h"

namespace {

constexpr SymbolIcon kMoreIcon{0xE5D4};         // more_vert
constexpr SymbolIcon kMonitorIcon{0xEF5B};      // monitor_heart
constexpr SymbolIcon kExpandLess{0xE5CE};       // expand_less
constexpr SymbolIcon kExpandMore{0xE5CF};       // expand_more
// Shared by the summary, the plain transcript and the highlighted transcript, so a transcript
// keeps its text size when marks appear or go.
constexpr double kBodyLarge = 16;

// The text format is fixed to plain, so a patient name or transcript containing "<b>" shows those
// characters instead of being read as markup. Parent may be null when the label is handed to a
// layout or a DetailSection, which then adopts it.
QLabel* textLabel(const QString& text, double size, int weight, bool italic, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont font = TextStyle{.fontSize = size, .fontWeight = weight}.font(label->font());
  font.setItalic(italic);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setText(text);
  return label;
}

// Installs the column as the box's own layout, so call it once per widget. The margins are zeroed
// because a layout otherwise takes them from the style; callers that want some set them
// afterwards.
QVBoxLayout* columnIn(QWidget* box, int spacing) {
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

// The header of a section: the whole row toggles.
class SectionHeader : public QWidget {
 public:
  // The arrow is fixed at construction from `open`; the header never flips it after a click. It
  // changes when the section is built anew with the other state.
  SectionHeader(const QString& title, bool open, std::function<void()> onToggle, QWidget* parent)
      : QWidget(parent), _onToggle(std::move(onToggle)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    const KvTokens& t = KvTokens::of(parent);
    row->addWidget(textLabel(title, 18, 600, false, t.text, this), 1);
    row->addWidget(new GlyphView(open ? kExpandLess : kExpandMore, t.mutedText, 24, this));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release and only inside the row, so a user who pressed by mistake can drag off the
    // header to cancel. Other buttons do nothing, and a section without a toggle callback ignores
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onToggle) {
      // The page rebuilds on a later turn, so this header may go right after.
      _onToggle();
    }
  }

 private:
  std::function<void()> _onToggle;
};

// A document that loads nothing: no file, no resource of the application, no data address.
class InertTextDocument : public QTextDocument {
 public:
  // Overriding the document, not just the view, matters: the stock QTextDocument passes resource
  // requests on to its parent and can open local files itself. This override never calls the base,
  // so neither path is reached.
  explicit InertTextDocument(QObject* parent) : QTextDocument(parent) {}
  // Counts requests, not distinct addresses: the same image asked for twice adds two.
  int refused = 0;

 protected:
  QVariant loadResource(int type, const QUrl&) override {
    ++refused;
    // Style sheets and other non-image resources get an invalid QVariant, which the document
    // treats as not found.
    if (type != QTextDocument::ImageResource) return {};
    // An empty image would make the image loader try the name as a file of its own.
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::transparent);
    return pixel;
  }
};

}  // namespace

// ---- SummaryHtmlView ----

SummaryHtmlView::SummaryHtmlView(QWidget* parent) : QTextBrowser(parent) {
  // Must come before the other document settings: the margin set below belongs to the document
  // installed here. The view is the document's parent and so deletes it.
  setDocument(new InertTextDocument(this));
  setReadOnly(true);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  // Selectable, but links are plain text: nothing to click, nothing to follow.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  // Both scroll bars stay off because the page around the view does the scrolling. The view must
  // therefore always be as tall as its text, which resizeEvent sees to; text beyond its height
  // would be out of reach.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  document()->setDocumentMargin(0);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
}

// Covers requests made to the browser itself rather than to its document. These are not included
// in refusedResources().
QVariant SummaryHtmlView::loadResource(int, const QUrl&) { return {}; }

// InertTextDocument has no Q_OBJECT macro, hence dynamic_cast instead of qobject_cast. The result
// is 0 if another document has been set on the view since.
int SummaryHtmlView::refusedResources() const {
  const auto* inert = dynamic_cast<const InertTextDocument*>(document());
  return inert ? inert->refused : 0;
}

// The order counts: a default style sheet applies only to HTML inserted after it was set, so the
// font and style sheet come before setHtml. The closing updateGeometry makes the parent layout ask
// for the size again, since the new text may need another height.
void SummaryHtmlView::setSummaryHtml(const QString& html, double fontSize) {
  QFont font = TextStyle{.fontSize = fontSize}.font(this->font());
  document()->setDefaultFont(font);
  document()->setDefaultStyleSheet(QStringLiteral("body { margin: 0; padding: 0; line-height: 135%; }"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, KvTokens::of(this).text);
  setPalette(palette);
  setHtml(text_fmt::normalizeHtmlInline(html));
  updateGeometry();
}

// Lays the document out at the given width, reads the height and puts the old text width back, so
// measuring leaves the visible layout as it was. The height is rounded up, 50.2 to 51, so the last
// line is not clipped.
int SummaryHtmlView::heightForWidth(int width) const {
  QTextDocument* doc = document();
  const qreal saved = doc->textWidth();
  doc->setTextWidth(width);
  const int height = int(std::ceil(doc->size().height()));
  doc->setTextWidth(saved);
  return height;
}

// Before the view has a width, 400 stands in for it, because the height of wrapped text cannot be
// worked out without one.
QSize SummaryHtmlView::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }
QSize SummaryHtmlView::minimumSizeHint() const { return {100, heightForWidth(width() > 0 ? width() : 400)}; }

// A narrower view wraps into more lines and needs more height, so the minimum height follows each
// change of width. Setting it only when it differs keeps the resize and the layout pass it causes
// from chasing each other.
void SummaryHtmlView::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  const int height = heightForWidth(width());
  if (minimumHeight() != height) setMinimumHeight(height);
}

// ---- DetailSection ----

DetailSection::DetailSection(Props props, QWidget* parent) : QWidget(parent), _open(props.open) {
  auto* column = columnIn(this, 0);
  // One pixel on each side stays free for the rounded border that paintEvent draws, which the
  // header and box would otherwise cover.
  column->setContentsMargins(1, 1, 1, 1);
  _header = new SectionHeader(props.title, props.open, props.onToggle, this);
  column->addWidget(_header);
  // A closed section consists of its header alone. Content passed in regardless is deleted here,
  // since the section has taken ownership and nothing else would free it; the caller must not keep
  // a pointer to it.
  if (!props.open) {
    delete props.content;
    return;
  }
  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dp = divider->palette();
  QColor line = AppTheme::of(this).colorScheme.outlineVariant;
  line.setAlphaF(0.5);
  dp.setColor(QPalette::Window, line);
  divider->setPalette(dp);
  column->addWidget(divider);

  auto* box = new QWidget(this);
  auto* inner = columnIn(box, 0);
  inner->setContentsMargins(16, 12, 16, 12);
  // Ready-made content wins over text, and text over the placeholder. Only a text that is not set
  // at all gives the "not available" line; one that is set but empty shows as an empty view.
  if (props.content) {
    props.content->setParent(box);
    inner->addWidget(props.content);
    _body = props.content;
  } else if (!props.text) {
    _placeholder = l10n::catalogueFor(this).recordings_page_notAvailable(props.title);
    _body = textLabel(_placeholder, 14, 400, true, KvTokens::of(this).mutedText, box);
    inner->addWidget(_body);
  } else if (props.html) {
    auto* view = new SummaryHtmlView(box);
    view->setSummaryHtml(*props.text, kBodyLarge);
    inner->addWidget(view);
    _body = view;
  } else {
    QLabel* label = textLabel(*props.text, kBodyLarge, 400, false, KvTokens::of(this).text, box);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    inner->addWidget(label);
    _body = label;
  }
  column->addWidget(box);
}

void DetailSection::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor border = AppTheme::of(this).colorScheme.outlineVariant;
  border.setAlphaF(0.5);
  p.setPen(QPen(border, 1));
  p.setBrush(KvTokens::of(this).surface);
  // A one-pixel pen is centred on its path, so the half-pixel inset puts the border on whole
  // pixels. For a 100 by 40 section the path runs from 0.5 to 99.5 and from 0.5 to 39.5, and the
  // outer edge is not cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- RecordingDetailAppBar ----

RecordingDetailAppBar::RecordingDetailAppBar(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(8);
  if (_props.onBack) row->addWidget(new KvIconButton({.icon = kBackIcon, .onTap = _props.onBack, .size = 40}, this));
  _title = textLabel(_props.title, 20, 600, false, KvTokens::of(this).text, this);
  // The bar has a fixed height, so a long title must stay on one line instead of wrapping out of
  // it.
  _title->setWordWrap(false);
  row->addWidget(_title, 1);
  _menuButton = new KvIconButton({.icon = kMoreIcon, .onTap = [this] { openMenu(); }, .size = 40}, this);
  row->addWidget(_menuButton);
}

QString RecordingDetailAppBar::title() const { return _title->text(); }

// Builds a fresh menu on each call from the props kept in the bar, in the language and colours
// current at that moment. The previous menu is released through deleteLater, so it may still be
// finishing an event of its own.
QMenu* RecordingDetailAppBar::buildMenu() {
  if (_menu) _menu->deleteLater();
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* menu = new QMenu(this);
  // The menu deletes itself once closed; a caller must not go on using the returned pointer after
  // that.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QColor muted = KvTokens::of(this).mutedText;
  const QIcon pdf = material_symbols::icon(QStringLiteral("picture_as_pdf"), KvTokens::of(this).text, muted);
  auto add = [&](const QString& text, const QIcon& icon, bool enabled, const std::function<void()>& run) {
    QAction* action = menu->addAction(icon, text);
    action->setEnabled(enabled);
    // The lambda captures its own copy of the callback, because `run` is only a reference
    // parameter of `add`. An empty callback leaves an entry that does nothing.
    connect(action, &QAction::triggered, this, [run] {
      if (run) run();
    });
    return action;
  };
  add(l10n.recordings_page_exportSummaryPdf(), pdf, _props.hasSummary, _props.onExportSummary);
  add(l10n.recordings_page_exportTranscriptPdf(), pdf, _props.hasTranscript, _props.onExportTranscript);
  menu->addSeparator();
  const QColor red(KvButton::kDestructive);
  add(l10n.recordings_page_deleteRecording(), material_symbols::icon(QStringLiteral("delete"), red, muted), true,
      _props.onDelete);
  _menu = menu;
  return menu;
}

void RecordingDetailAppBar::openMenu() {
  QMenu* menu = buildMenu();
  // Lines the menu up with the button's outer edge so that it opens towards the middle of the bar.
  // Left to right, with a button 40 wide and a menu 200 wide, it starts at 39 - 200 = -161 from
  // the button's left edge. Right to left the row is mirrored, and the menu starts at the left
  // edge itself.
  const QPoint at = layoutDirection() == Qt::RightToLeft
                        ? _menuButton->rect().bottomLeft()
                        : _menuButton->rect().bottomRight() - QPoint(menu->sizeHint().width(), 0);
  menu->popup(_menuButton->mapToGlobal(at));
}

// ---- RecordingDetailPatientHeader ----

RecordingDetailPatientHeader::RecordingDetailPatientHeader(Props props, QWidget* parent) : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const KvTokens& t = KvTokens::of(this);
  auto* column = columnIn(this, 8);
  auto* first = new QHBoxLayout();
  _name = textLabel(l10n.recordings_page_patientHeader(props.patientName), 22, 700, false, t.text, this);
  first->addWidget(_name, 1);
  _edit = new KvIconButton(
      {.icon = kEditIcon, .onTap = props.onPickPatient, .size = 40, .tooltip = l10n.recordings_page_editPatient()}, this);
  first->addWidget(_edit);
  column->addLayout(first);

  auto* second = new QHBoxLayout();
  second->setSpacing(12);
  _odontogram = new KvButton(
      {.label = l10n.recordings_page_odontogram(), .icon = kMonitorIcon, .onPressed = props.onOpenOdontogram, .primary = true},
      this);
  second->addWidget(_odontogram);
  // Without a handler for the odontogram, the hint beside the button tells the user to select a
  // patient first. The absence of the callback is the only signal; the patient name is not
  // examined.
  if (!props.onOpenOdontogram) {
    _hint = textLabel(l10n.recordings_page_selectPatientFirst(), 14, 400, true, t.mutedText, this);
    second->addWidget(_hint);
  }
  second->addStretch(1);
  column->addLayout(second);

  _date = textLabel(props.dateLine, 14, 600, false, t.text, this);
  column->addWidget(_date);
}

QString RecordingDetailPatientHeader::nameText() const { return _name->text(); }
QString RecordingDetailPatientHeader::dateText() const { return _date->text(); }

// ---- RegenerateSummaryButton ----

RegenerateSummaryButton::RegenerateSummaryButton(Props props, QWidget* parent) : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* column = columnIn(this, 4);
  // A template is demanded only when both flags are set. SummaryConfigSection sets both, so there
  // a missing template id withholds the action; the lone developer button sets neither and works
  // without a template.
  const bool needsTemplate = props.insideConfiguration && props.journalMode && !props.selectedTemplateId;
  const bool enabled = !props.regenerating && !needsTemplate;
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  if (props.regenerating) row->addWidget(new KvSpinner({.size = 16, .strokeWidth = 2}, this));
  // While a run is under way or a template is still needed, the button receives an empty handler,
  // so it cannot start a second run. The spinner in front then takes the place of the refresh
  // icon.
  _button = new KvButton({.label = l10n.recordings_page_regenerate(),
                          .icon = props.regenerating ? SymbolIcon{} : kRefreshIcon,
                          .onPressed = enabled ? props.onRegenerate : std::function<void()>()},
                         this);
  row->addWidget(_button);
  row->addStretch(1);
  column->addLayout(row);
  column->addWidget(textLabel(l10n.recordings_page_regenerateHint(), 12, 400, true, KvTokens::of(this).mutedText, this));
}

// ---- SummaryConfigSection ----

SummaryConfigSection::SummaryConfigSection(Props props, QWidget* parent) : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const KvTokens& t = KvTokens::of(this);
  auto* column = columnIn(this, 8);
  // Loading takes precedence over an error, so a retry shows the spinner even if the old error is
  // still set. The regenerate button at the end is added in all three states.
  if (props.loading) {
    _showsLoading = true;
    auto* row = new QHBoxLayout();
    row->addWidget(new KvSpinner({.size = 20, .strokeWidth = 2}, this));
    row->addWidget(textLabel(l10n.recordings_page_fetchingTemplates(), 14, 400, false, t.mutedText, this), 1);
    column->addLayout(row);
  } else if (props.error) {
    column->addWidget(textLabel(*props.error, 14, 400, false, AppTheme::of(this).colorScheme.error, this));
    _retry = new KvButton({.label = l10n.recordings_page_retry(), .icon = kRefreshIcon, .onPressed = props.onRetry, .small = true},
                          this);
    column->addWidget(_retry, 0, Qt::AlignLeading);
  } else {
    column->addWidget(textLabel(l10n.recordings_page_template(), 12, 600, false, t.mutedText, this));
    _box = new QComboBox(this);
    _box->setPlaceholderText(l10n.recordings_page_selectTemplate());
    // The "none" row carries an invalid QVariant, which tells it apart from a template's id. It is
    // always row 0, so the search below starts at 1.
    _box->addItem(l10n.recordings_page_none(), QVariant());
    for (const TolbekTemplate& tpl : props.templates) _box->addItem(tpl.name, tpl.id);
    // Index -1 shows the placeholder. It remains when no template is selected and also when the
    // selected id is not in the list, so row 0 is never preselected.
    int current = -1;
    if (props.selectedTemplateId) {
      for (int i = 1; i < _box->count(); ++i) {
        if (_box->itemData(i).toString() == *props.selectedTemplateId) current = i;
      }
    }
    _box->setCurrentIndex(current);
    _box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // `activated` fires only for a choice made by the user, so the setCurrentIndex above does not
    // report back. Picking row 0 passes nullopt, picking row 2 the id of the second template.
    connect(_box, &QComboBox::activated, this, [box = _box, select = props.onSelectTemplate](int index) {
      if (!select) return;
      const QVariant id = box->itemData(index);
      select(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    column->addWidget(_box);

    _text = new KvTextInput({.label = l10n.recordings_page_templateText(), .controller = props.editor, .maxLines = 12}, this);
    _text->setEnabled(props.selectedTemplateId.has_value());
    _text->setMaximumHeight(300);
    if (props.editor && props.onTextChanged) {
      // Only what the user types counts: the page also puts a template's text into the editor.
      QPointer<QWidget> editor = _text->editor();
      // The input field is the connection's context, so the connection ends with the field. The
      // controller comes from the caller and can be given to the next build of this section
      // without reporting each keystroke twice.
      connect(props.editor, &KvTextController::textChanged, _text, [changed = props.onTextChanged, editor](const QString& text) {
        if (editor && editor->hasFocus()) changed(text);
      });
    }
    column->addWidget(_text);
    column->addWidget(textLabel(l10n.recordings_page_templateTextHelp(), 12, 400, false, t.mutedText, this));
    _reset = new KvButton(
        {.label = l10n.recordings_page_resetTemplateText(), .icon = kRestartIcon, .onPressed = props.onReset, .small = true},
        this);
    column->addWidget(_reset, 0, Qt::AlignTrailing);
  }
  column->addSpacing(8);
  // Both flags are fixed to true because RecordingDetailContent creates this section only in
  // journal mode.
  _regenerate = new RegenerateSummaryButton({.insideConfiguration = true,
                                             .journalMode = true,
                                             .regenerating = props.regenerating,
                                             .selectedTemplateId = props.selectedTemplateId,
                                             .onRegenerate = props.onRegenerate},
                                            this);
  column->addWidget(_regenerate);
}

// ---- RecordingDetailContent ----

RecordingDetailContent::RecordingDetailContent(Props props, QWidget* parent) : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* outer = columnIn(this, 0);
  _scroll = new QScrollArea(this);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(_scroll);

  // Built inside the scroll area, so its sections find the window's theme and language from the start.
  auto* column = new QWidget(_scroll->viewport());
  column->setAutoFillBackground(false);
  auto* layout = columnIn(column, 0);
  layout->setContentsMargins(16, 16, 16, 16);

  // The header props are moved out here and must not be read further down.
  _header = new RecordingDetailPatientHeader(std::move(props.header), column);
  layout->addWidget(_header);
  layout->addSpacing(24);

  if (props.journalMode) {
    // The form exists only while its section is open. Moving props.config is fine because the
    // other reader, the developer branch below, cannot run in the same build.
    _configView = props.configOpen ? new SummaryConfigSection(std::move(props.config), column) : nullptr;
    _config = new DetailSection({.title = l10n.recordings_page_summaryConfiguration(),
                                 .content = _configView,
                                 .open = props.configOpen,
                                 .onToggle = props.onToggleConfig},
                                column);
    layout->addWidget(_config);
    layout->addSpacing(16);
  } else if (props.developerMode) {
    _loneRegenerate = new RegenerateSummaryButton({.insideConfiguration = false,
                                                   .journalMode = false,
                                                   .regenerating = props.config.regenerating,
                                                   .selectedTemplateId = props.config.selectedTemplateId,
                                                   .onRegenerate = props.config.onRegenerate},
                                                  column);
    layout->addWidget(_loneRegenerate);
    layout->addSpacing(16);
  }

  _summary = new DetailSection({.title = l10n.recordings_page_summary(),
                                .text = props.summary,
                                .open = props.summaryOpen,
                                .onToggle = props.onToggleSummary,
                                .html = true},
                               column);
  // The body is an HTML view only when the section is open and a summary is set. For the
  // placeholder label the cast gives null, so users of _summaryView must check it.
  _summaryView = qobject_cast<SummaryHtmlView*>(_summary->body());
  layout->addWidget(_summary);
  layout->addSpacing(16);

  // A missing, empty or whitespace-only transcript drops the marks section altogether, while the
  // transcript section further down is still shown.
  if (!props.transcript.value_or(QString()).trimmed().isEmpty()) {
    QWidget* marksView = nullptr;
    if (props.marksOpen) {
      if (!props.visibleMarks.isEmpty()) {
        // Created without a parent: the DetailSection below, or the notice wrapper, adopts it.
        _overview = new OdontogramOverviewSection({.marks = props.visibleMarks,
                                                   .onMarkTap = props.onMarkTap,
                                                   .selectedMarkKey = props.selectedMarkKey,
                                                   .onRemove = props.onDismissMark,
                                                   .onSave = props.onSaveMarks,
                                                   .onOpenChart = nullptr,
                                                   .savedMarkKeys = props.savedMarkKeys});
        marksView = _overview;
      } else {
        marksView = textLabel(l10n.recordings_page_noOdontogramFindings(), 14, 400, true, KvTokens::of(this).mutedText, nullptr);
      }
      // The notice goes above either view, the marks or the "no findings" line, so it also appears
      // when there are no visible marks. The wrapper then replaces marksView as the section's
      // content.
      if (!props.marksKeptForNoAccount.isEmpty()) {
        // Above the marks: dismissals stored under a key no account reads.
        auto* withNotice = new QWidget;
        auto* stack = new QVBoxLayout(withNotice);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(12);
        stack->addWidget(kept_notice::make(
            {l10n.keptRecords_chartMarksForNoAccount(kept_notice::places(props.marksKeptForNoAccount))},
            QStringLiteral("chartMarksKeptNotice"), withNotice));
        stack->addWidget(marksView);
        marksView = withNotice;
      }
    }
    _marks = new DetailSection({.title = l10n.recordings_page_odontogramOverview(),
                                .content = marksView,
                                .open = props.marksOpen,
                                .onToggle = props.onToggleMarks},
                               column);
    layout->addWidget(_marks);
    layout->addSpacing(16);
  }

  QWidget* transcriptView = nullptr;
  // hasMarks decides here, not visibleMarks, so the highlighted view is also used when the visible
  // list is empty. In the other cases transcriptView stays null and DetailSection shows the plain
  // text or its placeholder.
  if (props.transcriptOpen && props.hasMarks && props.transcript) {
    _highlighted = new HighlightedTranscriptText({.text = *props.transcript,
                                                  .marks = props.visibleMarks,
                                                  .selectedKey = props.selectedMarkKey,
                                                  .anchorKey = props.anchorKey,
                                                  .style = TextStyle{.fontSize = kBodyLarge}});
    transcriptView = _highlighted;
  }
  _transcript = new DetailSection({.title = l10n.recordings_page_transcript(),
                                   .text = props.transcript,
                                   .content = transcriptView,
                                   .open = props.transcriptOpen,
                                   .onToggle = props.onToggleTranscript},
                                  column);
  layout->addWidget(_transcript);
  layout->addSpacing(16);

  QWidget* player = nullptr;
  // The panel is built only for an open section with an audio source. With the section open but no
  // source, content and text are both unset, so DetailSection shows its "not available" line.
  if (props.audioOpen && props.audio) {
    auto* panel = new AudioPanel;
    panel->bindTo(props.audio);
    player = panel;
  }
  _audio = new DetailSection({.title = l10n.recordings_page_audioRecording(),
                              .content = player,
                              .open = props.audioOpen,
                              .onToggle = props.onToggleAudio},
                             column);
  layout->addWidget(_audio);
  // The resizable scroll area stretches the column to at least the viewport's height; the stretch
  // takes up the spare room so that short pages keep their sections at the top.
  layout->addStretch(1);
  // Comes last because QScrollArea expects the widget's layout to be in place when it is handed
  // over. The scroll area owns the column from here on.
  _scroll->setWidget(column);
}
