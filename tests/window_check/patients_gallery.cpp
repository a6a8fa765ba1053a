// The Patients tab and a patient's page in a real window on an X server, for a look by eye: the
// list of a small register, the list narrowed by a filter, the patient page with answers,
// recordings and bookings, the answers being edited, and the new-booking dialog, in the light and
// the dark theme and in Arabic from right to left. The pages read a project of the
// document-database emulator that this tool fills, so it runs with the peers:
//   PEERS=firestore scripts/lib/with_peers.sh scripts/lib/patients_gallery.sh
#include <QApplication>
#include <QStackedLayout>
#include <QTest>
#include <cstdio>

#include "base/time/app_clock.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "patients/views/new_booking_dialog.h"
#include "patients/views/patient_detail_page.h"
#include "patients/views/patients_overview_page.h"
#include "support/async_test.h"
#include "support/firestore_emulator.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_search_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace patients_gallery {

namespace {

// The gallery's own sample patients (not the product's), in English and in Arabic.
struct Texts {
  // Goes into QLocale to pick the interface language, so it must be a language code.
  QString locale;
  // Patient pi takes the name at index i. Both languages hold six names, the number of rows main
  // waits for.
  QStringList names;
  QStringList questions;
  // Runs parallel to questions. The last two stay empty because seed stores the number 3 and the
  // boolean false for those questions instead.
  QStringList answers;
  QString note;
  QString filter;
};

const Texts kEnglish{QStringLiteral("en"),
                     {QStringLiteral("Anna Berg"), QStringLiteral("Erik Lindqvist"), QStringLiteral("Maja Holm"),
                      QStringLiteral("Oskar Nyström-Wallenberg"), QStringLiteral("Lina Ek"), QStringLiteral("Bo Sund")},
                     {QStringLiteral("Do you take any medicines?"), QStringLiteral("Allergies"),
                      QStringLiteral("Number of cigarettes a day"), QStringLiteral("Diabetes")},
                     {QStringLiteral("Ibuprofen when needed"), QStringLiteral("Penicillin"), QString(), QString()},
                     QStringLiteral("Check-up and cleaning; sensitive lower left molar."),
                     QStringLiteral("berg")};
const Texts kArabic{QStringLiteral("ar"),
                    {QStringLiteral("ليلى حسن"), QStringLiteral("عمر خالد"), QStringLiteral("سارة يوسف"),
                     QStringLiteral("عبد الرحمن المنصوري"), QStringLiteral("نور علي"), QStringLiteral("هدى سالم")},
                    {QStringLiteral("هل تتناول أي أدوية؟"), QStringLiteral("الحساسية"),
                     QStringLiteral("عدد السجائر يوميًا"), QStringLiteral("السكري")},
                    {QStringLiteral("إيبوبروفين عند الحاجة"), QStringLiteral("البنسلين"), QString(), QString()},
                    QStringLiteral("فحص وتنظيف؛ حساسية في الضرس السفلي الأيسر."),
                    QStringLiteral("حسن")};

// The fixed "now" that the clock reports and from which seed counts its booking days, so the
// pictures do not change with the day they are taken.
const QDateTime kNow(QDate(2025, 3, 12), QTime(10, 40), Qt::LocalTime);

// Builds a made-up id whose parts move with i: 0 gives 19600110-1234 and 5 gives 19750615-6789.
// The last part keeps four digits only up to i = 7; 8 would give 10122.
QString personalIdOf(int i) { return QStringLiteral("19%1%2%3-%4").arg(60 + 3 * i).arg(1 + i, 2, 10, QLatin1Char('0')).arg(10 + i).arg(1234 + 1111 * i); }

struct Gallery {
  // The order of these members matters. The client is made from the emulator and the database from
  // the client, and destruction runs backwards, so the window and its pages go before the database
  // they point to.
  std::unique_ptr<FirestoreEmulator> emulator = std::make_unique<FirestoreEmulator>();
  std::unique_ptr<FirestoreRestClient> client = emulator->makeClient();
  std::unique_ptr<FsDatabase> db = std::make_unique<FsDatabase>(FsDatabase::Options{client.get()});
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QStackedLayout* stack;
  PatientsOverviewPage* overview;
  // Stays null until openDetail runs.
  PatientDetailPage* detail = nullptr;
  // Held by reference, so the texts passed to the constructor must outlive the gallery.
  const Texts& texts;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) : texts(x) {
    // The clock is fixed before any page is built, so no page starts out with the real time.
    AppClock::setNowForTesting([] { return kNow; });
    // Emptying comes before seeding; each look builds its own Gallery and so starts from the same
    // documents.
    runTask(emulator->reset());
    seed(x);
    window->setLayoutDirection(direction);
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    // Theme and language are put on the window before the pages are created inside it.
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QLocale(x.locale)));
    stack = new QStackedLayout(window.get());
    PatientsOverviewPage::Services services;
    services.patients = {clinic(), {}, db.get()};
    // Does nothing, because main opens the patient page itself through openDetail.
    services.openPatient = [](QWidget*, PatientKv) {};
    overview = new PatientsOverviewPage(std::move(services), window.get());
    // The first widget added to an empty stacked layout becomes the current one, so the list shows
    // without a further call.
    stack->addWidget(overview);
    new SnackMessenger(window.get());
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
  }
  // Takes the fixed clock away again. A destructor's body runs before the members are destroyed,
  // so the window still exists at this point.
  ~Gallery() { AppClock::setNowForTesting({}); }

  // The id must match the clinics/clinicA path that seed writes to, or the pages would look in a
  // clinic without documents.
  static PatientsRepo::ClinicIdProvider clinic() {
    return [] { return std::optional<QString>(QStringLiteral("clinicA")); };
  }

  void seed(const Texts& x) {
    const auto put = [&](const QString& path, DocMap data) { runTask(client->setDocument(path, std::move(data))); };
    for (int i = 0; i < x.names.size(); ++i) {
      // The name is stored twice: here among the answers and again at the top of the patient
      // document.
      DocMap answers{{"fullName", x.names[i]}, {"personalId", personalIdOf(i)}};
      // The two remainders mix the contact details: patients 0 and 4 get both email and phone, 1
      // and 3 only a phone, 2 only an email, and 5 neither.
      if (i % 2 == 0) answers.insert(QStringLiteral("email"), QStringLiteral("patient%1@example.se").arg(i));
      if (i % 3 != 2) answers.insert(QStringLiteral("phone"), QStringLiteral("070-123 45 %1").arg(67 + i));
      if (i == 0) {
        // Only p0 answers the questions, with two texts, a number and a boolean, so its page has
        // to show three kinds of value.
        answers.insert(x.questions[0], x.answers[0]);
        answers.insert(x.questions[1], x.answers[1]);
        answers.insert(x.questions[2], 3);
        answers.insert(x.questions[3], false);
      }
      put(QStringLiteral("clinics/clinicA/patients/p%1").arg(i),
          DocMap{{"fullName", x.names[i]}, {"healthDeclaration", DocMap{{"answers", answers}}}});
    }
    struct Slot {
      // The day is an offset from the date of kNow and may be negative; the length is in minutes.
      int day, hour, minute, length;
      bool notes;
    };
    // Counted from 12 March 2025 these fall on 14 March, 21 March, the same day at 8:00 and 10
    // February. The 8:00 visit lasts 60 minutes and is over by 10:40, so two bookings lie ahead
    // and two behind.
    const Slot slots[] = {{2, 9, 30, 45, true}, {9, 14, 0, 30, false}, {0, 8, 0, 60, true}, {-30, 11, 15, 30, false}};
    int n = 0;
    for (const Slot& s : slots) {
      // Each booking belongs to p0 and repeats the name and id stored in that patient's document.
      DocMap booking{{"start", DocValue(QDateTime(kNow.date().addDays(s.day), QTime(s.hour, s.minute), Qt::LocalTime))},
                     {"durationMin", s.length},
                     {"patientName", x.names[0]},
                     {"personalId", personalIdOf(0)},
                     {"patientId", "p0"},
                     {"active", true}};
      // Bookings without a note lack the field altogether rather than holding an empty text.
      if (s.notes) booking.insert(QStringLiteral("notes"), x.note);
      put(QStringLiteral("clinics/clinicA/bookings/g%1").arg(n++), booking);
    }
  }

  // Call this only after the list has loaded: it takes the first patient as a fallback, and
  // first() must not be called on an empty list.
  void openDetail() {
    PatientDetailPage::Services services;
    services.data.patients = {clinic(), {}, db.get()};
    services.data.bookings = {clinic(), db.get()};
    // The recordings are made up here instead of being read from the emulator. The cursor argument
    // is ignored, so a request for a further page would get the same five rows.
    services.data.loadRecordingsPage = [](std::optional<FsDocumentSnapshot>, PatientKv) -> Task<PatientRecordingsPage> {
      PatientRecordingsPage page;
      // One status for each turn of the loop below; the two must stay the same length.
      const QStringList statuses{QStringLiteral("done"), QStringLiteral("done"), QStringLiteral("transcribing"),
                                 QString(), QStringLiteral("failed")};
      for (int i = 0; i < 5; ++i) {
        PatientRecording r;
        // Day and minute move with i: row 0 is named 2025-03-12_09-10 and row 4 is named
        // 2025-03-08_09-38.
        r.audioFileName = QStringLiteral("recording_2025-03-%1_09-%2.m4a").arg(12 - i, 2, 10, QLatin1Char('0')).arg(10 + i * 7);
        r.hasAudio = true;
        r.hasTranscript = i != 2;
        r.hasSummary = i < 2;
        r.jobStatus = statuses[i];
        // Rows 0, 2 and 4 get a booking at 09:40 on 12, 10 and 8 March; rows 1 and 3 have none.
        if (i % 2 == 0) r.nearestBooking = kNow.addDays(-i).addSecs(-3600);
        page.recordings << r;
      }
      page.hasMore = true;
      co_return page;
    };
    services.onBack = [] {};
    PatientKv patient = overview->allPatients().first();
    for (const PatientKv& p : overview->allPatients())
      if (p.id == QStringLiteral("p0")) patient = p;  // the one with answers and bookings
    detail = new PatientDetailPage(patient, std::move(services), window.get());
    stack->addWidget(detail);
    // Adding a second widget does not switch to it, so the stack would go on showing the list
    // without this.
    stack->setCurrentWidget(detail);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "patients_gallery");
  if (!pictures) return 2;
  // Checked before a Gallery exists, since its constructor already talks to the emulator. Exit
  // code 2 means the tool could not start; 1 means that a look failed.
  if (const auto why = FirestoreEmulator::missingReason()) {
    std::fprintf(stderr, "%s\n", qPrintable(*why));
    return 2;
  }
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    // Six is the number of seeded names. Besides the pictures, openDetail relies on this list
    // being loaded.
    if (!spinUntil([&] { return g.overview->rows().size() == 6; }, 20000)) {
      std::fprintf(stderr, "the patients did not load\n");
      return false;
    }
    bool saved = gallery::shoot(folder, QStringLiteral("patients-%1").arg(look));
    g.overview->filterController()->setText(v.texts->filter);
    saved &= gallery::shoot(folder, QStringLiteral("patients-filtered-%1").arg(look));
    // No sample name contains this text, so the picture shows the list without a match.
    g.overview->filterController()->setText(QStringLiteral("zzz"));
    saved &= gallery::shoot(folder, QStringLiteral("patients-no-match-%1").arg(look));
    g.overview->filterController()->clear();

    g.openDetail();
    // Four is the number of slots in seed. Bookings and recordings load separately, so both are
    // waited for.
    spinUntil([&] { return g.detail->controller()->bookings().size() == 4 && !g.detail->controller()->loadingRecordings(); },
              20000);
    saved &= gallery::shoot(folder, QStringLiteral("patient-detail-%1").arg(look));
    g.detail->controller()->startEditing();
    saved &= gallery::shoot(folder, QStringLiteral("patient-detail-editing-%1").arg(look));
    // Leaves editing before the dialog opens, so the next picture has the plain page behind it.
    g.detail->controller()->cancelAnswerEditing();

    // The dialog's task is detached because it has to stay open while the code below takes its
    // picture and closes it. The proposed time is 13 March, 9:30.
    detach(showNewBookingDialog(g.detail, QDateTime(kNow.date().addDays(1), QTime(9, 30), Qt::LocalTime)),
           "gallery: new booking");
    // The dialog is looked up on each check, and tested for null before its backdrop is asked
    // about.
    spinUntil([&] { return KvModalPage::find(g.detail) && KvModalPage::find(g.detail)->backdropBlurred(); }, 3000);
    saved &= gallery::shoot(folder, QStringLiteral("new-booking-%1").arg(look));
    if (KvModalPage* modal = KvModalPage::find(g.detail)) modal->close(std::nullopt);
    // Waits for the closed dialog to disappear before the look ends and its Gallery is torn down.
    spinUntil([&] { return KvModalPage::find(g.detail) == nullptr; }, 3000);
    return saved;
  });
  return ok ? 0 : 1;
}

}  // namespace patients_gallery
