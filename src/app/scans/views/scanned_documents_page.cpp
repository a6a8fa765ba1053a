/*
 * Follows the signed-in user, watches that user's results and shows one of four bodies below the
 * app bar. Sign-in events lead to followUser, which clears the old state and listens to a new
 * watch; the lists and errors of that watch are stored in the page and end, like a search, in
 * rebuild. That picks the view from the stored state and either hands new props to the existing
 * list or has rebuildBody make the body and the button again. Callbacks hold a QPointer to the
 * page, as they may run after it is gone.
 */
#include "scans/views/scanned_documents_page.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "cloud/auth/cloud_auth.h"
#include "scans/scans_log.h"
#include "scans/views/scan_detail_page.h"
#include "scans/views/scan_document_page.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_widgets.h"
#include "scans/views/scanned_documents_empty_state.h"
#include "scans/views/scanned_documents_list.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"

const QString ScannedDocumentsPage::kQueryFailedPrefix = QStringLiteral("Scanned documents query failed: ");

ScannedDocumentsPage::ScannedDocumentsPage(QWidget* parent) : ScannedDocumentsPage(Services{}, parent) {}

ScannedDocumentsPage::ScannedDocumentsPage(Services services, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _repo(std::make_shared<ScansRepo>(_services.repo)),
      _controller(std::make_unique<KvTextController>()) {
  setObjectName(QStringLiteral("scannedDocumentsPage"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  _appBar = new ScanAppBar(l10n.scans_listEyebrow(), l10n.scans_libraryTitle(), false, this);
  _column->addWidget(_appBar);

  // Run before listening, so that the page has a body by the end of the constructor; a first event
  // for the same user then returns early in followUser.
  followUser(currentOwner());
  Stream<std::optional<QString>> users =
      _services.userChanges ? *_services.userChanges
                            : CloudAuth::authStateChanges().map([](const std::optional<CloudUser>& user) {
                                return user ? std::optional<QString>(user->uid) : std::nullopt;
                              });
  const QPointer<ScannedDocumentsPage> guard(this);
  _userSubscription = users.listen(
      [guard](const std::optional<QString>&) {
        // The repository's own reading decides whose results are watched.
        if (guard) guard->followUser(guard->currentOwner());
      },
      [](std::exception_ptr error) {
        qCWarning(lcScans).noquote() << QStringLiteral("Sign-in state unavailable: ") + describeError(error);
      });
}

ScannedDocumentsPage::~ScannedDocumentsPage() = default;

ScannedDocumentsPage* ScannedDocumentsPage::open(QWidget* anchor) { return open(anchor, Services{}); }

ScannedDocumentsPage* ScannedDocumentsPage::open(QWidget* anchor, Services services) {
  ScannedDocumentsPage* page = nullptr;
  scan_route::push(anchor, QString::fromLatin1(kRouteName), [&](QWidget* parent) -> QWidget* {
    page = new ScannedDocumentsPage(std::move(services), parent);
    return page;
  });
  return page;
}

std::optional<QString> ScannedDocumentsPage::currentOwner() const { return _repo->currentOwnerUid(); }

void ScannedDocumentsPage::followUser(const std::optional<QString>& uid) {
  // _userKnown covers the first call: when signed out, uid and the initial _uid are both empty,
  // and comparing them alone would return before a body was made.
  if (_userKnown && uid == _uid) return;
  _userKnown = true;
  _uid = uid;
  // Nothing of the previous user stays: not the list, not the search.
  _listSubscription.cancel();
  _documents.clear();
  _listReceived = false;
  _failed = false;
  _failure.clear();
  // Emptied before the field, so if the field reports its clearing, setQuery finds the text equal
  // to _query and does not rebuild halfway.
  _query.clear();
  _controller->clear();
  std::optional<Stream<ScannedDocumentList>> watch =
      _services.watch ? _services.watch() : _repo->watchOcrForCurrentOwner();
  // Set before listening, since a watch that delivers at once would run rebuild from inside
  // listen.
  _hasWatch = watch.has_value();
  if (watch) {
    const QPointer<ScannedDocumentsPage> guard(this);
    _listSubscription = watch->listen(
        [guard](const ScannedDocumentList& documents) {
          if (!guard) return;
          guard->_documents = documents;
          guard->_listReceived = true;
          guard->_failed = false;
          guard->rebuild();
        },
        [guard](std::exception_ptr error) {
          if (!guard) return;
          guard->_failed = true;
          guard->_failure = scan_route::shownErrorText(error);
          guard->_documents.clear();
          guard->rebuild();
        });
  }
  rebuild();
}

void ScannedDocumentsPage::rebuild(bool remake) {
  // Whoever is signed in is asked again at every rebuild.
  if (const std::optional<QString> owner = currentOwner(); owner != _uid) {
    // followUser stores the new owner and ends in a rebuild of its own, where the ids agree.
    followUser(owner);
    return;
  }
  if (_failed) qCWarning(lcScans).noquote() << kQueryFailedPrefix + _failure;
  // The order of the tests matters: a failure before the first list shows the empty state, not a
  // spinner. Emptiness is judged before the search, so 12 documents with a query that matches none
  // keep the list view, and with it the field to change the query.
  View view = View::list;
  if (!_hasWatch) view = View::signedOut;
  else if (_failed) view = View::empty;
  else if (!_listReceived) view = View::waiting;
  else if (_documents.isEmpty()) view = View::empty;
  // _view starts as signedOut, so without the _body test a page opened signed out would see no
  // change and get no body.
  const bool changed = remake || view != _view || !_body;
  _view = view;
  if (changed) {
    rebuildBody();
  } else if (_list) {
    // Starting from the current props keeps the controller, the hint and the handlers.
    const ScannedDocumentsList::Props current = _list->props();
    ScannedDocumentsList::Props props = current;
    props.documents = ScannedDocumentListProjection::filter(_documents, _query);
    props.query = _query;
    _list->setProps(std::move(props));
  }
}

void ScannedDocumentsPage::rebuildBody() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // Deleted later, because the call may come from a callback of the very widget being replaced,
  // such as a search edit that finds another owner.
  if (_body) {
    _column->removeWidget(_body);
    _body->hide();
    _body->deleteLater();
  }
  if (_fab) {
    _fab->hide();
    _fab->deleteLater();
  }
  // The old widgets live until the event loop deletes them, so these pointers would not be empty
  // yet on their own.
  _body = nullptr;
  _list = nullptr;
  _empty = nullptr;
  _signedOut = nullptr;
  _spinner = nullptr;
  _fab = nullptr;
  const QPointer<ScannedDocumentsPage> guard(this);
  QWidget* body = nullptr;
  switch (_view) {
    case View::signedOut: {
      body = new QWidget(this);
      auto* layout = new QVBoxLayout(body);
      auto* message = new KvLabel({.text = l10n.scans_signInFirst(), .fontSize = 15, .color = &KvTokens::mutedText}, body);
      message->setObjectName(QStringLiteral("scannedDocumentsSignedOut"));
      layout->addWidget(message, 0, Qt::AlignCenter);
      _signedOut = message;
      break;
    }
    case View::waiting: {
      body = new QWidget(this);
      auto* layout = new QVBoxLayout(body);
      _spinner = new KvSpinner({.color = &KvTokens::accent, .size = 30, .strokeWidth = 3}, body);
      layout->addWidget(_spinner, 0, Qt::AlignCenter);
      break;
    }
    case View::empty:
      _empty = new ScannedDocumentsEmptyState(l10n.scans_noScansYet(), l10n.scans_captureMessage(),
                                              l10n.scans_scanADocument(),
                                              [guard] {
                                                if (guard) guard->openCapture();
                                              },
                                              this);
      body = _empty;
      break;
    case View::list: {
      ScannedDocumentsList::Props props;
      props.documents = ScannedDocumentListProjection::filter(_documents, _query);
      props.controller = _controller.get();
      props.hint = l10n.scans_searchOcrHint();
      props.onQueryChanged = [guard](const QString& text) {
        if (guard) guard->setQuery(text);
      };
      props.onOpen = [guard](const ScannedDocumentRef& document) {
        if (guard) guard->openDocument(document);
      };
      props.query = _query;
      _list = new ScannedDocumentsList(std::move(props), this);
      body = _list;
      break;
    }
  }
  _body = body;
  _column->addWidget(body, 1);
  if (_view != View::signedOut) {
    // The button is a child of the page but not in its layout, so that it can float over the body;
    // placeFab has to position it here and after each resize.
    _fab = new ScanDocumentsFab(
        l10n.scans_scanButton(),
        [guard] {
          if (guard) guard->openCapture();
        },
        AppTheme::of(this).colorScheme.primary, this);
    _fab->setObjectName(QStringLiteral("scannedDocumentsFab"));
    _fab->show();
    placeFab();
  }
}

// With a page of 400 by 800 and a button of 120 by 48, the button goes to 260, 732; in a
// right-to-left layout x is 20.
void ScannedDocumentsPage::placeFab() {
  if (!_fab) return;
  const QSize size = _fab->sizeHint();
  const int x = layoutDirection() == Qt::RightToLeft ? kFabMargin : width() - kFabMargin - size.width();
  _fab->setGeometry(x, height() - kFabMargin - size.height(), size.width(), size.height());
  _fab->raise();
}

// Serves both typing, where the field already holds the text, and calls from code, which set the
// field first. If setText reports back, the inner call stores the query and rebuilds, and the
// outer one stops at the equality test.
void ScannedDocumentsPage::setQuery(const QString& text) {
  if (_controller->text() != text) _controller->setText(text);
  if (text == _query) return;
  _query = text;
  rebuild();
}

void ScannedDocumentsPage::clearQuery() {
  _controller->clear();
  _query.clear();
  rebuild();
}

void ScannedDocumentsPage::openCapture() {
  ScanDocumentPage::Services services;
  services.repo = _services.repo;
  services.cameras = _services.cameras;
  ScanDocumentPage::open(this, std::move(services));
}

void ScannedDocumentsPage::openDocument(const ScannedDocumentRef& document) {
  ScanDetailPage::open(this, document, _services.repo);
}

void ScannedDocumentsPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

void ScannedDocumentsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFab();
}

void ScannedDocumentsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The body looks up its texts when it is made and the view has not changed, so the remake has to
  // be forced. The documents, the query and the text controller belong to the page and carry over.
  if (event->type() == QEvent::LanguageChange) rebuild(true);
}
