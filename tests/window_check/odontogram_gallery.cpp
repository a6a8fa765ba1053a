// The chart's views on one page, in a real window on an X server, for a look by eye: the mini
// mouth and the quadrant view of quadrants 1 and 3 over a chart with stored findings of every
// type, drafts and a missing tooth, one tooth selected, in the light and the dark theme and in
// Arabic from right to left (where the pictures of the mouth keep their left and right).
// scripts/lib/odontogram_gallery.sh runs it under xvfb-run and names the folder for the pictures.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

#include "odontogram/findings_read_model.h"
#include "odontogram/views/big_arch_view.h"
#include "odontogram/views/mini_mouth.h"
#include "ui/kv/kv_page.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

namespace {

struct Chart : FindingsRepositoryReadModel {
  Chart() {
    int day = 1;
    const auto add = [&](FindingMap& map, const char* id, int fdi, FindingType type, const char* surfaces) {
      Finding f;
      f.id = QString::fromLatin1(id);
      f.fdi = fdi;
      f.type = type;
      f.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
      f.createdAt = *PreciseDateTime::fromIsoString(QStringLiteral("2024-05-%1T10:00:00Z").arg(day++, 2, 10, QLatin1Char('0')));
      map.put(f);
    };
    add(_stored, "s1", 16, FindingType::caries, "MO");
    add(_stored, "s2", 17, FindingType::restoration, "DOB");
    add(_stored, "s3", 15, FindingType::crown, "");
    add(_stored, "s4", 18, FindingType::missing, "");
    add(_stored, "s5", 11, FindingType::caries, "FI");
    add(_stored, "s6", 13, FindingType::watch, "L");
    add(_stored, "s7", 36, FindingType::endo, "");
    add(_stored, "s8", 34, FindingType::caries, "MOD");
    add(_stored, "s9", 31, FindingType::restoration, "P");
    add(_drafts, "d1", 14, FindingType::caries, "O");
    add(_drafts, "d2", 16, FindingType::watch, "B");
    add(_drafts, "d3", 37, FindingType::restoration, "OL");
    add(_drafts, "d4", 24, FindingType::caries, "D");
    _rebuildByFdi();
  }
};

struct Gallery {
  Chart chart;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

  Gallery(Brightness brightness, Qt::LayoutDirection direction, const QString& title) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    auto* heading = new QLabel(title);
    column->addWidget(heading);
    auto* mouth = new MiniMouth(chart, {.activeQuadrant = Quadrant::upperRight, .onSelect = [](Quadrant) {}});
    mouth->setFixedWidth(460);
    column->addWidget(mouth);
    auto* upper = new BigArchView(chart, {.quadrant = Quadrant::upperRight, .selectedTooth = 16, .onToothTap = [](int) {}});
    upper->setFixedWidth(520);
    column->addWidget(upper);
    auto* lower = new BigArchView(chart, {.quadrant = Quadrant::lowerLeft, .onToothTap = [](int) {}});
    lower->setFixedWidth(380);
    column->addWidget(lower);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KvPageBody(page));
    window->setGeometry(0, 0, 1280, 900);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "odontogram_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  struct Variant {
    const char* name;
    const char16_t* title;
    Brightness brightness;
    Qt::LayoutDirection direction;
  };
  const Variant variants[] = {
      {"light", u"Odontogram", Brightness::Light, Qt::LeftToRight},
      {"dark", u"Odontogram", Brightness::Dark, Qt::LeftToRight},
      {"arabic-rtl", u"مخطط الأسنان", Brightness::Light, Qt::RightToLeft},
  };
  bool ok = true;
  for (const Variant& v : variants) {
    QApplication::setLayoutDirection(v.direction);
    Gallery gallery(v.brightness, v.direction, QString::fromUtf16(v.title));
    gallery.window->show();
    if (!QTest::qWaitForWindowExposed(gallery.window.get())) return 1;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ok &= gallery::shoot(folder, QStringLiteral("odontogram-%1").arg(QString::fromLatin1(v.name)));
  }
  return ok ? 0 : 1;
}
