// The shell when the signed-in account changes on one desktop, over the document-database
// emulator: the Patients and Schedule pages made for the first clinic, every other tab page and
// the overlays they opened go, and what the next account sees and saves is its own clinic's.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "base/time/app_clock.h"
#include "patients/views/patients_overview_page.h"
#include "schedule/booking_draft.h"
#include "schedule/schedule_emulator_fixture.h"
#include "schedule/views/booking_modal.h"
#include "schedule/views/schedule_page.h"
#include "shell/home_scaffold.h"
#include "support/fake_signed_in_user.h"
#include "accounts/login/login_test_window.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_modal.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace account_switch_test {

namespace {

using enum ShellTabId;

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

DocMap patientDoc(const QString& name, const QString& personalId) {
  return DocMap{{"fullName", name},
                {"healthDeclaration", DocMap{{"answers", DocMap{{"fullName", name}, {"personalId", personalId}}}}}};
}

QStringList namesOf(const QList<PatientKv>& patients) {
  QStringList names;
  for (const PatientKv& p : patients) names << p.displayName;
  return names;
}

class AccountSwitchTest : public ScheduleEmulatorTest {
 protected:
  void SetUp() override {
    ScheduleEmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    AppClock::setNowForTesting([] { return QDateTime(QDate(2030, 1, 2), QTime(8, 0), Qt::LocalTime); });
    seed(QStringLiteral("clinics/clinicA/patients/pa"), patientDoc(QStringLiteral("Anna Ahl"), QStringLiteral("1111")));
    seed(QStringLiteral("clinics/clinicA/bookings/ba"),
         DocMap{{"start", DocValue(QDateTime(QDate(2030, 1, 2), QTime(9, 0), Qt::LocalTime))},
                {"durationMin", 30},
                {"patientName", "Anna Ahl"},
                {"personalId", "1111"},
                {"patientId", "pa"},
                {"active", true}});
    seed(QStringLiteral("clinics/clinicB/patients/pb"), patientDoc(QStringLiteral("Bo Berg"), QStringLiteral("2222")));
  }
  void TearDown() override {
    delete shell;
    AppClock::setNowForTesting({});
    ScheduleEmulatorTest::TearDown();
  }

  // The shell on the fake sign-in; the Patients and Schedule tabs are the real pages over the
  // emulator, on the clinic of whoever is signed in when they ask.
  void makeShell() {
    HomeScaffold::Services services;
    services.users = user.usersRepoOptions(nullptr);
    services.loginDependencies = &deps;
    services.loginAuth = &auth;
    services.journalIntegration = [this] { return journal.stream(); };
    services.makePage = [this](ShellTabId id, QWidget* parent) -> QWidget* {
      const auto clinicOfUser = [this] { return user.uid(); };
      if (id == schedule) {
        SchedulePage::Services s;
        s.bookings = {clinicOfUser, db.get()};
        s.patients = {clinicOfUser, {}, db.get()};
        return new SchedulePage(std::move(s), parent);
      }
      if (id == patient) {
        PatientsOverviewPage::Services s;
        s.patients = {clinicOfUser, {}, db.get()};
        return new PatientsOverviewPage(std::move(s), parent);
      }
      return nullptr;
    };
    shell = new HomeScaffold(services, &window.window);
    shell->setGeometry(window.window.rect());
    shell->show();
  }

  void signInTo(const char* clinic) {
    user.signIn({QString::fromLatin1(clinic), std::nullopt, std::nullopt});
    ASSERT_TRUE(spinUntil([&] { return shell->userState() && shell->userState()->isSignedIn; }));
    journal.add({true, QStringLiteral("DizoduRorari")});
    ASSERT_TRUE(spinUntil([&] { return shell->tabs().size() == 8; }));
  }

  SchedulePage* schedulePage() {
    shell->selectTabByName(QStringLiteral("schedule"));
    return qobject_cast<SchedulePage*>(shell->page(schedule));
  }
  PatientsOverviewPage* patientsPage() {
    shell->selectTabByName(QStringLiteral("patient"));
    return qobject_cast<PatientsOverviewPage*>(shell->page(patient));
  }
  // The open booking editor, once its save button can be clicked.
  KvModalPage* editor(QWidget* context) {
    KvModalPage* modal = nullptr;
    spinUntil([&] {
      modal = KvModalPage::find(context);
      auto* save = modal ? modal->findChild<KvButton*>(QStringLiteral("bookingSave")) : nullptr;
      return save && save->isVisible() && save->width() > 0;
    });
    return modal;
  }

  FakeSignedInUser user;
  FakeLoginAuth auth;
  FakeLoginDependencies deps;
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
  LoginTestWindow window;
  HomeScaffold* shell = nullptr;
};

}  // namespace

TEST_F(AccountSwitchTest, TheNextAccountSeesAndSavesOnlyItsOwnClinic) {
  struct Case {
    const char* name;
    bool signOutBetween;  // else one account follows the other directly (a change of clinic)
  };
  const Case cases[] = {{"sign out, then another account", true}, {"another clinic at once", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user.signOut();
    makeShell();
    signInTo("clinicA");

    // The first clinic's register, bookings and every tab page.
    PatientsOverviewPage* patientsA = patientsPage();
    ASSERT_TRUE(patientsA);
    ASSERT_TRUE(spinUntil([&] { return namesOf(patientsA->allPatients()) == QStringList{"Anna Ahl"}; }));
    SchedulePage* scheduleA = schedulePage();
    ASSERT_TRUE(scheduleA);
    ASSERT_TRUE(spinUntil([&] { return !scheduleA->loadingPatients() && scheduleA->bookings().size() == 1; }));
    std::map<ShellTabId, QPointer<QWidget>> pagesA;
    for (ShellTabId id : shell->tabs()) {
      shell->selectTabByName(shell_tabs::nameOf(id));
      pagesA[id] = shell->page(id);
    }
    // The booking editor stays open on the first clinic's patients across the change.
    shell->selectTabByName(QStringLiteral("schedule"));
    scheduleA->_openNewApptSheet();
    ASSERT_TRUE(editor(scheduleA));

    if (c.signOutBetween) {
      user.signOut();
      ASSERT_TRUE(spinUntil([&] { return !shell->userState()->isSignedIn; }));
    }
    signInTo("clinicB");
    ASSERT_TRUE(spinUntil([&] { return !KvModalPage::find(shell); })) << "the first clinic's editor closed";
    for (const auto& [id, page] : pagesA) {
      SCOPED_TRACE(shell_tabs::nameOf(id).toStdString());
      EXPECT_TRUE(spinUntil([&] { return page.isNull(); })) << "the first account's page is gone";
    }

    PatientsOverviewPage* patientsB = patientsPage();
    ASSERT_TRUE(patientsB);
    ASSERT_TRUE(spinUntil([&] { return namesOf(patientsB->allPatients()) == QStringList{"Bo Berg"}; }));
    SchedulePage* scheduleB = schedulePage();
    ASSERT_TRUE(scheduleB);
    ASSERT_TRUE(spinUntil([&] { return !scheduleB->loadingPatients(); }));
    EXPECT_EQ(namesOf(scheduleB->patients()), QStringList{"Bo Berg"});
    for (const Booking& b : scheduleB->bookings()) EXPECT_EQ(b.patientName, "Bo Berg");
    const std::size_t bookedInA = runTask(FsPaths::bookings(QStringLiteral("clinicA"), *ownerDb).get()).docs.size();
    const qsizetype shownInB = scheduleB->bookings().size();

    // A booking saved now lands in the second clinic, with its patient.
    scheduleB->_openNewApptSheet();
    KvModalPage* modal = editor(scheduleB);
    ASSERT_TRUE(modal);
    modal->findChild<BookingModalBody*>()->draft()->pickStart(QTime(10, 0));
    click(modal->findChild<KvButton*>(QStringLiteral("bookingSave")));
    ASSERT_TRUE(spinUntil([&] { return scheduleB->bookings().size() == shownInB + 1; }));
    const auto inB = runTask(FsPaths::bookings(QStringLiteral("clinicB"), *ownerDb).get()).docs;
    ASSERT_EQ(inB.size(), std::size_t(shownInB + 1));
    for (const FsDocumentSnapshot& doc : inB) {
      EXPECT_EQ(doc.data().value("patientId"), DocValue("pb"));
      EXPECT_EQ(doc.data().value("patientName"), DocValue("Bo Berg"));
    }
    EXPECT_EQ(runTask(FsPaths::bookings(QStringLiteral("clinicA"), *ownerDb).get()).docs.size(), bookedInA);

    delete shell;
    shell = nullptr;
  }
}

}  // namespace account_switch_test
