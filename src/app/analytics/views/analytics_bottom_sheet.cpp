/*
 * Shows a sheet along the bottom edge of a modal overlay and keeps its place and height right
 * while its content changes or its top is dragged. The overlay holds a host, the host holds the
 * sheet, and the sheet holds the body. The host does all placing and asks the sheet for its capped
 * height. When content inside a scroll part changes, the part renews its size hint, the sheet gets
 * a layout request, and the host, which filters the sheet's events, places it again.
 */
#include "analytics/views/analytics_bottom_sheet.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_paint.h"
#include "ui/widgets/modal_overlay.h"

namespace {

constexpr int kMaxSheetWidth = 720;
// A drag of the top edge further down than this closes the sheet.
constexpr int kDragAwayDistance = 80;

}  // namespace

AnalyticsBottomSheetScaffold::AnalyticsBottomSheetScaffold(QWidget* body, QWidget* parent)
    : QWidget(parent) {
  _column = new QVBoxLayout(this);
  // Keeps the body clear of the handle: 10 + 5 + 8 = 23 px.
  _column->setContentsMargins(0, kHandleTop + kHandleHeight + 8, 0, 0);
  _column->setSpacing(0);
  if (body) setBody(body);
}

void AnalyticsBottomSheetScaffold::setBody(QWidget* body) {
  if (_body) {
    _column->removeWidget(_body);
    // Deleted later, so a swap started from inside the old body does not destroy it while its code
    // is still running.
    _body->deleteLater();
  }
  _body = body;
  if (!_body) return;
  // `Preferred` lets the layout squeeze the body below its hint when the sheet reaches its height
  // cap; the horizontal policy is kept.
  _body->setSizePolicy(_body->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
  _column->addWidget(_body, 1);
}

QRect AnalyticsBottomSheetScaffold::handleRect() const {
  return {(width() - kHandleWidth) / 2, kHandleTop, kHandleWidth, kHandleHeight};
}

int AnalyticsBottomSheetScaffold::heightIn(int windowHeight) const {
  // In a window 800 px high the cap is 704: content wanting 900 gets 704, content wanting 300 gets
  // 300.
  const int cap = int(windowHeight * kMaxHeightShare);
  // Uses the sheet's current width, so the caller must set the width before asking.
  const int wanted = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
  return std::clamp(wanted, 0, cap);
}

void AnalyticsBottomSheetScaffold::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  QPainterPath path;
  // The shape reaches one radius below the view, where it is clipped, so only the top corners look
  // round.
  path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kRadius), kRadius, kRadius);
  p.fillPath(path, t.background);
  kv_paint::paintBox(p, handleRect(), kHandleHeight / 2.0, t.border, Qt::transparent, 0);
}

namespace {

// The overlay's content: the sheet along the bottom edge. A press outside the sheet falls through
// to the overlay's barrier, which closes it.
class SheetHost : public QWidget {
 public:
  SheetHost(QWidget* parent, std::function<void()> close) : QWidget(parent), _close(std::move(close)) {}

  void setSheet(AnalyticsBottomSheetScaffold* sheet) {
    _sheet = sheet;
    sheet->installEventFilter(this);
    place();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != _sheet) return false;
    switch (event->type()) {
      case QEvent::LayoutRequest:
        place();
        // Not consumed, because the sheet's own layout needs the request as well.
        return false;
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || e->position().y() > AnalyticsBottomSheetScaffold::kHandleStrip) return false;
        // Global coordinates, because the sheet moves under the pointer and its local ones would
        // shift along.
        _dragStart = e->globalPosition().y();
        _dragging = true;
        return true;
      }
      case QEvent::MouseMove: {
        if (!_dragging) return false;
        // An upward drag counts as 0. From a press at 500, a pointer at 560 gives 60, which snaps
        // back on release; at 581 it gives 81, which closes.
        _offset = std::max(0, int(static_cast<QMouseEvent*>(event)->globalPosition().y() - _dragStart));
        place();
        return true;
      }
      case QEvent::MouseButtonRelease: {
        if (!_dragging) return false;
        _dragging = false;
        if (_offset > kDragAwayDistance && _close) {
          // The offset is kept here, so the sheet does not jump back up as it closes.
          _close();
        } else {
          _offset = 0;
          place();
        }
        return true;
      }
      default:
        return false;
    }
  }
  void paintEvent(QPaintEvent*) override {
    if (!_sheet) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted by the host, since the shadow falls outside the sheet, whose own painting is clipped
    // to its bounds.
    kv_paint::paintShadow(p, QRectF(_sheet->geometry()), AnalyticsBottomSheetScaffold::kRadius, QColor(0, 0, 0, 56),
                          QPointF(0, -6), 30);
  }

 private:
  void place() {
    if (!_sheet) return;
    const int w = std::min(width(), kMaxSheetWidth);
    // The width goes first, as `heightIn` measures wrapped content at the width the sheet has.
    _sheet->resize(w, _sheet->height());
    const int h = _sheet->heightIn(height());
    // In a host of 1000 by 800, a sheet 300 high dragged by 60 lands at x 140, y 560.
    _sheet->setGeometry((width() - w) / 2, height() - h + _offset, w, h);
    update();
  }

  QPointer<AnalyticsBottomSheetScaffold> _sheet;
  std::function<void()> _close;
  double _dragStart = 0;
  bool _dragging = false;
  int _offset = 0;
};

}  // namespace

ModalOverlay* showAnalyticsBottomSheet(QWidget* context, const std::function<QWidget*(QWidget* parent)>& buildBody) {
  ModalOverlay::Options options;
  options.barrierColor = QColor(0, 0, 0, 90);
  options.barrierDismissible = true;
  options.slideFraction = 0.3;
  options.transitionMs = 180;
  return ModalOverlay::open(context, options, [&](QWidget* parent) -> QWidget* {
    auto* host = new SheetHost(parent, [parent] {
      if (auto* overlay = qobject_cast<ModalOverlay*>(parent)) overlay->close();
    });
    auto* sheet = new AnalyticsBottomSheetScaffold(nullptr, host);
    // The sheet exists before its body, so `buildBody` gets a real parent; the host receives the
    // sheet last, so its first placing measures the finished body.
    sheet->setBody(buildBody(sheet));
    host->setSheet(sheet);
    return host;
  });
}

AnalyticsSheetScrollPart::AnalyticsSheetScrollPart(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  // `QScrollArea` installs itself as event filter on the widget set here, which is how the
  // content's layout requests reach `eventFilter`.
  setWidget(content);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize AnalyticsSheetScrollPart::sizeHint() const {
  if (!widget()) return {};
  // Falls back to the content's own width while the viewport has none.
  const int w = viewport()->width() > 0 ? viewport()->width() : widget()->sizeHint().width();
  const int h = widget()->hasHeightForWidth() ? widget()->heightForWidth(w) : widget()->sizeHint().height();
  return {widget()->sizeHint().width(), h};
}

// A scroll area keeps its content's layout changes to itself.
bool AnalyticsSheetScrollPart::eventFilter(QObject* watched, QEvent* event) {
  // Passes the change outward: the layout around this part asks for the new hint. The base class
  // still handles the event afterwards.
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}
