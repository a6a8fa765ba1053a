// The scrolling list of the scanned-documents list page. Its items, in order: the search field, the
// count line ("<n> documents · newest first" for the documents shown), then a group label at every
// change of date bucket along the list and one row per document. Items are made only as they come
// into view (and a screen's height ahead), so a long list costs what is on screen; the search field
// and the count line stay across searches, and so does the row of a document that stays shown.
#pragma once

#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <optional>

#include "scans/scanned_document.h"

class AppLocalizations;
class KvLabel;
class KvSearchField;
class KvTextController;
class QVBoxLayout;
class ScanDocumentRow;

// "-- " and the bucket's label upper-cased, small, letter-spaced and muted, in the monospaced face.
class ScannedDocumentsGroupLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ScannedDocumentsGroupLabel(const QString& label, QWidget* parent = nullptr);
  static QString shownText(const QString& label);
};

class ScannedDocumentsList : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 10;
  static constexpr int kMaxContentWidth = 760;

  // One entry of the body: a group header (its label) or a row (its document).
  struct ListEntry {
    QString header;                // set for a header
    ScannedDocumentRef document;   // set for a row
    bool isHeader() const { return !document; }
  };

  struct Props {
    ScannedDocumentList documents;  // already filtered by the query
    KvTextController* controller = nullptr;
    QString hint;
    std::function<void(const QString&)> onQueryChanged;  // also reports the cleared field
    std::function<void(const ScannedDocumentRef&)> onOpen;
    QString query;
  };

  explicit ScannedDocumentsList(Props props, QWidget* parent = nullptr);
  ~ScannedDocumentsList() override;

  void setProps(Props props);
  const Props& props() const { return _props; }

  // A group header wherever the bucket differs from the previous document's (always before the
  // first), then the row; the buckets are taken against one reading of the application clock.
  static QList<ListEntry> buildGroupedItems(const ScannedDocumentList& documents, const AppLocalizations& l10n);
  static QString bucketLabel(ScannedDocumentDateBucket bucket, const AppLocalizations& l10n);

  // The number of items (entries plus the search field and the count line) and how many are made.
  int itemCount() const { return int(_entries.size()) + 2; }
  int builtItemCount() const { return _built; }

  KvSearchField* searchField() const { return _searchField; }
  KvLabel* countLine() const { return _count; }
  // The rows and the group labels made so far, in list order.
  QList<ScanDocumentRow*> rows() const;
  QStringList groupLabels() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildEntries();
  void fillViewport();
  QWidget* makeEntry(const ListEntry& entry);
  int itemHeight(QWidget* item) const;

  Props _props;
  QList<ListEntry> _entries;
  QWidget* _content;
  QWidget* _column;
  QVBoxLayout* _layout;
  KvSearchField* _searchField;
  KvLabel* _count;
  int _built = 2;
  int _builtHeight = 0;
  bool _filling = false;
  // Rows by document, kept while their document stays in the list.
  QHash<const ScannedDocument*, QPointer<ScanDocumentRow>> _rows;
};
