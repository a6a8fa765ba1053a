// The base of the shell's tab pages: a page with the page mixin that stays alive while another
// tab is shown (the shell hides it instead of destroying it), so its subscriptions and timers
// keep running until the shell itself goes away.
//
// A subclass calls `initState()` and then `build()` in its constructor, and implements `buildTab`
// to bring its widgets up to date; `setState` and mirrored values build it again.
#pragma once

#include <QWidget>

#include "ui/page/notara_page_mixin.h"

class ShellTabPageState : public QWidget, public NotaraPageMixin {
  Q_OBJECT
 public:
  explicit ShellTabPageState(QWidget* parent = nullptr);

  // Asked by the shell when another tab is chosen.
  virtual bool wantKeepAlive() const { return true; }

  void build() { buildTab(); }

 protected:
  virtual void buildTab() = 0;
  void rebuild() override { build(); }
};
