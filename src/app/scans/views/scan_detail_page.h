// The page of one scanned document: the app bar with the date, page count and title, the tabs
// "Extracted text" and "Original image", the body of the current tab, and the bottom bar with
// "Copy text", "Save to journal" and the more button. Saving to the journal is not available yet:
// every such control says so. The page has its own scans repository for the picture's address.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "base/async/task.h"
#include "scans/scanned_document.h"
#include "scans/scans_repo.h"
#include "ui/theme/material_symbols.h"

class AppLocalizations;
class KvLabel;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class ScanPictureView;

// A 44 px button of the detail page. Primary: the accent fill, white icon and bold label, and the
// accent shadow while enabled. Ghost: the surface with an outline-variant border. Without an
// action the button is dimmed (primary 55 %, ghost 50 %), casts no shadow and does not respond.
class ScanDetailButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { primary, ghost };
  ScanDetailButton(Kind kind, SymbolIcon icon, const QString& label, std::function<void()> onTap,
                   QWidget* parent = nullptr);

  Kind kind() const { return _kind; }
  QString label() const { return _label; }
  // The opacity the button is drawn at, and whether it casts its shadow.
  double drawOpacity() const;
  bool hasShadow() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind _kind;
  SymbolIcon _icon;
  QString _label;
};

class ScanDetailPrimaryButton : public ScanDetailButton {
 public:
  ScanDetailPrimaryButton(SymbolIcon icon, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr)
      : ScanDetailButton(Kind::primary, icon, label, std::move(onTap), parent) {}
};

class ScanDetailGhostButton : public ScanDetailButton {
 public:
  ScanDetailGhostButton(SymbolIcon icon, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr)
      : ScanDetailButton(Kind::ghost, icon, label, std::move(onTap), parent) {}
};

// One of the two tabs: a 40 px pill, filled with the accent when selected.
class ScanPillTab : public QAbstractButton {
  Q_OBJECT
 public:
  ScanPillTab(SymbolIcon icon, const QString& label, bool selected, std::function<void()> onTap,
              QWidget* parent = nullptr);
  bool isSelected() const { return _selected; }
  QString label() const { return _label; }
  QSize sizeHint() const override { return {120, 40}; }
  QSize minimumSizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SymbolIcon _icon;
  QString _label;
  bool _selected;
};

class ScanDetailTabRow : public QWidget {
  Q_OBJECT
 public:
  ScanDetailTabRow(bool textSelected, std::function<void()> onText, std::function<void()> onImage,
                   const QString& textLabel, const QString& imageLabel, QWidget* parent = nullptr);
  ScanPillTab* textTab() const { return _text; }
  ScanPillTab* imageTab() const { return _image; }

 private:
  ScanPillTab* _text;
  ScanPillTab* _image;
};

// The card that stands for the page picture on the text tab; it never loads the picture. It opens
// the picture only for a document that has one.
class ScanThumbnailPeek : public QWidget {
  Q_OBJECT
 public:
  ScanThumbnailPeek(const QString& gsUri, const QString& fileName, const QString& caption, const QString& hint,
                    std::function<void()> onTap, QWidget* parent = nullptr);
  bool isTappable() const;
  QString shownFileName() const;

 private:
  class ScanCard* _card;
  KvLabel* _fileName;
};

// The recognised text with its confidence badge, word count and language, and the peek.
class ScanDetailTextBody : public QWidget {
  Q_OBJECT
 public:
  ScanDetailTextBody(const QString& text, const QString& gsUri, const QString& fileName, int confidencePct,
                     int wordCount, const QString& language, std::function<void()> onOpenImage,
                     const AppLocalizations& l10n, QWidget* parent = nullptr);
  ScanThumbnailPeek* peek() const { return _peek; }
  // The text view, or the stand-in for an empty text.
  QLabel* textView() const { return _textView; }
  QString badgeText() const;
  QString statsText() const;

 private:
  ScanThumbnailPeek* _peek;
  QLabel* _textView;
  KvLabel* _badge;
  KvLabel* _stats;
};

// The page picture, fetched once its address is known, and the buttons "Original image" and
// "Save to journal".
class ScanDetailImageBody : public QWidget {
  Q_OBJECT
 public:
  using Resolve = std::function<Task<QString>(QString gsUri)>;
  ScanDetailImageBody(const QString& gsUri, Resolve resolve, std::function<void()> onOpenImage,
                      std::function<void()> onSave, const AppLocalizations& l10n, QWidget* parent = nullptr);

  // None without a picture address.
  ScanPictureView* picture() const { return _picture; }
  // The "image not supported" icon (without an address) and the failure text.
  QWidget* unsupportedIcon() const { return _unsupported; }
  QLabel* failureLabel() const { return _failure; }
  ScanDetailButton* openButton() const { return _open; }
  ScanDetailButton* saveButton() const { return _save; }

 private:
  static Task<void> resolveAndLoad(QPointer<ScanDetailImageBody> body, Task<QString> address, QString failurePrefix);

  ScanPictureView* _picture = nullptr;
  QWidget* _unsupported = nullptr;
  QLabel* _failure = nullptr;
  ScanDetailButton* _open;
  ScanDetailButton* _save;
};

// The outlined square with the "more" icon; it opens a bottom sheet with "Save to journal".
class ScanMoreButton : public QAbstractButton {
  Q_OBJECT
 public:
  ScanMoreButton(std::function<void()> onSave, const QString& saveLabel, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {44, 44}; }
  // The object name of the open sheet's route and of its entry.
  static constexpr const char* kSheetName = "scanMoreSheet";
  static constexpr const char* kEntryName = "scanMoreSave";

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void openSheet();
  std::function<void()> _onSave;
  QString _saveLabel;
};

class ScanDetailBottomActionBar : public QWidget {
  Q_OBJECT
 public:
  ScanDetailBottomActionBar(std::function<void()> onCopy, std::function<void()> onSave, const AppLocalizations& l10n,
                            QWidget* parent = nullptr);
  ScanDetailButton* copyButton() const { return _copy; }
  ScanDetailButton* saveButton() const { return _save; }
  ScanMoreButton* moreButton() const { return _more; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScanDetailButton* _copy;
  ScanDetailButton* _save;
  ScanMoreButton* _more;
};

class ScanAppBar;

class ScanDetailPage : public QWidget {
  Q_OBJECT
 public:
  enum class Tab { text, image };
  static constexpr const char* kRouteName = "scanDetailRoute";

  ScanDetailPage(ScannedDocumentRef document, ScansRepo::Options repoOptions = {}, QWidget* parent = nullptr);
  ~ScanDetailPage() override;

  // Pushes the page over the window of `anchor`.
  static ScanDetailPage* open(QWidget* anchor, ScannedDocumentRef document, ScansRepo::Options repoOptions = {});

  Tab tab() const { return _tab; }
  void setTab(Tab tab);
  ScanAppBar* appBar() const { return _appBar; }
  ScanDetailTabRow* tabRow() const { return _tabRow; }
  ScanDetailTextBody* textBody() const;
  ScanDetailImageBody* imageBody() const;
  ScanDetailBottomActionBar* bottomBar() const { return _bottomBar; }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  ScanDetailBottomActionBar* makeBottomBar(const AppLocalizations& l10n);
  void copyText();
  void save();
  void openImage();

  ScannedDocumentRef _document;
  ScansRepo::Options _repoOptions;
  std::unique_ptr<ScansRepo> _repo;
  Tab _tab = Tab::text;
  ScanAppBar* _appBar = nullptr;
  ScanDetailTabRow* _tabRow = nullptr;
  QPointer<QWidget> _tabsPad;
  QPointer<QWidget> _body;
  QVBoxLayout* _bodySlot = nullptr;
  ScanDetailBottomActionBar* _bottomBar = nullptr;
};
