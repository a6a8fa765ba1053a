// The dialog a start shows when it cannot hold the documents folder, and the start around it, with
// real lock files in temporary folders: who holds the folder, in the user's language; the desktop
// dialog's keys; opening here anyway only after the second question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "app/already_running_view.h"
#include "app/startup.h"
#include "base/files/data_folder_lock.h"
#include "base/text/bidi_text.h"
#include "base/prefs/preferences.h"
#include "base/files/set_aside.h"
#include "base/prefs/sqlite_preferences.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace already_running_view_test {

namespace {

using data_folder_lock::Claim;
using data_folder_lock::Holder;

const QDateTime kSince(QDate(2025, 3, 3), QTime(14, 2, 7));
const QByteArray kOtherComputersLock = "4242\nnotara\nclinic-pc-2\n0123456789abcdef0123456789abcdef\n";

// A label's text as read: without direction controls, and with the no-break spaces and hyphens that
// keep a name or a time on one line as plain ones.
QString labelText(const QWidget* view, const char* name) {
  const auto* label = view->findChild<QLabel*>(QString::fromLatin1(name));
  if (!label || !label->isVisibleTo(view->window())) return {};
  return bidi_text::withoutControls(label->text()).replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x2011),
                                                                                                   QLatin1Char('-'));
}

QPushButton* buttonOf(const QWidget* view, const char* name) {
  return view->findChild<QPushButton*>(QString::fromLatin1(name));
}

QString lockFileOf(const QString& folder) { return QDir(folder).filePath(data_folder_lock::fileName()); }

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void lay(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
  file.close();
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(kSince, QFileDevice::FileModificationTime));
}

AlreadyRunningView::Options optionsFor(const QString& language, Claim claim, Holder holder = {},
                                       std::function<Claim(Holder*)> takeOver = {}) {
  AlreadyRunningView::Options options;
  options.locale = QLocale(language);
  options.claim = claim;
  options.holder = std::move(holder);
  options.takeOver = std::move(takeOver);
  return options;
}

// The start's dialog among the application's windows.
AlreadyRunningView* shownView() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<AlreadyRunningView*>(w); view && view->isVisible()) return view;
  return nullptr;
}

}  // namespace

// A desktop dialog in the user's language: a window with a title bar and the application's icon,
// small, the folder's holder and the time of its lock in the text, the close button the focused
// default. Only another computer's lock, or an unreadable one, offers to open here anyway.
TEST(AlreadyRunningView, SaysWhoHoldsTheFolderInTheUsersLanguage) {
  struct Case {
    QString language;
    Claim claim;
    QString computer;
    QString title;
  };
  const QList<Case> cases = {
      {"en", Claim::heldElsewhere, "clinic-pc-2", "DizoduRorari is open on another computer"},
      {"sv", Claim::heldElsewhere, "clinic-pc-2", "DizoduRorari är öppet på en annan dator"},
      {"uk", Claim::heldElsewhere, "clinic-pc-2", "DizoduRorari відкрито на іншому комп’ютері"},
      {"ar", Claim::heldElsewhere, "clinic-pc-2", "DizoduRorari مفتوح على حاسوب آخر"},
      {"en", Claim::heldElsewhere, "", "DizoduRorari may be open on another computer"},
      {"ar", Claim::heldElsewhere, "", "قد يكون DizoduRorari مفتوحًا على حاسوب آخر"},
      {"en", Claim::runningHere, "", "DizoduRorari is already open"},
      {"uk", Claim::runningHere, "", "DizoduRorari вже відкрито"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.language + " " + c.computer + " " + c.title).toStdString());
    AlreadyRunningView view(optionsFor(c.language, c.claim, Holder{c.computer, kSince}));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_TRUE(view.isWindow());
    EXPECT_FALSE(view.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("DizoduRorari"));
    EXPECT_FALSE(view.windowIcon().isNull());
    EXPECT_FALSE(view.windowIcon().pixmap(32, 32).isNull()) << "the application's icon, drawn";
    EXPECT_LT(view.width(), 700);
    EXPECT_LT(view.height(), 500);
    EXPECT_EQ(view.layoutDirection(), c.language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);

    EXPECT_EQ(labelText(&view, "alreadyRunningTitle"), c.title);
    // Each paragraph reads in the interface's direction, also one opening with the product's name.
    for (const char* paragraph : {"alreadyRunningTitle", "alreadyRunningBody"})
      EXPECT_EQ(view.findChild<QLabel*>(paragraph)->text().isRightToLeft(), c.language == "ar") << paragraph;
    const QString body = labelText(&view, "alreadyRunningBody");
    const bool elsewhere = c.claim == Claim::heldElsewhere;
    if (elsewhere) {
      EXPECT_TRUE(body.contains("2025") && body.contains("14:02")) << body.toStdString();
      if (!c.computer.isEmpty()) {
        EXPECT_TRUE(body.contains(c.computer)) << body.toStdString();
      }
    }
    EXPECT_EQ(buttonOf(&view, "alreadyRunningOpenAnyway")->isVisibleTo(&view), elsewhere);
    EXPECT_EQ(!labelText(&view, "alreadyRunningHint").isEmpty(), elsewhere);
    QPushButton* close = buttonOf(&view, "alreadyRunningClose");
    EXPECT_TRUE(close->isDefault());
    EXPECT_EQ(view.focusWidget(), close);
  }
}

// Esc, Enter on the default button and the close button each close the dialog: it is rejected.
TEST(AlreadyRunningView, EscEnterAndCloseRejectIt) {
  for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return), 0}) {
    SCOPED_TRACE(key);
    AlreadyRunningView view(optionsFor("sv", Claim::heldElsewhere, Holder{"clinic-pc-2", kSince}));
    QSignalSpy rejected(&view, &QDialog::rejected);
    QSignalSpy opened(&view, &AlreadyRunningView::openedHere);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    if (key)
      QTest::keyClick(&view, Qt::Key(key));
    else
      buttonOf(&view, "alreadyRunningClose")->click();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(opened.count(), 0);
  }
}

// Opening here anyway asks a second question whose default is to cancel; only its confirmation
// takes the folder over. While the application then starts, the dialog no longer closes the start.
TEST(AlreadyRunningView, OpeningHereAnywayAsksFirstAndThenTakesTheFolder) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString lockFile = lockFileOf(folder.path());
  lay(lockFile, kOtherComputersLock);
  Holder holder;
  ASSERT_EQ(data_folder_lock::claim(folder.path(), &holder), Claim::heldElsewhere);
  const QString path = folder.path();
  AlreadyRunningView view(optionsFor("en", Claim::heldElsewhere, holder, [path](Holder* now) {
    return data_folder_lock::takeOver(path, now);
  }));
  QSignalSpy opened(&view, &AlreadyRunningView::openedHere);
  QSignalSpy rejected(&view, &QDialog::rejected);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  // Asked, then cancelled with Esc: nothing taken.
  buttonOf(&view, "alreadyRunningOpenAnyway")->click();
  QPointer<QDialog> question = view.confirmation();
  ASSERT_TRUE(question);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(question));
  EXPECT_TRUE(question->isModal() || question->windowModality() != Qt::NonModal);
  QPushButton* cancel = buttonOf(question, "openHereCancel");
  EXPECT_TRUE(cancel->isDefault());
  EXPECT_EQ(question->focusWidget(), cancel);
  EXPECT_TRUE(labelText(question, "openHereBody").contains("clinic-pc-2"));
  QTest::keyClick(question, Qt::Key_Escape);
  EXPECT_FALSE(question->isVisible());
  EXPECT_EQ(view.confirmation(), nullptr);
  EXPECT_TRUE(view.isVisible());
  EXPECT_FALSE(data_folder_lock::isHeld(folder.path()));
  EXPECT_EQ(bytesOf(lockFile), kOtherComputersLock);
  EXPECT_EQ(opened.count(), 0);

  // Asked again and confirmed: the folder is this process's.
  buttonOf(&view, "alreadyRunningOpenAnyway")->click();
  question = view.confirmation();
  ASSERT_TRUE(question);
  buttonOf(question, "openHereConfirm")->click();
  EXPECT_EQ(opened.count(), 1);
  EXPECT_TRUE(data_folder_lock::isHeld(folder.path()));
  EXPECT_EQ(bytesOf(lockFile).split('\n').value(2), QSysInfo::machineHostName().toUtf8());
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_TRUE(view.isVisible()) << "the start goes on";
  EXPECT_EQ(rejected.count(), 0);
  EXPECT_FALSE(buttonOf(&view, "alreadyRunningClose")->isEnabled());
  view.accept();
  EXPECT_FALSE(view.isVisible());
  data_folder_lock::release(folder.path());
}

// Where the folder cannot be taken after all, the dialog says what holds it now: a start of this
// computer that took it meanwhile (only closing is left), or a lock that could not be removed.
TEST(AlreadyRunningView, AFolderThatCannotBeTakenSaysWhatHoldsItNow) {
  {
    AlreadyRunningView view(optionsFor("en", Claim::heldElsewhere, Holder{"clinic-pc-2", kSince},
                                       [](Holder*) { return Claim::runningHere; }));
    view.show();
    buttonOf(&view, "alreadyRunningOpenAnyway")->click();
    buttonOf(view.confirmation(), "openHereConfirm")->click();
    EXPECT_EQ(labelText(&view, "alreadyRunningTitle"), "DizoduRorari is already open");
    EXPECT_FALSE(buttonOf(&view, "alreadyRunningOpenAnyway")->isVisibleTo(&view));
    EXPECT_EQ(view.focusWidget(), buttonOf(&view, "alreadyRunningClose"));
  }
  {
    AlreadyRunningView view(optionsFor("en", Claim::heldElsewhere, Holder{"clinic-pc-2", kSince}, [](Holder* now) {
      *now = Holder{"clinic-pc-3", kSince};
      return Claim::heldElsewhere;
    }));
    QSignalSpy opened(&view, &AlreadyRunningView::openedHere);
    view.show();
    buttonOf(&view, "alreadyRunningOpenAnyway")->click();
    buttonOf(view.confirmation(), "openHereConfirm")->click();
    EXPECT_TRUE(labelText(&view, "alreadyRunningBody").contains("clinic-pc-3"));
    EXPECT_TRUE(labelText(&view, "alreadyRunningProblem").startsWith("The folder could not be opened here"));
    EXPECT_TRUE(buttonOf(&view, "alreadyRunningOpenAnyway")->isVisibleTo(&view));
    EXPECT_EQ(opened.count(), 0);
  }
}

// The start over the documents folder: with the folder held, the application starts; with another
// computer's lock, the dialog shows in the language and theme the preferences name, which are only
// read, and the application starts once the user opened the folder here; with a live process of
// this computer holding it, closing the dialog ends the start and the lock stays as it was.
TEST(FolderStart, TheApplicationStartsOnlyOverAFolderThisProcessHolds) {
  struct Case {
    const char* what;
    bool otherComputer;
    bool liveHere;
  };
  const QList<Case> cases = {
      {"a free folder", false, false},
      {"another computer's lock", true, false},
      {"a live process of this computer", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString lockFile = lockFileOf(folder.path());
    // A process of this computer, as its lock names it.
    QProcess live;
    if (c.liveHere) {
      live.start(QStringLiteral("sleep"), {QStringLiteral("60")});
      ASSERT_TRUE(live.waitForStarted());
      lay(lockFile, QByteArray::number(live.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    if (c.otherComputer) lay(lockFile, kOtherComputersLock);
    const QByteArray lockBefore = bytesOf(lockFile);

    auto* preferences = new MemoryPreferences();
    preferences->setString(QStringLiteral("appLocale"), QStringLiteral("ar"));
    const int writesBefore = preferences->writes();
    int starts = 0;
    int quits = 0;
    FolderStart steps;
    const QString path = folder.path();
    steps.documents = [path]() -> Task<QString> { co_return path; };
    steps.preferencesAsTheyAre = [preferences] {
      struct Borrowed : Preferences {
        explicit Borrowed(Preferences* p) : inner(p) {}
        std::optional<QVariant> value(const QString& key) const override { return inner->value(key); }
        bool setValue(const QString& key, const QVariant& v) override { return inner->setValue(key, v); }
        bool remove(const QString& key) override { return inner->remove(key); }
        QStringList keys() const override { return inner->keys(); }
        Preferences* inner;
      };
      return std::unique_ptr<Preferences>(new Borrowed(preferences));
    };
    steps.start = [&starts] { ++starts; };
    steps.quit = [&quits] { ++quits; };
    runTask(claimThenStart(steps));

    if (!c.otherComputer && !c.liveHere) {
      EXPECT_EQ(starts, 1);
      EXPECT_EQ(shownView(), nullptr);
      EXPECT_TRUE(data_folder_lock::isHeld(folder.path()));
      data_folder_lock::release(folder.path());
      delete preferences;
      continue;
    }
    AlreadyRunningView* view = shownView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->layoutDirection(), Qt::RightToLeft) << "the language the preferences name";
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(preferences->writes(), writesBefore) << "the preferences are only read";
    EXPECT_EQ(bytesOf(lockFile), lockBefore);
    if (c.otherComputer) {
      EXPECT_TRUE(labelText(view, "alreadyRunningBody").contains("clinic-pc-2"));
      buttonOf(view, "alreadyRunningOpenAnyway")->click();
      buttonOf(view->confirmation(), "openHereConfirm")->click();
      EXPECT_EQ(starts, 1);
      EXPECT_TRUE(data_folder_lock::isHeld(folder.path()));
      // Without an engine the application's window counts as shown at once: the dialog goes.
      EXPECT_TRUE(spinUntil([] { return shownView() == nullptr; }));
      EXPECT_EQ(quits, 0);
      data_folder_lock::release(folder.path());
    } else {
      EXPECT_FALSE(buttonOf(view, "alreadyRunningOpenAnyway")->isVisibleTo(view));
      QTest::keyClick(view, Qt::Key_Escape);
      EXPECT_EQ(quits, 1);
      EXPECT_EQ(starts, 0);
      EXPECT_EQ(bytesOf(lockFile), lockBefore) << "a live process's lock is never taken";
      EXPECT_FALSE(data_folder_lock::isHeld(folder.path()));
      live.kill();
      live.waitForFinished();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete preferences;
  }
}

// The dialog reads the preferences the start that holds the folder keeps (its language), through
// the database's own locking, and makes nothing; the application's store that opens the folder
// here anyway then writes the same database.
TEST(FolderStart, TheDialogReadsThePreferencesAsTheyAreAndTheStartHereWritesThem) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  lay(lockFileOf(folder.path()), kOtherComputersLock);
  const QString database = folder.filePath("preferences.db");
  {
    SqlitePreferences other(database);
    ASSERT_TRUE(other.setString(QStringLiteral("appLocale"), QStringLiteral("ar")));
  }
  const QStringList filesBefore = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);

  std::unique_ptr<SqlitePreferences> store;
  bool written = false;
  FolderStart steps;
  const QString path = folder.path();
  steps.documents = [path]() -> Task<QString> { co_return path; };
  steps.preferencesAsTheyAre = [database] {
    return std::make_unique<SqlitePreferences>(database, SqlitePreferences::Opening::asItStands);
  };
  steps.start = [&] {
    store = std::make_unique<SqlitePreferences>(database);
    written = store->setString(QStringLiteral("themeMode"), QStringLiteral("dark"));
  };
  steps.quit = [] {};
  runTask(claimThenStart(steps));
  AlreadyRunningView* view = shownView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->layoutDirection(), Qt::RightToLeft) << "the dialog read the preferences";
  buttonOf(view, "alreadyRunningOpenAnyway")->click();
  buttonOf(view->confirmation(), "openHereConfirm")->click();
  ASSERT_TRUE(store);
  EXPECT_TRUE(written);
  EXPECT_TRUE(spinUntil([] { return shownView() == nullptr; }));
  EXPECT_EQ(store->getString(QStringLiteral("appLocale")), "ar");
  EXPECT_EQ(store->getString(QStringLiteral("themeMode")), "dark");
  EXPECT_TRUE(set_aside::copiesIn(folder.path()).isEmpty());
  store.reset();
  for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
    EXPECT_TRUE(filesBefore.contains(name) || name.startsWith(QLatin1String("preferences.db-")) ||
                name.contains(QLatin1String("lock")))
        << name.toStdString();
  data_folder_lock::release(folder.path());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace already_running_view_test
