// The report's card layout on this device (not per user), in the preferences store:
//   "analyticsReportBlockOrder"    the value names of all cards in display order
//   "analyticsReportHiddenBlocks"  the value names of the hidden cards in display order; absent
//                                  while no card is hidden
// The repository only reads and writes the lists; the layout model makes sense of them.
#pragma once

#include <QStringList>
#include <optional>

class Preferences;

class ReportLayoutPreferencesRepo {
 public:
  // A null store means the device's store.
  explicit ReportLayoutPreferencesRepo(Preferences* preferences = nullptr);

  // The stored list, or none when its key is absent.
  std::optional<QStringList> readBlockOrder() const;
  std::optional<QStringList> readHiddenBlocks() const;

  // Each gives whether the change reached the store; the store logs a refused write by its key.
  bool saveBlockOrder(const QStringList& names);
  bool saveHiddenBlocks(const QStringList& names);
  bool clearBlockOrder();
  bool clearHiddenBlocks();

 private:
  Preferences& store() const;
  Preferences* _preferences;
};
