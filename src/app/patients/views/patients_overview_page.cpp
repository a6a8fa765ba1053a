/*
 * Shows the patient register as a column of cards narrowed by a search text. The constructor
 * builds the fixed frame and then listens to two sources, the filter text and the live register;
 * both recompute _shownPatients inside setState, and buildTab lays out the matching cards. Cards
 * are kept by patient id in _rowCache, so a filter change reuses them, while a newly delivered
 * list discards them all. A tap on a card ends in _openPatientDetail.
 */
#include "patients/views/patients_overview_page.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "base/async/stream.h"
#include "base/text/bidi_text.h"
#include "patients/patients_log.h"
#include "patients/views/patient_avatar.h"
#include "patients/views/patient_detail_page.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_search_field.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

constexpr int kRowGap = 8;
const QString kSeparator = QStringLiteral(" \u2022 ");

QString subtitleOf(const PatientKv& patient) {
  // Each part read on its own, so that the separators stay between them in either direction.
  return bidi_text::joinIsolated({patient.personalId, patient.email, patient.phone}, kSeparator);
}

}  // namespace

PatientsOverviewPage::PatientsOverviewPage(QWidget* parent) : PatientsOverviewPage(Services{}, parent) {}

// _repo is built from _services, not from the moved-from parameter. This relies on _services being
// declared before _repo in the class, since members are initialised in declaration order.
PatientsOverviewPage::PatientsOverviewPage(Services services, QWidget* parent)
    : ShellTabPageState(parent), _services(std::move(services)), _repo(_services.patients) {
  setObjectName(QStringLiteral("patient_page"));
  initState();
  // Made before the search field, which shares it: the field edits this text and _applyFilter
  // reads it.
  _filter = new KvTextController(QString(), this);
  const AppLocalizations& l10n = l10n::catalogueFor(this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* holder = new QWidget();
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* body = new KvPageBody(holder, this);
  outer->addWidget(body);

  _title = new KvLabel({.text = l10n.patients_title(),
                        .fontSize = 30,
                        .fontWeight = 700,
                        .letterSpacing = -0.7,
                        .maxLines = 1,
                        .lineHeight = 1.2},
                       holder);
  _title->setObjectName(QStringLiteral("patientsTitle"));
  column->addWidget(_title);
  column->addSpacing(20);

  _search = new KvSearchField({.controller = _filter, .hint = l10n.patients_filterHint()}, holder);
  _search->setObjectName(QStringLiteral("patientsFilter"));
  column->addWidget(_search);
  column->addSpacing(12);

  _listHost = new QWidget();
  _listColumn = new QVBoxLayout(_listHost);
  _listColumn->setContentsMargins(0, 0, 0, 0);
  _listColumn->setSpacing(0);
  auto* scroll = new KvPaneScroll(_listHost, QMargins(0, 4, 0, 12), holder);
  scroll->setObjectName(QStringLiteral("patientsScroll"));
  // Only the list scrolls: it takes the height left over, and the title and search field stay
  // above it.
  column->addWidget(scroll, 1);

  // Any change of the text filters again: typing, the clear button, or a text set by code.
  listenTo(_filter, &KvTextController::textChanged, [this] { setState([this] { _applyFilter(); }); });
  listenStream<QList<PatientKv>>(_repo.watchPatientsKv(), [this](const QList<PatientKv>& patients) {
    setState([&] {
      _allPatients = patients;
      // The rows of the old list go: a patient's name or details may have changed.
      for (KvCard* card : std::as_const(_rowCache)) card->deleteLater();
      // Must go together with the deletion above: a card left in the cache would be laid out again
      // by buildTab and then vanish.
      _rowCache.clear();
      _applyFilter();
    });
  });
  build();
}

// Called in this destructor's body, while the page's own members still exist; by the time a base
// destructor runs they are gone.
PatientsOverviewPage::~PatientsOverviewPage() { dispose(); }

void PatientsOverviewPage::_applyFilter() {
  // Filters from the full list each time, not from the last result, so shortening the text brings
  // patients back.
  _shownPatients = PatientKvDirectoryProjection::filter(_allPatients, _filter->text());
}

void PatientsOverviewPage::_openPatientDetail(const PatientKv& patient) {
  if (_services.openPatient) {
    _services.openPatient(this, patient);
    return;
  }
  // The task completes only when the patient's page has gone, so it is detached rather than
  // awaited. It takes the patient by value and does not depend on the card, which a new list may
  // delete meanwhile.
  detach(openPatientDetailPage(this, patient), "patients: open the patient page");
}

KvCard* PatientsOverviewPage::_patientRow(const PatientKv& patient, QWidget* parent) {
  auto* content = new QWidget();
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  row->addWidget(new PatientAvatar(patient.avatarInitials(), content), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* name = new KvLabel({.text = patient.displayName, .fontSize = 15, .fontWeight = 600, .maxLines = 1}, content);
  name->setObjectName(QStringLiteral("patientName"));
  auto* subtitle =
      new KvLabel({.text = subtitleOf(patient), .fontSize = 13, .color = &KvTokens::mutedText, .maxLines = 1}, content);
  subtitle->setObjectName(QStringLiteral("patientSubtitle"));
  texts->addWidget(name);
  texts->addWidget(subtitle);
  row->addLayout(texts, 1);

  // The handler holds the page weakly and checks mounted() too, so a tap arriving while the page
  // is going away does nothing. The patient is captured by value, since _allPatients is replaced
  // with each delivery.
  const QPointer<PatientsOverviewPage> guard(this);
  auto* card = new KvCard(content,
                          {.padding = QMargins(16, 12, 16, 12), .onTap =
                                                                    [guard, patient] {
                                                                      if (guard && guard->mounted())
                                                                        guard->_openPatientDetail(patient);
                                                                    }},
                          parent);
  card->setObjectName(QStringLiteral("patientRow"));
  return card;
}

void PatientsOverviewPage::buildTab() {
  // Nothing can be laid out until the constructor has made the list column.
  if (!_listColumn) return;
  // Rows are made once per delivered list and only shown, hidden and reordered as the filter
  // changes, so typing stays quick in a large register.
  while (QLayoutItem* item = _listColumn->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Taking an item out of a layout leaves its widget a visible child of _listHost, so a row
      // that no longer matches must be hidden. Cards live on in the cache; the empty text is made
      // anew when needed and is deleted.
      w->hide();
      if (w == _empty) w->deleteLater();
    }
    // takeAt passes ownership of the item to the caller. Deleting it frees the layout entry or
    // spacer, not the widget.
    delete item;
  }
  _rows.clear();
  _empty = nullptr;

  if (_shownPatients.isEmpty()) {
    const AppLocalizations& l10n = l10n::catalogueFor(this);
    // Tells an empty register from a filter without matches: with 40 patients and a text that fits
    // none, the second message is shown.
    _empty = new KvLabel({.text = _allPatients.isEmpty() ? l10n.patients_noPatientsYet() : l10n.patients_noPatientsMatch(),
                          .fontSize = 15,
                          .color = &KvTokens::mutedText,
                          .maxLines = 2},
                         _listHost);
    _empty->setObjectName(QStringLiteral("patientsEmpty"));
    _listColumn->addSpacing(48);
    _listColumn->addWidget(_empty, 0, Qt::AlignHCenter);
    _empty->show();
    _listColumn->addStretch(1);
    return;
  }
  for (const PatientKv& patient : _shownPatients) {
    // operator[] inserts a null entry for an id not seen yet, and the reference lets the new card
    // be stored straight into it. _patientRow must therefore not change _rowCache, as that could
    // move the entry. Ids must be unique, since a card can stand in the column only once.
    KvCard*& card = _rowCache[patient.id];
    if (!card) card = _patientRow(patient, _listHost);
    // The gap goes before every row but the first, so three rows get two gaps.
    if (!_rows.isEmpty()) _listColumn->addSpacing(kRowGap);
    _listColumn->addWidget(card);
    // A reused card may have been hidden by the clearing loop above.
    card->show();
    _rows << card;
  }
  // Keeps a short list at the top instead of spreading it over the height.
  _listColumn->addStretch(1);
}
