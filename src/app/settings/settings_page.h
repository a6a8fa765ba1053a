// The Settings tab of the shell. Its state (SettingsPageState) holds every value and operation;
// the page shows a centred spinner until the first settings load has finished, then the cards
// (SettingsPageContent), and hands the cards new inputs a turn of the event loop after the state
// changed (so that a card is never rebuilt inside its own click handler).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "settings/settings_page_content.h"
#include "settings/settings_page_state.h"

class KvSpinner;
class LocaleService;
class QScrollBar;
class QStackedLayout;
class ThemeModeService;
class TourController;
class VisitAuditStore;

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  // What the page reaches; an empty member takes the product's default.
  struct Services {
    SettingsPageState::Services state;
    VisitAuditStore* auditStore = nullptr;  // default: the process-wide ones
    ThemeModeService* themes = nullptr;
    LocaleService* locales = nullptr;
    TourController* tour = nullptr;
    std::optional<SettingsPlanCard::Embedded> planCards;  // default: the product's cards
    // Opens the list of scanned documents over the window of the anchor; default: the list page.
    std::function<void(QWidget* anchor)> openScannedDocuments;
  };

  explicit SettingsPage(QWidget* parent = nullptr);
  explicit SettingsPage(Services services, QWidget* parent = nullptr);
  ~SettingsPage() override;

  SettingsPageState* state() const { return _state; }
  // None until the first load has finished.
  SettingsPageContent* content() const { return _content; }
  KvSpinner* spinner() const { return _spinner; }
  // How many times the cards were given new inputs.
  int builds() const { return _builds; }

  // The vertical offset of the cards' scrolling pane; 0 while the cards are not shown.
  int scrollOffset() const;
  // Scrolls the cards' pane to `offset` as soon as the cards show and are that tall (the page of a
  // shell that takes another one's place); given up when the user scrolls first.
  void restoreScrollOffset(int offset);

 private:
  void _scheduleBuild();
  void _build();
  SettingsPageContent::Props _contentProps();

  Services _services;
  SettingsPageState* _state = nullptr;
  QStackedLayout* _stack = nullptr;
  KvSpinner* _spinner = nullptr;
  QPointer<SettingsPageContent> _content;
  bool _buildScheduled = false;
  int _builds = 0;
  int _scrollToRestore = 0;
  QPointer<QScrollBar> _scrollWatched;
  void _applyScrollToRestore();
  QScrollBar* _cardsScrollBar() const;
};
