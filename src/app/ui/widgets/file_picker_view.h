// The body of the kit's file chooser: the folder shown (with a button to the one above it), the
// user's usual folders, the folder's subfolders and the files it offers, and which files those
// are. Every text comes from the catalogue; the folder's path, the file names and the file-name
// patterns read in their own direction inside a right-to-left interface. A click selects, a
// double click or Enter opens a folder or takes a file. The listing is read off the UI thread.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class KvButton;
class KvIconButton;
class KvLabel;
class QFileSystemModel;
class QListView;
class QModelIndex;

class FilePickerView : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString folder;          // shown first
    QStringList extensions;  // without the dot, e.g. "jpg"; empty: files of every kind
  };

  explicit FilePickerView(Props props, QWidget* parent = nullptr);

  // The folder shown, as an absolute path.
  QString folder() const { return _folder; }
  // Shows `path` when it is a folder that can be read; says so and stays otherwise.
  void openFolder(const QString& path);
  // Whether the listing of the folder shown has been read.
  bool isLoaded() const { return _loaded; }
  // The names listed now, in their order (folders first).
  QStringList shownNames() const;
  // The path of the selected file; empty when nothing or a folder is selected.
  QString selectedFile() const;
  // Selects the entry named `name` of the folder shown; false when none is listed.
  bool select(const QString& name);

  QListView* list() const { return _list; }
  KvLabel* pathLabel() const { return _path; }
  KvLabel* filterLabel() const { return _filter; }
  KvIconButton* upButton() const { return _up; }
  QList<KvButton*> placeButtons() const { return _places; }

 Q_SIGNALS:
  // The selection changed (selectedFile() may have).
  void selectionChanged();
  // A file was taken with a double click or Enter.
  void fileChosen(const QString& path);

 private:
  void activate(const QModelIndex& index);
  void showNotice();

  QStringList _extensions;
  QString _folder;
  bool _loaded = false;
  QSet<QString> _loadedFolders;  // canonical paths of the folders whose listing has been read
  bool _unreadable = false;
  QFileSystemModel* _model;
  QListView* _list;
  KvLabel* _path;
  KvLabel* _notice;
  KvLabel* _filter;
  KvIconButton* _up;
  QList<KvButton*> _places;
};
