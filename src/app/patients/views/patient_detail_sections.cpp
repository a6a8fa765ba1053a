/*
 * Builds each section whole in its constructor: it reads its Props, lays a card out through
 * sectionColumn and addTitle, then adds rows and buttons below. No method changes a section
 * afterwards, so new data or a switch to editing needs a new section made from new Props. Presses
 * and taps leave through the callbacks in Props, and typed text stays in the controllers that were
 * passed in. The early returns matter, as they decide which trailing parts, such as the reminder
 * button or the pager, appear at all.
 */
#include "patients/views/patient_detail_sections.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "base/text/bidi_text.h"
#include "patients/patient_detail_rules.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/glyph_view.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kHealthIcon{0xE1D5};    // health_and_safety
constexpr SymbolIcon kBellIcon{0xE7F4};      // notifications
constexpr SymbolIcon kSaveIcon{0xE161};      // save
constexpr SymbolIcon kLibraryIcon{0xE030};   // library_music
constexpr SymbolIcon kPreviousIcon{0xE5CB, true};  // chevron_left
constexpr SymbolIcon kNextIcon{0xE5CC, true};      // chevron_right
constexpr SymbolIcon kCalendarIcon{0xEBCC};  // calendar_month
constexpr SymbolIcon kClockIcon{0xE8B5};     // schedule

// The section's card and its column; the card fills `section`.
QVBoxLayout* sectionColumn(QWidget* section) {
  // Call this once per section: a QWidget takes only one layout, so a second call would not
  // install another. Widgets later added to the returned column become children of `content`, even
  // when they were made with the section as parent, because a Qt layout reparents what it is
  // given.
  auto* outer = new QVBoxLayout(section);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  outer->addWidget(new KvCard(content, {.padding = QMargins(22, 18, 22, 20)}, section));
  return column;
}

// The title row: icon, bold title and, at the end, `trailing` when given.
void addTitle(QVBoxLayout* column, QWidget* owner, SymbolIcon icon, const QString& title, QWidget* trailing = nullptr) {
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  // The accent is looked up through `owner` while the section is being built, which is why the
  // section's parent should already be inside the themed window.
  row->addWidget(new GlyphView(icon, KvTokens::of(owner).accent, 22, owner), 0, Qt::AlignVCenter);
  // The title takes all spare width, which pushes `trailing` to the end of the row.
  row->addWidget(new KvLabel({.text = title, .fontSize = 17, .fontWeight = 700}, owner), 1, Qt::AlignVCenter);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
  column->addLayout(row);
}

// The colour is passed as a pointer to a KvTokens member, not as a colour already looked up,
// unlike the glyphs in this file.
KvLabel* mutedText(const QString& text, const QString& name, QWidget* owner) {
  auto* label = new KvLabel({.text = text, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 3}, owner);
  label->setObjectName(name);
  return label;
}

// A disabled button loses its callback as well as its enabled state, so the action cannot run
// through it. `props` is a copy, so clearing the callback here leaves the caller's function as it
// was.
KvButton* button(KvButton::Props props, const QString& name, QWidget* owner, bool enabled = true) {
  if (!enabled) props.onPressed = nullptr;
  auto* b = new KvButton(std::move(props), owner);
  b->setObjectName(name);
  b->setEnabled(enabled);
  return b;
}

}  // namespace

// ---- Health declaration ----

PatientHealthDeclarationSection::PatientHealthDeclarationSection(Props props, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("healthDeclarationSection"));
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QVBoxLayout* column = sectionColumn(this);
  // Stays null while editing, and addTitle then leaves the place empty, so editing cannot be
  // started a second time over typed answers.
  QWidget* edit = nullptr;
  if (!props.editing)
    edit = button({.label = l10n.patientDetail_edit(), .icon = kEditIcon, .onPressed = props.onEdit, .small = true},
                  QStringLiteral("answersEdit"), this);
  addTitle(column, this, kHealthIcon, l10n.patientDetail_healthDeclaration(), edit);

  // Editing shows one field per controller, in list order, and returns before the reminder button.
  // The saved answers in `props.answers` are not read here: what the fields show comes from the
  // controllers.
  if (props.editing) {
    for (const auto& [question, controller] : props.controllers) {
      // The key doubles as the fallback label: with no entry for "smoker" in questionLabels, the
      // field is labelled "smoker". The field uses the caller's controller, so the section keeps
      // no copy of the typed text.
      auto* field = new KvTextInput({.label = props.questionLabels.value(question, question), .controller = controller}, this);
      field->setObjectName(QStringLiteral("answerField"));
      column->addWidget(field);
    }
    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    actions->addWidget(button({.label = l10n.patientDetail_save(), .icon = kSaveIcon, .onPressed = props.onSave,
                               .primary = true},
                              QStringLiteral("answersSave"), this));
    actions->addWidget(button({.label = l10n.patientDetail_cancel(), .onPressed = props.onCancel},
                              QStringLiteral("answersCancel"), this));
    actions->addStretch(1);
    column->addSpacing(4);
    column->addLayout(actions);
    return;
  }

  // Both branches go on to the reminder button, so a reminder can be sent whether or not there are
  // answers.
  if (props.answers.isEmpty()) {
    column->addWidget(mutedText(l10n.patientDetail_noAnswers(), QStringLiteral("answersEmpty"), this));
  } else {
    for (const auto& [question, value] : props.answers) {
      auto* row = new QWidget(this);
      row->setObjectName(QStringLiteral("answerRow"));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 2, 0, 2);
      line->setSpacing(16);
      auto* q = new KvLabel(
          {.text = props.questionLabels.value(question, question), .fontSize = 14, .fontWeight = 700, .maxLines = 3}, row);
      q->setObjectName(QStringLiteral("answerQuestion"));
      // An answer reads in its own direction (a phone number left to right in the Arabic
      // interface); the row stays in the interface's.
      auto* a = new KvLabel({.text = bidi_text::isolated(patientDetailAnswerText(&value)), .fontSize = 14, .maxLines = 6},
                            row);
      a->setObjectName(QStringLiteral("answerText"));
      // Equal stretch gives question and answer half the row each, and top alignment keeps their
      // first lines level when one wraps. Qt mirrors AlignRight in a right-to-left layout, so the
      // answer stays at the row's far end there too.
      line->addWidget(q, 1, Qt::AlignTop);
      line->addWidget(a, 1, Qt::AlignTop | Qt::AlignRight);
      column->addWidget(row);
    }
  }
  auto* reminder = new QHBoxLayout();
  // The leading stretch moves the button to the end of the row.
  reminder->addStretch(1);
  reminder->addWidget(button({.label = l10n.patientDetail_sendReminder(), .icon = kBellIcon,
                              .onPressed = props.onSendReminder, .small = true},
                             QStringLiteral("sendReminder"), this));
  column->addLayout(reminder);
}

// ---- Recordings ----

PatientRecordingsSection::PatientRecordingsSection(Props props, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("recordingsSection"));
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QVBoxLayout* column = sectionColumn(this);
  // Loading is shown beside the title only, so recordings already in Props stay visible and can be
  // opened meanwhile.
  QWidget* spinner = nullptr;
  if (props.loading) {
    spinner = new KvSpinner({.size = 18, .strokeWidth = 2}, this);
    spinner->setObjectName(QStringLiteral("recordingsSpinner"));
  }
  addTitle(column, this, kMicIcon, l10n.patientDetail_recordings(), spinner);

  // The empty text waits until loading is over, so a list still on its way is not reported as
  // having no recordings. With no recordings the pager is left out in both cases.
  if (props.recordings.isEmpty()) {
    if (!props.loading) column->addWidget(mutedText(l10n.patientDetail_noRecordings(), QStringLiteral("recordingsEmpty"), this));
    return;
  }
  for (const PatientRecording& recording : props.recordings) {
    // Made without a parent, then handed to the KvCard below as its content.
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new GlyphView(kLibraryIcon, KvTokens::of(this).mutedText, 22, content), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new KvLabel({.text = recording.audioFileName, .fontSize = 14, .fontWeight = 700}, content);
    title->setObjectName(QStringLiteral("recordingTitle"));
    auto* subtitle = new KvLabel({.text = patient_detail_text::recordingSubtitle(recording, l10n),
                                  .fontSize = 12.5,
                                  .color = &KvTokens::mutedText,
                                  .maxLines = 2},
                                 content);
    subtitle->setObjectName(QStringLiteral("recordingSubtitle"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // The tap handler runs long after this constructor has returned and `props` is gone, so it
    // captures its own copies of the callback and the recording. Capturing either by reference
    // would leave it dangling.
    auto onOpen = props.onOpen;
    auto* tile = new KvCard(content,
                            {.padding = QMargins(14, 10, 14, 10), .onTap = [onOpen, recording] {
                               if (onOpen) onOpen(recording);
                             }},
                            this);
    tile->setObjectName(QStringLiteral("recordingTile"));
    column->addWidget(tile);
  }
  // Reached only when the page has recordings. Both buttons keep their place at the first and last
  // page and are disabled there instead of removed, so the row does not shift while paging.
  auto* pager = new QHBoxLayout();
  pager->setSpacing(8);
  // pageIndex counts from 0 and the text from 1: index 0 with the default size passes 1 and 5,
  // index 2 passes 3 and 5. The second argument is the page size, not the number of pages.
  auto* line = new KvLabel({.text = l10n.patientDetail_pageLine(props.pageIndex + 1, props.pageSize),
                            .fontSize = 12,
                            .color = &KvTokens::mutedText},
                           this);
  line->setObjectName(QStringLiteral("recordingsPageLine"));
  pager->addWidget(line, 1, Qt::AlignVCenter);
  pager->addWidget(button({.label = l10n.patientDetail_previous(), .icon = kPreviousIcon, .onPressed = props.onPrevious,
                           .small = true},
                          QStringLiteral("recordingsPrevious"), this, props.canGoPrevious));
  pager->addWidget(button({.label = l10n.patientDetail_next(), .icon = kNextIcon, .onPressed = props.onNext,
                           .small = true},
                          QStringLiteral("recordingsNext"), this, props.canGoNext));
  column->addLayout(pager);
}

// ---- Bookings ----

namespace {

// A plain widget, not a KvCard with onTap as for recordings: a booking is shown here but cannot be
// opened.
QWidget* bookingTile(const Booking& booking, QWidget* owner) {
  auto* tile = new QWidget(owner);
  tile->setObjectName(QStringLiteral("bookingTile"));
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(12);
  row->addWidget(new GlyphView(kClockIcon, KvTokens::of(owner).mutedText, 20, tile), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* title = new KvLabel({.text = patient_detail_text::bookingTitle(booking), .fontSize = 14, .fontWeight = 600}, tile);
  title->setObjectName(QStringLiteral("bookingTitle"));
  auto* subtitle = new KvLabel(
      {.text = patient_detail_text::bookingSubtitle(booking), .fontSize = 13, .color = &KvTokens::mutedText, .maxLines = 3},
      tile);
  subtitle->setObjectName(QStringLiteral("bookingSubtitle"));
  texts->addWidget(title);
  texts->addWidget(subtitle);
  row->addLayout(texts, 1);
  return tile;
}

KvLabel* heading(const QString& text, const QString& name, QWidget* owner) {
  auto* label = new KvLabel({.text = text, .fontSize = 14, .fontWeight = 700}, owner);
  label->setObjectName(name);
  return label;
}

}  // namespace

PatientBookingsSection::PatientBookingsSection(Props props, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("bookingsSection"));
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QVBoxLayout* column = sectionColumn(this);
  // The plan button sits in the title row, added before the early return below, so a first booking
  // can be planned while the list is still empty.
  addTitle(column, this, kCalendarIcon, l10n.patientDetail_bookings(),
           button({.label = l10n.patientDetail_planBooking(), .icon = kAddIcon, .onPressed = props.onPlanBooking,
                   .small = true},
                  QStringLiteral("planBooking"), this));
  // The empty text needs both lists to be empty. With no upcoming and two past bookings, the
  // section shows just the past heading and two tiles.
  if (props.upcoming.isEmpty() && props.past.isEmpty()) {
    column->addWidget(mutedText(l10n.patientDetail_noBookings(), QStringLiteral("bookingsEmpty"), this));
    return;
  }
  if (!props.upcoming.isEmpty()) {
    column->addWidget(heading(l10n.patientDetail_upcoming(), QStringLiteral("bookingsUpcoming"), this));
    // Tiles follow the order of the list; nothing is sorted or split by date here, so the caller
    // must deliver both lists ready for display.
    for (const Booking& booking : props.upcoming) column->addWidget(bookingTile(booking, this));
    column->addSpacing(8);
  }
  if (!props.past.isEmpty()) {
    column->addWidget(heading(l10n.patientDetail_past(), QStringLiteral("bookingsPast"), this));
    for (const Booking& booking : props.past) column->addWidget(bookingTile(booking, this));
  }
}
