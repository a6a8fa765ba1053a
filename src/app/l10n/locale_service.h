// The application's own locale choice; empty follows the device.
#pragma once

#include <QLocale>
#include <optional>

#include "core/async/task.h"
#include "core/async/value_notifier.h"

// Keeps the locale choice in a notifier shared by the whole process. setLocale() stores the new
// value there; MyApp listens, schedules a rebuild and resolves the locale to show from it.
class LocaleService {
 public:
  static LocaleService& instance() {
    static auto* service = new LocaleService();  // never destroyed
    return *service;
  }

  Task<void> load() { co_return; }
  ValueNotifier<std::optional<QLocale>>& locale() { return _locale; }
  Task<void> setLocale(std::optional<QLocale> locale) {
    _locale.set(std::move(locale));
    co_return;
  }

 private:
  ValueNotifier<std::optional<QLocale>> _locale;
};
