// The Patients tab over the document-database emulator: the filter over names, numbers, contact
// details and answers, its clear button, the two empty texts, the rows' subtitles, a patient added
// while a filter is set, and the tap that opens a patient.
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "patients/views/patients_overview_page.h"
#include "schedule/schedule_emulator_fixture.h"
#include "support/async_test.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_search_field.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace patients_overview_page_test {

namespace {

const QString kPatients = QStringLiteral("clinics/clinicA/patients/");

// Nests the answers where a patient document keeps them. No other field is written, so the names,
// numbers and contact details in the rows come from these answers alone.
DocMap patientDoc(DocMap answers) { return DocMap{{"healthDeclaration", DocMap{{"answers", std::move(answers)}}}}; }

struct PageWindow {
  QWidget window;
  PatientsOverviewPage* page;
  QList<PatientKv> opened;

  explicit PageWindow(PatientsOverviewPage::Services services) {
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QLocale(QStringLiteral("en"))));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Replaces whatever the caller passed, so a tapped row ends up in `opened` and no patient page
    // is shown. The lambda holds this object's address, so a PageWindow has to stay where it was
    // made.
    services.openPatient = [this](QWidget*, PatientKv patient) { opened << patient; };
    page = new PatientsOverviewPage(std::move(services), &window);
    layout->addWidget(page);
    window.resize(1200, 900);
    window.show();
  }

  // Sets the text through the controller, the quick way; one test also types real keys into the
  // editor.
  void filter(const QString& text) { page->filterController()->setText(text); }
  // Reads the names from the rows in their displayed order, so a comparison checks filter and
  // sorting together. The raw label text is kept, direction controls included.
  QStringList names() const {
    QStringList out;
    for (const KvCard* row : page->rows()) out << row->findChild<KvLabel*>("patientName")->text();
    return out;
  }
  QStringList subtitles() const {
    QStringList out;
    for (const KvCard* row : page->rows()) out << row->findChild<KvLabel*>("patientSubtitle")->text();
    return out;
  }
  // An empty string stands for no empty text on the page, so the tests need no null check of their
  // own.
  QString emptyText() const { return page->emptyText() ? page->emptyText()->text() : QString(); }
};

class PatientsOverviewTest : public ScheduleEmulatorTest {
 protected:
  PatientsOverviewPage::Services services() {
    PatientsOverviewPage::Services s;
    // The clinic is looked up at each call, which lets a test sign out by clearing `clinic`.
    s.patients = {[this] { return clinic; }, {}, db.get()};
    return s;
  }
};

}  // namespace

TEST_F(PatientsOverviewTest, FilterFindsNumbersAndAnswersAndFollowsTheRegister) {
  // The ids run against the name order (p1 is Bertil, p2 is anna), so a list left in document
  // order would fail. The lower-case "anna" likewise exposes a case-sensitive sort.
  seed(kPatients + "p1", patientDoc({{"fullName", "Bertil Ek"}, {"personalId", "19121212-1212"},
                                     {"phone", "0701234567"}, {"email", "bertil@example.se"}}));
  seed(kPatients + "p2", patientDoc({{"fullName", "anna Berg"}, {"personalId", "19800101-1234"},
                                     {"conditions", "Diabetes type 2"}}));
  seed(kPatients + "p3", patientDoc({{"fullName", "Cecilia Holm"}}));
  PageWindow w(services());
  ASSERT_TRUE(spinUntil([&] { return w.page->rows().size() == 3; }));
  EXPECT_EQ(w.names(), (QStringList{"anna Berg", "Bertil Ek", "Cecilia Holm"})) << "by name, ignoring case";
  // Number, e-mail and phone come in this order, each in its own direction isolate, with a bullet
  // between those that exist. Cecilia has none of them and gets an empty line.
  EXPECT_EQ(w.subtitles(), (QStringList{QStringLiteral("\u206819800101-1234\u2069"), QStringLiteral("\u206819121212-1212\u2069 \u2022 \u2068bertil@example.se\u2069 \u2022 \u20680701234567\u2069"), ""}));
  EXPECT_FALSE(w.page->searchField()->clearIcon()->isVisible());

  w.filter("   ");
  EXPECT_EQ(w.page->rows().size(), 3) << "spaces show everyone";
  // The icon follows the raw text and not the trimmed filter: spaces filter nothing out but can
  // still be cleared.
  EXPECT_TRUE(w.page->searchField()->clearIcon()->isVisible());

  // Emptied first, so the typed digits are the whole filter and do not follow the spaces.
  w.filter("");
  QTest::keyClicks(w.page->searchField()->editor(), "0701");
  EXPECT_EQ(w.names(), QStringList{"Bertil Ek"}) << "typed digits find a phone number";
  // Between them the cases reach a phone number, an answer other than the contact details, an
  // e-mail address and a name, with upper and lower case mixed.
  const std::pair<const char*, QStringList> cases[] = {
      {"0701", {"Bertil Ek"}},
      {"diabetes", {"anna Berg"}},
      {"EXAMPLE.SE", {"Bertil Ek"}},
      {"berg", {"anna Berg"}},
  };
  for (const auto& [text, expected] : cases) {
    w.filter(QString::fromUtf8(text));
    EXPECT_EQ(w.names(), expected) << text;
  }

  w.filter("nobody");
  EXPECT_TRUE(w.page->rows().isEmpty());
  EXPECT_EQ(w.emptyText(), "No patients match your search");

  // A patient added while the filter is set joins at its place in name order.
  w.filter("e");
  // All three names contain an "e", so this filter hides nobody before the new patients arrive.
  ASSERT_EQ(w.names(), (QStringList{"anna Berg", "Bertil Ek", "Cecilia Holm"}));
  const FsDocumentRef added = FsPaths::clinicPatients(kClinic, *db).doc("p4");
  // "Bo Lindqvist" has no "e"; he matches through his e-mail address. The next patient, Oskar
  // Nyman, has none anywhere and must stay hidden.
  runTask(added.set(patientDoc({{"fullName", "Bo Lindqvist"}, {"email", "bo@example.se"}})));
  runTask(FsPaths::clinicPatients(kClinic, *db).doc("p5").set(patientDoc({{"fullName", "Oskar Nyman"}})));
  // Waits on the whole register and not on the rows, because one of the two new patients is
  // filtered out and the rows stop at four.
  ASSERT_TRUE(spinUntil([&] { return w.page->allPatients().size() == 5; }));
  EXPECT_EQ(w.names(), (QStringList{"anna Berg", "Bertil Ek", "Bo Lindqvist", "Cecilia Holm"}));
  EXPECT_EQ(w.page->filterController()->text(), "e") << "the filter stays";

  // Index 2 is the patient who has just joined, so the tap also shows that a row inserted later
  // opens the right person.
  QTest::mouseClick(w.page->rows()[2], Qt::LeftButton);
  ASSERT_EQ(w.opened.size(), 1);
  EXPECT_EQ(w.opened[0].id, "p4");

  QTest::mouseClick(w.page->searchField()->clearIcon(), Qt::LeftButton);
  EXPECT_EQ(w.page->filterController()->text(), "");
  // With the filter gone the list includes Oskar Nyman, who was loaded all along but hidden.
  EXPECT_EQ(w.page->rows().size(), 5);
}

TEST_F(PatientsOverviewTest, AnEmptyRegisterSaysNoPatientsYetWhateverTheFilter) {
  PageWindow w(services());
  // The empty text is absent until the register has answered, so its appearance marks the end of
  // loading.
  ASSERT_TRUE(spinUntil([&] { return w.page->emptyText() != nullptr; }));
  EXPECT_EQ(w.emptyText(), "No patients yet");
  // A filter over an empty register must not change the text to the one about a search without
  // matches.
  w.filter("anna");
  EXPECT_EQ(w.emptyText(), "No patients yet");

  // Set before the second window is built, so that page starts signed out. Its empty text is
  // expected at once, without waiting for the database.
  clinic = std::nullopt;
  PageWindow signedOut(services());
  EXPECT_EQ(signedOut.emptyText(), "No patients yet");
  EXPECT_TRUE(signedOut.page->allPatients().isEmpty());
}

}  // namespace patients_overview_page_test
