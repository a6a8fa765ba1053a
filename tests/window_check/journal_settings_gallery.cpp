// The journal's settings cards in a real window on an X server, for a look by eye: the pilot tools
// card while the tools cannot run, while an action runs, and with the output of a failed action, in
// the light and the dark theme (the card is English only). scripts/lib/journal_settings_gallery.sh
// runs it under xvfb-run and names the folder for the pictures of the whole screen.
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "schedule/views/settings_pilot_tools_card.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

namespace {

struct Texts {
  QString output;
};

const Texts kEnglish{QStringLiteral(
    "seedTolbekPilotData failed: unknown Unable to establish connection on channel: \"plugins/cloud_functions\".\n")};

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    const auto nothing = [] {};
    auto* left = new QVBoxLayout();
    left->setSpacing(20);
    left->addWidget(new SettingsPilotToolsCard({.canRun = false, .onProvision = nothing}));
    left->addWidget(new SettingsPilotToolsCard({.canRun = true,
                                                .busy = true,
                                                .output = QStringLiteral("Creating Tolbek pilot data..."),
                                                .onProvision = nothing}));
    left->addStretch(1);
    auto* right = new QVBoxLayout();
    right->addWidget(new SettingsPilotToolsCard({.canRun = true,
                                                 .output = x.output,
                                                 .onProvision = nothing,
                                                 .onRefreshContext = nothing,
                                                 .onDryRun = nothing,
                                                 .onCreate = nothing,
                                                 .onForceReseed = nothing}));
    right->addStretch(1);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    window->setGeometry(0, 0, 1280, 900);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "journal_settings_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const std::vector<gallery::Variant<Texts>> looks{{"light", &kEnglish, Brightness::Light, Qt::LeftToRight},
                                                   {"dark", &kEnglish, Brightness::Dark, Qt::LeftToRight}};
  const bool ok = gallery::showEach<Gallery>(looks, [&](Gallery&, const auto& v) {
    return gallery::shoot(folder, QStringLiteral("pilot-tools-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}
