// The AI answer sheet in a real window on an X server, for a look by eye: while the question runs,
// with a bar chart and its explanation, with an answer that has no chart, and with an error, in
// the light and the dark theme and in Arabic from right to left (with the answer in Swedish, as the
// report agent gives it). The cloud question is a fake that
// answers at once (or, for the loading picture, not before the picture is taken).
// scripts/lib/analytics_ai_sheet_gallery.sh runs it under xvfb-run and names the folder for the pictures.
#include <QApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPalette>
#include <QPointer>
#include <QPromise>
#include <cstdio>
#include <memory>

#include "analytics/views/analytics_ai_result_sheet.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "base/errors/app_exception.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace analytics_ai_sheet_gallery {

namespace {

struct Texts {
  QString locale;
  QString question;
  QStringList labels;
  QString explanation;
};

const Texts kEnglish{QStringLiteral("en"),
                     QStringLiteral("How did our bookings develop week by week this month?"),
                     {QStringLiteral("Week 1"), QStringLiteral("Week 2"), QStringLiteral("Week 3"), QStringLiteral("Week 4")},
                     QStringLiteral("Bookings rose steadily through the month, from 46 in the first week to 71 in "
                                    "the last. Cancellations stayed low, so the growth comes from new visits.")};
const Texts kArabic{QStringLiteral("ar"),
                    QStringLiteral("كيف تطورت حجوزاتنا أسبوعًا بعد أسبوع هذا الشهر؟"),
                    {QStringLiteral("الأسبوع 1"), QStringLiteral("الأسبوع 2"), QStringLiteral("الأسبوع 3"),
                     QStringLiteral("الأسبوع 4")},
                    // The report agent answers in Swedish whatever the interface's language.
                    QStringLiteral("Bokningarna ökade stadigt under månaden, från 46 första veckan till 71 den "
                                   "sista. Avbokningarna låg kvar under 3 %, så ökningen kommer från nya besök.")};

enum class Answer { held, chart, text, error };

Task<AiChartSpec> answerWith(Answer kind, Texts texts, std::shared_ptr<QPromise<void>> hold) {
  if (kind == Answer::held) {
    QFuture<void> released = hold->future();
    co_await released;
  }
  if (kind == Answer::error)
    throw AppException(QStringLiteral("En rapport genereras redan — vänta tills den är klar."));
  AiChartSpec chart;
  if (kind == Answer::text) {
    chart.chartType = QStringLiteral("text");
    chart.title = texts.question;
  } else {
    chart.chartType = QStringLiteral("bar");
    chart.labels = texts.labels;
    chart.datasets = std::vector<AiChartDataset>{{QString(), {46, 55, 63, 71}}};
  }
  chart.explanation = texts.explanation;
  co_return chart;
}

Task<bool> modelThere() { co_return true; }

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Texts texts;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) : texts(x) {
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    new SnackMessenger(window.get());
    window->setGeometry(0, 0, 1280, 900);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, AnalyticsDashboardTheme::of(window.get()).background);
    window->setPalette(palette);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "analytics_ai_sheet_gallery");
  if (!pictures) return 2;
  const struct {
    const char* name;
    Answer answer;
  } shots[] = {{"loading", Answer::held}, {"chart", Answer::chart}, {"text", Answer::text}, {"error", Answer::error}};
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    bool shot = true;
    for (const auto& s : shots) {
      auto hold = std::make_shared<QPromise<void>>();
      hold->start();
      AnalyticsAiResultSheetProps props;
      props.question = g.texts.question;
      props.cloudQuery = [kind = s.answer, texts = g.texts, hold](QString) { return answerWith(kind, texts, hold); };
      props.saveReport = [](QString, AiChartSpec) -> Task<void> { co_return; };
      props.isAvailable = [] { return modelThere(); };
      props.preferOnDevice = false;
      QPointer<ModalOverlay> sheet = AnalyticsAiResultSheet::open(g.window.get(), std::move(props));
      shot &= QTest::qWaitFor([&] { return sheet && !sheet->content()->graphicsEffect(); }, 5000);
      AnalyticsAiResultSheet* body = sheet ? sheet->findChild<AnalyticsAiResultSheet*>() : nullptr;
      const AnalyticsAiResultSheet::Shown wanted = s.answer == Answer::held    ? AnalyticsAiResultSheet::Shown::loading
                                                   : s.answer == Answer::error ? AnalyticsAiResultSheet::Shown::error
                                                                               : AnalyticsAiResultSheet::Shown::result;
      shot &= QTest::qWaitFor([&] { return body && body->shown() == wanted; }, 5000);
      shot &= gallery::shoot(*pictures,
                             QStringLiteral("analytics-ai-sheet-%1-%2").arg(QString::fromLatin1(s.name),
                                                                           QString::fromLatin1(v.name)));
      if (sheet) sheet->close();
      shot &= QTest::qWaitFor([&] { return sheet.isNull(); }, 5000);
      hold->finish();
    }
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace analytics_ai_sheet_gallery
