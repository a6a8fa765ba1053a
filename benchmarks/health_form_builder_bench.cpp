// The form builder page holding 40 custom questions (plus the five core ones) in all four languages:
// its rebuild after a question's structure changed (the tabs and the preview pane that show it), with
// the pane (a wide window) and without it; its rebuild after a tab switch; and a whole keystroke in
// the form's name field: the key typed, what the page does with it and the draft written. Runs on
// the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QWidget>
#include <memory>

#include "accounts/form_languages.h"
#include "base/prefs/preferences.h"
#include "forms/health_form_templates_repo.h"
#include "forms/views/health_form_builder_page.h"
#include "forms/views/health_form_builder_tabs.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/modal_overlay.h"

namespace {

constexpr int kCustomQuestions = 40;

HealthFormTemplate bigForm() {
  HealthFormTemplate t;
  t.id = QStringLiteral("bench");
  t.name = QStringLiteral("Adults");
  for (const QString& code : FormLanguages::codes()) {
    t.enabledLangs.insert(code, true);
    std::vector<HealthQuestion> list;
    for (const QString& key : FormCore::keys()) list.push_back(FormCore::defaultQuestionForLang(key, code));
    for (int i = 0; i < kCustomQuestions; ++i) {
      HealthQuestion q;
      q.key = QStringLiteral("question_%1").arg(i);
      q.label = QStringLiteral("Question %1 (%2): have you had this condition in the past five years?").arg(i).arg(code);
      if (i % 4 == 1) q.type = HFQType::longstring;
      if (i % 4 == 2) {
        q.type = HFQType::choice;
        q.options = {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Not sure")};
      }
      list.push_back(q);
    }
    t.questionsByLang.insert(code, list);
  }
  return t;
}

template <typename Done>
void spin(Done done) {
  while (!done()) QCoreApplication::processEvents();
}

struct Bench {
  MemoryPreferences prefs;
  std::shared_ptr<HealthFormTemplatesRepo> repo =
      std::make_shared<HealthFormTemplatesRepo>([] { return std::optional<QString>(QStringLiteral("bench")); }, &prefs);
  QWidget window;
  HealthFormBuilderPage* page = nullptr;

  explicit Bench(int width) {
    window.setProperty(ModalOverlay::kApplicationRootProperty, true);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(width, 900);
    page = new HealthFormBuilderPage(bigForm(), {std::make_shared<HealthFormRepoBuilderStore>(repo), {}}, &window);
    page->resize(width, 900);
    window.show();
    spin([&] { return page->state().templateId().has_value(); });
    QCoreApplication::processEvents();
  }
};

// What the page does after a change of a question's structure (its "required" switch), which the
// questions and translations tabs and the preview show.
void rebuildBuilderPage(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  bool required = false;
  for (auto _ : state) {
    HealthQuestionStructureChange change;
    change.required = (required = !required);
    bench.page->state().updateStructureEverywhere(QStringLiteral("question_3"), change);
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(bench.page->editor());
  }
  state.counters["pane"] = bench.page->pane() ? 1 : 0;
}

// What the page does after a tab switch.
void rebuildAfterTabSwitch(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  int tab = 0;
  for (auto _ : state) {
    bench.page->state().setTabIndex(tab = 1 - tab);
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(bench.page->editor());
  }
}

void keystrokeInName(benchmark::State& state) {
  Bench bench(1280);
  bench.page->state().setTabIndex(0);
  QCoreApplication::processEvents();
  QPlainTextEdit* name = bench.page->setupTab()->nameInput()->editor();
  name->setFocus();
  name->moveCursor(QTextCursor::End);
  int builds = 0;
  for (auto _ : state) {
    // A key typed into the field, and what the page does with it until the draft is written.
    QPlainTextEdit* field = bench.page->setupTab()->nameInput()->editor();
    if (field != name) ++builds;
    name = field;
    name->textCursor().insertText(QStringLiteral("x"));
    QCoreApplication::sendPostedEvents();
    QFuture<void> written = bench.page->state().writesSettled();
    spin([&] { return written.isFinished(); });
  }
  // How many keystrokes found the field made anew.
  state.counters["fieldRebuilds"] = builds;
}

}  // namespace

BENCHMARK(rebuildBuilderPage)->Arg(1280)->Arg(1100)->Unit(benchmark::kMillisecond);
BENCHMARK(rebuildAfterTabSwitch)->Arg(1280)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeInName)->Unit(benchmark::kMillisecond);
