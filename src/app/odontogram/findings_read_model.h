// The local view of one patient's chart: the stored findings (deleted ones included, in the order
// they arrived), the session's drafts, and the per-tooth index of what the chart shows. The index
// is rebuilt in full after every change; the queries hand out copies.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "odontogram/finding.h"
#include "odontogram/tooth.h"

// Findings by id, in the order their ids were first added.
class FindingMap {
 public:
  qsizetype size() const { return _order.size(); }
  bool isEmpty() const { return _order.isEmpty(); }
  bool contains(const QString& id) const { return _byId.contains(id); }
  // The finding with that id, or nullptr.
  const Finding* find(const QString& id) const;
  // Replaces the finding of the same id in place, else appends it.
  void put(const Finding& finding);
  bool remove(const QString& id);
  void clear();
  // In map order.
  QList<Finding> values() const;

 private:
  QStringList _order;
  QHash<QString, Finding> _byId;
};

class FindingsRepositoryReadModel {
 public:
  const FindingMap& stored() const { return _stored; }
  const FindingMap& drafts() const { return _drafts; }

  // The tooth's visible findings (stored and not deleted, then drafts without a stored twin),
  // newest first; empty when the tooth has none.
  QList<Finding> forFdi(int fdi) const { return _byFdi.value(fdi); }
  // The tooth's deleted findings, most recently deleted first (by deletedAt, else createdAt).
  QList<Finding> deletedForFdi(int fdi) const;
  // A session draft that no stored finding (deleted or not) shares its id with.
  bool isDraft(const QString& id) const { return _drafts.contains(id) && !_stored.contains(id); }
  int visibleDraftCount() const;
  // Visible findings of the index whose tooth lies in the quadrant (deleted ones never count).
  int countInQuadrant(Quadrant quadrant) const;

 protected:
  // The writers rebuild the index themselves once a change is complete.
  FindingMap _stored;
  FindingMap _drafts;

  // Replaces every draft (a later duplicate id replaces an earlier one).
  void _replaceDrafts(const QList<Finding>& drafts);
  void _rebuildByFdi();

 private:
  QHash<int, QList<Finding>> _byFdi;
};
