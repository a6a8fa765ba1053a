// Renders a small sample view in Swedish and in Arabic and saves it under
// <build>/screenshots/ for a visual check; asserts that Arabic mirrors the layout.
#include <gtest/gtest.h>

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "ui/l10n/transcript_speaker_labels.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/locale_service.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace sample_view_screenshot_test {

namespace {

// A root with its localisation scope and layout direction, as the root view sets them up.
struct SampleView {
  QWidget root;
  QLabel* badge = nullptr;
  QLabel* title = nullptr;

  explicit SampleView(const QLocale& chosen) {
    const QLocale locale = l10n::resolveAppLocale(chosen, {});
    AppLocalizationsScope::install(&root, AppLocalizationsDelegate::instance().load(locale));
    root.setLayoutDirection(l10n::layoutDirection(locale));
    root.setLocale(locale);
    root.setStyleSheet("QWidget { background: white; color: #1b1f24; font-size: 15px; }"
                       "QLabel#badge { background: #2a6df4; color: white; border-radius: 6px; padding: 4px 10px; }"
                       "QLabel#muted { color: #5b6570; }");
    build();
  }

  void build() {
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    const AppLocalizations& l10n = *AppLocalizations::of(&root);

    auto* header = new QHBoxLayout();
    badge = new QLabel(LocaleService::shortLabel(root.locale()), &root);
    badge->setObjectName("badge");
    title = new QLabel(l10n.recording_detail_page_recordingFilename("recording_20240307_101500.wav"), &root);
    header->addWidget(badge);
    header->addWidget(title, 1);
    column->addLayout(header);

    for (int n : {1, 2, 5, 22}) {
      auto* line = new QLabel(l10n.home_appointmentsCount(n) + QStringLiteral(" · ") + l10n.home_subProcessing(n), &root);
      line->setObjectName("muted");
      column->addWidget(line);
    }
    column->addWidget(new QLabel(l10n.odo_overview_savedSnack(1), &root));
    column->addWidget(new QLabel(l10n.odo_draftOverlayBanner(3), &root));
    for (int speaker : {0, 1, 2}) {
      column->addWidget(new QLabel(transcript_speaker_labels::transcriptSpeakerLabel(l10n, speaker) +
                                   QStringLiteral(": …"), &root));
    }
    root.resize(720, 340);
    root.ensurePolished();
    column->activate();
  }

  QString save(const QString& name) {
    const QString dir = QStringLiteral(DR_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + '/' + name;
    root.grab().save(path, "PNG");
    return path;
  }
};

}  // namespace

TEST(SampleViewScreenshot, SwedishLeftToRightArabicMirrored) {
  SampleView swedish(QLocale("sv_SE"));
  EXPECT_EQ(swedish.title->text(), "Inspelning: recording_20240307_101500.wav");
  EXPECT_LT(swedish.badge->geometry().center().x(), swedish.title->geometry().center().x());
  EXPECT_TRUE(QFile::exists(swedish.save("l10n_sample_sv.png")));

  SampleView arabic(QLocale("ar"));
  EXPECT_EQ(arabic.root.layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(arabic.title->text(), "التسجيل: recording_20240307_101500.wav");
  // The leading badge sits on the right in a right-to-left layout.
  EXPECT_GT(arabic.badge->geometry().center().x(), arabic.title->geometry().center().x());
  EXPECT_TRUE(QFile::exists(arabic.save("l10n_sample_ar.png")));
}

}  // namespace sample_view_screenshot_test
