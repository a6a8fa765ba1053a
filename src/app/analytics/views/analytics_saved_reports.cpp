/*
 * Shows the user's saved reports as a grid of cards under a prompt bar and keeps that grid in step
 * with a stream. Each list that arrives builds a whole new grid and swaps it into one slot, so
 * nothing here edits a grid in place. A delete click passes from the card through the grid to the
 * tab, each adding its own link of the callback, and ends in the function given to the tab. Cards
 * choose their body at once but build the rest when first polished, then report a new size, which
 * makes the grid measure and place its items again.
 */
#include "analytics/views/analytics_saved_reports.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "analytics/analytics_log.h"
#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_chart_painters.h"
#include "analytics/views/analytics_chart_renderer.h"
#include "analytics/views/analytics_chart_views.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "analytics/views/analytics_report_states.h"
#include "base/text/bidi_text.h"
#include "base/text/date_fmt.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/glyph_view.h"
#include "ui/widgets/view_helpers.h"

namespace {

// A bare icon button in the muted colour, at least 28 × 28, with no padding of its own.
class DeleteButton : public QAbstractButton {
 public:
  DeleteButton(QString tooltip, std::function<void()> onTap, QWidget* parent = nullptr) : QAbstractButton(parent) {
    setFixedSize(SavedReportCard::kDeleteSize, SavedReportCard::kDeleteSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
      if (onTap) onTap();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
    // The disc behind the glyph depends on the pointer, so the enter and leave handlers below ask
    // for a repaint; without them it would lag behind the hover state.
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.subtle);
      p.drawEllipse(QRectF(rect()));
    }
    const double glyph = 17;
    const QRectF box((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph);
    material_symbols::paint(p, box, SavedReportCard::kDeleteIcon, t.muted, layoutDirection());
  }
  void enterEvent(QEnterEvent* event) override {
    update();
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    update();
    QAbstractButton::leaveEvent(event);
  }
};

// The height an item wants at the given width. An item that does not trade width for height, such
// as the new-report tile, answers with its size hint instead.
int itemHeight(const QWidget* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

}  // namespace

// ---- saved report card ----

SavedReportCard::SavedReportCard(SavedReport report, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), _report(std::move(report)), _onDelete(std::move(onDelete)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const AiChartSpec& answer = _report.chartSpec;
  // The order of the tests matters: a spec that yields a preview gets mini bars whatever its type
  // says, and the chart renderer takes whatever neither test claims.
  if (const std::optional<AnalyticsChartPreview> preview = analyticsChartPreviewFromSpec(answer)) {
    _bodyKind = Body::miniBars;
    _body = new AnalyticsMiniBars(preview->values, preview->labels, QColor::fromRgba(kBarColor));
  } else if (answer.chartType == u"text") {
    _bodyKind = Body::text;
    _body = kvWrapping(new KvLabel({.text = answer.explanation.value_or(QString()),
                         .fontSize = 12,
                         .color = &KvTokens::text,
                         .maxLines = 6,
                         .lineHeight = 1.5}));
  } else {
    _bodyKind = Body::chart;
    _body = new AnalyticsChartRenderer(answer);
  }
  // Held by the card until it is placed in the card's column.
  _body->setParent(this);
  // An explicit hide keeps the body from appearing with the card at its top left corner while no
  // layout places it. It also lasts through the move into the column, so build() has to show the
  // body again.
  _body->hide();
}

// Building waits for the polish event and runs once: build() sets _title, and a set _title blocks
// a second run that would add a second layout. Until then the title, date line and delete button
// are null.
bool SavedReportCard::event(QEvent* event) {
  if (event->type() == QEvent::Polish && _title == nullptr) build();
  return QWidget::event(event);
}

void SavedReportCard::build() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* inner = new QWidget();
  QVBoxLayout* column = bareColumn(inner, 0);
  auto* head = new QHBoxLayout();
  head->setSpacing(10);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  const QString heading = _report.query.isEmpty() ? _report.chartSpec.title : _report.query;
  _title = kvWrapping(new KvLabel({.text = heading,
                        .fontSize = 15,
                        .fontWeight = 700,
                        .letterSpacing = -0.2,
                        .color = &KvTokens::text,
                        .maxLines = 2,
                        .lineHeight = 1.3}));
  texts->addWidget(_title);
  // The date is isolated so that its digits and dashes keep their order inside a right-to-left
  // sentence.
  _dateLine = kvWrapping(new KvLabel({.text = l10n.analytics_savedOn(bidi_text::isolated(date_fmt::ymdLocal(_report.savedAt))),
                                    .fontSize = 12,
                                    .color = &KvTokens::mutedText}));
  texts->addWidget(_dateLine);
  head->addLayout(texts, 1);
  _delete = new DeleteButton(l10n.analytics_savedDelete(), [this] {
    // The call runs on a local copy, because it may lead to the card being destroyed, and the
    // function must outlive its own call. Nothing of the card is touched afterwards.
    const std::function<void()> onDelete = _onDelete;
    if (onDelete) onDelete();
  });
  head->addWidget(_delete, 0, Qt::AlignTop);
  column->addLayout(head);
  column->addSpacing(16);
  column->addWidget(_body);
  _body->show();
  QVBoxLayout* outer = bareColumn(this, 0);
  outer->addWidget(new AnalyticsSurfaceCard(inner, {QMargins(24, 24, 24, 24), {}}));
  // The grid measured the card before it had content.
  updateGeometry();
}

// ---- new report tile ----

NewReportTile::NewReportTile(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // Hover tracking makes Qt repaint the tile when the pointer enters or leaves; paintEvent reads
  // underMouse() and the tile has no enter or leave handlers of its own.
  setAttribute(Qt::WA_Hover);
}

QString NewReportTile::text() const { return l10n::catalogueFor(this).analytics_savedNewReport(); }

void NewReportTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  if (underMouse() || _pressed) {
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), DashedRRectPainter::kRadius, DashedRRectPainter::kRadius);
    p.fillPath(box, t.subtle);
  }
  DashedRRectPainter(t.border).paint(p, QSizeF(size()));

  const QFont font = kv_paint::font(this, 13.5, 600);
  const QFontMetricsF metrics(font);
  // Leaves 16 px free at either side, the same 16 the lines are drawn at; a tile narrower than 32
  // px gets zero rather than a negative width.
  const double textWidth = std::max(0.0, width() - 32.0);
  // The text on at most two lines, the second cut with an ellipsis.
  QStringList lines;
  QString rest = text();
  // Text that fits becomes one line. Otherwise the cut moves back from space to space until the
  // part before it fits, and the second pass takes all that remains. If "New report" is too wide
  // but "New" fits, the cut goes from 10 to 3 and the lines are "New" and "report".
  while (!rest.isEmpty() && lines.size() < 2) {
    if (lines.size() == 1 || metrics.horizontalAdvance(rest) <= textWidth) {
      lines.append(metrics.elidedText(rest, Qt::ElideRight, textWidth));
      break;
    }
    qsizetype cut = rest.size();
    while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > textWidth) cut = rest.lastIndexOf(u' ', cut - 1);
    // The first word alone is too wide, so there is no space to break at. The whole text then goes
    // on one shortened line, and the empty rest ends the loop.
    if (cut <= 0) cut = rest.size();
    lines.append(metrics.elidedText(rest.left(cut), Qt::ElideRight, textWidth));
    rest = rest.mid(cut).trimmed();
  }
  const double icon = 28;
  // Icon, 10 px gap and lines are centred as one block. With two lines of 18 px it is 28 + 10 + 36
  // = 74 px high, so in the 200 px tile it starts at 63.
  const double blockHeight = icon + 10 + lines.size() * metrics.height();
  double y = (height() - blockHeight) / 2;
  material_symbols::paint(p, QRectF((width() - icon) / 2, y, icon, icon), kIcon, t.accent, layoutDirection());
  y += icon + 10;
  p.setFont(font);
  p.setPen(t.muted);
  for (const QString& line : lines) {
    // Not clipped to the line: a fallback font (Arabic) reaches further below the base line.
    p.drawText(QRectF(16, y, textWidth, metrics.height()),
               int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip), line);
    y += metrics.height();
  }
}

void NewReportTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  _pressed = true;
  update();
  event->accept();
}

// A press that began here counts as a tap if the pointer is still inside at release; dragging off
// cancels it. The pressed state is cleared before the callback runs, since the callback may
// destroy the tile and no member may be used after it.
void NewReportTile::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  _pressed = false;
  update();
  event->accept();
  if (rect().contains(event->position().toPoint()) && _onTap) {
    const std::function<void()> onTap = _onTap;
    onTap();
  }
}

// Gives the focused tile the keyboard action a button would have. Without a callback the keys go
// on to the base class like any other key.
void NewReportTile::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && _onTap) {
    const std::function<void()> onTap = _onTap;
    onTap();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- load failed card ----

LoadFailedCard::LoadFailedCard(QString message, QWidget* parent) : QWidget(parent), _message(std::move(message)) {
  auto* inner = new QWidget();
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new GlyphView(kErrorIcon, QColor::fromRgba(kIconColor), 20), 0, Qt::AlignTop);
  row->addWidget(kvWrapping(new KvLabel({.text = _message, .fontSize = 13, .color = &KvTokens::text, .maxLines = 3})), 1);
  QVBoxLayout* outer = bareColumn(this, 0);
  outer->addWidget(new AnalyticsSurfaceCard(inner, {QMargins(24, 24, 24, 24), {}}));
}

// ---- grid ----

MyReportsGrid::MyReportsGrid(std::vector<SavedReport> reports, std::function<void(const QString& id)> onDelete,
                             std::function<void()> onNewReport, QWidget* parent)
    : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // All cards share one function object through this pointer instead of each holding a copy.
  auto sharedDelete = std::make_shared<std::function<void(const QString&)>>(std::move(onDelete));
  for (SavedReport& report : reports) {
    // The id must be read before the report is moved into the card. The closure keeps its own
    // copy, and since the card runs a copy of the closure, the id passed on stays valid even if
    // the card goes during the call.
    const QString id = report.id;
    auto* card = new SavedReportCard(std::move(report), [sharedDelete, id] {
      const std::function<void(const QString&)> onDelete = *sharedDelete;
      if (onDelete) onDelete(id);
    }, this);
    _cards.append(card);
  }
  _tile = new NewReportTile(std::move(onNewReport), this);

  auto* watch = new KvNarrowWatch(this);
  _narrow = watch->isNarrow();
  // Crossing the narrow limit changes the column count even when the grid's own width does not
  // change, so the items are placed here and not left to a resize.
  connect(watch, &KvNarrowWatch::narrowChanged, this, [this](bool narrow) {
    _narrow = narrow;
    updateGeometry();
    arrange(width(), true);
  });
}

QList<QWidget*> MyReportsGrid::items() const {
  QList<QWidget*> all;
  all.reserve(_cards.size() + 1);
  for (SavedReportCard* card : _cards) all.append(card);
  all.append(_tile);
  return all;
}

int MyReportsGrid::itemWidth(int width) const {
  if (_narrow) return std::max(0, width);
  // Whole pixels, rounded down: at 960 px an item is (960 - 40) / 3 = 306 wide, the columns start
  // at 0, 326 and 652, and the last 2 px stay empty.
  return std::max(0, (width - 2 * kGap) / 3);
}

// Measuring and placing share this one pass, so the height promised to the parent layout matches
// what the items take up. Three cards of 180, 220 and 200 px and the 200 px tile give a first row
// of 220, a second row at 240 and a total of 440.
int MyReportsGrid::arrange(int width, bool apply) const {
  const int w = itemWidth(width);
  const int perRow = _narrow ? 1 : 3;
  int y = 0;
  int rowHeight = 0;
  int column = 0;
  const QList<QWidget*> all = items();
  for (QWidget* item : all) {
    if (column == perRow) {
      y += rowHeight + kGap;
      rowHeight = 0;
      column = 0;
    }
    const int h = itemHeight(item, w);
    if (apply) {
      const QRect cell(column * (w + kGap), y, w, h);
      // The cell is computed left to right; visualRect mirrors it within the grid's width when the
      // layout runs right to left.
      item->setGeometry(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, height()), cell));
    }
    // Starting from 0 also absorbs the -1 that a card without a layout, not yet built, gives as
    // its height.
    rowHeight = std::max(rowHeight, h);
    ++column;
  }
  return y + rowHeight;
}

int MyReportsGrid::heightForWidth(int width) const { return arrange(width, false); }

QSize MyReportsGrid::sizeHint() const { return {960, heightForWidth(960)}; }

QSize MyReportsGrid::minimumSizeHint() const { return {0, 0}; }

void MyReportsGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(width(), true);
}

// A card that made its content or changed its height asks for a new layout.
bool MyReportsGrid::event(QEvent* event) {
  // Qt posts this to the grid when a child's size hint changes, because the grid has no layout
  // object. The items are placed directly as well, since no resize follows if the grid keeps its
  // size.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    arrange(width(), true);
  }
  return QWidget::event(event);
}

// ---- tab ----

AnalyticsSavedReportsTab::AnalyticsSavedReportsTab(Stream<std::vector<SavedReport>> reports,
                                                   KvTextController* controller, std::function<void()> onSubmitPrompt,
                                                   std::function<void(const QString& id)> onDeleteReport,
                                                   QWidget* parent)
    : QWidget(parent), _onDeleteReport(std::move(onDeleteReport)) {
  QVBoxLayout* column = bareColumn(this, 0);
  _promptBar = new AnalyticsAiPromptBar(controller, std::move(onSubmitPrompt));
  column->addWidget(_promptBar);
  column->addSpacing(kGap);
  _slot = new QWidget();
  bareColumn(_slot, 0);
  column->addWidget(_slot);
  // Takes the spare height, so the prompt bar and the content stay at the top.
  column->addStretch(1);

  _waiting = new QWidget();
  _waiting->setFixedHeight(kWaitingHeight);
  auto* centre = new QHBoxLayout(_waiting);
  centre->addWidget(new KvSpinner({}), 0, Qt::AlignCenter);
  showContent(_waiting);

  // Listening starts last because both handlers use the slot, and the grid's tile uses the prompt
  // bar.
  _subscription = reports.listen(
      [this](const std::vector<SavedReport>& list) {
        _state = State::shown;
        auto* grid = new MyReportsGrid(
            list,
            [this](const QString& id) {
              const std::function<void(const QString&)> onDelete = _onDeleteReport;
              if (onDelete) onDelete(id);
            },
            [this] { _promptBar->focusField(); });
        showContent(grid);
        // Set after showContent, which clears both content pointers.
        _grid = grid;
      },
      [this](std::exception_ptr error) {
        qCWarning(lcAnalytics).noquote() << "Saved reports could not be loaded:" << describeError(error);
        _state = State::failed;
        auto* failed = new LoadFailedCard(l10n::catalogueFor(this).analytics_savedLoadFailed());
        showContent(failed);
        _failed = failed;
      });
}

// Empties the slot and puts the new content in. Taking an item from a layout does not delete its
// widget, so the old widget and the layout item are disposed of separately.
void AnalyticsSavedReportsTab::showContent(QWidget* content) {
  QLayout* layout = _slot->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* old = item->widget(); old && old != content) {
      old->hide();
      if (old == _waiting) {
        old->setParent(nullptr);
        delete old;
        _waiting = nullptr;
      } else {
        // Deletion is deferred because the new list may arrive while a click inside the old grid
        // is still being handled. The spinner area has no such click to return to and is deleted
        // at once, with its pointer reset.
        old->deleteLater();
      }
    }
    delete item;
  }
  _grid = nullptr;
  _failed = nullptr;
  layout->addWidget(content);
  content->show();
}
