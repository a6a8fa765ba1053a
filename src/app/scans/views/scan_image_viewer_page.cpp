/*
 * Builds the viewer as a column of bar, picture and hint, shows the loading state and starts the
 * request for the picture's address. A detached coroutine waits for the answer and then either
 * hands the address to the picture view or hides that view, reports the failure and pops the page.
 * The coroutine can outlast the page, so it works through a QPointer instead of `this`. The texts
 * are filled in by one method, at construction and again on a language change.
 */
#include "scans/views/scan_image_viewer_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "base/async/later.h"
#include "scans/scans_log.h"
#include "scans/views/scan_picture.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_widgets.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/glyph_view.h"

ScanPinchHint::ScanPinchHint(const QString& text, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 14, 6);
  row->setSpacing(6);
  row->addWidget(new GlyphView(scan_icons::pinch, Qt::white, 14, this));
  KvLabel::Props props;
  props.text = text;
  props.fontSize = 12;
  props.color = Qt::white;
  _label = new KvLabel(props, this);
  row->addWidget(_label);
  // Maximum makes the size hint the upper limit of the width, so the pill stays as wide as its
  // icon and text instead of stretching.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString ScanPinchHint::text() const { return _label->text(); }

void ScanPinchHint::setText(const QString& text) { _label->setText(text); }

void ScanPinchHint::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 36));
  // A radius of half the height makes both ends half circles: 14 for a pill 28 high.
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

ScanImageViewerPage::ScanImageViewerPage(QString gsUri, QString title, ScansRepo::Options repoOptions,
                                         QWidget* parent)
    : QWidget(parent),
      _gsUri(std::move(gsUri)),
      _title(std::move(title)),
      _repo(std::make_unique<ScansRepo>(std::move(repoOptions))) {
  setObjectName(QStringLiteral("scanImageViewerPage"));
  _appBar = new ScanAppBar(QString(), QString(), true, this);
  ScanPictureView::Props props;
  props.zoomable = true;
  props.spinnerColor = Qt::white;
  _picture = new ScanPictureView(props, this);
  _picture->setObjectName(QStringLiteral("scanViewerImage"));
  _picture->showLoading();
  _hint = new ScanPinchHint(QString(), this);
  // Needs both the bar and the hint, which it dereferences, so it has to come after they are made.
  applyTexts();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(12);
  column->addWidget(_appBar);
  column->addWidget(_picture, 1);
  column->addWidget(_hint, 0, Qt::AlignHCenter);

  // Asked once, for the life of this page.
  Task<QString> address = _repo->downloadUrlForGsUri(_gsUri);
  detach(resolve(QPointer<ScanImageViewerPage>(this), std::move(address)), "scan viewer address");
}

void ScanImageViewerPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) applyTexts();
}

void ScanImageViewerPage::applyTexts() {
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  _appBar->setTexts(l10n.scans_originalImage(), _title.isEmpty() ? l10n.scans_imageTitle() : _title);
  _hint->setText(l10n.scans_pinchHint());
}

ScanImageViewerPage::~ScanImageViewerPage() = default;

ScanImageViewerPage* ScanImageViewerPage::open(QWidget* anchor, const QString& gsUri, const QString& title,
                                               ScansRepo::Options repoOptions) {
  ScanImageViewerPage* page = nullptr;
  // The builder refers to locals of this call, so it has to run before push returns; if it is not
  // run, the result is null.
  scan_route::push(anchor, QString::fromLatin1(kRouteName), [&](QWidget* parent) -> QWidget* {
    page = new ScanImageViewerPage(gsUri, title, std::move(repoOptions), parent);
    return page;
  });
  return page;
}

// Static, with its arguments taken by value: they live in the coroutine's own frame, so nothing
// here depends on the page surviving the wait.
Task<void> ScanImageViewerPage::resolve(QPointer<ScanImageViewerPage> page, Task<QString> address) {
  Task<scan_route::PictureAddress> pending = scan_route::awaitPictureAddress(std::move(address));
  const scan_route::PictureAddress resolved = co_await std::move(pending);
  const std::optional<QString>& url = resolved.url;
  const QString& failure = resolved.failure;
  // The page may have been destroyed during the wait; then there is nobody to show the picture or
  // the failure to.
  if (!page) co_return;
  if (url) {
    page->_picture->load(QUrl(*url));
    co_return;
  }
  page->_picture->hide();
  const QString message = AppLocalizations::of(page)->scans_failedToLoadImage({}) + failure;
  // After the current frame, and only while the page is still shown.
  runLater([page, message] {
    if (!scan_route::isShown(page)) return;
    scan_route::showSnack(page, message);
    scan_route::maybePop(page);
  });
}

void ScanImageViewerPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}
