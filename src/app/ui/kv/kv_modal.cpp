#include "ui/kv/kv_modal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QtMath>
#include <algorithm>

#include "base/async/later.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_motion.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/modal_overlay.h"

namespace {

constexpr SymbolIcon kCloseIcon{0xE5CD};
constexpr QRgb kCardShadow = 0x59000000;

}  // namespace

// The card: it takes every click inside it, so that only clicks beside it reach the page.
class KvModalPage::Card : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const KvTokens& t = KvTokens::of(this);
    kv_paint::paintBox(painter, rect(), kRadius, t.surface, t.line, 1);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The body's scroll view: as tall as the body wants, and shrinking (then scrolling) when the card
// is limited in height.
class KvModalPage::BodyScroll : public QScrollArea {
 public:
  explicit BodyScroll(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  // The body's own height: the one its width asks for, its size hint, but never below its
  // minimum height (a body of a fixed height has no size hint). The height is taken as if the
  // scroll bar were there: otherwise a text that just fits the full width wraps once the bar
  // appears, and the bar stays for a line that would have fitted.
  int heightForWidth(int width) const override {
    const QWidget* body = widget();
    if (!body) return 0;
    const int room = qMax(0, width - verticalScrollBar()->sizeHint().width());
    const int wanted = body->hasHeightForWidth() ? body->heightForWidth(room) : body->sizeHint().height();
    return qMax(wanted, body->minimumHeight());
  }
  QSize sizeHint() const override {
    const QWidget* body = widget();
    return body ? body->sizeHint().expandedTo(body->minimumSize()) : QSize();
  }
  QSize minimumSizeHint() const override { return {0, 0}; }
};

KvModalPage* KvModalPage::find(const QWidget* anchor) {
  ModalOverlay* overlay = ModalOverlay::find(anchor, QString::fromLatin1(kOverlayName));
  return overlay ? qobject_cast<KvModalPage*>(overlay->content()) : nullptr;
}

KvModalPage* KvModalPage::open(QWidget* anchor, const Setup& setup, const std::function<void(KvModalPage*)>& populate,
                               std::function<void(std::optional<std::any>)> settled) {
  ModalOverlay::Options options;
  options.barrierColor = Qt::transparent;  // the page draws its own scrim
  options.barrierLabel = setup.title;
  options.barrierDismissible = false;      // the page closes itself, with the result
  options.transitionMs = kTransitionMs;
  options.curve = kv_motion::ease();
  options.slideFraction = kSlideFraction;
  KvModalPage* page = nullptr;
  ModalOverlay* overlay = ModalOverlay::open(anchor, options, [&](QWidget* parent) {
    page = new KvModalPage(parent, setup, std::move(settled));
    populate(page);
    return page;
  });
  overlay->setObjectName(QString::fromLatin1(kOverlayName));
  return page;
}

KvModalPage::KvModalPage(QWidget* parent, const Setup& setup, std::function<void(std::optional<std::any>)> settled)
    : QWidget(parent), _setup(setup), _settledCallback(std::move(settled)) {
  setFocusPolicy(Qt::ClickFocus);
  _card = new Card(this);
  auto* column = new QVBoxLayout(_card);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setSpacing(0);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  if (!setup.eyebrow.isEmpty()) {
    texts->addWidget(new KvEyebrow({.text = setup.eyebrow, .color = KvColor(&KvTokens::accent)}, _card));
    texts->addSpacing(3);
  }
  _title = new KvLabel(
      {.text = setup.title, .fontSize = 20, .fontWeight = 700, .letterSpacing = -0.4, .color = &KvTokens::text, .maxLines = 2},
      _card);
  texts->addWidget(_title);
  header->addLayout(texts, 1);
  header->addSpacing(12);
  _close = new KvIconButton({.icon = kCloseIcon, .onTap = [this] { close(std::nullopt); }, .size = 34}, _card);
  header->addWidget(_close, 0, Qt::AlignVCenter);
  column->addLayout(header);
  column->addSpacing(18);
  _bodyScroll = new BodyScroll(_card);
  column->addWidget(_bodyScroll, 1);

  _card->installEventFilter(this);
}

KvModalPage::~KvModalPage() {
  if (!_settled && _settledCallback) {
    _settled = true;
    _settledCallback(std::nullopt);
  }
}

ModalOverlay* KvModalPage::overlay() const { return qobject_cast<ModalOverlay*>(parentWidget()); }

void KvModalPage::setBody(QWidget* body) {
  if (!body) body = new QWidget();
  _bodyScroll->setWidget(body);
  body->setAutoFillBackground(false);  // the scroll area turned it on: the card shows through
  placeCard();
}

void KvModalPage::setActions(const QList<QWidget*>& actions) {
  if (actions.isEmpty()) return;
  auto* column = static_cast<QVBoxLayout*>(_card->layout());
  column->addSpacing(22);
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  // The actions sit at the end of the row, unless one of them expands into the free room (a gap
  // that keeps the actions before it at the start).
  const auto expands = [](const QWidget* action) {
    return (action->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) != 0;
  };
  if (std::none_of(actions.begin(), actions.end(), expands)) row->addStretch(1);
  for (QWidget* action : actions) {
    action->setParent(_card);
    row->addWidget(action, expands(action) ? 1 : 0);
  }
  column->addLayout(row);
  placeCard();
}

void KvModalPage::close(std::optional<std::any> result) {
  if (_settled) return;
  _settled = true;
  const auto callback = std::move(_settledCallback);
  _settledCallback = nullptr;
  if (ModalOverlay* o = overlay()) o->close();
  if (callback) callback(std::move(result));
}

// The card: at most the asked width and 85 % of the window's height, 24 px clear of every edge of
// the page, as tall as its content needs, centred. The share is of the whole window, whose title
// bar the page leaves uncovered: a share of the page alone would hold a dialog that fits the window
// below its content.
void KvModalPage::placeCard() {
  const int maxWidth = qMax(0, width() - 2 * kEdge);
  const int cardWidth = qMin(_setup.width, maxWidth);
  const int windowHeight = qMax(height(), window()->height());
  const int maxHeight = qMax(0, qMin(qFloor(windowHeight * kMaxHeightFraction), height() - 2 * kEdge));
  QLayout* layout = _card->layout();
  layout->activate();
  const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(cardWidth) : layout->totalSizeHint().height();
  const int cardHeight = qMin(wanted, maxHeight);
  _card->setGeometry((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
  update();
}

void KvModalPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
  scheduleBackdrop();
}

bool KvModalPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _card && event->type() == QEvent::LayoutRequest) runLater([this] { placeCard(); }, this);
  return QWidget::eventFilter(watched, event);
}

void KvModalPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new theme or language rebuilds the window's content below the dialog.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange) scheduleBackdrop();
}

void KvModalPage::scheduleBackdrop() {
  if (_backdropScheduled) return;
  _backdropScheduled = true;
  runLater(
      [this] {
        _backdropScheduled = false;
        takeBackdrop();
      },
      this);
}

// A picture of what lies below the dialog (the host and its views stacked under the overlay),
// blurred on a worker. Until the blurred picture is there, the views below show through the scrim.
void KvModalPage::takeBackdrop() {
  ModalOverlay* o = overlay();
  QWidget* host = o ? o->parentWidget() : nullptr;
  if (!host || host->size().isEmpty()) return;
  // Views just built below (a new theme's content) are laid out first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const qreal dpr = host->devicePixelRatioF();
  QImage image(host->size() * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(KvTokens::of(host).pageBackground);
  {
    QPainter painter(&image);
    host->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    for (QObject* child : host->children()) {
      if (child == o) break;  // the overlay and everything above it is not behind the dialog
      auto* w = qobject_cast<QWidget*>(child);
      if (!w || w->isWindow() || !w->isVisible()) continue;
      w->render(&painter, w->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
  }
  if (_blur) _blur->deleteLater();
  auto* watcher = new QFutureWatcher<QImage>(this);
  _blur = watcher;
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
    if (watcher != _blur) return;  // a newer picture is on its way
    _backdrop = watcher->result();
    _backdropBlurred = true;
    watcher->deleteLater();
    update();
  });
  const double sigma = kBlurSigma * dpr;
  watcher->setFuture(QtConcurrent::run([image, sigma] { return kv_paint::gaussianBlur(image, sigma); }));
}

void KvModalPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The backdrop is a picture of the whole host: it is drawn where the host lies, so that it
  // matches what it covers. The overlay starts below the host's top inset (the window's title
  // bar), and the page slides within the overlay; drawn from the page's own corner instead, the
  // picture showed the window again, a title bar's height lower.
  if (!_backdrop.isNull()) {
    const ModalOverlay* o = overlay();
    const QWidget* host = o ? o->parentWidget() : nullptr;
    const QPoint hostCorner = host ? mapTo(host, QPoint(0, 0)) : pos();
    painter.drawImage(QPointF(-hostCorner), _backdrop);
  }
  painter.fillRect(rect(), QColor::fromRgba(kScrim));
  kv_paint::paintShadow(painter, _card->geometry(), kRadius, QColor::fromRgba(kCardShadow), QPointF(0, 30), 80);
}

void KvModalPage::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && !_card->geometry().contains(event->position().toPoint())) close(std::nullopt);
}

void KvModalPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    close(std::nullopt);
    return;
  }
  QWidget::keyPressEvent(event);
}
