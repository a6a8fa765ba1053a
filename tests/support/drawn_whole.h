// What a window draws short, found in its widgets: a text shorter than it needs (cut after a line,
// ended early with an ellipsis, narrower than its one line, or clipped by a view it lies in), and a
// scroll bar inside a view that is meant to fit (a dialog, a tour card, a settings card). Each
// finding names the text's view, its nearest named ancestor and the text.
//
// A text that its view cuts on one line with an ellipsis by design passes when an allowance names
// the view; the views that scroll by design (pages, lists) hold texts that are clipped while
// scrolled out of sight, which is no cut.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "ui/kv/kv_label.h"

namespace drawn_whole {

// A text that may be cut on one line with an ellipsis: its view's class, and the object name or the
// class of the view or of one of its ancestors (either may be empty: any).
struct Allowance {
  QString className;
  QString within;
};

// Where a widget lies: its class, its object name when it has one, and the nearest ancestor that
// has a name.
inline QString placeOf(const QWidget* w) {
  QString place = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) place += u'#' + w->objectName();
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (p->objectName().isEmpty() || p->objectName().startsWith(u"qt_")) continue;
    place += QStringLiteral(" in ") + p->objectName();
    break;
  }
  return place;
}

inline bool inherits(const QWidget* w, const QString& className) {
  for (const QMetaObject* m = w->metaObject(); m; m = m->superClass())
    if (className == QLatin1String(m->className())) return true;
  return false;
}

inline bool allowed(const QWidget* w, const QList<Allowance>& allowances) {
  for (const Allowance& a : allowances) {
    if (!a.className.isEmpty() && !inherits(w, a.className)) continue;
    if (a.within.isEmpty()) return true;
    for (const QWidget* p = w; p; p = p->parentWidget())
      if (p->objectName() == a.within || inherits(p, a.within)) return true;
  }
  return false;
}

// The text's letters without white space, for comparing what is drawn with what is meant.
inline QString letters(QString text) {
  text.remove(QRegularExpression(QStringLiteral("[\\s\\x{2028}\\x{2029}\\x{00A0}]")));
  return text.toUpper();
}

inline bool hasVisibleChildWidget(const QWidget* w) {
  for (const QObject* child : w->children())
    if (const auto* c = qobject_cast<const QWidget*>(child); c && c->isVisible()) return true;
  return false;
}

// The text a widget draws, for the kinds that draw one: a kit label, a label, a button, an empty
// line edit's hint, or the accessible name of a widget with no shown children that paints its own.
inline QString drawnText(const QWidget* w) {
  if (const auto* label = qobject_cast<const KvLabel*>(w)) return label->text();
  if (const auto* label = qobject_cast<const QLabel*>(w)) return label->pixmap().isNull() ? label->text() : QString();
  if (const auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text().isEmpty() ? edit->placeholderText() : QString();
  if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty()) return button->text();
  if (hasVisibleChildWidget(w)) return {};
  return w->accessibleName();
}

// Why the text of `w` is drawn short, or nothing when it is whole.
inline QString whyShort(const QWidget* w, const QString& text) {
  if (w->width() <= 0 || w->height() <= 0) return QStringLiteral("drawn %1x%2").arg(w->width()).arg(w->height());
  if (const auto* label = qobject_cast<const KvLabel*>(w)) {
    const int needed = label->heightForWidth(label->width());
    if (label->height() < needed) return QStringLiteral("%1 px high of the %2 its lines need").arg(label->height()).arg(needed);
    const QStringList lines = label->linesForWidth(label->width());
    if (letters(lines.join(QString())) != letters(text))
      return QStringLiteral("ends with an ellipsis after %1 line(s) at %2 px (one line needs %3)")
          .arg(lines.size())
          .arg(label->width())
          .arg(label->sizeHint().width());
    return {};
  }
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->wordWrap()) {
      const int needed = label->heightForWidth(label->width());
      if (label->height() < needed) return QStringLiteral("%1 px high of the %2 its lines need").arg(label->height()).arg(needed);
      return {};
    }
    const int needed = label->sizeHint().width();
    if (label->width() < needed) return QStringLiteral("%1 px wide of the %2 its line needs").arg(label->width()).arg(needed);
    return {};
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
    const QMargins margins = edit->textMargins();
    const int room = edit->contentsRect().width() - margins.left() - margins.right() - 4;
    const int needed = QFontMetrics(edit->font()).horizontalAdvance(text);
    if (room < needed) return QStringLiteral("hint %1 px wide of the %2 it needs").arg(room).arg(needed);
    return {};
  }
  const QSize hint = w->sizeHint();
  if (hint.isValid() && w->width() < hint.width())
    return QStringLiteral("%1 px wide of the %2 it asks for").arg(w->width()).arg(hint.width());
  return {};
}

// The ink of one line whose glyphs hang from `top` (where the font's ascent starts): from its
// highest to its lowest point (a mark above a capital, a descender, an Arabic final form).
inline std::pair<double, double> lineInk(const QString& line, const QFont& font, double top) {
  const QFontMetricsF metrics(font);
  const QRectF ink = metrics.tightBoundingRect(line);
  const double baseline = top + metrics.ascent();
  return {baseline + ink.top(), baseline + ink.bottom()};
}

// The rows of `image` from the first to the last that hold ink, or none: a row whose pixels are at
// most half covered is the edge of a glyph's antialiasing (half a pixel either way is no cut).
inline std::optional<std::pair<int, int>> inkRows(const QImage& image) {
  std::optional<std::pair<int, int>> rows;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) <= 128) continue;
      rows = rows ? std::pair{rows->first, y} : std::pair{y, y};
      break;
    }
  }
  return rows;
}

// Why the ink of the text of `w` leaves its box at the top or the foot, or nothing when it stays
// inside: a kit label's lines where it draws them, a label's text where its alignment puts it
// (drawn again on an open canvas with the room above and below that the label does not have).
inline QString whyInkLeaves(const QWidget* w) {
  double top = 0;
  double foot = 0;
  double box = w->height();
  if (const auto* label = qobject_cast<const KvLabel*>(w)) {
    const KvLabel::DrawnLines drawn = label->drawnLines(label->width());
    double y = drawn.firstTop;
    for (const QString& line : drawn.lines) {
      if (!line.trimmed().isEmpty()) {
        const auto [high, low] = lineInk(line, drawn.font, y);
        top = std::min(top, high);
        foot = std::max(foot, low);
      }
      y += drawn.spacing;
    }
  } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (!label->pixmap().isNull() || label->textFormat() == Qt::RichText) return {};
    if (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())) return {};
    const int m = label->margin();
    const QRect contents = label->contentsRect().adjusted(m, m, -m, -m);
    const int pad = 2 * QFontMetrics(label->font()).height();
    QImage open(label->width(), label->height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    open.fill(Qt::transparent);
    {
      QPainter painter(&open);
      painter.setFont(label->font());
      painter.setPen(Qt::black);
      const int flags = int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())) |
                        (label->wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextDontClip;
      painter.drawText(contents.translated(0, pad), flags, label->text());
    }
    const auto rows = inkRows(open);
    if (!rows) return {};
    // The label draws its text clipped to its contents.
    top = rows->first - pad - contents.top();
    foot = rows->second + 1 - pad - contents.top();
    box = contents.height();
  } else {
    return {};
  }
  // Half a pixel of antialiasing either way is no cut.
  if (top < -0.5 || foot > box + 0.5)
    return QStringLiteral("ink from %1 to %2 px in a box %3 px high").arg(top, 0, 'f', 1).arg(foot, 0, 'f', 1).arg(box);
  return {};
}

// The part of `w` that its ancestors leave in sight, up to its window or up to the viewport of a
// scroll area that `scrolls` (scrolled out of sight is no cut there), in its own coordinates.
inline QRect unclipped(const QWidget* w, const std::function<bool(const QWidget*)>& scrolls) {
  QRect r = w->rect();
  QPoint offset(0, 0);
  const QWidget* child = w;
  for (const QWidget* p = w->parentWidget(); p && !child->isWindow(); child = p, p = p->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
    if (area && area->viewport() == p && scrolls(area)) break;
    offset += child->pos();
    r &= p->rect().translated(-offset);
  }
  return r;
}

// Each text of `root` drawn short, as "<view> \"<text>\": <why>". A text that lies in a scroll area
// for which `scrolls` holds may lie out of sight.
inline QStringList shortTexts(const QWidget* root, const QList<Allowance>& allowances,
                              const std::function<bool(const QWidget*)>& scrolls) {
  QStringList found;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(const_cast<QWidget*>(root));
  for (const QWidget* w : widgets) {
    if (!w->isVisible()) continue;
    const QString text = drawnText(w);
    if (text.trimmed().isEmpty()) continue;
    QString why = whyShort(w, text);
    if (why.isEmpty()) why = whyInkLeaves(w);
    if (why.isEmpty()) {
      const QRect seen = unclipped(w, scrolls);
      if (seen.height() < w->height() || seen.width() < w->width())
        why = QStringLiteral("%1x%2 of its %3x%4 px in sight inside its parents")
                  .arg(std::max(0, seen.width()))
                  .arg(std::max(0, seen.height()))
                  .arg(w->width())
                  .arg(w->height());
    }
    if (why.isEmpty() || allowed(w, allowances)) continue;
    found << QStringLiteral("%1 \"%2\": %3").arg(placeOf(w), text.left(60), why);
  }
  return found;
}

// Each scroll bar of `root` that shows (it has something to scroll) inside a view for which
// `fits` holds, as "<scroll area> in <view>".
inline QStringList scrollBarsInFittingViews(const QWidget* root, const std::function<bool(const QWidget*)>& fits) {
  QStringList found;
  for (const QScrollBar* bar : root->findChildren<QScrollBar*>()) {
    if (!bar->isVisible() || bar->maximum() <= bar->minimum()) continue;
    const QWidget* area = bar->parentWidget();
    while (area && !qobject_cast<const QAbstractScrollArea*>(area)) area = area->parentWidget();
    if (!area) continue;
    for (const QWidget* p = area; p; p = p->parentWidget()) {
      if (!fits(p)) continue;
      found << QStringLiteral("a %1 scroll bar of %2 in %3 (%4 px to scroll)")
                   .arg(bar->orientation() == Qt::Vertical ? "vertical" : "horizontal", placeOf(area), placeOf(p))
                   .arg(bar->maximum() - bar->minimum());
      break;
    }
  }
  return found;
}

}  // namespace drawn_whole
