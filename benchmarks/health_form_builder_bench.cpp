// One rebuild of the form builder page holding 40 custom questions (plus the five core ones) in all
// four languages, as the page does on every keystroke in the form's name: the app bar, the tab bar,
// the four tabs, the bottom bar and the preview pane's new inputs. Measured with the pane (a wide
// window) and without it, and as a whole keystroke: the name set, the draft written and the page
// rebuilt. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "accounts/form_languages.h"
#include "base/prefs/preferences.h"
#include "forms/health_form_templates_repo.h"
#include "forms/views/health_form_builder_page.h"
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

void rebuildBuilderPage(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    bench.page->rebuild();
    benchmark::DoNotOptimize(bench.page->editor());
  }
  state.counters["pane"] = bench.page->pane() ? 1 : 0;
}

void keystrokeInName(benchmark::State& state) {
  Bench bench(1280);
  int n = 0;
  for (auto _ : state) {
    bench.page->state().setName(QStringLiteral("Adults %1").arg(++n));
    bench.page->rebuild();
    QFuture<void> written = bench.page->state().writesSettled();
    spin([&] { return written.isFinished(); });
  }
}

}  // namespace

BENCHMARK(rebuildBuilderPage)->Arg(1280)->Arg(1100)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeInName)->Unit(benchmark::kMillisecond);
