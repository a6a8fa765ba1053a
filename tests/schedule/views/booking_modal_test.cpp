// The booking editor in a window: what it shows for a new and an edited booking, the result of each
// way out, the messages that keep it open, the patient menu and the pickers it opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include "base/time/app_clock.h"
#include "base/text/bidi_text.h"
#include "schedule/views/booking_modal.h"
#include "schedule/views/booking_pickers.h"
#include "support/async_test.h"
#include "support/detached_work.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_calendar.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_test_support.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace booking_modal_test {

namespace {

using kv_test::Host;
using Outcome = std::optional<std::optional<SheetResult>>;

const QDate kDay(2025, 3, 12);
const QDateTime kNow(kDay, QTime(10, 40), Qt::LocalTime);

QDateTime local(const QDate& day, QTime time = QTime(0, 0)) { return QDateTime(day, time, Qt::LocalTime); }

PatientKv patient(const QString& id, const QString& name, const QString& personalId) {
  PatientKv p;
  p.id = id;
  p.displayName = name;
  p.personalId = personalId;
  return p;
}

const QList<PatientKv> kPatients{patient(QStringLiteral("p1"), QStringLiteral("Anna Berg"), QStringLiteral("19800101-1234")),
                                 patient(QStringLiteral("p2"), QStringLiteral("Erik Lind"), QStringLiteral("19900202-2345"))};

Booking booked(const QDate& day, QTime start, int minutes) {
  Booking b;
  b.id = QStringLiteral("b7");
  b.start = local(day, start);
  b.durationMin = minutes;
  b.patientName = QStringLiteral("Gone Patient");
  b.personalId = QStringLiteral("20000303-3456");
  return b;
}

// Whether a click at the middle of `w` reaches it: shown, laid out and not under anything else.
bool placed(QWidget* w) {
  if (!w || !w->isVisible() || w->width() <= 0) return false;
  QWidget* window = w->window();
  QWidget* hit = window->childAt(w->mapTo(window, w->rect().center()));
  return hit && (hit == w || w->isAncestorOf(hit));
}

Task<void> openEditor(QWidget* anchor, std::optional<Booking> booking, QList<PatientKv> patients, Outcome* out) {
  Task<std::optional<SheetResult>> showing = showDesktopBookingModal(anchor, std::move(booking), local(kDay), std::move(patients));
  std::optional<SheetResult> result = co_await std::move(showing);
  *out = result;
}

// Sets the whole application's palette for the scope's life.
struct AppPaletteScope {
  QPalette saved = QApplication::palette();
  explicit AppPaletteScope(const QPalette& palette) { QApplication::setPalette(palette); }
  ~AppPaletteScope() { QApplication::setPalette(saved); }
  AppPaletteScope(const AppPaletteScope&) = delete;
  AppPaletteScope& operator=(const AppPaletteScope&) = delete;
};

struct Editor {
  Host host;
  QWidget* anchor;
  Outcome outcome;
  KvModalPage* page = nullptr;
  BookingModalBody* body = nullptr;

  explicit Editor(std::optional<Booking> booking, QList<PatientKv> patients = kPatients,
                  const QString& language = QStringLiteral("en"), Brightness brightness = Brightness::Light)
      : host(brightness, QSize(1100, 800)) {
    AppClock::setNowForTesting([] { return kNow; });
    host.root->setLocale(QLocale(language));
    host.root->setLayoutDirection(l10n::layoutDirection(QLocale(language)));
    AppLocalizationsScope::install(host.root.get(), lookupAppLocalizations(language));
    anchor = host.add(new QWidget());
    host.show();
    detach(openEditor(anchor, std::move(booking), std::move(patients), &outcome), "test booking editor");
    page = KvModalPage::find(anchor);
    if (page) body = page->findChild<BookingModalBody*>();
  }
  ~Editor() {
    host.root.reset();
    spinUntil([&] { return outcome.has_value(); });
    AppClock::setNowForTesting({});
  }

  KvButton* button(const char* name) const { return page->findChild<KvButton*>(QString::fromLatin1(name)); }
  QString eyebrow() const {
    const auto* label = page->findChild<KvEyebrow*>();
    return label ? label->text() : QString();
  }
  bool open() const { return KvModalPage::find(anchor) != nullptr && !outcome.has_value(); }
  bool closed() { return spinUntil([&] { return outcome.has_value(); }); }

  // Opens the time picker from `box`, sets `time` and takes it; true once the picker has gone.
  bool pickTime(BookingFieldBox* box, QTime time) {
    QTest::mouseClick(box, Qt::LeftButton);
    ModalOverlay* picker = nullptr;
    if (!spinUntil([&] { return (picker = ModalOverlay::find(anchor, QString::fromLatin1(booking_pickers::kTimePickerName))); }))
      return false;
    auto* edit = picker->findChild<QTimeEdit*>(QString::fromLatin1(booking_pickers::kTimeEditName));
    auto* ok = picker->findChild<KvButton*>(QString::fromLatin1(booking_pickers::kTimeOkName));
    if (!edit || !ok || !spinUntil([&] { return placed(ok); })) return false;
    edit->setTime(time);
    QTest::mouseClick(ok, Qt::LeftButton);
    return spinUntil([&] { return ModalOverlay::find(anchor, QString::fromLatin1(booking_pickers::kTimePickerName)) == nullptr; });
  }
};

TEST(BookingModal, ANewBookingOpensAtMidnightWithTheFirstPatientAndSavesAtOnce) {
  Editor e(std::nullopt);
  ASSERT_NE(e.body, nullptr);
  EXPECT_EQ(e.page->titleView()->text(), QStringLiteral("Book appointment"));
  EXPECT_EQ(e.eyebrow(), QStringLiteral("New booking"));
  EXPECT_TRUE(spinUntil([&] { return e.page->card()->width() == 520; })) << e.page->card()->width();
  EXPECT_EQ(e.body->patientField()->props().valueText, QStringLiteral("Anna Berg"));
  EXPECT_EQ(bidi_text::withoutControls(e.body->personalIdBox()->props().value), QStringLiteral("19800101-1234"));
  EXPECT_EQ(e.body->dateBox()->props().value, QStringLiteral("\u20682025-03-12\u2069"));  // in its own order right to left
  EXPECT_EQ(e.body->startBox()->props().value, QStringLiteral("00:00"));
  EXPECT_EQ(e.body->endBox()->props().value, QStringLiteral("00:30"));
  EXPECT_FALSE(e.body->errorRow()->isVisible());
  EXPECT_EQ(e.button("bookingCancel"), nullptr);
  ASSERT_NE(e.button("bookingSave"), nullptr);
  EXPECT_EQ(e.button("bookingSave")->props().label, QStringLiteral("Book appointment"));

  QTest::mouseClick(e.button("bookingSave"), Qt::LeftButton);
  ASSERT_TRUE(e.closed());
  ASSERT_TRUE(e.outcome->has_value());
  const SheetResult& result = **e.outcome;
  ASSERT_TRUE(result.booking && result.patient);
  EXPECT_FALSE(result.cancel);
  EXPECT_TRUE(result.booking->id.isEmpty());
  EXPECT_EQ(result.booking->start, local(kDay));
  EXPECT_EQ(result.booking->durationMin, 30);
  EXPECT_EQ(result.patient->id, QStringLiteral("p1"));
}

TEST(BookingModal, AnEditedBookingOfAnUnlistedPatientKeepsItsNameAndNumber) {
  Editor e(booked(kDay, QTime(14, 15), 45));
  ASSERT_NE(e.body, nullptr);
  EXPECT_EQ(e.page->titleView()->text(), QStringLiteral("Gone Patient"));
  EXPECT_TRUE(e.eyebrow().startsWith(QStringLiteral("Booking · "))) << e.eyebrow().toStdString();
  EXPECT_TRUE(e.eyebrow().contains(QStringLiteral("2025"))) << e.eyebrow().toStdString();
  EXPECT_EQ(e.body->patientField()->props().valueText, QStringLiteral("Gone Patient"));
  EXPECT_EQ(bidi_text::withoutControls(e.body->personalIdBox()->props().value), QStringLiteral("20000303-3456"));
  EXPECT_EQ(e.body->endBox()->props().value, QStringLiteral("15:00"));
  EXPECT_EQ(e.button("bookingSave")->props().label, QStringLiteral("Save changes"));

  // "Cancel booking" at the start of the row, "Close" and the save button at its end.
  KvButton* cancel = e.button("bookingCancel");
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(spinUntil([&] { return e.page->card()->width() == 520; }));
  EXPECT_LT(cancel->geometry().left(), 60);
  EXPECT_GT(e.button("bookingClose")->geometry().left(), cancel->geometry().right() + 40);
  EXPECT_LT(e.button("bookingClose")->geometry().right(), e.button("bookingSave")->geometry().left());

  QTest::mouseClick(e.button("bookingSave"), Qt::LeftButton);
  ASSERT_TRUE(e.closed());
  ASSERT_TRUE(e.outcome->has_value());
  const SheetResult& result = **e.outcome;
  EXPECT_EQ(result.booking->id, QStringLiteral("b7"));
  EXPECT_EQ(result.booking->patientName, QStringLiteral("Gone Patient"));
  EXPECT_EQ(result.booking->personalId, QStringLiteral("20000303-3456"));
  EXPECT_EQ(result.booking->durationMin, 45);
  EXPECT_TRUE(result.patient->id.isEmpty());
}

// A booking that runs past midnight keeps its stored length, and the end field says where it
// really ends: on the next day, with that day's date.
TEST(BookingModal, AnEndPastMidnightShowsWithItsDate) {
  Editor e(booked(kDay, QTime(23, 30), 120));
  ASSERT_NE(e.body, nullptr);
  const QString nextDay = kDay.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
  EXPECT_EQ(bidi_text::withoutControls(e.body->endBox()->props().value), nextDay + QStringLiteral(" 01:30"));
  QTest::mouseClick(e.button("bookingSave"), Qt::LeftButton);
  ASSERT_TRUE(e.closed());
  ASSERT_TRUE(e.outcome->has_value());
  EXPECT_EQ((**e.outcome).booking->durationMin, 120) << "what the field showed is what was saved";
}

TEST(BookingModal, CancelBookingAndCloseGiveTheirResults) {
  struct Case {
    const char* button;
    bool cancel;  // else no result
  };
  for (const Case& c : {Case{"bookingCancel", true}, Case{"bookingClose", false}}) {
    SCOPED_TRACE(c.button);
    Editor e(booked(kDay, QTime(9, 0), 30));
    ASSERT_NE(e.button(c.button), nullptr);
    QTest::mouseClick(e.button(c.button), Qt::LeftButton);
    ASSERT_TRUE(e.closed());
    EXPECT_EQ(e.outcome->has_value(), c.cancel);
    if (c.cancel) {
      EXPECT_TRUE((*e.outcome)->cancel);
      EXPECT_FALSE((*e.outcome)->booking.has_value());
    }
  }
}

TEST(BookingModal, MessagesKeepTheEditorOpenAndPickedTimesMoveTheBooking) {
  Editor noPatients(std::nullopt, {});
  ASSERT_NE(noPatients.body, nullptr);
  EXPECT_EQ(bidi_text::withoutControls(noPatients.body->personalIdBox()->props().value), QStringLiteral("—"));
  QTest::mouseClick(noPatients.button("bookingSave"), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return noPatients.body->errorRow()->isVisible(); }));
  EXPECT_EQ(noPatients.body->errorLabel()->text(), QStringLiteral("Select patient"));
  EXPECT_TRUE(holdsFor(50, [&] { return noPatients.open(); }));

  Editor e(std::nullopt);
  ASSERT_NE(e.body, nullptr);
  ASSERT_TRUE(e.pickTime(e.body->endBox(), QTime(0, 0)));
  ASSERT_TRUE(spinUntil([&] { return e.body->endBox()->props().value == QStringLiteral("00:00"); }));
  QTest::mouseClick(e.button("bookingSave"), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return e.body->errorRow()->isVisible(); }));
  EXPECT_EQ(e.body->errorLabel()->text(), QStringLiteral("End time must be after the start time."));
  ASSERT_TRUE(holdsFor(50, [&] { return e.open(); }));
  // The card grows for the message rather than hiding it below the fold.
  EXPECT_TRUE(spinUntil([&] {
    return e.page->bodyScroll()->verticalScrollBar()->maximum() == 0 &&
           e.page->bodyScroll()->viewport()->height() >= e.body->height();
  })) << e.page->bodyScroll()->viewport()->height() << " for " << e.body->height();

  // A moved start takes 30 minutes when the end lay before it, and never ends after 23:59.
  ASSERT_TRUE(e.pickTime(e.body->startBox(), QTime(23, 45)));
  ASSERT_TRUE(spinUntil([&] { return e.body->startBox()->props().value == QStringLiteral("23:45"); }));
  EXPECT_EQ(e.body->endBox()->props().value, QStringLiteral("23:59"));
  QTest::mouseClick(e.button("bookingSave"), Qt::LeftButton);
  ASSERT_TRUE(e.closed());
  ASSERT_TRUE(e.outcome->has_value());
  EXPECT_EQ((*e.outcome)->booking->start, local(kDay, QTime(23, 45)));
  EXPECT_EQ((*e.outcome)->booking->durationMin, 14);
}

// The picker's card, by the field it was opened from: not a panel down the window's edge.
void expectBesideItsField(ModalOverlay* picker, QWidget* field) {
  auto* card = picker->findChild<KvCard*>();
  ASSERT_NE(card, nullptr);
  QWidget* window = field->window();
  const QRect cardRect(card->mapTo(window, QPoint(0, 0)), card->size());
  const QRect fieldRect(field->mapTo(window, QPoint(0, 0)), field->size());
  EXPECT_LT(cardRect.height(), window->height() / 2) << "a card as tall as its content";
  EXPECT_FALSE(cardRect.intersects(fieldRect)) << "it leaves the field in view";
  EXPECT_TRUE(cardRect.adjusted(-20, -20, 20, 20).intersects(fieldRect)) << "it stands by the field";
}

// No layer of that name is left, not even one on its way out.
bool pickerGone(QWidget* anchor, const char* name) {
  return spinUntil([&] {
    return ModalOverlay::hostFor(anchor)->findChildren<ModalOverlay*>(QString::fromLatin1(name)).isEmpty();
  });
}

TEST(BookingModal, ThePickersTakeTheKeyboardOpenByTheirFieldAndGoWhenClosed) {
  Editor e(booked(kDay, QTime(9, 0), 30));
  ASSERT_NE(e.body, nullptr);

  // Digits typed into the time, then Enter.
  QTest::mouseClick(e.body->startBox(), Qt::LeftButton);
  ModalOverlay* picker = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (picker = ModalOverlay::find(e.anchor, QString::fromLatin1(booking_pickers::kTimePickerName))); }));
  auto* edit = picker->findChild<QTimeEdit*>(QString::fromLatin1(booking_pickers::kTimeEditName));
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(spinUntil([&] { return placed(edit) && QApplication::focusWidget() == edit; }));
  expectBesideItsField(picker, e.body->startBox());
  EXPECT_EQ(picker->findChild<KvLabel*>()->text(), QStringLiteral("Choose a time"));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1430"));
  EXPECT_EQ(edit->time(), QTime(14, 30));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return e.body->startBox()->props().value == QStringLiteral("14:30"); }));
  EXPECT_TRUE(pickerGone(e.anchor, booking_pickers::kTimePickerName));

  // Escape leaves the time as it was.
  QTest::mouseClick(e.body->endBox(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return (picker = ModalOverlay::find(e.anchor, QString::fromLatin1(booking_pickers::kTimePickerName))); }));
  expectBesideItsField(picker, e.body->endBox());
  ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == picker->findChild<QTimeEdit*>(); }));
  const QString end = e.body->endBox()->props().value;
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(pickerGone(e.anchor, booking_pickers::kTimePickerName));
  EXPECT_EQ(e.body->endBox()->props().value, end);

  // The date: a title, the arrow keys and Enter.
  QTest::mouseClick(e.body->dateBox(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return (picker = ModalOverlay::find(e.anchor, QString::fromLatin1(booking_pickers::kDatePickerName))); }));
  auto* calendar = picker->findChild<QCalendarWidget*>(QString::fromLatin1(booking_pickers::kCalendarName));
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(picker->findChild<KvLabel*>()->text(), QStringLiteral("Choose a date"));
  expectBesideItsField(picker, e.body->dateBox());
  ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() && calendar->isAncestorOf(QApplication::focusWidget()); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(spinUntil([&] { return bidi_text::withoutControls(e.body->dateBox()->props().value) == QStringLiteral("2025-03-13"); }));
  EXPECT_TRUE(pickerGone(e.anchor, booking_pickers::kDatePickerName));
}

TEST(BookingModal, ChoosingFromThePatientMenuClosesItAndShowsTheNumber) {
  Editor e(std::nullopt);
  ASSERT_NE(e.body, nullptr);
  KVField<QString>* field = e.body->patientField();
  ASSERT_EQ(field->props().items.size(), 2);
  EXPECT_EQ(bidi_text::withoutControls(field->props().items[1].subtitle.value_or(QString())), QStringLiteral("19900202-2345"));
  EXPECT_EQ(field->props().selectedValue, QStringLiteral("p1"));
  QTest::mouseClick(field, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    return field->isMenuShowing() && field->menu() && field->menu()->rows().size() == 2 && placed(field->menu()->rows()[1]);
  }));
  QTest::mouseClick(field->menu()->rows()[1], Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return !field->isMenuShowing(); }));
  EXPECT_FALSE(field->isOpen());
  EXPECT_EQ(field->props().valueText, QStringLiteral("Erik Lind"));
  EXPECT_EQ(bidi_text::withoutControls(e.body->personalIdBox()->props().value), QStringLiteral("19900202-2345"));
}

TEST(BookingModal, TheDatePickerKeepsItsBoundsAndLeavesAnOutsideDateAlone) {
  struct Case {
    const char* name;
    QDate booked;
    QDate shownAt;  // where the calendar opens
  };
  const QDate first(2024, 3, 12);  // 365 days before the fake clock's now
  const QDate last(2028, 3, 11);   // 1095 days after it
  for (const Case& c : {Case{"long ago", QDate(2019, 6, 3), first}, Case{"far ahead", QDate(2031, 1, 7), last},
                        Case{"inside", QDate(2025, 5, 20), QDate(2025, 5, 20)}}) {
    SCOPED_TRACE(c.name);
    Editor e(booked(c.booked, QTime(9, 0), 30));
    ASSERT_NE(e.body, nullptr);
    const QString shown = e.body->dateBox()->props().value;
    QTest::mouseClick(e.body->dateBox(), Qt::LeftButton);
    ModalOverlay* picker = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] { return (picker = ModalOverlay::find(e.anchor, QString::fromLatin1(booking_pickers::kDatePickerName))); }));
    auto* calendar = picker->findChild<QCalendarWidget*>(QString::fromLatin1(booking_pickers::kCalendarName));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), first);
    EXPECT_EQ(calendar->maximumDate(), last);
    EXPECT_EQ(calendar->selectedDate(), c.shownAt);
    // Closed without a choice: the booking keeps its day.
    picker->close();
    ASSERT_TRUE(spinUntil(
        [&] { return ModalOverlay::find(e.anchor, QString::fromLatin1(booking_pickers::kDatePickerName)) == nullptr; }));
    EXPECT_TRUE(holdsFor(50, [&] { return e.body->dateBox()->props().value == shown; }));
  }
  // A picker gone with its window leaves nothing waiting for its answer.
  EXPECT_TRUE(detachedWorkEnded());

  // A picked day moves the booking there.
  Editor e(booked(kDay, QTime(9, 0), 30));
  QTest::mouseClick(e.body->dateBox(), Qt::LeftButton);
  ModalOverlay* picker = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] { return (picker = ModalOverlay::find(e.anchor, QString::fromLatin1(booking_pickers::kDatePickerName))); }));
  auto* calendar = picker->findChild<QCalendarWidget*>(QString::fromLatin1(booking_pickers::kCalendarName));
  ASSERT_NE(calendar, nullptr);
  Q_EMIT calendar->clicked(QDate(2025, 4, 2));
  EXPECT_TRUE(spinUntil([&] { return bidi_text::withoutControls(e.body->dateBox()->props().value) == QStringLiteral("2025-04-02"); }));
  QTest::mouseClick(e.button("bookingSave"), Qt::LeftButton);
  ASSERT_TRUE(e.closed());
  ASSERT_TRUE(e.outcome->has_value());
  EXPECT_EQ((*e.outcome)->booking->start, local(QDate(2025, 4, 2), QTime(9, 0)));
}

// The date picker through the editor: the kit's calendar (its own title row between chevron
// buttons, no week numbers, the chosen day on an accent disc, all on the card's surface in the
// window's theme) that a click moves through the months and picks a day from, mirrored in Arabic.
TEST(BookingModal, TheDatePickerIsTheKitsCalendarMirroredInArabic) {
  struct Case {
    const char* language;
    bool rightToLeft;
    Brightness brightness;
  };
  for (const Case& c : {Case{"en", false, Brightness::Light}, Case{"ar", true, Brightness::Dark}}) {
    SCOPED_TRACE(c.language);
    // The theme's palette for the whole application, as the app installs it: the picker's
    // calendar, made before it is placed, is never told of a palette change then.
    const AppPaletteScope palette(AppTheme::forBrightness(c.brightness).palette());
    const QLocale locale{QString::fromLatin1(c.language)};
    Editor e(booked(kDay, QTime(9, 0), 30), kPatients, QString::fromLatin1(c.language), c.brightness);
    ASSERT_NE(e.body, nullptr);
    QTest::mouseClick(e.body->dateBox(), Qt::LeftButton);
    ModalOverlay* picker = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] { return (picker = ModalOverlay::find(e.anchor, QString::fromLatin1(booking_pickers::kDatePickerName))); }));
    auto* calendar = picker->findChild<KvCalendar*>(QString::fromLatin1(booking_pickers::kCalendarName));
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(spinUntil([&] { return placed(calendar->grid()) && placed(calendar->nextButton()); }));

    // Seven columns of days under the weekday names, no week numbers; the kit's title row in place
    // of the standard navigation bar.
    QAbstractItemModel* days = calendar->grid()->model();
    EXPECT_EQ(days->columnCount(), 7);
    const auto* standardBar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    EXPECT_TRUE(!standardBar || !standardBar->isVisible());
    const QString march = locale.standaloneMonthName(3) + QStringLiteral(" 2025");
    EXPECT_EQ(calendar->title()->text(), march);
    if (!c.rightToLeft) {
      EXPECT_EQ(march, QStringLiteral("March 2025"));
    }

    // Mirrored: the week's first day and "previous month" at the reading's start.
    auto x = [&](QWidget* w) { return w->mapTo(calendar, QPoint(0, 0)).x(); };
    const int firstColumn = calendar->grid()->visualRect(days->index(0, 0)).x();
    const int lastColumn = calendar->grid()->visualRect(days->index(0, 6)).x();
    EXPECT_EQ(firstColumn > lastColumn, c.rightToLeft);
    EXPECT_EQ(x(calendar->previousButton()) > x(calendar->nextButton()), c.rightToLeft);

    // The title row and the weekday names on the surface of the window's theme (read at the
    // title row's middle, beside the title, and between the first two weekday names), the buttons
    // named in the window's language.
    const KvTokens& tokens = KvTokens::of(calendar);
    EXPECT_EQ(tokens.surface, (c.brightness == Brightness::Dark ? KvTokens::dark() : KvTokens::light()).surface);
    const QWidget* header = calendar->title()->parentWidget();
    const QPoint besideTitle(header->mapTo(calendar, QPoint(0, 0)).x() + calendar->title()->x() - 6,
                             calendar->title()->mapTo(calendar, QPoint(0, calendar->title()->height() / 2)).y());
    EXPECT_TRUE(kv_test::near(kv_test::pixel(calendar, besideTitle), tokens.surface));
    const QRect weekdays = calendar->grid()->visualRect(days->index(0, 0)).united(calendar->grid()->visualRect(days->index(0, 1)));
    const QPoint betweenNames = calendar->grid()->viewport()->mapTo(calendar, QPoint(weekdays.center().x(), weekdays.top() + 2));
    EXPECT_TRUE(kv_test::near(kv_test::pixel(calendar, betweenNames), tokens.surface));
    EXPECT_EQ(calendar->nextButton()->toolTip(), lookupAppLocalizations(QString::fromLatin1(c.language))->kvCalendar_nextMonth());

    // The booking's day on a disc of the accent colour (read below its number).
    auto cellOf = [&](int day, int fromRow) -> QModelIndex {
      for (int row = fromRow; row < days->rowCount(); ++row)
        for (int column = 0; column < 7; ++column)
          if (days->index(row, column).data().toString() == QString::number(day)) return days->index(row, column);
      return {};
    };
    const QModelIndex twelfth = cellOf(12, 1);
    ASSERT_TRUE(twelfth.isValid());
    const QRect cell = calendar->grid()->visualRect(twelfth);
    const int radius = std::min(cell.width(), cell.height()) / 2 - 2;
    const QPoint belowNumber = cell.center() + QPoint(0, radius * 3 / 4);
    EXPECT_TRUE(kv_test::near(kv_test::pixel(calendar->grid()->viewport(), belowNumber), KvTokens::of(calendar).accent, 12));

    // The next month by its chevron, then a day of it by a click.
    QTest::mouseClick(calendar->nextButton(), Qt::LeftButton);
    EXPECT_EQ(calendar->title()->text(), locale.standaloneMonthName(4) + QStringLiteral(" 2025"));
    const QModelIndex seventeenth = cellOf(17, 2);
    ASSERT_TRUE(seventeenth.isValid());
    QTest::mouseClick(calendar->grid()->viewport(), Qt::LeftButton, {},
                      calendar->grid()->visualRect(seventeenth).center());
    EXPECT_TRUE(spinUntil([&] { return bidi_text::withoutControls(e.body->dateBox()->props().value) == QStringLiteral("2025-04-17"); }));
    EXPECT_TRUE(spinUntil(
        [&] { return ModalOverlay::find(e.anchor, QString::fromLatin1(booking_pickers::kDatePickerName)) == nullptr; }));
  }
}

}  // namespace

}  // namespace booking_modal_test
