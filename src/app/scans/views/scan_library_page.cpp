/*
 * Shows the signed-in user's scans under a header with an upload button; the body is a status
 * card, a spinner, or a searchable list beside a detail pane. A change of user goes through
 * followUser, which drops the old state and listens to the new user's documents; lists and errors
 * then set flags, and rebuild picks the view from them. Within the library view makeRows creates
 * the row widgets and filterRows only shows, hides and marks them, so a search needs no new rows.
 * Callbacks that may arrive after the page is gone hold a QPointer to it.
 */
#include "scans/views/scan_library_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QSet>
#include <QVBoxLayout>

#include "base/text/date_fmt.h"
#include "cloud/auth/cloud_auth.h"
#include "scans/scan_format_utils.h"
#include "scans/scans_log.h"
#include "scans/views/scan_detail_page.h"
#include "scans/views/scan_library_widgets.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_widgets.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_search_field.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/file_picker.h"
#include "ui/widgets/glyph_view.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kUploadIcon{0xE9FC};   // upload_file
constexpr SymbolIcon kScannerIcon{0xE5FA};  // document_scanner
constexpr SymbolIcon kPhoneIcon{0xE325};    // mobile_3

const QString& separator() {
  static const QString s = QStringLiteral(" \u00B7 ");
  return s;
}

// The parameter is by value, so the bytes are held in the coroutine's frame and do not depend on
// the caller's copy.
Task<QByteArray> giveBytes(QByteArray bytes) { co_return bytes; }

// The row of the list pane and the document pane: the list pane's width follows the row's.
class LibraryRow : public QWidget {
 public:
  // The callback is called without a check on each resize, so it must not be empty.
  LibraryRow(std::function<void()> onResize, QWidget* parent) : QWidget(parent), _onResize(std::move(onResize)) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    _onResize();
  }

 private:
  std::function<void()> _onResize;
};

// The accent-tinted box that says where new scans come from.
class HintBanner : public QWidget {
 public:
  explicit HintBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scanMobileHint"));
    const KvTokens& tokens = KvTokens::of(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new GlyphView(kPhoneIcon, tokens.accent, 18, this), 0, Qt::AlignTop);
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("scanMobileHintText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    text->setText(l10n::catalogueFor(this).scans_mobileHint());
    TextStyle{.fontSize = 12.5, .color = tokens.text}.applyTo(text);
    row->addWidget(text, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KvTokens::of(this).accentTint);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

}  // namespace

// ---- values ----

QString ScanLibraryPage::dayLabel(const QDateTime& day, const AppLocalizations& l10n) {
  // Today and yesterday get their own words where a relative label exists; other days are written
  // with weekday, month and day in the order of the locale.
  const std::optional<QString> relative = date_fmt::relativeDayLabel(day, l10n.scans_today(), l10n.scans_yesterday());
  if (relative) return *relative;
  return date_fmt::localizedSkeleton(day, l10n.localeName(), QStringLiteral("MMMMEEEEd"));
}

// Compares each document with the last group only, so the input must already be ordered by day.
// Labels today, today, yesterday give two groups; today, yesterday, today would give three.
QList<ScanLibraryPage::DayGroup> ScanLibraryPage::groupByDay(const ScannedDocumentList& documents,
                                                             const AppLocalizations& l10n) {
  QList<DayGroup> groups;
  for (const ScannedDocumentRef& document : documents) {
    // A document without a detection time still needs a heading, so the fallback time decides its
    // group; rowMeta leaves the time out for it.
    const QDateTime day = document->detectedAt().value_or(scanned_document::fallbackScannedDocumentDetectedAt());
    const QString label = dayLabel(day, l10n);
    if (groups.isEmpty() || groups.last().label != label) groups.append(DayGroup{label, {}});
    groups.last().documents.append(document);
  }
  return groups;
}

QString ScanLibraryPage::pagesLabel(int count, const AppLocalizations& l10n) {
  return scan_format_utils::scanPagesLabelFor(count, l10n);
}

QString ScanLibraryPage::rowMeta(const ScannedDocument& document, const AppLocalizations& l10n) {
  const std::optional<QDateTime> detected = document.detectedAt();
  const QString pages = pagesLabel(document.pageCount(), l10n);
  if (!detected) return pages;
  return date_fmt::localizedHm(*detected, l10n.localeName()) + separator() + pages;
}

// Joins the trimmed, non-blank lines after the first one, since the row already shows a first line
// as its title. "Invoice\n\n Total 5 \nThanks" becomes "Total 5 · Thanks"; a text of one line
// gives an empty snippet.
QString ScanLibraryPage::snippetFor(const ScannedDocument& document) {
  if (!document.hasText()) return QString();
  QStringList lines;
  for (const QString& line : document.text().split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines.append(trimmed);
  }
  if (!lines.isEmpty()) lines.removeFirst();
  return lines.join(separator());
}

QString ScanLibraryPage::countText(int count, const AppLocalizations& l10n) { return l10n.scans_libraryCount(count); }

// ---- page ----

ScanLibraryPage::ScanLibraryPage(QWidget* parent) : ScanLibraryPage(Services{}, parent) {}

// `services` is moved from first, so the repository is made from the member `_services`, which
// therefore has to be declared before `_repo`. Its options are not moved out, because tapRow
// passes them on to the detail page.
ScanLibraryPage::ScanLibraryPage(Services services, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _repo(std::make_shared<ScansRepo>(_services.repo)),
      _controller(std::make_unique<KvTextController>()) {
  setObjectName(QStringLiteral("scan_page"));
  auto* column = new QWidget();
  _column = new QVBoxLayout(column);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _pageBody = new KvPageBody(column, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_pageBody);
  // The other views have no panes to arrange. In the library the width class decides whether rows
  // show a selection and whether there is a detail at all, so both are redone before the panes are
  // sized.
  connect(_pageBody->narrowWatch(), &KvNarrowWatch::narrowChanged, this, [this](bool) {
    if (_view != View::library) return;
    rebuildList();
    rebuildDetail();
    layoutPanes();
  });

  // Called once directly, so that the page has a header and body without waiting for the first
  // sign-in event. An event that then reports the same user returns early in followUser.
  followUser(_repo->currentOwnerUid());
  Stream<std::optional<QString>> users =
      _services.userChanges ? *_services.userChanges
                            : CloudAuth::authStateChanges().map([](const std::optional<CloudUser>& user) {
                                return user ? std::optional<QString>(user->uid) : std::nullopt;
                              });
  const QPointer<ScanLibraryPage> guard(this);
  _userSubscription = users.listen(
      [guard](const std::optional<QString>&) {
        // The repository's own reading decides whose results are watched.
        if (guard) guard->followUser(guard->_repo->currentOwnerUid());
      },
      [](std::exception_ptr error) {
        // Only logged: the user followed so far and the list on screen stay as they are.
        qCWarning(lcScans).noquote() << QStringLiteral("Sign-in state unavailable: ") + describeError(error);
      });
}

ScanLibraryPage::~ScanLibraryPage() = default;

void ScanLibraryPage::followUser(const std::optional<QString>& uid) {
  // `_userKnown` tells "not asked yet" from "signed out", which both have an empty uid. Without it
  // the first call for a signed-out user would return here and the page would stay without a body.
  if (_userKnown && uid == _uid) return;
  const bool first = !_userKnown;
  _userKnown = true;
  _uid = uid;
  // Nothing of the previous user stays: not the list, not the selection, not the search.
  _listSubscription.cancel();
  _documents.clear();
  _selectedId.reset();
  _listReceived = false;
  _streamFailed = false;
  if (!first) {
    // The stored text is emptied before the controller: should clearing reach the field's
    // onChanged, setSearchText finds the text unchanged and returns without rebuilding.
    _searchText.clear();
    _controller->clear();
  }
  std::optional<Stream<ScannedDocumentList>> watch =
      _services.watch ? _services.watch() : _repo->watchOcrForCurrentOwner();
  // No stream means there is no user to watch; rebuild turns this into the signed-out view.
  _hasStream = watch.has_value();
  if (watch) {
    const QPointer<ScanLibraryPage> guard(this);
    _listSubscription = watch->listen(
        [guard](const ScannedDocumentList& documents) {
          if (guard) guard->setList(documents);
        },
        [guard](std::exception_ptr error) {
          qCWarning(lcScans).noquote() << QStringLiteral("Scan results unavailable: ") + describeError(error);
          if (!guard) return;
          // The documents are dropped too, so the header's count does not go on naming a list that
          // is no longer followed. A later list clears the flag again in setList.
          guard->_streamFailed = true;
          guard->_documents.clear();
          guard->rebuild();
        });
  }
  rebuild();
}

// An empty list counts as received as well; that is what moves the page from the spinner to the
// empty view.
void ScanLibraryPage::setList(const ScannedDocumentList& documents) {
  _documents = documents;
  _listReceived = true;
  _streamFailed = false;
  rebuild();
}

bool ScanLibraryPage::isNarrow() const { return kvIsNarrow(this); }

// The chosen document wins even when the search hides its row. It is looked up by id, so the
// choice survives a new list with new objects; if the id is gone, the first match of the search
// stands in, and without a match the result is null.
ScannedDocumentRef ScanLibraryPage::selectedDocument() const {
  if (_selectedId) {
    for (const ScannedDocumentRef& document : _documents)
      if (document->id == *_selectedId) return document;
  }
  const ScannedDocumentList filtered = ScannedDocumentListProjection::filter(_documents, _searchText);
  return filtered.isEmpty() ? nullptr : filtered.first();
}

void ScanLibraryPage::setSearchText(const QString& text) {
  // Reached both from the field's onChanged and from code. Writing to the controller only when the
  // text differs keeps typing from being written back to the field it came from.
  if (_controller->text() != text) _controller->setText(text);
  if (text == _searchText) return;
  _searchText = text;
  // The text is stored even when no list is shown; the next library body is filtered by it.
  if (_view != View::library) return;
  rebuildList();
  rebuildDetail();
}

void ScanLibraryPage::select(const QString& id) {
  _selectedId = id;
  if (_view != View::library) return;
  rebuildList();
  rebuildDetail();
}

void ScanLibraryPage::rebuild() {
  // The order of the tests matters: without a stream no list is received either, so the signed-out
  // case has to come before waiting, and a failure, which empties the documents, before empty.
  View view = View::library;
  if (!_hasStream) view = View::signedOut;
  else if (_streamFailed) view = View::failed;
  else if (!_listReceived) view = View::waiting;
  else if (_documents.isEmpty()) view = View::empty;
  // `!_body` covers the first run, when `_view` may already hold the value just worked out
  // although nothing has been built.
  const bool changed = view != _view || !_body;
  _view = view;
  // Made anew each time because its subtitle holds the document count. It reads `_view`, so that
  // is set first.
  rebuildHeader();
  if (changed) {
    rebuildBody();
  } else if (_view == View::library) {
    rebuildList();
    rebuildDetail();
  }
}

namespace {

QWidget* uploadProgress(const QString& text) {
  auto* progress = new QWidget();
  progress->setObjectName(QStringLiteral("scanUploadProgress"));
  auto* row = new QHBoxLayout(progress);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new KvSpinner({.size = 18, .strokeWidth = 2.5}, progress), 0, Qt::AlignVCenter);
  auto* label = new KvLabel({.text = text, .fontSize = 13, .color = &KvTokens::mutedText}, progress);
  label->setObjectName(QStringLiteral("scanUploadProgressText"));
  row->addWidget(label, 0, Qt::AlignVCenter);
  return progress;
}

}  // namespace

void ScanLibraryPage::rebuildHeader() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  KvPageHeader::Props props;
  props.eyebrow = l10n.scans_libraryEyebrow();
  props.title = l10n.scans_libraryTitle();
  _uploadButton = nullptr;
  if (_view == View::signedOut) {
    props.subtitle = l10n.scans_librarySignedOutSubtitle();
  } else {
    props.subtitle = l10n.scans_librarySubtitle(countText(int(_documents.size()), l10n));
    std::function<void()> onPressed;
    // While an upload runs the handler stays empty and the button is disabled below, so a second
    // one cannot be started from here.
    if (!_uploading) {
      onPressed = [guard = QPointer<ScanLibraryPage>(this)] {
        if (guard) detach(guard->uploadDocument(), "scan upload");
      };
    }
    _uploadButton = new KvButton({.label = l10n.scans_uploadDocument(), .icon = kUploadIcon, .onPressed = std::move(onPressed),
                                  .primary = true});
    _uploadButton->setObjectName(QStringLiteral("scanUpload"));
    _uploadButton->setEnabled(!_uploading);
    // An upload can take a while on a slow line: a turning spinner and a line say that it runs.
    if (_uploading) props.actions << uploadProgress(l10n.scans_uploadLabel());
    props.actions << _uploadButton;
  }
  auto* header = new KvPageHeader(std::move(props));
  header->setObjectName(QStringLiteral("scanLibraryHeader"));
  if (_header) {
    // replaceWidget hands back the old header's layout item, which the caller must delete; the
    // header widget itself is not deleted with it. It goes later, as the click being handled may
    // have come from its button.
    delete _column->replaceWidget(_header, header);
    _header->hide();
    _header->deleteLater();
  } else {
    _column->insertWidget(0, header);
  }
  _header = header;
}

QWidget* ScanLibraryPage::statusCard(char32_t icon, const QString& title, const QString& message) {
  const KvTokens& tokens = KvTokens::of(this);
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* glyph = new GlyphView(SymbolIcon{icon}, tokens.accent, 30, content);
  glyph->setObjectName(QStringLiteral("scanStatusIcon"));
  // Makes the icon readable from outside as a plain number.
  glyph->setProperty("codePoint", uint(icon));
  column->addWidget(glyph, 0, Qt::AlignHCenter);
  auto* titleLabel = new QLabel(title, content);
  titleLabel->setObjectName(QStringLiteral("scanStatusTitle"));
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setAlignment(Qt::AlignCenter);
  TextStyle{.fontSize = 15, .fontWeight = 700, .color = tokens.text}.applyTo(titleLabel);
  column->addWidget(titleLabel);
  auto* messageLabel = new QLabel(content);
  messageLabel->setObjectName(QStringLiteral("scanStatusMessage"));
  messageLabel->setTextFormat(Qt::RichText);
  messageLabel->setWordWrap(true);
  messageLabel->setAlignment(Qt::AlignCenter);
  // Rich text is used for the line height alone, so the message is escaped and any `<` or `&` in
  // it appears as written.
  messageLabel->setText(QStringLiteral("<div style=\"line-height:150%;\">%1</div>").arg(message.toHtmlEscaped()));
  TextStyle{.fontSize = 12.5, .color = tokens.mutedText}.applyTo(messageLabel);
  column->addWidget(messageLabel);
  content->setMaximumWidth(380);

  auto* centred = new QWidget();
  auto* row = new QHBoxLayout(centred);
  row->setContentsMargins(0, 0, 0, 0);
  // Centred between stretches rather than by an alignment: the wrapped message's height is then
  // worked out for the width it really gets, and no line of it is cut off.
  row->addStretch(1);
  // The large stretch gives the content nearly the whole width until its maximum of 380 stops it;
  // what is left goes to both sides equally. In a width of 600 that is 110 on each side.
  row->addWidget(content, 100);
  row->addStretch(1);
  auto* card = new KvCard(centred, {.padding = QMargins(40, 40, 40, 40)});
  card->setObjectName(QStringLiteral("scanStatusCard"));
  auto* box = new QWidget();
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  boxLayout->addWidget(card);
  // Takes the spare height, so that the card stays at the top instead of being stretched.
  boxLayout->addStretch(1);
  // In a window too short for the card, it scrolls.
  return new KvPaneScroll(box);
}

void ScanLibraryPage::rebuildBody() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  if (_body) {
    _column->removeWidget(_body);
    _body->hide();
    _body->deleteLater();
  }
  // These point into the body that is about to be deleted. Null also tells layoutPanes,
  // rebuildList and rebuildDetail that there is no library, and they return at once.
  _listPane = _detailHost = _libraryRow = _listContent = nullptr;
  _listLayout = nullptr;
  // The groups must go with the body: makeRows would otherwise try to reuse rows that are waiting
  // for deletion.
  _groups.clear();
  _listDocuments.clear();
  _listMade = false;
  _searchField = nullptr;
  _noMatch = nullptr;
  _detail = nullptr;
  QWidget* body = nullptr;
  switch (_view) {
    case View::signedOut:
      body = statusCard(kLockIcon.codePoint, l10n.scans_signInFirst(), l10n.scans_captureMessage());
      break;
    case View::waiting: {
      body = new QWidget();
      body->setObjectName(QStringLiteral("scanLibraryWaiting"));
      // The spinner is centred in a fixed height of 320, and the box with its stretch keeps that
      // area at the top of the page.
      body->setFixedHeight(320);
      auto* layout = new QVBoxLayout(body);
      layout->addWidget(new KvSpinner({.color = &KvTokens::accent, .size = 30, .strokeWidth = 3}, body), 0,
                        Qt::AlignCenter);
      auto* box = new QWidget();
      auto* boxLayout = new QVBoxLayout(box);
      boxLayout->setContentsMargins(0, 0, 0, 0);
      boxLayout->addWidget(body);
      boxLayout->addStretch(1);
      body = box;
      break;
    }
    case View::failed:
      body = statusCard(kErrorIcon.codePoint, l10n.scans_noScansYet(), l10n.scans_captureMessage());
      break;
    case View::empty:
      body = statusCard(kScannerIcon.codePoint, l10n.scans_noScansYet(), l10n.scans_captureMessage());
      break;
    case View::library:
      body = library();
      break;
  }
  _body = body;
  _column->addWidget(body, 1);
  // library() makes only the frame of the two panes; the rows, the detail and the widths are
  // filled in here.
  if (_view == View::library) {
    rebuildList();
    rebuildDetail();
    layoutPanes();
  }
}

QWidget* ScanLibraryPage::mobileHintBanner(QWidget* parent) { return new HintBanner(parent); }

QWidget* ScanLibraryPage::library() {
  // Made inside the page, so that its views take the page's theme and direction from the start.
  auto* row = new LibraryRow([this] { layoutPanes(); }, this);
  row->setObjectName(QStringLiteral("scanLibrary"));
  _libraryRow = row;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(24);

  _listPane = new QWidget(row);
  auto* pane = new QVBoxLayout(_listPane);
  pane->setContentsMargins(0, 0, 0, 0);
  pane->setSpacing(12);
  const QPointer<ScanLibraryPage> guard(this);
  // The controller belongs to the page, not to the field, so the typed text is still there when
  // the body is replaced and a new field is made.
  _searchField = new KvSearchField({.controller = _controller.get(),
                                    .hint = l10n::catalogueFor(this).scans_searchDocumentsHint(),
                                    .onChanged =
                                        [guard](const QString& text) {
                                          if (guard) guard->setSearchText(text);
                                        }},
                                   _listPane);
  _searchField->setObjectName(QStringLiteral("scanSearch"));
  pane->addWidget(_searchField);
  pane->addWidget(mobileHintBanner(_listPane));
  _listContent = new QWidget();
  _listLayout = new QVBoxLayout(_listContent);
  _listLayout->setContentsMargins(0, 0, 0, 0);
  _listLayout->setSpacing(4);
  auto* scroll = new KvPaneScroll(_listContent, QMargins(0, 4, 0, 8), _listPane);
  scroll->setObjectName(QStringLiteral("scanListScroll"));
  pane->addWidget(scroll, 1);
  rowLayout->addWidget(_listPane);

  _detailHost = new QWidget(row);
  auto* detailLayout = new QVBoxLayout(_detailHost);
  detailLayout->setContentsMargins(0, 0, 0, 0);
  // Only the detail side stretches, so in a wide window it takes all the width beyond the list
  // pane's fixed width.
  rowLayout->addWidget(_detailHost, 1);
  return row;
}

void ScanLibraryPage::layoutPanes() {
  if (!_libraryRow) return;
  const bool narrow = isNarrow();
  _detailHost->setVisible(!narrow);
  if (narrow) {
    // Undoes setFixedWidth, which sets both the minimum and the maximum; otherwise the list would
    // keep its wide-layout width after the window has become narrow.
    _listPane->setMinimumWidth(0);
    _listPane->setMaximumWidth(QWIDGETSIZE_MAX);
    return;
  }
  // 32 percent of the row, held between 300 and 380: a row of 800 gives 256 and so 300, 1100 gives
  // 352, and 1400 gives 448 and so 380.
  const int width = qBound(300, qRound(_libraryRow->width() * 0.32), 380);
  _listPane->setFixedWidth(width);
}

void ScanLibraryPage::rebuildList() {
  if (!_listLayout) return;
  const bool narrow = isNarrow();
  // Rows are made again only for a first list, a changed list or a changed width class. A new
  // search text or selection needs filterRows alone.
  if (!_listMade || narrow != _listNarrow || _listDocuments != _documents) makeRows(narrow);
  filterRows(narrow);
}

void ScanLibraryPage::makeRows(bool narrow) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // The rows of documents that stayed the same are kept; the rest goes on a later turn: a row may be
  // the one whose tap brought us here.
  QHash<const ScannedDocument*, ScanLibraryRow*> kept;
  for (const ListGroup& group : std::as_const(_groups)) {
    for (const auto& [document, row] : group.rows) {
      // Moves the row out of its group box, which is dropped below and would take its children
      // with it.
      row->setParent(_listContent);
      kept.insert(document.get(), row);
    }
  }
  const auto drop = [](QWidget* w) {
    w->hide();
    w->deleteLater();
  };
  // Deleting a layout item leaves its widget alive, so widgets are dropped separately; the stretch
  // at the end has none. The kept rows sit in the boxes' layouts, not in this one, and are not
  // touched here.
  while (QLayoutItem* item = _listLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) drop(w);
    delete item;
  }
  _groups.clear();
  _noMatch = nullptr;
  _listDocuments = _documents;
  _listMade = true;
  _listNarrow = narrow;

  const QPointer<ScanLibraryPage> guard(this);
  for (const DayGroup& day : groupByDay(_documents, l10n)) {
    ListGroup group;
    group.box = new QWidget(_listContent);
    group.box->setObjectName(QStringLiteral("scanDayGroupBox"));
    auto* column = new QVBoxLayout(group.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    group.label = new KvEyebrow({.text = day.label, .fontSize = 11}, group.box);
    group.label->setObjectName(QStringLiteral("scanDayGroup"));
    column->addWidget(group.label);
    column->addSpacing(4);
    for (const ScannedDocumentRef& document : day.documents) {
      // Rows are matched by the document's address, so a document delivered as a new object gets a
      // new row even under the same id. Taking the row out of the map leaves only unused rows
      // there, and an object listed twice gets a second row instead of sharing one.
      ScanLibraryRow* row = kept.take(document.get());
      if (!row) {
        ScanLibraryRow::Props props;
        // The title falls back from the first line of text to the file name, and from there to the
        // "no text" wording.
        if (document->hasText()) props.title = document->firstTextLine();
        else if (!document->filename().isEmpty()) props.title = document->filename();
        else props.title = l10n.scans_noTextRecognized();
        props.meta = rowMeta(*document, l10n);
        props.snippet = snippetFor(*document);
        props.emptySnippet = l10n.scans_noTextExtracted();
        props.pageCount = document->pageCount();
        props.onTap = [guard, document] {
          if (guard) guard->tapRow(document);
        };
        row = new ScanLibraryRow(std::move(props), group.box);
        row->setObjectName(QString(QStringLiteral("scanRow_") + document->id));
      } else {
        row->setParent(group.box);
      }
      column->addWidget(row);
      // setParent hides a widget, so a reused row has to be shown again explicitly.
      row->setVisible(true);
      group.rows.append({document, row});
    }
    _listLayout->addWidget(group.box);
    _groups.append(std::move(group));
  }
  // What is still in the map belongs to documents that have left the list.
  for (ScanLibraryRow* row : std::as_const(kept)) drop(row);
  _noMatch = new QLabel(_listContent);
  _noMatch->setObjectName(QStringLiteral("scanNoMatch"));
  _noMatch->setTextFormat(Qt::PlainText);
  _noMatch->setAlignment(Qt::AlignCenter);
  _noMatch->setWordWrap(true);
  _noMatch->setContentsMargins(0, 24, 0, 0);
  TextStyle{.fontSize = 13, .color = KvTokens::of(this).mutedText}.applyTo(_noMatch);
  _noMatch->hide();
  _listLayout->addWidget(_noMatch);
  _listLayout->addStretch(1);
}

// Adjusts the existing rows to the search text and the selection. It picks the selected document
// by the same rule as selectedDocument, and the two must agree, or the marked row would not be the
// one in the detail pane. In a narrow window there is no detail pane and nothing is marked.
void ScanLibraryPage::filterRows(bool narrow) {
  const ScannedDocumentList filtered = ScannedDocumentListProjection::filter(_documents, _searchText);
  QSet<const ScannedDocument*> shown;
  shown.reserve(filtered.size());
  for (const ScannedDocumentRef& document : filtered) shown.insert(document.get());
  ScannedDocumentRef selected;
  if (!narrow) {
    if (_selectedId) {
      for (const ScannedDocumentRef& document : _documents)
        if (document->id == *_selectedId) selected = document;
    }
    if (!selected && !filtered.isEmpty()) selected = filtered.first();
  }
  bool first = true;
  for (const ListGroup& group : std::as_const(_groups)) {
    bool any = false;
    for (const auto& [document, row] : group.rows) {
      const bool visible = shown.contains(document.get());
      any = any || visible;
      // Acts only when the state differs, which spares needless layout work. isHidden is asked
      // because isVisible is also false for a row whose box or page is not on screen.
      if (row->isHidden() == visible) row->setVisible(visible);
      row->setSelected(selected && selected->id == document->id);
    }
    if (group.box->isHidden() == any) group.box->setVisible(any);
    if (any) {
      // The smaller gap goes to the first group still shown, not the first one made: if the search
      // hides "today", "yesterday" moves up to a margin of 4.
      const int top = first ? 4 : 14;
      if (group.box->contentsMargins().top() != top) group.box->setContentsMargins(0, top, 0, 0);
      first = false;
    }
  }
  const bool none = filtered.isEmpty();
  // Set again on each run without a match, since the message quotes the search text, which may
  // have changed while the label was already showing.
  if (none) _noMatch->setText(l10n::catalogueFor(this).scans_noDocumentsMatch(_searchText));
  if (_noMatch->isHidden() == none) _noMatch->setVisible(none);
}

void ScanLibraryPage::rebuildDetail() {
  if (!_detailHost) return;
  // A narrow window counts as having no document, so a detail left from the wide layout is removed
  // below.
  const ScannedDocumentRef document = isNarrow() ? nullptr : selectedDocument();
  if (!document) {
    if (_detail) {
      _detail->hide();
      _detail->deleteLater();
      _detail = nullptr;
    }
    return;
  }
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  ScanLibraryDetail::Props props;
  props.document = document;
  const std::optional<QDateTime> detected = document->detectedAt();
  // With a detection time the line shows day and time; without one it falls back to the pages
  // label.
  props.meta = detected ? QString(dayLabel(*detected, l10n) + separator() +
                                   date_fmt::localizedHm(*detected, l10n.localeName()))
                        : pagesLabel(document->pageCount(), l10n);
  props.title = document->displayTitle(l10n.scans_noTextRecognized());
  // The callback shares ownership of the repository, so an address can still be asked for after
  // the page is gone.
  const std::shared_ptr<ScansRepo> repo = _repo;
  props.resolveDownloadUrl = [repo](QString gsUri) { return repo->downloadUrlForGsUri(std::move(gsUri)); };
  // Without text onCopy stays empty, as there is nothing to copy.
  if (document->hasText()) {
    const QPointer<ScanLibraryPage> guard(this);
    props.onCopy = [guard, document] {
      if (guard) guard->copyText(document->text());
    };
  }
  props.copyLabel = l10n.scans_copyText();
  props.textTabLabel = l10n.scans_extractedText();
  props.imageTabLabel = l10n.scans_originalImage();
  props.emptyText = l10n.scans_noTextExtracted();
  props.imageCaption = l10n.scans_scannedPagePhoto(pagesLabel(document->pageCount(), l10n));
  // An existing detail is given new props instead of being replaced, so the widget stays the same
  // from one selection to the next.
  if (_detail) {
    _detail->setProps(std::move(props));
  } else {
    _detail = new ScanLibraryDetail(std::move(props), _detailHost);
    _detailHost->layout()->addWidget(_detail);
  }
}

// Gives the rows the search lets through, in list order. A hidden box is skipped as a whole, and
// isHidden keeps the answer independent of whether the page itself is on screen.
QList<ScanLibraryRow*> ScanLibraryPage::rows() const {
  QList<ScanLibraryRow*> out;
  for (const ListGroup& group : _groups) {
    if (group.box->isHidden()) continue;
    for (const auto& [document, row] : group.rows)
      if (!row->isHidden()) out.append(row);
  }
  return out;
}

QStringList ScanLibraryPage::groupLabels() const {
  QStringList out;
  for (const ListGroup& group : _groups)
    if (!group.box->isHidden()) out.append(group.label->text());
  return out;
}

QLabel* ScanLibraryPage::noMatchLabel() const { return _noMatch && !_noMatch->isHidden() ? _noMatch : nullptr; }

ScanLibraryDetail* ScanLibraryPage::detail() const { return _detail; }

void ScanLibraryPage::tapRow(const ScannedDocumentRef& document) {
  // Opening the detail page leaves `_selectedId` alone, so the selection made in a wide window is
  // still there when the window is widened again.
  if (isNarrow()) {
    ScanDetailPage::open(this, document, _services.repo);
    return;
  }
  select(document->id);
}

void ScanLibraryPage::copyText(const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  snack(l10n::catalogueFor(this).scans_copiedToClipboard(), true);
}

void ScanLibraryPage::snack(const QString& text, bool success) {
  SnackOptions options;
  options.icon = success ? SnackIcon::success() : SnackIcon::failure();
  scan_route::showSnack(this, text, std::move(options));
}

// Picks a JPEG, uploads it and reports the outcome. The page may be destroyed at either wait, so
// after the first one its members are reached only through `self`, which is checked again once the
// upload ends.
Task<void> ScanLibraryPage::uploadDocument() {
  const QPointer<ScanLibraryPage> self(this);
  FilePicker& picker = _services.picker ? *_services.picker : FilePicker::kit();
  FilePicker::Request request;
  request.title = l10n::catalogueFor(this).scans_uploadDocument();
  request.extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg")};
  request.startIn = FilePicker::StartIn::pictures;
  Task<std::optional<PickedFile>> picking = picker.pickFile(this, std::move(request));
  const std::optional<PickedFile> picked = co_await std::move(picking);
  // A cancelled picker or a file without bytes ends quietly, before the header has changed.
  if (!self || !picked || !picked->bytes) co_return;

  self->_uploading = true;
  self->rebuildHeader();
  // A share of its own keeps the repository alive until the upload ends, even if the page is
  // closed meanwhile.
  const std::shared_ptr<ScansRepo> repo = self->_repo;
  const QByteArray bytes = *picked->bytes;
  ScansRepo::JpegSource source = [bytes] { return giveBytes(bytes); };
  std::optional<QString> gsUri;
  std::optional<QString> failure;
  try {
    Task<std::optional<QString>> uploading = repo->uploadCapturedJpegForCurrentUser(std::move(source));
    gsUri = co_await std::move(uploading);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    qCWarning(lcScans).noquote() << QStringLiteral("Scan upload failed: ") + scan_route::shownErrorText(error);
    // The log line above is written in any case, but the text for the user needs the page, so it
    // is made only while the page exists.
    if (self) failure = scan_route::uploadErrorText(self, error);
  }
  if (!self) co_return;
  const AppLocalizations& l10n = l10n::catalogueFor(self);
  // The failure is tested first because a failed upload leaves `gsUri` empty too and would
  // otherwise be reported as a missing sign-in.
  if (failure) self->snack(l10n.scans_scanFailed(*failure), false);
  else if (!gsUri) self->snack(l10n.scans_signInFirst(), false);
  else self->snack(l10n.scans_uploadStarted(), true);
  // Errors of the upload are caught above, so success and failure both come through here and the
  // button is given back. The flag changes first, because rebuildHeader reads it.
  self->_uploading = false;
  self->rebuildHeader();
}
