// The shell's navigation column: the brand row, the tab entries (the selected one highlighted, the
// first one with a live indicator while a recording runs), the bottom entries, the signed-in user
// and the collapse button. A rail shows glyphs only; expanded and overlay (inside the drawer of a
// narrow window) show labels too. Holds no state of its own: the frame sets its properties on each
// change; a change of width animates over 180 ms.
#pragma once

#include <QHash>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/shell_frame_layout.h"
#include "shell/shell_tabs.h"
#include "ui/widgets/tour_anchor.h"

class QVBoxLayout;

class DesktopSidebar : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kBrandLight = 0xFF2A4360;
  static constexpr QRgb kBrandDark = 0xFFA8C4E0;

  struct Props {
    SidebarMode mode = SidebarMode::expanded;
    QList<shell_tabs::SidebarItem> items;
    QList<shell_tabs::SidebarItem> bottomItems;
    QString selectedId;
    std::function<void(const QString& id)> onSelect;
    bool recording = false;
    std::optional<QString> userLabel;
    std::optional<QString> userEmail;
    std::function<void()> onCollapseToggle;  // none: no collapse button
    QString collapseLabel;
    std::function<void()> onClose;  // overlay only
    // The guided tour's key of each entry, by item id; each entry takes its own.
    QHash<QString, TourAnchorKeyRef> anchorKeys;
  };

  explicit DesktopSidebar(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  // The entry of a tab id (also found by the tour through its anchor key).
  QWidget* entry(const QString& id) const { return _entries.value(id); }
  QWidget* collapseButton() const { return _collapse; }
  QWidget* closeButton() const { return _close; }
  int targetWidth() const { return _props.mode == SidebarMode::rail ? shell_frame::kRailWidth : shell_frame::kExpandedWidth; }
  // Shorter than this, the entries and blocks stand closer together, so that all of them stay in
  // sight in a short window (a small screen at a large scale).
  static constexpr int kShortBelow = 580;
  bool isShort() const { return _short; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  Props _props;
  QWidget* _content = nullptr;
  QHash<QString, QWidget*> _entries;
  QWidget* _collapse = nullptr;
  QWidget* _close = nullptr;
  QVariantAnimation _width;
  bool _short = false;
};
