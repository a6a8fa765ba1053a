/*
 * Pairs a hash of findings by id with a list of ids, so that lookup goes through the hash while
 * listing follows the list. Two such maps, stored findings and drafts, feed the per-tooth index; a
 * stored finding hides a draft of the same id, even when the stored one is deleted. Code that
 * changes a map has to call `_rebuildByFdi` afterwards, or the index keeps showing the former
 * state.
 */
#include "odontogram/findings_read_model.h"

#include <algorithm>

const Finding* FindingMap::find(const QString& id) const {
  auto it = _byId.constFind(id);
  return it == _byId.constEnd() ? nullptr : &*it;
}

void FindingMap::put(const Finding& finding) {
  auto it = _byId.find(finding.id);
  // A known id keeps its place; appending it to `_order` again would make `values` list the
  // finding twice.
  if (it != _byId.end()) {
    *it = finding;
    return;
  }
  _order.append(finding.id);
  _byId.insert(finding.id, finding);
}

bool FindingMap::remove(const QString& id) {
  if (!_byId.remove(id)) return false;
  _order.removeOne(id);
  return true;
}

void FindingMap::clear() {
  _order.clear();
  _byId.clear();
}

QList<Finding> FindingMap::values() const {
  QList<Finding> out;
  out.reserve(_order.size());
  for (const QString& id : _order) out.append(_byId.value(id));
  return out;
}

QList<Finding> FindingsRepositoryReadModel::deletedForFdi(int fdi) const {
  QList<Finding> out;
  for (const Finding& f : _stored.values())
    if (f.deleted && f.fdi == fdi) out.append(f);
  const auto deletedTime = [](const Finding& f) { return f.deletedAt.value_or(f.createdAt); };
  std::stable_sort(out.begin(), out.end(),
                   [&](const Finding& a, const Finding& b) { return deletedTime(a) > deletedTime(b); });
  return out;
}

int FindingsRepositoryReadModel::visibleDraftCount() const {
  int count = 0;
  for (const Finding& d : _drafts.values())
    if (!_stored.contains(d.id)) ++count;
  return count;
}

int FindingsRepositoryReadModel::countInQuadrant(Quadrant quadrant) const {
  int count = 0;
  // The tens digit of the tooth number is the quadrant: tooth 36 gives 36 / 10 = 3.
  for (auto it = _byFdi.constBegin(); it != _byFdi.constEnd(); ++it)
    if (it.key() / 10 == quadrant.id()) count += static_cast<int>(it.value().size());
  return count;
}

void FindingsRepositoryReadModel::_replaceDrafts(const QList<Finding>& drafts) {
  _drafts.clear();
  for (const Finding& d : drafts) _drafts.put(d);
}

void FindingsRepositoryReadModel::_rebuildByFdi() {
  _byFdi.clear();
  for (const Finding& f : _stored.values())
    if (!f.deleted) _byFdi[f.fdi].append(f);
  for (const Finding& d : _drafts.values())
    if (!_stored.contains(d.id)) _byFdi[d.fdi].append(d);
  // Stored findings were appended before drafts, so with equal `createdAt` the stable sort leaves
  // the stored ones first.
  for (auto& list : _byFdi)
    std::stable_sort(list.begin(), list.end(), [](const Finding& a, const Finding& b) { return a.createdAt > b.createdAt; });
}
