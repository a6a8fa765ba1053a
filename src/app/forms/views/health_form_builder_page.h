// The form builder page: the full-window editor of one health-declaration template in the four form
// languages. It draws the builder's state (HealthFormBuilderPageState) as the app bar, the tab bar,
// the four tabs kept built in a stack, the bottom bar and, on a window at least 1180 logical pixels
// wide, the preview pane beside them. Every change of the form's structure brings the views up to
// date once, on the next turn of the event loop: only the parts whose data changed are made anew
// (a question's change remakes its card, its row and its preview, not the others); an input that
// has the keyboard focus gets it back on a remade view with its cursor and selection. Typing rebuilds nothing: a text typed into the form
// updates the preview, and the typed name the app bar's title, in place.
//
// The page is pushed as a route over the window and yields the finished template after "Save" or
// "Save & close", nothing after the back action. It never stores the template itself: whoever
// opened it does.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <any>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "accounts/health_form_template.h"
#include "base/async/task.h"
#include "forms/health_form_builder_state.h"
#include "forms/views/fb_tokens.h"
#include "forms/views/health_form_builder_tabs.h"

class FbAppBar;
class FbBottomBar;
class FbDraftNotice;
class FbTabBar;
class HealthFormPreview;
class ModalOverlay;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class SnackMessenger;

class HealthFormBuilderPage : public QWidget, private HealthFormBuilderDialogs {
  Q_OBJECT
 public:
  static constexpr int kPaneWidth = 400;
  static constexpr int kPanePadding = 16;

  struct Options {
    // Where the templates, the draft and the pane flag live; the signed-in user's store of the
    // device's preferences when none.
    std::shared_ptr<HealthFormBuilderStore> store;
    std::function<QString()> newId;  // ids of new templates; random UUIDs when none
  };

  // Starts loading at once. `parent` must already be inside the window's theme and catalogue.
  HealthFormBuilderPage(std::optional<HealthFormTemplate> formTemplate, Options options, QWidget* parent);
  ~HealthFormBuilderPage() override;

  HealthFormBuilderPageState& state() const { return *_state; }

  // ---- Flow ----
  // Ends the route with the template (after saving) or with nothing (back); only the first counts.
  void finish(std::optional<HealthFormTemplate> result);
  bool isFinished() const { return _finished; }
  void goBack() { finish(std::nullopt); }
  // "Save" and "Save & close": the finished template ends the route; a form that cannot be saved
  // yet keeps the page open with the reason in a snack bar.
  Task<void> saveAndClose();
  // The app bar's preview button: shows or hides the pane where there is room for it, else opens the
  // preview in a dialog.
  void onPreviewPressed();
  ModalOverlay* openFullPreview();
  ModalOverlay* openTemplatePicker();
  void confirmDeleteCustom(const QString& key);
  void showQrPrintingComingSoon();

  bool paneAvailable() const { return HealthFormBuilderPageState::paneAvailable(width()); }
  bool paneShowing() const { return _state->paneShowing(width()); }

  // Builds every view anew from the state now (the page does it on its own after each change).
  void rebuild();

  // ---- Views (as last built) ----
  FbAppBar* appBar() const { return _appBar; }
  FbTabBar* tabBar() const { return _tabBar; }
  QStackedWidget* tabStack() const { return _stack; }
  HealthFormBuilderSetupTab* setupTab() const { return _setupTab; }
  HealthFormBuilderQuestionsTab* questionsTab() const { return _questionsTab; }
  HealthFormBuilderTranslationsTab* translationsTab() const { return _translationsTab; }
  HealthFormBuilderMessagesTab* messagesTab() const { return _messagesTab; }
  FbBottomBar* bottomBar() const { return _bottomBar; }
  // Shown while the last draft written could not be saved.
  FbDraftNotice* draftNotice() const { return _draftNotice; }
  // The area of the app bar, tabs and bottom bar, and the pane beside it (none while hidden).
  QWidget* editor() const { return _editor; }
  QWidget* pane() const { return _pane; }
  HealthFormPreview* panePreview() const { return _preview; }
  SnackMessenger* messenger() const { return _messenger; }

 Q_SIGNALS:
  // The route ends with this result; emitted once.
  void finished(std::optional<HealthFormTemplate> result);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // HealthFormBuilderDialogs
  Task<std::optional<QString>> promptText(QString title, QString initial, std::optional<QString> hint) override;
  Task<bool> confirmDeleteCustomQuestion(QString key) override;
  Task<bool> confirmDeleteTemplate(QString name) override;
  void showSnack(const QString& text) override;

  void scheduleRebuild();
  // Scrolls the questions tab to the card of `key` once it is laid out.
  void revealQuestion(const QString& key);
  // The editor's frame: the stack of tabs and the bottom bar.
  QWidget* buildEditor();
  // Brings the app bar, the tab bar and the tabs up to date with the state.
  void refreshEditor();
  HealthFormBuilderSetupTab* makeSetupTab();
  HealthFormBuilderQuestionsTab* makeQuestionsTab(const QString& lang, const std::vector<HealthQuestion>& list);
  HealthFormBuilderQuestionsTab::Props questionsProps(const QString& lang, const std::vector<HealthQuestion>& list);
  HealthFormBuilderTranslationsTab* makeTranslationsTab();
  HealthFormBuilderTranslationsTab::Props translationsProps();
  HealthFormBuilderMessagesTab* makeMessagesTab(const QString& lang);
  // Takes `key` and says so when `shown` held another.
  template <typename Key>
  static bool stale(std::any& shown, const Key& key);
  void syncPane();
  // Keyboard focus walks the editor's inputs, then the pane's.
  void groupFocusChain();
  FbCtrl ctrlFunction();
  FbPromptText promptFunction();

  FbTokens _tokens;
  std::unique_ptr<HealthFormBuilderPageState> _state;
  QHBoxLayout* _row = nullptr;
  QWidget* _editorHost = nullptr;
  QWidget* _editor = nullptr;
  QWidget* _pane = nullptr;
  HealthFormPreview* _preview = nullptr;
  // What the pane's preview was last given: the form and the language.
  std::pair<HealthFormTemplate, QString> _panePreviewInputs;
  FbAppBar* _appBar = nullptr;
  FbTabBar* _tabBar = nullptr;
  QStackedWidget* _stack = nullptr;
  HealthFormBuilderSetupTab* _setupTab = nullptr;
  HealthFormBuilderQuestionsTab* _questionsTab = nullptr;
  HealthFormBuilderTranslationsTab* _translationsTab = nullptr;
  HealthFormBuilderMessagesTab* _messagesTab = nullptr;
  FbBottomBar* _bottomBar = nullptr;
  FbDraftNotice* _draftNotice = nullptr;
  SnackMessenger* _messenger = nullptr;
  FbScrollPositions _scrollPositions;
  bool _rebuildQueued = false;
  std::optional<QString> _revealKey;  // the question added, shown after the next build
  bool _builtWithPane = false;
  // What the app bar, the tab bar and each tab were made from.
  std::any _shownAppBar;
  std::any _shownTabBar;
  std::array<std::any, 4> _shownTabs;
  // The questions and titles the questions tab shows, and the lists the translations tab shows.
  std::any _shownQuestions;
  std::any _shownTranslations;
  bool _finished = false;
};

// Pushes the builder over the window of `context`; `done` hears the result once, when the page has
// gone (nothing when it went without a result).
HealthFormBuilderPage* openHealthFormBuilderPage(QWidget* context, std::optional<HealthFormTemplate> formTemplate,
                                                 HealthFormBuilderPage::Options options,
                                                 std::function<void(std::optional<HealthFormTemplate>)> done);
// Completes with the route's result when the page has gone.
Task<std::optional<HealthFormTemplate>> showHealthFormBuilderPage(QWidget* context,
                                                                  std::optional<HealthFormTemplate> formTemplate,
                                                                  HealthFormBuilderPage::Options options = {});
