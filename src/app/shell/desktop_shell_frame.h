// The page below the title bar: the sidebar at the side (a rail in medium windows, the stored choice
// in wide ones), or in a narrow window a top bar whose menu opens the sidebar as a drawer; beside it
// the current tab page, centred and at most 1280 wide; and, while a recording runs on another tab
// than Home, the recorder pill centred over the content 24 above its lower edge. The shell sets the
// properties on each change; the pages are the shell's and stay built, only the current one shows.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/desktop_sidebar.h"
#include "shell/recorder_pill.h"
#include "shell/shell_frame_layout.h"

class DesktopTopbar : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopTopbar(std::function<void()> openDrawer, QWidget* parent = nullptr);
  QWidget* menuButton() const { return _menu; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _menu;
};

class DesktopShellFrame : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QList<shell_tabs::SidebarItem> items;
    QList<shell_tabs::SidebarItem> bottomItems;
    QHash<QString, TourAnchorKeyRef> anchorKeys;  // the guided tour's key of each entry, by item id
    QString selectedId;
    int index = 0;
    QList<QWidget*> pages;  // the shell's; the frame parents them to its content area
    bool recording = false;
    bool onHome = true;
    bool collapsed = false;
    std::optional<QString> userLabel;
    std::optional<QString> userEmail;
    std::function<void(const QString& id)> onSelect;
    std::function<void()> onCollapseToggle;
    QString collapseLabel;
    RecorderPill::Props pill;  // its labels and actions, from the shell
  };

  // `pillServices` reach the recording for the pill (the product's when empty).
  explicit DesktopShellFrame(Props props, QWidget* parent = nullptr, RecorderPill::Services pillServices = {});

  void setProps(Props props);
  const Props& props() const { return _props; }

  ShellWidthClass widthClass() const { return shell_frame::widthClassFor(width()); }
  DesktopSidebar* sidebar() const { return _sidebar; }
  DesktopTopbar* topbar() const { return _topbar; }
  DesktopSidebar* drawer() const { return _drawer; }
  bool isDrawerOpen() const { return _drawer != nullptr; }
  RecorderPill* pill() const { return _pill; }
  QRect contentArea() const { return _contentArea; }

  void openDrawer();
  void closeDrawer();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The open drawer keeps the keyboard: Tab goes round its entries, Escape closes it.
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Escape is the open drawer's before any shortcut of the shell (the back action).
  bool event(QEvent* event) override;

 private:
  void apply();
  void layoutChildren();
  void orderChildren();
  DesktopSidebar::Props sidebarProps(SidebarMode mode) const;

  Props _props;
  RecorderPill::Services _pillServices;
  DesktopSidebar* _sidebar = nullptr;
  DesktopTopbar* _topbar = nullptr;
  QWidget* _scrim = nullptr;
  DesktopSidebar* _drawer = nullptr;
  QPointer<RecorderPill> _pill;
  QRect _contentArea;
  std::optional<ShellWidthClass> _appliedClass;
};
