// A window that stands in for a compact (phone) shell, which the product does not have: it reports
// the compact layout to the tour, shows a Home page with the patient field, the recording controls
// and the live area, a Recordings page with its list, and a bottom navigation bar 56 high with one
// equal slot per tab, each marked with the anchors of the compact steps. While a step runs on its
// own tab it lays the compact overlay over the whole window, as the tour's layer would.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <memory>

#include "onboarding/tour_view_rig.h"
#include "onboarding/views/tour_guide_overlay.h"
#include "ui/widgets/tour_anchor.h"

namespace tour_compact_harness {

inline const QStringList kTabs{QStringLiteral("dashboard"), QStringLiteral("recordings"), QStringLiteral("settings")};

class Harness {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 800;
  static constexpr int kBar = 56;

  explicit Harness(const QString& language = QStringLiteral("en"), Brightness brightness = Brightness::Light)
      : tour(tour_view_rig::tabs({"dashboard", "recordings", "settings"}), true),
        window(language, brightness, QSize(kWidth, kHeight)) {
    QWidget* w = &window.widget;
    w->setAutoFillBackground(true);
    pages = new QStackedWidget(w);
    pages->setGeometry(0, 0, kWidth, kHeight - kBar);

    auto* home = new QWidget(pages);
    patient = new QLineEdit(home);
    patient->setPlaceholderText(QStringLiteral("Patient"));
    patient->setGeometry(20, 70, kWidth - 40, 44);
    live = new QWidget(home);
    live->setAutoFillBackground(true);
    live->setGeometry(20, 200, kWidth - 40, 300);
    controls = new QWidget(home);
    controls->setGeometry(20, 560, kWidth - 40, 60);
    auto* mic = new QPushButton(QStringLiteral("●"), controls);
    mic->setGeometry((kWidth - 40) / 2 - 30, 0, 60, 60);
    pages->addWidget(home);

    auto* recordings = new QWidget(pages);
    list = new QWidget(recordings);
    list->setAutoFillBackground(true);
    list->setGeometry(12, 60, kWidth - 24, 500);
    pages->addWidget(recordings);
    pages->addWidget(new QWidget(pages));

    const int slot = kWidth / int(kTabs.size());
    for (int i = 0; i < kTabs.size(); ++i) {
      auto* button = new QPushButton(kTabs[i], w);
      button->setGeometry(i * slot, kHeight - kBar, slot, kBar);
      button->setFlat(true);
      QObject::connect(button, &QPushButton::clicked, [this, i] { show(kTabs[i]); });
      TourAnchor::mark(button, QStringLiteral("nav-") + kTabs[i], tour.anchors);
      navButtons << button;
    }
    TourAnchor::mark(patient, QStringLiteral("tour-patient"), tour.anchors);
    TourAnchor::mark(controls, QStringLiteral("tour-controls"), tour.anchors);
    TourAnchor::mark(live, QStringLiteral("tour-live"), tour.anchors);
    TourAnchor::mark(list, QStringLiteral("tour-rec-list"), tour.anchors);

    tour.tour.setOnNavigate([this](const QString& id) {
      tour.navigations << id;
      show(id);
    });
    QObject::connect(&tour.tour, &TourController::changed, w, [this] { sync(); });
  }

  void show(const QString& tab) {
    pages->setCurrentIndex(int(kTabs.indexOf(tab)));
    tour.tour.onTabChanged(tab);
  }

  // Shows the overlay while a compact step runs on its own tab, and removes it otherwise.
  void sync() {
    const bool wanted = tour.tour.phase() == TourPhase::running && tour.tour.onStepScreen() &&
                        tour.tour.environment().compact;
    if (wanted && !overlay) {
      overlay = new TourGuideOverlay(&window.widget, tour.tour);
      overlay->show();
    } else if (!wanted && overlay) {
      delete overlay.data();
    }
  }

  tour_view_rig::Tour tour;
  tour_view_rig::Window window;
  QStackedWidget* pages = nullptr;
  QLineEdit* patient = nullptr;
  QWidget* live = nullptr;
  QWidget* controls = nullptr;
  QWidget* list = nullptr;
  QList<QPushButton*> navButtons;
  QPointer<TourGuideOverlay> overlay;
};

}  // namespace tour_compact_harness
