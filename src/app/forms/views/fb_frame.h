// The frame of the form builder page: the app bar (back, caption and form name, preview, save),
// the bar of the four tabs, the line that says the draft could not be saved and the bottom bar (save
// and close, discard the local draft). Stateless: each draws what it is given and reports taps; the
// page acts on them.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "forms/views/fb_primitives.h"

class AccentSavePill : public FbBox {
  Q_OBJECT
 public:
  AccentSavePill(const FbTokens& tokens, std::function<void()> onTap, const QString& label, QWidget* parent = nullptr);
};

class FbAppBar : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString title;
    std::function<void()> onBack;
    std::function<void()> onSave;
    std::function<void()> onPreview;
    bool previewShowing = false;
  };
  FbAppBar(const FbTokens& tokens, Props props, QWidget* parent = nullptr);

  FbElidedText* captionView() const { return _caption; }
  FbElidedText* titleView() const { return _title; }
  FbBox* backButton() const { return _back; }
  FbBox* previewButton() const { return _preview; }
  AccentSavePill* savePill() const { return _save; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _background;
  FbElidedText* _caption;
  FbElidedText* _title;
  FbBox* _back;
  FbBox* _preview;
  AccentSavePill* _save;
};

struct TabEntry {
  QString icon;
  QString label;
};

class TabItem : public QWidget {
  Q_OBJECT
 public:
  TabItem(const FbTokens& tokens, TabEntry entry, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  bool isSelected() const { return _selected; }
  const TabEntry& entry() const { return _entry; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QSize sizeHint() const override { return {80, 56}; }

 private:
  FbTokens _tokens;
  TabEntry _entry;
  bool _selected;
  std::function<void()> _onTap;
};

class FbTabBar : public QWidget {
  Q_OBJECT
 public:
  // Reports the tapped tab's index (0 to 3), the selected one included.
  FbTabBar(const FbTokens& tokens, int selectedIndex, std::function<void(int)> onTap, QWidget* parent = nullptr);
  const QList<TabItem*>& tabs() const { return _tabs; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FbTokens _tokens;
  QList<TabItem*> _tabs;
};

// Over the bottom bar while the form's draft could not be saved: that edits made now would be lost
// if the app closed, and that each new edit tries again.
class FbDraftNotice : public QWidget {
  Q_OBJECT
 public:
  explicit FbDraftNotice(const FbTokens& tokens, QWidget* parent = nullptr);
  QString text() const;

 private:
  QLabel* _text;
};

class FbBottomBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBelowButtons = 10;
  static constexpr int kMaxInset = 22;
  // The space under the buttons for a bottom system inset.
  static int spaceBelowButtons(int bottomInset) { return kBelowButtons + std::min(std::max(bottomInset, 0), kMaxInset); }

  FbBottomBar(const FbTokens& tokens, std::function<void()> onSaveAndClose, std::function<void()> onDiscard,
              int bottomInset = 0, QWidget* parent = nullptr);
  FbBox* saveButton() const { return _save; }
  FbPillButton* discardButton() const { return _discard; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FbTokens _tokens;
  FbBox* _save;
  FbPillButton* _discard;
};
