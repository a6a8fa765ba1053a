// Switches the shell's tab by its id from anywhere (the title bar's menus and shortcuts, the tour).
// The shell fills the one handler slot when it starts; before that a request does nothing.
#pragma once

#include <QString>
#include <functional>

class ShellNavigation {
 public:
  static ShellNavigation& instance();
  ShellNavigation() = default;
  ShellNavigation(const ShellNavigation&) = delete;
  ShellNavigation& operator=(const ShellNavigation&) = delete;

  void setHandler(std::function<void(const QString& tabId)> handler) { _handler = std::move(handler); }
  bool hasHandler() const { return static_cast<bool>(_handler); }

  // Hands `tabId` to the shell; an id that names no tab is the shell's to ignore.
  void navigateTab(const QString& tabId) const {
    if (_handler) _handler(tabId);
  }

 private:
  std::function<void(const QString&)> _handler;
};
