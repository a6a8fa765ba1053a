// The run-once start of the application's background wiring. Called by the start-up, the theme
// load and every page that uses the page mixin; only the first call has an effect.
#pragma once

class AppBootstrap {
 public:
  static void ensureStarted();
};
