// The page of the signed-in user's scanned documents, opened from the settings screen: the app bar,
// then the live list newest first with its search (or a spinner before the first list, or the empty
// state), and the floating "Scan" button that opens the capture page; a row opens the document's
// detail page. Signed out, the page says "Please sign in first" and has no button.
//
// The page watches one user's results at a time, for as long as that user stays signed in. When
// the signed-in user changes (sign-out or another account) it drops the list and the search at
// once, before anything of the new user arrives, so that a watch that reconnects never shows one
// user's documents to another. A search narrows the latest list; it asks the cloud nothing.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "scans/scanned_document.h"
#include "scans/scans_repo.h"
#include "scans/views/scanned_documents_empty_state.h"
#include "scans/views/scanned_documents_list.h"
#include "ui/kv/kv_spinner.h"

class CameraFacility;
class KvTextController;
class QVBoxLayout;
class ScanAppBar;

class ScannedDocumentsPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kRouteName = "scannedDocumentsRoute";
  static constexpr int kFabMargin = 20;
  // Written with the failure at each rebuild while the watch is in error.
  static const QString kQueryFailedPrefix;

  // What the page shows below its app bar.
  enum class View { signedOut, waiting, empty, list };

  struct Services {
    ScansRepo::Options repo;
    CameraFacility* cameras = nullptr;  // for the capture page; default: the host's
    // The signed-in user's id now and after every change; default: the cloud sign-in state.
    std::optional<Stream<std::optional<QString>>> userChanges;
    // The signed-in owner's results (none when nobody is signed in); default: the repository's
    // watch.
    std::function<std::optional<Stream<ScannedDocumentList>>()> watch;
  };

  explicit ScannedDocumentsPage(QWidget* parent = nullptr);
  explicit ScannedDocumentsPage(Services services, QWidget* parent = nullptr);
  ~ScannedDocumentsPage() override;

  // Pushes the page over the window of `anchor`.
  static ScannedDocumentsPage* open(QWidget* anchor);
  static ScannedDocumentsPage* open(QWidget* anchor, Services services);

  View view() const { return _view; }
  // The latest list of the watch (before the search).
  const ScannedDocumentList& documents() const { return _documents; }
  QString query() const { return _query; }
  bool watchFailed() const { return _failed; }

  ScanAppBar* appBar() const { return _appBar; }
  // Each is none while the page does not show it.
  ScannedDocumentsList* list() const { return _list; }
  ScannedDocumentsEmptyState* emptyState() const { return _empty; }
  ScanDocumentsFab* fab() const { return _fab; }
  QWidget* signedOutMessage() const { return _signedOut; }
  KvSpinner* spinner() const { return _spinner; }

  // The search field's actions.
  void setQuery(const QString& text);
  void clearQuery();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void followUser(const std::optional<QString>& uid);
  std::optional<QString> currentOwner() const;
  // `remake`: the body is made again even when the view stays.
  void rebuild(bool remake = false);
  void rebuildBody();
  void placeFab();
  void openCapture();
  void openDocument(const ScannedDocumentRef& document);

  Services _services;
  std::shared_ptr<ScansRepo> _repo;
  std::unique_ptr<KvTextController> _controller;
  Subscription _userSubscription;
  Subscription _listSubscription;
  bool _userKnown = false;
  std::optional<QString> _uid;
  bool _hasWatch = false;
  bool _listReceived = false;
  bool _failed = false;
  QString _failure;
  ScannedDocumentList _documents;
  QString _query;
  View _view = View::signedOut;

  QVBoxLayout* _column;
  ScanAppBar* _appBar = nullptr;
  QPointer<QWidget> _body;
  QPointer<ScannedDocumentsList> _list;
  QPointer<ScannedDocumentsEmptyState> _empty;
  QPointer<QWidget> _signedOut;
  QPointer<KvSpinner> _spinner;
  QPointer<ScanDocumentsFab> _fab;
};
