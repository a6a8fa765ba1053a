// Text written left to right inside the Arabic interface (a phone number, a personal number, an
// e-mail address, file-name patterns, the product's name) reads as it was typed wherever a view
// draws it, and the sentence around it keeps its own order. Each view is drawn and read back as it
// stands on screen: the characters of each drawn line from left to right.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <functional>

#include "patients/views/patient_detail_sections.h"
#include "recordings/views/local_recording_detail_sections.h"
#include "shell/title_bar_dialogs.h"
#include "support/async_test.h"
#include "support/drawn_text.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/file_picker_view.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace own_direction_runs_test {

namespace {

using test_support::drawnLines;
using test_support::inkOf;

const QString kPhone = QStringLiteral("070-123 45 67");
const QString kPersonalId = QStringLiteral("19850312-2389");
const QString kEmail = QStringLiteral("anna.lindqvist@example.test");

// A right-to-left window in Arabic with the light theme.
struct ArabicWindow {
  QWidget window;
  ArabicWindow() {
    window.setLayoutDirection(Qt::RightToLeft);
    window.setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QLocale(QStringLiteral("ar"))));
    window.setLayout(new QVBoxLayout());
    window.resize(1000, 800);
  }
};

// Whether one of `lines` holds `value`'s characters in the order they were typed.
bool readsAsTyped(const QStringList& lines, const QString& value) {
  for (const QString& line : lines)
    if (inkOf(line).contains(inkOf(value))) return true;
  return false;
}

}  // namespace

TEST(OwnDirectionRuns, NumbersAddressesAndPatternsReadAsTypedInTheArabicViews) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct Case {
    const char* view;
    std::function<QWidget*(QWidget* parent)> make;
    QStringList values;
  };
  const Case cases[] = {
      {"the health declaration's answers",
       [](QWidget* parent) -> QWidget* {
         PatientHealthDeclarationSection::Props props;
         props.answers = DocMap{{"phone", kPhone}, {"personalId", kPersonalId}, {"email", kEmail}};
         props.questionLabels = {{"phone", QStringLiteral("رقم الهاتف")}, {"personalId", QStringLiteral("الرقم الشخصي")},
                                 {"email", QStringLiteral("البريد الإلكتروني")}};
         return new PatientHealthDeclarationSection(std::move(props), parent);
       },
       {kPhone, kPersonalId, kEmail}},
      {"a visit's header on this computer",
       [](QWidget* parent) -> QWidget* {
         LocalRecordingJob job;
         job.patientName = QStringLiteral("آنا ليندكفيست");
         job.patientSsn = kPersonalId;
         job.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
         job.durationSec = 185;
         return new LocalRecordingVisitHeader(job, parent);
       },
       {kPersonalId}},
      {"the file chooser's patterns",
       [&folder](QWidget* parent) -> QWidget* {
         return new FilePickerView({folder.path(), {QStringLiteral("jpg"), QStringLiteral("jpeg")}}, parent);
       },
       {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    ArabicWindow w;
    QWidget* view = c.make(&w.window);
    w.window.layout()->addWidget(view);
    w.window.show();
    ASSERT_TRUE(spinUntil([&] { return view->isVisible() && view->width() > 0; }));
    QCoreApplication::processEvents();
    const QStringList lines = drawnLines(view);
    for (const QString& value : c.values)
      EXPECT_TRUE(readsAsTyped(lines, value)) << value.toStdString() << " in:\n" << lines.join('\n').toStdString();
  }
}

// The About text opens with the product's name: in Arabic the name stands at the right end of the
// first line, where the sentence starts, and the sentence goes on to its left.
TEST(OwnDirectionRuns, TheAboutTextStartsAtTheRightWithTheProductsName) {
  ArabicWindow w;
  w.window.show();
  showTitleBarAboutModal(&w.window);
  KvModalPage* modal = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (modal = KvModalPage::find(&w.window)) && modal->card()->isVisible(); }));
  const KvLabel* body = nullptr;
  for (const KvLabel* label : modal->card()->findChildren<KvLabel*>())
    if (label->text().contains(QStringLiteral("DizoduRorari Desktop"))) body = label;
  ASSERT_TRUE(body);
  const QStringList lines = drawnLines(const_cast<KvLabel*>(body));
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(inkOf(lines.first()).endsWith(inkOf(QStringLiteral("DizoduRorari Desktop")))) << lines.first().toStdString();
  modal->close(std::nullopt);
  EXPECT_TRUE(spinUntil([&] { return !KvModalPage::find(&w.window); }));
}

}  // namespace own_direction_runs_test
