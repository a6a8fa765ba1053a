// The desktop tab of scanned documents: the signed-in user's recognition results, live, newest
// first and grouped by day, filtered by a search text, with the chosen document beside the list in
// a wide window (a narrow one opens the detail page instead), and the upload of a JPEG picture
// chosen in the file dialog.
//
// The tab stays made while other tabs are shown. When the signed-in user changes (sign-out or
// another account), it drops the list, the selection and the search at once and follows the new
// user's results, so that nobody sees another user's documents.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "scans/scanned_document.h"
#include "scans/scans_repo.h"

class AppLocalizations;
class FilePicker;
class KvButton;
class KvPageBody;
class KvEyebrow;
class KvPageHeader;
class KvSearchField;
class KvTextController;
class QLabel;
class QVBoxLayout;
class ScanLibraryDetail;
class ScanLibraryRow;

class ScanLibraryPage : public QWidget {
  Q_OBJECT
 public:
  // What the page shows below its header.
  enum class View { signedOut, waiting, failed, empty, library };

  struct Services {
    ScansRepo::Options repo;
    FilePicker* picker = nullptr;  // default: the kit's file chooser
    // The signed-in user's id now and after every change; default: the cloud sign-in state.
    std::optional<Stream<std::optional<QString>>> userChanges;
    // The signed-in owner's results (none when nobody is signed in); default: the repository's
    // watch. Screens without a database (the picture gallery, the benchmark) give their own.
    std::function<std::optional<Stream<ScannedDocumentList>>()> watch;
  };

  // A run of consecutive documents that share a day label.
  struct DayGroup {
    QString label;
    ScannedDocumentList documents;
  };

  explicit ScanLibraryPage(QWidget* parent = nullptr);
  explicit ScanLibraryPage(Services services, QWidget* parent = nullptr);
  ~ScanLibraryPage() override;

  View view() const { return _view; }
  const ScannedDocumentList& documents() const { return _documents; }
  QString searchText() const { return _searchText; }
  std::optional<QString> selectedId() const { return _selectedId; }
  bool isUploading() const { return _uploading; }
  // The document the pane shows (none in the narrow layout's sense is still computed).
  ScannedDocumentRef selectedDocument() const;

  KvPageHeader* header() const { return _header; }
  KvButton* uploadButton() const { return _uploadButton; }
  KvSearchField* searchField() const { return _searchField; }
  // The rows on screen, in order, and the group labels above them.
  QList<ScanLibraryRow*> rows() const;
  QStringList groupLabels() const;
  // The no-match line (none while something matches).
  QLabel* noMatchLabel() const;
  // The document pane (none in a narrow window, or when nothing can be shown).
  ScanLibraryDetail* detail() const;

  void setSearchText(const QString& text);
  void select(const QString& id);
  // The button's action: choose a picture and upload it.
  Task<void> uploadDocument();

  // The values the rows and the pane are made of.
  static QList<DayGroup> groupByDay(const ScannedDocumentList& documents, const AppLocalizations& l10n);
  static QString dayLabel(const QDateTime& day, const AppLocalizations& l10n);
  static QString rowMeta(const ScannedDocument& document, const AppLocalizations& l10n);
  static QString pagesLabel(int count, const AppLocalizations& l10n);
  static QString snippetFor(const ScannedDocument& document);
  static QString countText(int count, const AppLocalizations& l10n);

 private:
  void followUser(const std::optional<QString>& uid);
  void setList(const ScannedDocumentList& documents);
  void rebuild();
  void rebuildHeader();
  void rebuildBody();
  // Brings the list up to date with the documents, the search and the selection.
  void rebuildList();
  void rebuildDetail();
  void layoutPanes();
  QWidget* statusCard(char32_t icon, const QString& title, const QString& message);
  QWidget* library();
  QWidget* mobileHintBanner(QWidget* parent);
  void tapRow(const ScannedDocumentRef& document);
  void copyText(const QString& text);
  void snack(const QString& text, bool success);
  bool isNarrow() const;


  Services _services;
  std::shared_ptr<ScansRepo> _repo;  // shared with an upload that outlives the page
  std::unique_ptr<KvTextController> _controller;
  Subscription _userSubscription;
  Subscription _listSubscription;
  bool _userKnown = false;
  std::optional<QString> _uid;
  bool _hasStream = false;
  bool _listReceived = false;
  bool _streamFailed = false;
  ScannedDocumentList _documents;
  QString _searchText;
  std::optional<QString> _selectedId;
  bool _uploading = false;
  View _view = View::signedOut;

  KvPageBody* _pageBody = nullptr;
  QVBoxLayout* _column = nullptr;
  KvPageHeader* _header = nullptr;
  KvButton* _uploadButton = nullptr;
  QPointer<QWidget> _body;
  QWidget* _listPane = nullptr;
  QWidget* _detailHost = nullptr;
  QWidget* _libraryRow = nullptr;
  KvSearchField* _searchField = nullptr;
  QWidget* _listContent = nullptr;
  QVBoxLayout* _listLayout = nullptr;
  QLabel* _noMatch = nullptr;
  // The list holds a row for every document, grouped by day, made when the list of documents
  // changes (a row whose document stayed is kept); a search keystroke only hides and shows rows and
  // groups, and moves the selection.
  struct ListGroup {
    QWidget* box = nullptr;
    KvEyebrow* label = nullptr;
    QList<std::pair<ScannedDocumentRef, ScanLibraryRow*>> rows;
  };
  void makeRows(bool narrow);
  void filterRows(bool narrow);
  QList<ListGroup> _groups;
  ScannedDocumentList _listDocuments;  // what the rows were made for
  bool _listMade = false;
  bool _listNarrow = false;
  ScanLibraryDetail* _detail = nullptr;
  bool _narrowShown = false;
};
