/*
 * Shows the health form page as a view that is thrown away and built anew from the state its
 * controller holds. A change signal queues a rebuild, which drops the old body and makes one of
 * three: a spinner while loading, the form with its tabs, or a card that offers the builder.
 * Choices of tab and language and the publish button go to the controller, and its change signal
 * leads back to a new body. The builder and the preview open from this page, and the builder's
 * result goes back to the controller.
 */
#include "forms/views/forms_page.h"

#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "accounts/form_languages.h"
#include "base/async/task.h"
#include "forms/health_form_builder_store.h"
#include "forms/health_form_templates_repo.h"
#include "forms/views/fb_primitives.h"
#include "forms/views/forms_page_kit.h"
#include "forms/views/forms_tabs.h"
#include "forms/views/health_form_preview.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_wrap_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/kept_notice.h"
#include "ui/widgets/modal_overlay.h"

namespace {


// The ids here are what the segments report to selectTab() and what buildLoaded() and buildTab()
// compare with. An id changed in one place only would fall through to the Questions tab.
QList<KvSegmentTab> segmentTabs() {
  return {
      {QStringLiteral("setup"), l10n::catalogueFor(nullptr).formsPage_tabSetup(), SymbolIcon{0xE429}},
      {QStringLiteral("questions"), l10n::catalogueFor(nullptr).formsPage_tabQuestions(), SymbolIcon{0xF04C}},
      {QStringLiteral("translations"), l10n::catalogueFor(nullptr).formsPage_tabTranslations(), SymbolIcon{0xE8E2}},
      {QStringLiteral("messages"), l10n::catalogueFor(nullptr).formsPage_tabMessages(), SymbolIcon{0xE0B7}},
  };
}

}  // namespace

FormsPage::FormsPage(QWidget* parent) : FormsPage(Services{}, parent) {}

FormsPage::FormsPage(Services services, QWidget* parent) : QWidget(parent), _services(std::move(services)) {
  setObjectName(QStringLiteral("forms_page"));
  _root = new QVBoxLayout(this);
  _root->setContentsMargins(0, 0, 0, 0);
  _controller = new FormsPageController(_services.controller, this);
  // Both signals are connected, and a first body is built, before start() runs, so a change or
  // notice it raises at once is not lost.
  connect(_controller, &FormsPageController::changed, this, &FormsPage::scheduleRebuild);
  connect(_controller, &FormsPageController::notice, this, [this](const QString& text) {
    // A notice that arrives while the page is hidden is dropped, not kept for the next show.
    if (!isVisible()) return;
    if (SnackMessenger* messenger = SnackMessenger::of(this)) messenger->showSnackBar(text);
  });
  rebuild();
  _controller->start();
}

FormsPage::~FormsPage() = default;

void FormsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // the window restored, not the tab chosen
  // exchange() returns the old flag, so the first show gives false and skips the reload, because
  // the constructor has already started the controller. The second and later shows give true and
  // load again.
  if (std::exchange(_shownBefore, true)) _controller->reload();
}

// Gathers up to two texts, one for records kept aside and one for records that belong to no
// account, and leaves the widget to kept_notice::make(). The callers test the result for null
// before they add it to a layout.
QWidget* FormsPage::keptNotice(QWidget* parent) const {
  const kept_values::Places& kept = _controller->keptPlaces();
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QStringList texts;
  if (!kept.keptAside.isEmpty()) texts << l10n.keptRecords_formsKeptAside(kept_notice::places(kept.keptAside));
  if (!kept.forNoAccount.isEmpty()) texts << l10n.keptRecords_formsForNoAccount(kept_notice::places(kept.forNoAccount));
  return kept_notice::make(texts, QStringLiteral("formsKeptNotice"), parent);
}

QString FormsPage::subtitleFor(const HealthFormTemplate& form) {
  const qsizetype n = FormLanguages::enabledCodes(form.enabledLangs).size();
  return l10n::catalogueFor(nullptr).formsPage_subtitle(int(n));
}

// Joins a burst of changes into one rebuild: three signals in one pass of the event loop set the
// flag once and start one timer. The delay also lets the button or tab handler that caused the
// change return before its widget is replaced.
void FormsPage::scheduleRebuild() {
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a change raised while the body is being built queues another
    // one instead of being swallowed.
    _rebuildQueued = false;
    rebuild();
  });
}

void FormsPage::rebuild() {
  ++_builds;
  // The scroll value has to be read before the pointers below are cleared. After a spinner or an
  // empty card there is no pane to read, so the last saved value stays as it was.
  if (_scroll) {
    _scrolledTab = _controller->tabId();
    _scrollValue = _scroll->verticalScrollBar()->value();
  }
  if (_body) {
    // Hiding takes the old body out of the layout's reckoning at once, while deleteLater() puts
    // off its destruction until control is back in the event loop. Deleting it here could destroy
    // a widget whose code is still on the call stack.
    _body->hide();
    _body->deleteLater();
  }
  // These all point into the old body. The build functions set only the ones their own view has,
  // so the rest stay null, such as _publishButton while the spinner or the empty card is shown.
  _spinner = _emptyCard = _header = _tabContent = nullptr;
  _publishButton = _previewButton = _openBuilderButton = nullptr;
  _segments = nullptr;
  _langStrip = nullptr;
  _scroll = nullptr;

  // Loading is tested first, so the spinner wins even when the controller already has a template
  // to show.
  if (_controller->isLoading()) {
    _body = new QWidget(this);
    auto* centre = new QVBoxLayout(_body);
    _spinner = new KvSpinner({.color = &KvTokens::accent, .size = 30, .strokeWidth = 3}, _body);
    _spinner->setObjectName(QStringLiteral("formsSpinner"));
    centre->addWidget(_spinner, 0, Qt::AlignCenter);
  } else if (const std::optional<HealthFormTemplate> form = _controller->shownTemplate()) {
    _body = buildLoaded(*form, this);
  } else {
    _body = buildEmpty(this);
  }
  _root->addWidget(_body);
  // A widget made under a parent that is already visible starts hidden, so it is shown here, in
  // the same pass that hid the old one.
  _body->show();
}

// Builds the body for the case with no template: the header, the kept notice if there is one, and
// a card whose button opens the builder without a form.
QWidget* FormsPage::buildEmpty(QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new KvPageHeader({.eyebrow = l10n::catalogueFor(this).formsPage_eyebrow(), .title = l10n::catalogueFor(this).formsPage_title()}, column);
  _header = header;
  layout->addWidget(header);
  if (QWidget* kept = keptNotice(column)) layout->addWidget(kept);

  auto* content = new QWidget(column);
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(14);
  inner->addWidget(new FbIcon(QStringLiteral("assignment"), KvTokens::of(column).mutedText, 36, content), 0,
                   Qt::AlignLeft);
  inner->addWidget(new KvLabel({.text = l10n::catalogueFor(this).formsPage_empty(), .fontSize = 15}, content));
  // The button's callback holds a guarded pointer, which turns null when the page is destroyed, so
  // a late call does nothing.
  const QPointer<FormsPage> guard(this);
  auto* button = new KvButton({.label = l10n::catalogueFor(this).formsPage_openBuilder(),
                               .icon = SymbolIcon{0xE3C9},
                               .onPressed = [guard] {
                                 if (guard) guard->openBuilder();
                               },
                               .primary = true},
                              content);
  button->setObjectName(QStringLiteral("formsOpenBuilder"));
  _openBuilderButton = button;
  inner->addWidget(button, 0, Qt::AlignLeft);
  auto* card = new KvCard(content, {}, column);
  card->setObjectName(QStringLiteral("formsEmptyCard"));
  card->setMaximumWidth(560);
  _emptyCard = card;
  layout->addWidget(card, 0, Qt::AlignLeft);
  // Takes up the spare height, so the header and card stay at the top.
  layout->addStretch(1);
  return new KvPageBody(column, parent);
}

// Builds the header with its two buttons, the row of tabs, and the chosen tab inside a scroll
// pane. Publishing, tab and language choices go straight to the controller; this function changes
// no state of the form itself.
QWidget* FormsPage::buildLoaded(const HealthFormTemplate& form, QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const QPointer<FormsPage> guard(this);

  // Read once, so the label, the callback and the enabled state agree. While publishing runs the
  // button is disabled and also has an empty callback, so a second publish cannot start from it.
  const bool publishing = _controller->isPublishing();
  auto* publish = new KvButton({.label = publishing ? l10n::catalogueFor(this).formsPage_publishing() : l10n::catalogueFor(this).formsPage_savePublish(),
                                .icon = SymbolIcon{0xE2C3},
                                .onPressed = publishing ? std::function<void()>()
                                                        : [guard] {
                                                            // publish() returns a task that the handler does not
                                                            // wait for; it is passed to detach() with a label
                                                            // naming where it came from.
                                                            if (guard) detach(guard->_controller->publish(), "forms tab: publish");
                                                          },
                                .primary = true},
                               column);
  publish->setObjectName(QStringLiteral("formsPublish"));
  publish->setEnabled(!publishing);
  auto* preview = new KvButton({.label = l10n::catalogueFor(this).formsPage_preview(),
                                .icon = SymbolIcon{0xE8F4},
                                .onPressed = [guard] {
                                  if (guard) guard->openPreview();
                                }},
                               column);
  preview->setObjectName(QStringLiteral("formsPreview"));
  _publishButton = publish;
  _previewButton = preview;
  auto* header = new KvPageHeader(
      {.eyebrow = l10n::catalogueFor(this).formsPage_eyebrow(), .title = form.name, .subtitle = subtitleFor(form), .actions = {publish, preview}}, column);
  _header = header;
  layout->addWidget(header);
  if (QWidget* kept = keptNotice(column)) layout->addWidget(kept);

  // The tabs at the start and the language strip at the end of one row; where the strip would
  // squeeze the tabs' labels, it moves to a row of its own below them.
  auto* barBox = new QWidget(column);
  auto* bar = new KvWrapLayout(16, 12, barBox, KvWrapLayout::Rows::spread);
  _segments = new KvSegmented({.tabs = segmentTabs(),
                               .selectedId = _controller->tabId(),
                               .onChanged =
                                   [guard](const QString& id) {
                                     if (guard) guard->_controller->selectTab(id);
                                   }},
                              column);
  _segments->setObjectName(QStringLiteral("formsSegments"));
  // An unknown tab shows the Questions tab.
  const QString tab = _controller->tabId();
  // This comes down to any tab but setup and translations. "messages" passes the first test,
  // "questions" and an unknown id pass the second, in step with the fallback in buildTab();
  // "setup" fails both and gets no strip.
  const bool withStrip = tab == QLatin1String("messages") || (tab != QLatin1String("setup") && tab != QLatin1String("translations"));
  bar->addWidget(_segments);
  if (withStrip) {
    _langStrip = new FormsLangStrip(_controller->language(), form.enabledLangs,
                                    [guard](const QString& code) {
                                      if (guard) guard->_controller->selectLanguage(code);
                                    },
                                    column);
    bar->addWidget(_langStrip);
  }
  layout->addWidget(barBox);
  layout->addSpacing(20);

  auto* holder = new QWidget(column);
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  // Without an alignment the tab takes the width up to its maximum, at the start of the row.
  _tabContent = buildTab(form, holder);
  _tabContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  holderLayout->addWidget(_tabContent);
  // Keeps a tab shorter than the pane at the top instead of letting it stretch.
  holderLayout->addStretch(1);
  _scroll = new KvPaneScroll(holder, QMargins(0, 0, 12, 12), column);
  _scroll->setObjectName(QStringLiteral("formsScroll"));
  // The pane alone has a stretch factor, so it takes the height left over, and the header and tabs
  // stay in place while the content scrolls.
  layout->addWidget(_scroll, 1);
  if (_scrolledTab == tab) {
    // The range is known only once the pane is laid out.
    const int value = _scrollValue;
    // setValue() clamps to the current range: 300 set while the maximum is still 0 would end up as
    // 0. The pane is the timer's context, so the call is dropped if another rebuild deletes the
    // pane first.
    QTimer::singleShot(0, _scroll, [scroll = QPointer<KvPaneScroll>(_scroll), value] {
      if (scroll) scroll->verticalScrollBar()->setValue(value);
    });
  }
  return new KvPageBody(column, parent);
}

// Picks the tab by id, with Questions last as the answer for an unknown one. Only the Messages and
// Questions tabs take the chosen language, which is why only they come with the language strip.
QWidget* FormsPage::buildTab(const HealthFormTemplate& form, QWidget* parent) {
  const QString& tab = _controller->tabId();
  const QPointer<FormsPage> guard(this);
  if (tab == QLatin1String("setup")) return new FormsSetupTab(form, parent);
  if (tab == QLatin1String("translations")) return new FormsTranslationsTab(form, parent);
  if (tab == QLatin1String("messages")) return new FormsMessagesTab(form, _controller->language(), parent);
  return new FormsQuestionsTab(form, _controller->language(),
                               [guard] {
                                 if (guard) guard->openBuilder();
                               },
                               parent);
}

// Opens the builder on the shown form, or with no form when there is none. While _builder is set a
// further call does nothing, so a double tap does not open two.
void FormsPage::openBuilder() {
  if (_builder) return;
  const std::optional<HealthFormTemplate> form = _controller->shownTemplate();
  // Read at opening and carried in the callback, so builderClosed() gets the generation the form
  // was taken from, even if the controller has moved on since.
  const quint64 generation = _controller->generation();
  // A copy, so the default store filled in below serves this opening only and _services stays as
  // it was given. A store supplied by the caller is kept.
  HealthFormBuilderPage::Options options = _services.builder;
  if (!options.store)
    options.store = std::make_shared<HealthFormRepoBuilderStore>(std::make_shared<HealthFormTemplatesRepo>());
  const QPointer<FormsPage> guard(this);
  _builder = openHealthFormBuilderPage(this, form, std::move(options),
                                       [guard, generation](std::optional<HealthFormTemplate> result) {
                                         // The page may be gone by the time the builder reports;
                                         // the result is then dropped, since the controller is a
                                         // child of the page and went with it.
                                         if (!guard) return;
                                         detach(guard->_controller->builderClosed(std::move(result), generation),
                                                "forms tab: builder result");
                                       });
}

// Asks the controller for its preview template, not the shown one, and does nothing when there is
// none. The dialog opens in the language now selected in the controller, even from a tab without
// the strip.
void FormsPage::openPreview() {
  const std::optional<HealthFormTemplate> form = _controller->previewTemplate();
  if (!form) return;
  openHealthFormPreviewDialog(this, *form, _controller->language());
}
