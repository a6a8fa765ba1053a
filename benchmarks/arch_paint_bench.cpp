// Painting one quadrant of the chart: eight large teeth with stored findings of every kind and
// drafts (faded zones and dashed rings), one tooth selected.
//   - the teeth alone: resolving each tooth's colours and painting it into an image;
//   - the whole quadrant view: reading the chart again (as after a change of the repository) and
//     rendering the widget with its ruler and number labels.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "odontogram/findings_read_model.h"
#include "odontogram/views/big_arch_view.h"
#include "odontogram/views/big_tooth_painter.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

namespace {

struct Chart : FindingsRepositoryReadModel {
  Chart() {
    int minute = 0;
    const auto add = [&](FindingMap& map, int fdi, FindingType type, const char* surfaces) {
      Finding f;
      f.id = QStringLiteral("f%1").arg(minute);
      f.fdi = fdi;
      f.type = type;
      f.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
      f.createdAt = *PreciseDateTime::fromIsoString(QStringLiteral("2024-05-01T10:%1:00Z").arg(minute++, 2, 10, QLatin1Char('0')));
      map.put(f);
    };
    add(_stored, 18, FindingType::missing, "");
    add(_stored, 17, FindingType::restoration, "DOB");
    add(_stored, 16, FindingType::caries, "MO");
    add(_stored, 16, FindingType::restoration, "O");
    add(_stored, 15, FindingType::crown, "");
    add(_stored, 13, FindingType::watch, "L");
    add(_stored, 12, FindingType::endo, "");
    add(_stored, 11, FindingType::caries, "FI");
    add(_drafts, 18, FindingType::caries, "O");
    add(_drafts, 16, FindingType::watch, "B");
    add(_drafts, 14, FindingType::caries, "MOD");
    add(_drafts, 11, FindingType::restoration, "P");
    _rebuildByFdi();
  }
};

void BM_PaintEightTeeth(benchmark::State& state) {
  const Chart chart;
  const BigToothColors colors = BigToothColors::of(AppTheme::light().colorScheme);
  QImage image(8 * 66, 104, QImage::Format_ARGB32_Premultiplied);
  const auto& teeth = BigArchView::teethOf(Quadrant::upperRight);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (size_t i = 0; i < teeth.size(); ++i) {
      QList<Finding> stored, drafts;
      for (const Finding& f : chart.forFdi(teeth[i])) (chart.isDraft(f.id) ? drafts : stored).append(f);
      const auto painter = BigToothPainter::resolve(teeth[i], stored, drafts, teeth[i] == 16, colors);
      p.save();
      p.translate(4 + 66.0 * static_cast<double>(i), 4);
      painter.paint(p, QSizeF(58, 96));
      p.restore();
    }
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_PaintEightTeeth)->Unit(benchmark::kMicrosecond);

void BM_RenderQuadrantView(benchmark::State& state) {
  const Chart chart;
  QWidget window;
  theme_install::install(AppTheme::light(), &window);
  auto* view = new BigArchView(chart, {.quadrant = Quadrant::upperRight, .selectedTooth = 16, .onToothTap = [](int) {}},
                               &window);
  view->setGeometry(0, 0, 520, 150);
  window.resize(520, 150);
  QImage image(520, 150, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    view->refresh();
    image.fill(Qt::transparent);
    view->render(&image);
  }
}
BENCHMARK(BM_RenderQuadrantView)->Unit(benchmark::kMicrosecond);

}  // namespace
