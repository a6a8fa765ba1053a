// The copies the app keeps of files (and records) it could not read whole (base/files/set_aside.h)
// in its folders: the documents folder (drafts of recordings), the preferences' folder and each
// sample's folder of the training outbox (task files). Home names each at every start while it
// exists. The job store's own copies have a notice of their own
// (LocalJobStore::Unreadable) and are left out here. Beside them, the records kept for an account
// that is not on this computer, which Home names to every account.
#pragma once

#include <QList>
#include <QStringList>
#include <functional>

#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "base/files/set_aside.h"

class Preferences;
class KeptCopies {
 public:
  // Whether an owner is an account of this computer (known_owners), and where the preferences keep
  // records for an owner that is none.
  using OwnerKnown = std::function<bool(const QString& owner)>;
  using PreferencesPlaces = std::function<Task<QStringList>()>;

  // The product's: the documents folder and the preferences' folder; the training outbox's
  // sample folders; the device's preferences.
  static KeptCopies& instance();
  // The copies of `folders` and those of each folder directly in one of `parents`.
  explicit KeptCopies(std::function<Task<QStringList>()> folders, std::function<Task<QStringList>()> parents = {},
                      OwnerKnown ownerKnown = {}, PreferencesPlaces preferencesPlaces = {});

  // The copies found by the last look, by folder and name.
  ValueNotifier<QList<set_aside::Copy>> copies;
  // The records found by the last look that are kept for an account that is not on this computer
  // (an owner that reads but names no account known here): where each is. The preferences' records
  // (audit settings, health forms, chart, cloud events waiting), the training samples of a parent
  // folder (their task files) and the voice profile of a folder (its description, by the account
  // that gave the consent).
  ValueNotifier<QStringList> forNoAccount;

  // Where the preferences keep records for an owner that no account is: `preferencesPlaces` of
  // the product's, over its store.
  static Task<QStringList> preferencesForNoAccount(const Preferences& preferences);

  // Looks through the folders again (on a worker); a look asked for while one runs is made after
  // it. Never fails: a folder that cannot be listed has no copies.
  Task<void> refresh();

 private:
  static Task<void> _look(KeptCopies* self);
  std::function<Task<QStringList>()> _folders;
  std::function<Task<QStringList>()> _parents;
  OwnerKnown _ownerKnown;
  PreferencesPlaces _preferencesPlaces;
  bool _looking = false;
  bool _again = false;
};
