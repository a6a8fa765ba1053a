// The page of the shell's Forms tab: the clinic's selected health declaration form, read-only, in
// four tabs (Setup, Questions, Translations, Messages), with "Save & publish", the patient-side
// preview and the way into the form builder, where every change is made. A spinner shows until
// the first load has finished; without any template an empty card offers the builder. Each time
// the tab is shown again it loads the stored list anew.
//
// The screen logic lives in FormsPageController; the page draws its state anew (on a later turn)
// after each change and keeps the scroll position of the tab it shows. Its texts are English
// whatever the interface language; the preview it opens is localised.
#pragma once

#include <QPointer>
#include <QWidget>

#include "forms/views/forms_page_controller.h"
#include "forms/views/health_form_builder_page.h"

class KvPaneScroll;
class KvSegmented;
class FormsLangStrip;
class QAbstractButton;
class QVBoxLayout;

class FormsPage : public QWidget {
  Q_OBJECT
 public:
  struct Services {
    FormsPageController::Services controller;
    HealthFormBuilderPage::Options builder;  // the builder's store: the signed-in user's by default
  };

  explicit FormsPage(QWidget* parent = nullptr);
  FormsPage(Services services, QWidget* parent = nullptr);
  ~FormsPage() override;

  FormsPageController& controller() const { return *_controller; }

  // ---- Actions (also behind the buttons) ----
  void openBuilder();
  void openPreview();
  // Builds every view anew from the controller's state now (the page does it on its own, on a
  // later turn, after each change).
  void rebuild();

  // ---- Views as last built (none when the current state has no such view) ----
  QWidget* spinner() const { return _spinner; }
  QWidget* emptyCard() const { return _emptyCard; }
  QWidget* header() const { return _header; }
  QAbstractButton* publishButton() const { return _publishButton; }
  QAbstractButton* previewButton() const { return _previewButton; }
  QAbstractButton* openBuilderButton() const { return _openBuilderButton; }
  KvSegmented* segments() const { return _segments; }
  FormsLangStrip* languageStrip() const { return _langStrip; }
  QWidget* tabContent() const { return _tabContent; }
  KvPaneScroll* scroll() const { return _scroll; }
  // The builder route opened last, while it is open.
  HealthFormBuilderPage* builder() const { return _builder; }
  // How many times the views were built (a rebuild replaces every view above).
  int buildCount() const { return _builds; }

  // The subtitle under the template's name.
  static QString subtitleFor(const HealthFormTemplate& form);

 protected:
  // Shown again (the tab chosen again): the stored list and selection are loaded anew, since the
  // builder of another screen may have changed them meanwhile.
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleRebuild();
  QWidget* buildLoaded(const HealthFormTemplate& form, QWidget* parent);
  QWidget* buildEmpty(QWidget* parent);
  QWidget* buildTab(const HealthFormTemplate& form, QWidget* parent);
  // What of the user's forms could not be read and where it is kept; none when all read.
  QWidget* keptNotice(QWidget* parent) const;

  Services _services;
  FormsPageController* _controller;
  QVBoxLayout* _root;
  QWidget* _body = nullptr;
  QWidget* _spinner = nullptr;
  QWidget* _emptyCard = nullptr;
  QWidget* _header = nullptr;
  QAbstractButton* _publishButton = nullptr;
  QAbstractButton* _previewButton = nullptr;
  QAbstractButton* _openBuilderButton = nullptr;
  KvSegmented* _segments = nullptr;
  FormsLangStrip* _langStrip = nullptr;
  QWidget* _tabContent = nullptr;
  KvPaneScroll* _scroll = nullptr;
  QPointer<HealthFormBuilderPage> _builder;
  QString _scrolledTab;
  int _scrollValue = 0;
  bool _rebuildQueued = false;
  int _builds = 0;
  bool _shownBefore = false;
};
