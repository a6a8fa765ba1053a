/*
 * Builds two cards for the Home tab as plain widget trees whose rows are thrown away and made anew
 * when their data changes. The today card keeps the bookings its stream last delivered, sorted by
 * start, and draws them in rebuildRows; refresh compares the clock with what was drawn and
 * rebuilds only when another booking has begun. The recent card reads its notifier in rebuild,
 * which runs once at construction and again at each change. Both build their layouts before they
 * listen, because the callbacks write into the list, the empty text and, on the today card, the
 * count.
 */
#include "shell/dashboard_side_cards.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "base/text/date_fmt.h"
#include "base/time/app_clock.h"
#include "recordings/views/local_recording_detail_page.h"
#include "schedule/bookings_repo.h"
#include "shell/dashboard_rules.h"
#include "shell/shell_log.h"
#include "ui/kv/kv_avatar.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_chip.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"

namespace {

constexpr SymbolIcon kScheduleIcon{0xEBCC};
constexpr SymbolIcon kRecordingsIcon{0xE1B8};

// A hairline above the row (not above the first) and, when it reacts to the pointer, the raised
// surface under it.
class ListRow : public QWidget {
 public:
  // The first row is told so by its creator, which passes whether its row list is still empty. An
  // empty onTap makes the row inert: no hand cursor, and clicks do nothing.
  ListRow(bool first, bool hover, QWidget* parent, std::function<void()> onTap = {})
      : QWidget(parent), _first(first), _hover(hover), _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_Hover, hover);
    if (_onTap) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The tap counts on release and only inside the row, so pressing and then dragging off it
    // cancels the tap.
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const KvTokens& t = KvTokens::of(this);
    // The hover surface is painted before the hairline; the other way round it would cover the
    // line.
    if (_hover && underMouse()) p.fillRect(rect(), t.raisedSurface);
    if (!_first) p.fillRect(QRectF(0, 0, width(), 1), t.line);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  bool _first;
  bool _hover;
  std::function<void()> _onTap;
};

// Plain text format keeps characters such as < in the text from being read as markup. With shrinks
// false the label keeps QLabel's usual size hints, so a layout leaves it room for its whole text.
QLabel* monoLabel(const QString& text, double size, QWidget* parent, bool shrinks = true) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  KVText::mono(size, KvTokens::of(parent).mutedText).applyTo(label);
  if (shrinks) {
    // Cut at the card's edge rather than widening the list beyond it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // An explicit minimum takes the place of the text's own minimum width, which would otherwise
    // still hold the layout open.
    label->setMinimumWidth(1);
  }
  return label;
}

// The date and time of a recent recording: it gives way to the duration beside it, ending in an
// ellipsis when the row is short of room.
class RecentWhenLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // QLabel's own minimum for unwrapped text is the full text width, which would stop the layout
  // from squeezing the label. Reporting the width of the ellipsis lets it shrink that far, while
  // the height stays QLabel's.
  QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    // QLabel clips rather than elides, so the text is drawn by hand here. It is cut afresh at each
    // paint from the full text(), so a row that widens again shows the whole date.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
  }
};

KvLabel* emptyText(const QString& text, QWidget* parent) {
  return new KvLabel({.text = text, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 2, .italic = true}, parent);
}

void clearRows(QList<QWidget*>& rows) {
  // Deleting a row also takes it out of its layout, and its labels and effects go with it as
  // children. The list must be emptied at once, since rows() hands out these pointers.
  for (QWidget* row : rows) delete row;
  rows.clear();
}

// A card's head: the eyebrow over the title on the leading side, a small button to another tab on
// the trailing side. The eyebrow (the today card's holds the whole date) takes the card's width
// above the button, the title the width beside it.
struct CardHead {
  KvEyebrow* eyebrow;
  KvLabel* title;
};

// Returns the two labels so that a card can change their texts later; they belong to the card
// widget, not to the struct. The eyebrow spans both columns of row 0, and in row 1 the stretch on
// column 0 pushes the button to the trailing edge.
CardHead addCardHead(QVBoxLayout* column, QWidget* card, const QString& eyebrow, const QString& title,
                     KvButton::Props action) {
  auto* top = new QGridLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setHorizontalSpacing(12);
  top->setVerticalSpacing(4);
  const CardHead head{new KvEyebrow({eyebrow, std::nullopt, 11}, card),
                      new KvLabel({.text = title, .fontSize = 18, .fontWeight = 700}, card)};
  top->addWidget(head.eyebrow, 0, 0, 1, 2);
  top->addWidget(head.title, 1, 0);
  top->addWidget(new KvButton(std::move(action), card), 1, 1, Qt::AlignVCenter);
  top->setColumnStretch(0, 1);
  column->addLayout(top);
  return head;
}

}  // namespace

// ---- Today ----

DashboardTodayCard::DashboardTodayCard(WatchDay watchDay, std::function<void(const QString&)> onNavigate, QWidget* parent)
    : QWidget(parent), _onNavigate(std::move(onNavigate)) {
  setObjectName(QStringLiteral("dashboardTodayCard"));
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  // Eyebrow and title start empty; the refresh() at the end of the constructor fills them.
  const CardHead head = addCardHead(column, this, {}, {},
                                    {l10n.home_openSchedule(), kScheduleIcon,
                                     [this] {
                                       if (_onNavigate) _onNavigate(QStringLiteral("schedule"));
                                     },
                                     false, true, false});
  _eyebrow = head.eyebrow;
  _count = head.title;
  _list = new QVBoxLayout;
  _list->setSpacing(0);
  _empty = emptyText(l10n.home_noAppointments(), this);
  auto* emptyRow = new QHBoxLayout;
  emptyRow->addStretch();
  emptyRow->addWidget(_empty);
  emptyRow->addStretch();
  column->addLayout(emptyRow);
  column->addLayout(_list);
  column->addStretch(1);

  // The day's live list, made once for the card's life. Without a current cloud user (signed out,
  // or not yet restored) the register cannot be watched: the card asks for a sign-in instead.
  if (watchDay) {
    try {
      // The callback holds a bare this, so it must not run once the card is gone; the subscription
      // is kept in a member for that span. Each delivery replaces the whole list and rebuilds the
      // rows, even if nothing differs.
      _sub = watchDay(BookingsRepo::localDayStart(AppClock::now()))
                 .listen(
                     [this](const QList<Booking>& bookings) {
                       _bookings = Booking::sortedByStart(bookings);
                       rebuildRows();
                     },
                     [](std::exception_ptr error) {
                       // An error in the running stream is only logged: the bookings last
                       // delivered stay on show and signedOut() stays false. Only a throw while
                       // the watch is being set up leads to the request to sign in.
                       qCWarning(lcShell).noquote() << QStringLiteral("Today's bookings failed: ") + describeError(error);
                     });
    } catch (...) {
      qCWarning(lcShell).noquote() << QStringLiteral("Today's bookings cannot be watched: ") +
                                          describeError(std::current_exception());
      _signedOut = true;
      // No row is built in this state, so the empty text stays visible and carries the request.
      _empty->setText(l10n.home_todaySignedOut());
    }
  }
  refresh();
}

// Changes no booking, only what depends on the clock. It has to be called from outside as time
// passes, since the card runs no timer of its own.
void DashboardTodayCard::refresh() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QDateTime now = AppClock::now().toLocalTime();
  _eyebrow->setProps({l10n.home_todayEyebrow(date_fmt::localizedPattern(now, l10n.localeName(),
                                                                        QStringLiteral("EEEE, MMMM d"))),
                      std::nullopt, 11});
  // Without the register there is nothing to count: the card only asks for a sign-in.
  _count->setVisible(!_signedOut);
  if (!_signedOut) _count->setText(l10n.home_appointmentsCount(int(_bookings.size())));
  // Rows are rebuilt only when this list differs from the one recorded at the last build. With
  // bookings at 9:00, 10:00 and 11:00, rows built at 9:50 recorded true, false, false; at 10:05
  // the result is true, true, false, so the 10:00 row gets faded. The test must match the one in
  // rebuildRows, or the lists could differ at every call.
  QList<bool> begun;
  for (const Booking& b : _bookings) begun << (b.start < AppClock::now());
  if (begun != _begun) rebuildRows();
}

// Called by the stream's callback and by refresh. It fills _rows and _begun together, one entry
// per booking in start order, so that refresh can compare like with like.
void DashboardTodayCard::rebuildRows() {
  clearRows(_rows);
  _begun.clear();
  const QString locale = l10n::catalogueFor(this).localeName();
  // One reading of the clock serves all rows, so they are judged against the same moment.
  const QDateTime now = AppClock::now();
  for (const Booking& b : _bookings) {
    auto* row = new ListRow(_rows.isEmpty(), false, this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(14);
    const QDateTime start = b.start.toLocalTime();
    // A start of 9:00 with durationMin 45 gives a span from 9:00 to 9:45. The widening to qint64
    // keeps the conversion to seconds from overflowing an int.
    QLabel* span = monoLabel(date_fmt::localizedHm(start, locale) + QStringLiteral("–") +
                                 date_fmt::localizedHm(start.addSecs(qint64(b.durationMin) * 60), locale),
                             12.5, row, false);
    // Shorter spans still take 104 px, so that the names beside them begin at the same place in
    // every such row.
    span->setMinimumWidth(104);
    layout->addWidget(span, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The name and the notes each on one line, cut with an ellipsis where they run on.
    auto* name = new KvLabel({.text = b.patientName, .fontSize = 14, .fontWeight = 600}, row);
    name->setObjectName(QStringLiteral("todayRowName"));
    texts->addWidget(name);
    // Absent notes and empty notes are treated alike: the row then holds the name alone.
    if (b.notes && !b.notes->isEmpty()) {
      auto* notes = new KvLabel({.text = *b.notes, .fontSize = 12.5, .color = &KvTokens::mutedText}, row);
      notes->setObjectName(QStringLiteral("todayRowNotes"));
      texts->addWidget(notes);
    }
    layout->addLayout(texts, 1);
    // The comparison is strict: a booking that starts at this very moment has not begun yet.
    const bool begun = b.start < now;
    _begun << begun;
    if (begun) {
      // The effect fades the row with everything in it. The row owns it, so clearRows needs no
      // extra step.
      auto* faded = new QGraphicsOpacityEffect(row);
      faded->setOpacity(0.5);
      row->setGraphicsEffect(faded);
    }
    _list->addWidget(row);
    _rows << row;
  }
  _empty->setVisible(_bookings.isEmpty());
  // Only the text is set here; whether the count shows is decided in refresh.
  _count->setText(l10n::catalogueFor(this).home_appointmentsCount(int(_bookings.size())));
}

// ---- Recent ----

DashboardRecentCard::DashboardRecentCard(ValueNotifier<QList<LocalRecordingJob>>* jobs, std::function<void()> ensureLoaded,
                                         std::function<void(const QString&)> onNavigate, bool signedIn,
                                         QWidget* parent)
    : QWidget(parent), _jobs(jobs), _ensureLoaded(std::move(ensureLoaded)), _signedIn(signedIn) {
  setObjectName(QStringLiteral("dashboardRecentCard"));
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  addCardHead(column, this, l10n.home_recentEyebrow(), l10n.home_recentTitle(),
              {l10n.home_viewAll(), kRecordingsIcon,
               [onNavigate] {
                 // The handler is captured by copy because this card keeps no member for it.
                 if (onNavigate) onNavigate(QStringLiteral("recordings"));
               },
               false, true, false});
  // The wording is chosen once: _signedIn is set at construction and not changed afterwards.
  _empty = emptyText(_signedIn ? l10n.home_noRecordings() : l10n.accountSwitch_recentSignedOut(), this);
  auto* emptyRow = new QHBoxLayout;
  emptyRow->addStretch();
  emptyRow->addWidget(_empty);
  emptyRow->addStretch();
  column->addLayout(emptyRow);
  _list = new QVBoxLayout;
  _list->setSpacing(0);
  column->addLayout(_list);
  column->addStretch(1);
  // The delivered list is ignored, since rebuild reads the notifier's current value itself. A null
  // notifier is allowed and gives an empty card.
  if (_jobs) _sub = _jobs->listen([this](const QList<LocalRecordingJob>&) { rebuild(); });
  rebuild();
}

void DashboardRecentCard::openJob(const QString& jobId) {
  // The handler is looked up at the moment of the tap, so setOnOpenJob also takes effect for rows
  // that already exist.
  if (_onOpenJob) {
    _onOpenJob(jobId);
    return;
  }
  detach(openLocalRecordingDetailPage(this, jobId), "open a recent recording");
}

void DashboardRecentCard::rebuild() {
  // Runs at every rebuild, hence also after each change of the job list, so it must bear repeated
  // calls. It comes before the list is read so that jobs it makes available at once are included.
  if (_ensureLoaded) _ensureLoaded();
  // The device's recordings name patients: nobody signed in sees none of them.
  const QList<LocalRecordingJob> recent =
      _signedIn ? dashboard_rules::recentJobs(_jobs ? _jobs->value() : QList<LocalRecordingJob>{})
                : QList<LocalRecordingJob>{};
  // A change to a job outside the shown ones leaves the rows alone. An empty result does not
  // return here, because the first call finds _shown empty too and must still set the empty text's
  // visibility.
  if (recent == _shown && !_rows.isEmpty()) return;
  _shown = recent;
  clearRows(_rows);
  _shownIds.clear();
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString locale = l10n.localeName();
  for (const LocalRecordingJob& job : recent) {
    // The id is copied for the tap handler, as the job itself belongs to a local list that is gone
    // by the time of the tap.
    const QString jobId = job.id;
    auto* row = new ListRow(_rows.isEmpty(), true, this, [this, jobId] { openJob(jobId); });
    row->setObjectName(QStringLiteral("recentRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 10, 6, 10);
    layout->setSpacing(12);
    // A name of blanks only counts as none: the title then becomes the unlinked text, muted and
    // italic.
    const QString name = job.patientName.trimmed();
    layout->addWidget(new KvAvatar({name, 34}, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new KvLabel({.text = name.isEmpty() ? l10n.home_unlinkedRecording() : job.patientName,
                               .fontSize = 14,
                               .fontWeight = 600,
                               .color = name.isEmpty() ? KvColor(&KvTokens::mutedText) : KvColor(&KvTokens::text)},
                              row);
    if (name.isEmpty()) {
      QFont f = title->font();
      f.setItalic(true);
      title->setFont(f);
    }
    texts->addWidget(title);
    const QDateTime created = job.createdAt.dateTime().toLocalTime();
    // When the row is short of room the date gives way; the duration always shows whole.
    auto* meta = new QHBoxLayout;
    meta->setSpacing(0);
    auto* when = new RecentWhenLabel(date_fmt::localizedPattern(created, locale, QStringLiteral("EEE MMM d")) +
                                         QStringLiteral(" · ") + date_fmt::localizedHm(created, locale),
                                     row);
    KVText::mono(12, KvTokens::of(row).mutedText).applyTo(when);
    when->setObjectName(QStringLiteral("recentWhen"));
    // Maximum keeps the label from growing past its text, so the duration follows directly; spare
    // width goes to the stretch at the end of the line. It may still shrink, down to the ellipsis.
    when->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    meta->addWidget(when);
    // The separator stands on its own, so that it stays between the two in either direction.
    meta->addWidget(monoLabel(QStringLiteral("\u00A0·\u00A0"), 12, row, false));
    QLabel* duration = monoLabel(date_fmt::mmss(std::chrono::seconds(job.durationSec)), 12, row, false);
    duration->setObjectName(QStringLiteral("recentDuration"));
    meta->addWidget(duration);
    meta->addStretch(1);
    texts->addLayout(meta);
    layout->addLayout(texts, 1);
    auto* chip = new KvStateChip(dashboard_rules::chipFor(job.status, l10n), row);
    // The chip keeps its own size, so a narrow row takes the room from the texts.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(chip, 0, Qt::AlignVCenter);
    _list->addWidget(row);
    _rows << row;
    // Kept in step with _rows: the id at an index belongs to the row at the same index.
    _shownIds << job.id;
  }
  _empty->setVisible(recent.isEmpty());
}
