#include "app/app_walk_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

#include "support/async_test.h"
#include "support/drawn_whole.h"
#include "ui/kv/kv_spinner.h"
#include "ui/theme/keyboard_focus.h"

namespace app_walk_keys {

namespace {

// The toolkit's inner parts of a compound control count as that control.
bool innerPart(const QWidget* w) {
  const QWidget* p = w->parentWidget();
  return p && (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
               qobject_cast<const QTabBar*>(p) || qobject_cast<const QScrollBar*>(p));
}

// Controls that take typing or arrow keys (their own keys), not a press.
bool takesInput(const QWidget* w) {
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
  if (const auto* t = qobject_cast<const QTextEdit*>(w)) return !t->isReadOnly();
  if (const auto* t = qobject_cast<const QPlainTextEdit*>(w)) return !t->isReadOnly();
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w)) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTabBar*>(w);
}

bool isControl(const QWidget* w) {
  if (!w->isVisible() || !w->isEnabled() || w->width() <= 0 || w->height() <= 0) return false;
  if (w->testAttribute(Qt::WA_TransparentForMouseEvents) || innerPart(w)) return false;
  const bool pointing = w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
  // A button that shows the pointing hand or takes the focus (a card without an action is neither).
  if (qobject_cast<const QAbstractButton*>(w)) return pointing || (w->focusPolicy() & Qt::TabFocus);
  return takesInput(w) || pointing;
}

// The part of `w` in sight, in the window's coordinates.
QRect seenRect(const QWidget* w) {
  const QRect seen = drawn_whole::unclipped(w, [](const QWidget*) { return false; });
  return seen.translated(w->mapTo(w->window(), QPoint(0, 0)));
}

// Where `w` lies in its page as laid out, in the window's coordinates: its place with the scroll
// areas it lies in scrolled back to their start (Tab scrolls them as it goes).
QRect laidOutRect(const QWidget* w) {
  QPoint at = w->mapTo(w->window(), QPoint(0, 0));
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p); area && area->viewport()->isAncestorOf(w))
      at.ry() += area->verticalScrollBar()->value();
  return {at, w->size()};
}

QWidget* focused() { return QApplication::focusWidget(); }

void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QWidget* target = focused();
  QTest::keyClick(target ? target : window, key, modifiers);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::processEvents();
}

bool reachedBy(const QWidget* control, const QList<QPointer<QWidget>>& way) {
  for (const QPointer<QWidget>& f : way)
    if (f && (f == control || control->isAncestorOf(f) || control->focusProxy() == f)) return true;
  return false;
}

// The number of pixels that differ clearly between two pictures of one size.
int changedPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int changed = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
      changed += d > 40;
    }
  }
  return changed;
}

// Empty when `control`, which has the focus, shows the kit's focus ring: the picture of the part of
// it in sight, taken with the window steered by the keyboard and taken again without, differs
// along at least half its outline (the ring runs all round its edge). Else why not.
QString ringFinding(QWidget* window, QWidget* control) {
  // A text field's ring goes round its box (the holder); none may cross the text.
  QWidget* holder = keyboard_focus::ringHolder(control);
  const QRect seen = seenRect(holder);
  if (seen.isEmpty()) return QStringLiteral("%1 has the focus out of sight").arg(nameOf(control));
  // Each state is drawn afresh (a view under a fading effect draws from a picture it keeps until
  // it is updated).
  const auto drawn = [&](bool keyboard) {
    window->setAttribute(Qt::WA_KeyboardFocusChange, keyboard);
    holder->update();
    control->update();
    return window->grab(seen).toImage();
  };
  const QImage with = drawn(true);
  const QImage without = drawn(false);
  window->setAttribute(Qt::WA_KeyboardFocusChange, true);
  holder->update();
  const int changed = changedPixels(with, without);
  const int needed = seen.width() + seen.height();
  if (changed < needed)
    return QStringLiteral("%1 shows no focus ring (%2 px of its %3x%4 change, %5 wanted)")
        .arg(nameOf(control))
        .arg(changed)
        .arg(seen.width())
        .arg(seen.height())
        .arg(needed);
  if (holder != control) {
    const QRect text = seenRect(control).intersected(seen).translated(-seen.topLeft());
    const qreal dpr = with.devicePixelRatio();
    const QRect scaled(QPoint(qRound(text.left() * dpr), qRound(text.top() * dpr)), text.size() * dpr);
    if (!text.isEmpty() && changedPixels(with.copy(scaled), without.copy(scaled)) > 0)
      return QStringLiteral("%1 shows a focus ring across its text").arg(nameOf(control));
  }
  return {};
}

// The keys that press a focused button, each tried with the button's signals held back (what it
// does is not done): the button must go down at the key's press.
QStringList pressFindings(QAbstractButton* button) {
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
  };
  const Key keys[] = {{Qt::Key_Space, {}, "Space"}, {Qt::Key_Return, {}, "Return"}, {Qt::Key_Enter, Qt::KeypadModifier, "Enter"}};
  QStringList found;
  for (const Key& k : keys) {
    const bool checked = button->isChecked();
    bool down = false;
    {
      const QSignalBlocker held(button);
      QTest::keyPress(button, k.key, k.modifiers);
      down = button->isDown();
      QTest::keyRelease(button, k.key, k.modifiers);
      if (button->isCheckable() && button->isChecked() != checked) button->setChecked(checked);
    }
    if (!down) found << QStringLiteral("%1 does not press %2").arg(QLatin1String(k.name), nameOf(button));
  }
  return found;
}

// Whether `b` comes before `a` in reading order in a way no layout explains: back along a line, up
// within a column, or up into an earlier column. Right to left, lines run from the right.
QString orderFinding(const QWidget* a, const QWidget* b, bool rtl) {
  const QRect ra = laidOutRect(a);
  const QRect rb = laidOutRect(b);
  const auto leading = [rtl](const QRect& r) { return rtl ? -r.right() : r.left(); };
  const auto trailing = [rtl](const QRect& r) { return rtl ? -r.left() : r.right(); };
  const int overlapV = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top());
  const bool sameLine = overlapV * 2 >= std::min(ra.height(), rb.height());
  const bool overlapH = std::min(ra.right(), rb.right()) > std::max(ra.left(), rb.left());
  const QString step = QStringLiteral("%1 to %2").arg(nameOf(a), nameOf(b));
  if (sameLine) {
    if (leading(rb) + 2 < leading(ra) && trailing(rb) <= leading(ra) + 2)
      return QStringLiteral("Tab goes back along its line from ") + step;
    return {};
  }
  if (rb.bottom() > ra.top() + 2) return {};  // on a later line
  if (overlapH) return QStringLiteral("Tab goes up its column from ") + step;
  if (leading(rb) < trailing(ra) - 2) return QStringLiteral("Tab goes up into an earlier column from ") + step;
  return {};
}

}  // namespace

QString nameOf(const QWidget* control) {
  QString text = drawn_whole::drawnText(control);
  if (text.isEmpty()) text = control->accessibleName();
  if (text.isEmpty()) text = control->toolTip();
  const QString place = drawn_whole::placeOf(control);
  return text.isEmpty() ? place : QStringLiteral("%1 \"%2\"").arg(place, text.left(40));
}

QList<QWidget*> controlsOf(const QWidget* scope) {
  QList<QWidget*> found;
  for (QWidget* w : scope->findChildren<QWidget*>())
    if (isControl(w)) found << w;
  return found;
}

bool spinning(const QWidget* root) {
  for (const KvSpinner* spinner : root->findChildren<KvSpinner*>())
    if (spinner->isVisible()) return true;
  return false;
}

void pressEscape(QWidget* window) { press(window, Qt::Key_Escape); }

namespace {

// One way round the stop and back, over the controls it had when it settled (`settled`).
QStringList passOnce(QWidget* window, QWidget* scope, bool modal, QList<QWidget*>& settled) {
  QStringList found;
  window->activateWindow();
  (void)QTest::qWaitForWindowActive(window, 2000);  // keys go to the focus of an active window; offscreen it may never be
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  const bool rtl = window->layoutDirection() == Qt::RightToLeft;
  // The stop's controls once they have settled: a view that shows what loads adds its rows when its
  // spinner goes, and lays them out over the posted events that follow.
  settled.clear();
  spinUntil(
      [&] {
        QCoreApplication::sendPostedEvents();
        const QList<QWidget*> now = controlsOf(scope);
        const bool same = !spinning(scope) && now == settled;
        settled = now;
        return same;
      },
      3000);
  QList<QPointer<QWidget>> controls;
  for (QWidget* c : settled) controls << c;
  const auto inScope = [&](const QWidget* w) { return w && (w == scope || scope->isAncestorOf(w)); };

  // Forward: from the start of the page (inside the dialog, where it put the focus) until the focus
  // comes round to where it began.
  if (modal) {
    if (!inScope(focused())) {
      found << QStringLiteral("the focus is not inside the dialog when it opens");
      press(window, Qt::Key_Tab);
    } else if (focused() == scope || !(focused()->focusPolicy() & Qt::TabFocus)) {
      // The dialog holds the focus itself (what had it went with a change of its content): the way
      // round starts at the first control Tab reaches.
      press(window, Qt::Key_Tab);
    }
  } else {
    if (QWidget* f = focused()) f->clearFocus();
    press(window, Qt::Key_Tab);
  }
  QList<QPointer<QWidget>> way;
  QStringList names;  // of the controls on the way, taken as they had the focus
  const int limit = int(controls.size()) + 60;
  for (int presses = 0; presses <= limit; ++presses) {
    QWidget* f = focused();
    if (!f) {
      found << QStringLiteral("Tab leaves no control with the focus");
      break;
    }
    if (!way.isEmpty() && f == way.first()) break;
    if (way.contains(f)) {
      found << QStringLiteral("Tab goes round from %1 without coming back to %2").arg(nameOf(f), names.first());
      break;
    }
    if (modal && !inScope(f)) {
      found << QStringLiteral("Tab leaves the dialog for %1").arg(nameOf(f));
      break;
    }
    way << f;
    names << nameOf(f);
    const QPointer<QWidget> alive(f);
    if (inScope(f)) {
      if (const QString ring = ringFinding(window, f); !ring.isEmpty()) found << ring;
      if (!alive) {
        found << QStringLiteral("%1 goes while it has the focus").arg(names.last());
        break;
      }
      if (auto* button = qobject_cast<QAbstractButton*>(f)) {
        found += pressFindings(button);
      } else if (!takesInput(f) && isControl(f)) {
        found << QStringLiteral("%1 takes the focus but is no button: no key presses it").arg(nameOf(f));
      }
    }
    if (presses == limit) {
      found << QStringLiteral("Tab does not come back to %1 within %2 presses").arg(names.first()).arg(limit);
      break;
    }
    if (!alive) {
      found << QStringLiteral("%1 goes while it has the focus").arg(names.last());
      break;
    }
    press(window, Qt::Key_Tab);
    // A view may still be settling (laying out, fading in): what Tab did shows once it has.
    if (focused() == f) spinUntil([&] { return focused() != f; }, 200);
    if (focused() == f) {
      // A dialog of one control keeps it; anywhere else Tab is stuck.
      if (!(modal && way.size() == 1 && controls.size() == 1)) found << QStringLiteral("Tab stays on %1").arg(names.last());
      break;
    }
  }

  for (const QPointer<QWidget>& c : controls)
    if (c && c->isVisible() && !reachedBy(c, way)) found << QStringLiteral("%1 is never reached by Tab").arg(nameOf(c));

  if (qEnvironmentVariableIsSet("DIZODU_WALK_KEYS_TRACE")) qInfo().noquote() << "Tab goes:" << names.join(QStringLiteral(" → "));

  // Reading order, over the controls of the scope, from the one that reads first.
  QList<QWidget*> ours;
  for (const QPointer<QWidget>& f : way)
    if (f && inScope(f)) ours << f;
  if (!ours.isEmpty()) {
    qsizetype first = 0;
    for (qsizetype i = 1; i < ours.size(); ++i) {
      const QRect r = laidOutRect(ours[i]);
      const QRect best = laidOutRect(ours[first]);
      const int lead = rtl ? -r.right() : r.left();
      const int bestLead = rtl ? -best.right() : best.left();
      if (r.top() < best.top() - 2 || (std::abs(r.top() - best.top()) <= 2 && lead < bestLead)) first = i;
    }
    for (qsizetype i = 0; i + 1 < ours.size(); ++i) {
      const QWidget* a = ours[(first + i) % ours.size()];
      const QWidget* b = ours[(first + i + 1) % ours.size()];
      if (const QString order = orderFinding(a, b, rtl); !order.isEmpty()) found << order;
    }
  }

  // Backward: Shift+Tab retraces the way.
  if (way.size() > 1 && focused() == way.first()) {
    for (qsizetype i = way.size() - 1; i >= 0; --i) {
      QWidget* from = focused();
      press(window, Qt::Key_Tab, Qt::ShiftModifier);
      // A control built anew in its place (the same control to a user) is where Shift+Tab should go.
      if (focused() != way[i] && !(focused() && nameOf(focused()) == names[i])) {
        found << QStringLiteral("Shift+Tab from %1 goes to %2, not back to %3")
                     .arg(from ? nameOf(from) : QStringLiteral("nothing"),
                          focused() ? nameOf(focused()) : QStringLiteral("nothing"), names[i]);
        break;
      }
    }
  }
  return found;
}

}  // namespace

QStringList pass(QWidget* window, QWidget* scope, bool modal) {
  // What the view brings while the keys go round (figures that arrive, a refresh that ends and
  // gives its button back) changes the way: the pass is taken again over the view as it is then.
  // What the first pass found as the stop opened stays found.
  const QString opening = QStringLiteral("the focus is not inside the dialog when it opens");
  QStringList found;
  bool openedOutside = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    QList<QWidget*> settled;
    found = passOnce(window, scope, modal, settled);
    if (attempt == 0) openedOutside = found.contains(opening);
    QCoreApplication::sendPostedEvents();
    if (controlsOf(scope) == settled) break;
    if (qEnvironmentVariableIsSet("DIZODU_WALK_KEYS_TRACE")) qInfo().noquote() << "The view changed during the pass; again";
  }
  if (openedOutside && !found.contains(opening)) found.prepend(opening);
  return found;
}

}  // namespace app_walk_keys
