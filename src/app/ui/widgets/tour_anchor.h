// The keys by which the guided tour finds a view on screen. A view that the tour may highlight
// takes the key of its anchor id whenever it is built; the tour asks the key for the view that
// holds it now. A key is made once per anchor id and stays the same for the process's life; it
// keeps a guarded pointer, so a view that goes leaves no dangling key behind, and an anchor id
// whose view was never built simply has no view.
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class TourAnchorKey {
 public:
  explicit TourAnchorKey(QString label) : _label(std::move(label)) {}

  // "tour:" followed by the anchor id.
  const QString& label() const { return _label; }
  // The view that took the key last, while it lives.
  QWidget* view() const { return _view; }
  void attach(QWidget* view) { _view = view; }

 private:
  QString _label;
  QPointer<QWidget> _view;
};

using TourAnchorKeyRef = std::shared_ptr<TourAnchorKey>;

class TourAnchorKeys {
 public:
  // The process's keys: the ones the tour of the product looks up.
  static TourAnchorKeys& shared();

  // The key of `anchorId`, made on the first request and the same ever after.
  TourAnchorKeyRef keyFor(const QString& anchorId) {
    TourAnchorKeyRef& key = _keys[anchorId];
    if (!key) key = std::make_shared<TourAnchorKey>(QStringLiteral("tour:") + anchorId);
    return key;
  }
  // The key of `anchorId` when one was made, else none.
  TourAnchorKeyRef find(const QString& anchorId) const { return _keys.value(anchorId); }

 private:
  QHash<QString, TourAnchorKeyRef> _keys;
};

// How a page marks an element for the tour without knowing the tour: `view` takes the key of
// `anchorId` in the process's keys. An anchor id marks one element at a time; the last view to
// take it holds it.
namespace TourAnchor {
inline void mark(QWidget* view, const QString& anchorId, TourAnchorKeys& keys = TourAnchorKeys::shared()) {
  keys.keyFor(anchorId)->attach(view);
}
}  // namespace TourAnchor
