// The overlay menu of the dropdown field: a list of rows as tall as its rows but at most 260 px,
// scrolling beyond that. One row per item, in order: the label on one line with the subtitle under
// it when there is one, a divider below every row but the last, and for the selected item the
// highlight (the primary colour at 18 %), a bolder label and a check mark in the primary colour.
// A tap on a row reports the row's index. The field places the menu; it does not close itself.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class KvLabel;
class QScrollArea;
class QVBoxLayout;
class SettingsGlyph;

// What the menu shows of one item.
struct KVMenuEntry {
  QString label;
  std::optional<QString> subtitle;
  bool selected = false;

  bool operator==(const KVMenuEntry&) const = default;
};

class KVMenuRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kHighlightOpacity = 0.18;
  static constexpr int kCheck = 18;

  struct Props {
    QString label;
    std::optional<QString> subtitle;
    bool selected = false;
    bool divider = false;
    std::function<void()> onTap;
  };

  explicit KVMenuRow(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  bool isSelected() const { return _props.selected; }
  bool hasDivider() const { return _props.divider; }
  bool isHovered() const { return _hovered; }
  // The colours of the theme where the row is shown.
  QColor highlightColor() const;
  QColor checkColor() const;

  KvLabel* labelView() const { return _label; }
  KvLabel* subtitleView() const { return _subtitle; }
  SettingsGlyph* checkMark() const { return _check; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyProps();

  Props _props;
  KvLabel* _label;
  KvLabel* _subtitle;
  SettingsGlyph* _check;
  bool _hovered = false;
  bool _pressed = false;
};

class KVSimpleMenu : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxHeight = 260;
  static constexpr double kRadius = 12;

  struct Props {
    QList<KVMenuEntry> entries;
    std::function<void(int index)> onSelect;
  };

  explicit KVSimpleMenu(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  QList<KVMenuRow*> rows() const { return _rows; }
  QScrollArea* scrollArea() const { return _scroll; }

  // The menu's height at `width`: its rows' and its frame's, at most kMaxHeight.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void applyProps();
  void select(int index);

  Props _props;
  QScrollArea* _scroll;
  QWidget* _list;
  QVBoxLayout* _column;
  QList<KVMenuRow*> _rows;
};
