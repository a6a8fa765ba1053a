/*
 * Browses folders through one file system model whose root moves with the folder shown, and
 * reports which file is current or taken. openFolder() is the single way to change folder: the Up
 * button, the place buttons, activated rows and the constructor go through it, and it resets the
 * selection and the notice. The model lists folders asynchronously, so rows can arrive later, and
 * its signals call showNotice() again. A new current row is announced by selectionChanged and read
 * back with selectedFile(); activated rows go to activate().
 */
#include "ui/widgets/file_picker_view.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>
#include <QStyledItemDelegate>

#include "base/text/bidi_text.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_color.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/view_helpers.h"

namespace {

constexpr SymbolIcon kUpIcon{0xE5D8};      // arrow_upward
constexpr SymbolIcon kFolderIcon{0xE2C7};  // folder
constexpr SymbolIcon kImageIcon{0xE3F4};   // image
constexpr SymbolIcon kFileIcon{0xE873};    // description
constexpr int kRowHeight = 40;
constexpr int kListHeight = 264;
constexpr double kRowRadius = 8;

bool isPicture(const QString& name) {
  static const QStringList kinds{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                 QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("heic")};
  return kinds.contains(QFileInfo(name).suffix().toLower());
}

// One entry of the list: its glyph at the leading edge and its name, in the kit's colours; the
// selected row tinted, the row under the pointer raised, the current row ringed while the list has
// the keyboard.
class EntryDelegate : public QStyledItemDelegate {
 public:
  EntryDelegate(QFileSystemModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QWidget* view = option.widget;
    const KvTokens& t = KvTokens::of(view);
    const Qt::LayoutDirection direction = option.direction;
    const QRectF row = QRectF(option.rect).adjusted(2, 1, -2, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) {
      kv_paint::paintBox(*painter, row, kRowRadius, t.accentTint, Qt::transparent, 0);
    } else if (option.state & QStyle::State_MouseOver) {
      kv_paint::paintBox(*painter, row, kRowRadius, t.raisedSurface, Qt::transparent, 0);
    }
    if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus())
      kv_paint::paintBox(*painter, row, kRowRadius, Qt::transparent, t.accent, 1.5);

    const bool folder = _model->isDir(index);
    const QString name = _model->fileName(index);
    // The box is laid out as if from left to right and mirrored later by visualRect. In a row 40
    // high the 20-pixel glyph starts (40 - 20) / 2 = 10 below the top.
    const QRect glyph(option.rect.left() + 12, option.rect.top() + (option.rect.height() - 20) / 2, 20, 20);
    material_symbols::paint(*painter, QStyle::visualRect(direction, option.rect, glyph),
                            folder ? kFolderIcon : (isPicture(name) ? kImageIcon : kFileIcon),
                            folder ? t.accent : t.mutedText, direction);
    // QRect::right() is the last pixel inside, hence the + 1. For a row from 0 to 299 the glyph
    // covers 12 to 31, the text starts at 44 and is 299 - 31 - 24 = 244 wide, so it stops 12
    // pixels before the far edge.
    const QRect textBox(glyph.right() + 1 + 12, option.rect.top(), option.rect.right() - glyph.right() - 12 - 12,
                        option.rect.height());
    const QFont font = kv_paint::font(view, 14, folder ? 600 : 400);
    const QTextOption line = kv_paint::lineOption(name, direction);
    painter->setFont(font);
    painter->setPen(t.text);
    painter->drawText(QRectF(QStyle::visualRect(direction, option.rect, textBox)),
                      kv_paint::elidedLine(name, font, textBox.width(), line), line);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, kRowHeight}; }

 private:
  QFileSystemModel* _model;
};

// The list's rounded box in the kit's surface colour.
class ListBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const KvTokens& t = KvTokens::of(this);
    kv_paint::paintBox(painter, rect(), 12, t.surface, t.line, 1);
  }
};

// Enter on a row takes it like a double click (the list's own Enter key only edits).
class EntryList : public QListView {
 public:
  using QListView::QListView;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
      Q_EMIT activated(currentIndex());
      event->accept();
      return;
    }
    QListView::keyPressEvent(event);
  }
};

// The toolkit's file icons are never shown: none are looked up.
class NoFileIcons : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType) const override { return {}; }
  QIcon icon(const QFileInfo&) const override { return {}; }
};

QAbstractFileIconProvider& noIcons() {
  static auto* provider = new NoFileIcons();  // never destroyed: a model's reader may still ask it
  return *provider;
}

struct Place {
  QString label;
  QString path;
};

// The user's usual folders that exist, each once, the home folder first.
QList<Place> placesFor(const AppLocalizations& l10n) {
  const std::pair<QString, QStandardPaths::StandardLocation> wanted[] = {
      {l10n.filePicker_home(), QStandardPaths::HomeLocation},
      {l10n.filePicker_documents(), QStandardPaths::DocumentsLocation},
      {l10n.filePicker_pictures(), QStandardPaths::PicturesLocation},
      {l10n.filePicker_downloads(), QStandardPaths::DownloadLocation},
  };
  QList<Place> places;
  QStringList seen;
  for (const auto& [label, location] : wanted) {
    const QString path = QStandardPaths::writableLocation(location);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir()) continue;
    // Compared by canonical path, so links to one folder count once. If the documents folder
    // resolves to the home folder, it gets no button, since home came first; a button itself keeps
    // the path as the system gave it.
    const QString canonical = info.canonicalFilePath();
    if (seen.contains(canonical)) continue;
    seen << canonical;
    places << Place{label, path};
  }
  return places;
}

}  // namespace

// The order matters: the widgets and the model must exist before openFolder() fills them, and the
// signals are connected before it so that the first listing is not missed. Only the extensions are
// moved out of props; its folder is still needed at the end.
FilePickerView::FilePickerView(Props props, QWidget* parent)
    : QWidget(parent), _extensions(std::move(props.extensions)), _model(new QFileSystemModel(this)) {
  setObjectName(QStringLiteral("filePickerView"));
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QStringList patterns;
  for (const QString& extension : _extensions) patterns << QStringLiteral("*.") + extension;
  _model->setReadOnly(true);
  _model->setIconProvider(&noIcons());  // the rows draw the kit's glyphs
  // AllDirs exempts folders from the name patterns, so with "*.jpg" the subfolders are still
  // listed and can be entered.
  _model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
  _model->setNameFilters(patterns);
  _model->setNameFilterDisables(false);  // files of other kinds are left out, not greyed

  QVBoxLayout* column = bareColumn(this, 10);
  auto* top = new QHBoxLayout();
  top->setSpacing(8);
  _up = new KvIconButton({.icon = kUpIcon,
                          .onTap = [this] { openFolder(QFileInfo(_folder).dir().absolutePath()); },
                          .size = 36,
                          .tooltip = l10n.filePicker_up()},
                         this);
  _up->setObjectName(QStringLiteral("filePickerUp"));
  _up->setAccessibleName(l10n.filePicker_up());
  top->addWidget(_up, 0, Qt::AlignVCenter);
  _path = kvWrapping(new KvLabel({.fontSize = 13, .fontWeight = 600, .maxLines = 2}, this));
  _path->setObjectName(QStringLiteral("filePickerPath"));
  top->addWidget(_path, 1, Qt::AlignVCenter);
  column->addLayout(top);

  auto* placesRow = new QHBoxLayout();
  placesRow->setSpacing(8);
  for (const Place& place : placesFor(l10n)) {
    const QString path = place.path;
    auto* button = new KvButton({.label = place.label, .onPressed = [this, path] { openFolder(path); }, .small = true}, this);
    button->setObjectName(QStringLiteral("filePickerPlace"));
    placesRow->addWidget(button);
    _places << button;
  }
  placesRow->addStretch(1);
  column->addLayout(placesRow);

  auto* box = new ListBox(this);
  box->setFixedHeight(kListHeight);
  auto* boxColumn = bareColumn(box, 0);
  boxColumn->setContentsMargins(4, 4, 4, 4);
  _list = new EntryList(box);
  _list->setObjectName(QStringLiteral("filePickerList"));
  _list->setFrameShape(QFrame::NoFrame);
  _list->setUniformItemSizes(true);
  _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _list->setSelectionMode(QAbstractItemView::SingleSelection);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setMouseTracking(true);
  _list->viewport()->setAttribute(Qt::WA_Hover);
  _list->viewport()->setAutoFillBackground(false);
  _list->setAutoFillBackground(false);
  _list->setItemDelegate(new EntryDelegate(_model, _list));
  // setModel() gives the list a new selection model, so the connection to selectionModel() below
  // must come after it.
  _list->setModel(_model);
  // Folders first, then files, each by name.
  _model->sort(0, Qt::AscendingOrder);
  boxColumn->addWidget(_list);
  column->addWidget(box);

  _notice = new KvLabel({.fontSize = 13, .color = &KvTokens::mutedText, .maxLines = 2}, this);
  _notice->setObjectName(QStringLiteral("filePickerNotice"));
  _notice->hide();
  column->addWidget(kvWrapping(_notice));
  _filter = kvWrapping(new KvLabel(
      {.text = patterns.isEmpty() ? l10n.filePicker_allFilesShown()
                                  : l10n.filePicker_filesShown(bidi_text::joinIsolated(patterns, QStringLiteral(" · "))),
       .fontSize = 13,
       .color = &KvTokens::mutedText,
       .maxLines = 2},
      this));
  _filter->setObjectName(QStringLiteral("filePickerFilter"));
  column->addWidget(_filter);

  // Listings are remembered for every folder reported, but only the one for the folder shown sets
  // _loaded; a late report for a folder already left must not make the new one look empty.
  connect(_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
    _loadedFolders << QFileInfo(path).canonicalFilePath();
    if (QFileInfo(path) != QFileInfo(_folder)) return;
    _loaded = true;
    showNotice();
  });
  connect(_model, &QAbstractItemModel::rowsInserted, this, [this] { showNotice(); });
  connect(_model, &QAbstractItemModel::rowsRemoved, this, [this] { showNotice(); });
  connect(_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { Q_EMIT selectionChanged(); });
  connect(_list, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { activate(index); });

  // A refused folder leaves _folder empty, and home is tried instead; if home opens, the
  // unreadable notice goes away again.
  openFolder(props.folder);
  if (_folder.isEmpty()) openFolder(QDir::homePath());
  setFocusProxy(_list);
}

// A refusal changes only the flag and the notice: folder, rows and selection stay as they were. On
// Unix a folder must be executable as well as readable, since its entries cannot be reached
// without that permission.
void FilePickerView::openFolder(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable()) {
    _unreadable = true;
    showNotice();
    return;
  }
  _unreadable = false;
  // cleanPath() drops a trailing slash. The Up button relies on that: QFileInfo("/home/a/").dir()
  // is /home/a itself, while without the slash it is /home.
  _folder = QDir::cleanPath(info.absoluteFilePath());
  // A folder read before is not read again: its entries are already there.
  _loaded = _loadedFolders.contains(info.canonicalFilePath());
  // The listing is read in the background and ends with directoryLoaded. Until then the list can
  // be empty, and with _loaded false no notice claims that the folder is.
  const QModelIndex root = _model->setRootPath(_folder);
  _list->setRootIndex(root);
  // One model serves all folders, so an index from the folder just left can stay valid, and
  // selectedFile() would go on returning a file that is no longer in view.
  _list->clearSelection();
  _list->setCurrentIndex(QModelIndex());
  _path->setText(bidi_text::isolated(QDir::toNativeSeparators(_folder)));
  _up->setEnabled(!QDir(_folder).isRoot());
  showNotice();
  Q_EMIT selectionChanged();
}

// A refusal outranks emptiness, since the rows still shown belong to the earlier folder. Having no
// rows counts as empty only once the listing is loaded; in the other cases the text is blank and
// the label is hidden.
void FilePickerView::showNotice() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QString text;
  if (_unreadable) text = l10n.filePicker_unreadable();
  else if (_loaded && _model->rowCount(_list->rootIndex()) == 0) text = l10n.filePicker_empty();
  _notice->setText(text);
  _notice->setVisible(!text.isEmpty());
}

QStringList FilePickerView::shownNames() const {
  QStringList names;
  const QModelIndex root = _list->rootIndex();
  for (int row = 0; row < _model->rowCount(root); ++row) names << _model->fileName(_model->index(row, 0, root));
  return names;
}

QString FilePickerView::selectedFile() const {
  const QModelIndex current = _list->currentIndex();
  // A row can be current without being selected, so both are checked; a folder counts as no file.
  if (!current.isValid() || _model->isDir(current) || !_list->selectionModel()->isSelected(current)) return {};
  return _model->filePath(current);
}

// Matches the exact name among the rows read so far, so a call before the listing arrives can
// return false. The selection is left alone when nothing matches.
bool FilePickerView::select(const QString& name) {
  const QModelIndex root = _list->rootIndex();
  for (int row = 0; row < _model->rowCount(root); ++row) {
    const QModelIndex index = _model->index(row, 0, root);
    if (_model->fileName(index) != name) continue;
    _list->setCurrentIndex(index);
    return true;
  }
  return false;
}

// Reached by a double click and by Enter through the list's activated signal. A folder opens in
// place and may be refused by openFolder(); a file is only announced, leaving it to the listener
// to close the dialog.
void FilePickerView::activate(const QModelIndex& index) {
  if (!index.isValid()) return;
  if (_model->isDir(index)) {
    openFolder(_model->filePath(index));
    return;
  }
  Q_EMIT fileChosen(_model->filePath(index));
}
