/*
 * Builds the widgets of the recording detail page from a job and wires the user's taps to the
 * callbacks passed in. Each view creates its labels in its constructor, taking wording and colours
 * from the catalogue and theme found through itself, and keeps pointers to the parts its accessors
 * read back. Most of the content is fixed once built; the progress card and the folding block are
 * the two that can be changed in place, through showProgress and setOpen. The chart-mark and
 * raw-transcript sections put their content inside a folding block, which becomes its new parent.
 * A change to the job otherwise needs a newly built view.
 */
#include "recordings/views/local_recording_detail_sections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "base/text/bidi_text.h"
#include "audits/views/visit_audit_status_badge.h"
#include "base/text/date_fmt.h"
#include "odontogram/views/odontogram_overview_section.h"
#include "recording/note_signing_repo.h"
#include "recordings/views/highlighted_transcript_text.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_switch.h"
#include "ui/kv/kv_wrap_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/transcript_speaker_labels.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/glyph_view.h"

namespace {

constexpr SymbolIcon kVerifiedIcon{0xE8E8};   // verified_user
constexpr SymbolIcon kBadIcon{0xF012};        // gpp_bad
constexpr SymbolIcon kChecklistIcon{0xE6B1};  // checklist
constexpr SymbolIcon kCollapseIcon{0xE5CE};   // expand_less

const AppColorScheme& schemeOf(const QWidget* view) { return AppTheme::of(view).colorScheme; }

// Plain text is forced because QLabel would otherwise guess the format, and a name or transcript
// containing something like "<b>" could be shown as markup. Selection by mouse and keyboard is off
// unless asked for; here the addendum body and the raw transcript ask for it.
QLabel* textLabel(const QString& text, const TextStyle& style, QWidget* parent, bool selectable = false) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  style.applyTo(label);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setText(text);
  return label;
}

TextStyle styled(double size, int weight, const QColor& color) {
  return TextStyle{.fontSize = size, .fontWeight = weight, .color = color};
}

// One format for the times in the visit header, the signature banner, the addendum heading and the
// audit's source line, so they can be compared by eye.
QString timeText(const PreciseDateTime& at) { return date_fmt::ymdDashHm(at.dateTime()); }

// The switch has no default, so a compiler that checks enum switches can point out a phase added
// later. Until it gets its own case, such a phase falls through to the general processing text.
QString phaseText(const AppLocalizations& l10n, PipelinePhase phase) {
  switch (phase) {
    case PipelinePhase::correcting:
      return l10n.local_detail_statusCorrecting();
    case PipelinePhase::extracting:
      return l10n.local_detail_statusExtracting();
    case PipelinePhase::summarizing:
      return l10n.local_detail_statusSummarizing();
    case PipelinePhase::merging:
      return l10n.local_detail_statusMerging();
    case PipelinePhase::auditing:
      return l10n.local_detail_statusAuditing();
  }
  return l10n.local_detail_statusProcessing();
}

// The unknown status breaks out of the switch and shares the "unclear" wording with values that
// have no case, so each verdict gets a word.
QString verdictWord(const AppLocalizations& l10n, VisitAuditRuleStatus status) {
  switch (status) {
    case VisitAuditRuleStatus::pass:
      return l10n.local_detail_statusMet();
    case VisitAuditRuleStatus::warn:
      return l10n.local_detail_statusPartial();
    case VisitAuditRuleStatus::fail:
      return l10n.local_detail_statusMissing();
    case VisitAuditRuleStatus::notApplicable:
      return l10n.local_detail_statusNotApplicable();
    case VisitAuditRuleStatus::unknown:
      break;
  }
  return l10n.local_detail_statusUnclear();
}

}  // namespace

// Failed, wordless, done and queued jobs are answered from the job alone, even if some progress is
// passed along. The three running statuses break out of the switch and let the progress decide the
// wording.
QString localJobStatusLine(const AppLocalizations& l10n, const LocalRecordingJob& job,
                           const std::optional<LocalJobProgress>& progress) {
  switch (job.status) {
    case LocalJobStatus::failed:
      return l10n.local_detail_statusFailed();
    case LocalJobStatus::noWords:
      return l10n.visit_keeping_statusNoWords();
    case LocalJobStatus::done:
      return l10n.local_detail_statusDone();
    case LocalJobStatus::queued:
      return l10n.local_detail_statusQueued();
    case LocalJobStatus::correcting:
    case LocalJobStatus::summarizing:
    case LocalJobStatus::auditing:
      break;
  }
  // Progress may belong to another job, so the id has to match before its phase is shown. Without
  // this check one job would display the steps of another.
  if (!progress || progress->id != job.id) return l10n.local_detail_statusProcessing();
  // The index counts from zero and the reader counts from one: index 0 of 3 reads "(1/3)" and
  // index 2 reads "(3/3)". The counter is also added when there is a single step, as "(1/1)".
  return phaseText(l10n, progress->phase) + QStringLiteral(" (%1/%2)").arg(progress->index + 1).arg(progress->total);
}

bool isLocalJobProcessing(const LocalRecordingJob& job) {
  return job.status == LocalJobStatus::correcting || job.status == LocalJobStatus::summarizing ||
         job.status == LocalJobStatus::auditing;
}

// ---- visit header ----

LocalRecordingVisitHeader::LocalRecordingVisitHeader(const LocalRecordingJob& job, QWidget* parent)
    : QWidget(parent) {
  const KvTokens& t = KvTokens::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  _name = textLabel(job.patientName.isEmpty() ? l10n::catalogueFor(this).local_detail_unknownPatient() : job.patientName,
                    styled(18, 700, t.text), this);
  _details = textLabel(detailsLine(job), styled(13, 400, t.mutedText), this);
  column->addWidget(_name);
  column->addWidget(_details);
}

// The time is added unconditionally, so the line is never without a part, while the personal
// number and the length drop out along with their separators. A length of zero or less counts as
// not known. 3725 seconds is 62 minutes and 5 seconds, the "62:05 min" form, with no hours split
// off.
QString LocalRecordingVisitHeader::detailsLine(const LocalRecordingJob& job) {
  QStringList parts;
  if (!job.patientSsn.isEmpty()) parts << job.patientSsn;
  parts << timeText(job.createdAt);
  if (job.durationSec > 0) parts << date_fmt::mmss(std::chrono::seconds(job.durationSec)) + QStringLiteral(" min");
  // Each part in its own direction (the personal number left to right in the Arabic interface).
  return bidi_text::joinIsolated(parts, QStringLiteral(" - "));
}

QString LocalRecordingVisitHeader::nameText() const { return _name->text(); }
QString LocalRecordingVisitHeader::detailsText() const { return _details->text(); }

// ---- progress card ----

LocalRecordingProgressCard::LocalRecordingProgressCard(const LocalRecordingJob& job,
                                                       const std::optional<LocalJobProgress>& progress,
                                                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("localProgressCard"));
  const KvTokens& t = KvTokens::of(this);
  // A plain QWidget subclass does not paint the background and border of a style sheet without
  // this attribute.
  setAttribute(Qt::WA_StyledBackground, true);
  // The selector uses the object name set above, so the two must stay the same. Selecting by name
  // also keeps the border and background off the labels and the bar inside the card.
  setStyleSheet(QStringLiteral("#localProgressCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                    .arg(t.surface.name(), t.line.name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addWidget(new KvSpinner({.size = 16, .strokeWidth = 2}, this), 0, Qt::AlignVCenter);
  // Starts empty; showProgress at the end of the constructor fills it, so first display and later
  // updates go through the same code.
  _status = textLabel(QString(), styled(14, 600, t.text), this);
  row->addWidget(_status, 1);
  column->addLayout(row);
  _bar = new QProgressBar(this);
  _bar->setTextVisible(false);
  _bar->setFixedHeight(4);
  column->addWidget(_bar);
  // Has to come last, since it writes to both the status label and the bar.
  showProgress(job, progress);
}

// Updates the existing widgets, so the spinner is not recreated with each report. The label is
// touched only when the wording differs, which avoids needless layout work when the same progress
// is reported again.
void LocalRecordingProgressCard::showProgress(const LocalRecordingJob& job, const std::optional<LocalJobProgress>& progress) {
  const QString status = localJobStatusLine(l10n::catalogueFor(this), job, progress);
  if (_status->text() != status) _status->setText(status);
  // A bar with one step could only show empty or full, so fewer than two steps count as
  // indeterminate, as does progress from another job.
  if (progress && progress->id == job.id && progress->total >= 2) {
    // The range goes first because QProgressBar ignores a value outside its current range: moving
    // from 3 steps to index 4 of 6 would otherwise lose the value.
    _bar->setRange(0, progress->total);
    // The bar shows finished steps while the text names the current one. With index 1 of 4 the
    // text says "(2/4)" and the bar stands at a quarter; at index 0 it is empty.
    _bar->setValue(progress->index);
  } else {
    _bar->setRange(0, 0);  // indeterminate
  }
}

QString LocalRecordingProgressCard::statusText() const { return _status->text(); }

// ---- section header ----

LocalDetailSectionHeader::LocalDetailSectionHeader(const QString& title, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 20, 0, 6);
  _label = textLabel(title, styled(15, 700, schemeOf(this).primary), this);
  column->addWidget(_label);
}

QString LocalDetailSectionHeader::text() const { return _label->text(); }

// ---- signed-note banner ----

LocalSignedNoteBanner::LocalSignedNoteBanner(const LocalRecordingJob& job, QWidget* parent)
    : QWidget(parent), _verified(NoteSigningRepo::verify(job.signedNoteText, job.signedNoteSha256)) {
  // The digest check ran once in the initializer list. Icon, integrity line and card colour all
  // follow that stored answer, so they cannot disagree, and a changed note needs a new banner.
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const AppColorScheme& cs = schemeOf(this);
  const KvTokens& t = KvTokens::of(this);
  auto* outer = new QVBoxLayout(this);
  // The 8 pixels at the bottom are the gap below the card; paintEvent leaves the same 8 unpainted,
  // so change both together.
  outer->setContentsMargins(0, 0, 0, 8);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  row->addWidget(new GlyphView(_verified ? kVerifiedIcon : kBadIcon, _verified ? t.sage : cs.error, 22, this), 0,
                 Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // A signature without a time passes an empty string into the sentence, and one without a name
  // shows "?", so the banner still appears with incomplete signing data.
  const QString time = job.signedAt ? timeText(*job.signedAt) : QString();
  _signer = textLabel(l10n.local_detail_signedBy(job.signedByName.value_or(QStringLiteral("?")), time),
                      styled(14, 600, cs.onSurface), this);
  _integrity = textLabel(_verified ? l10n.local_detail_integrityVerified() : l10n.local_detail_integrityMismatch(),
                         styled(12, 400, _verified ? t.mutedText : cs.error), this);
  texts->addWidget(_signer);
  texts->addWidget(_integrity);
  row->addLayout(texts, 1);
  outer->addLayout(row);
}

QString LocalSignedNoteBanner::signerText() const { return _signer->text(); }
QString LocalSignedNoteBanner::integrityText() const { return _integrity->text(); }

// Paints the rounded card behind the child widgets, which Qt draws after their parent. A banner 80
// pixels high gets a card of 72. The colour is looked up at each paint, whereas the label colours
// were chosen in the constructor.
void LocalSignedNoteBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColorScheme& cs = schemeOf(this);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -8), 12, 12);
  p.fillPath(card, _verified ? cs.surfaceContainerHigh : cs.errorContainer);
}

// ---- addendum ----

LocalNoteAmendmentTile::LocalNoteAmendmentTile(const NoteAmendment& amendment, QWidget* parent) : QWidget(parent) {
  const KvTokens& t = KvTokens::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(4);
  _heading = textLabel(l10n::catalogueFor(this).local_detail_addendumBy(amendment.actorName, timeText(amendment.createdAt)),
                       styled(12, 600, t.mutedText), this);
  // The last argument makes the text of the addendum selectable; the heading stays unselectable.
  _body = textLabel(amendment.text, styled(14.5, 400, t.text), this, true);
  column->addWidget(_heading);
  column->addWidget(_body);
}

QString LocalNoteAmendmentTile::headingText() const { return _heading->text(); }
QString LocalNoteAmendmentTile::bodyText() const { return _body->text(); }

// ---- audit ----

LocalVisitAuditSection::LocalVisitAuditSection(const LocalRecordingJob& job, bool busy, std::function<void()> onRun,
                                               std::function<void(const VisitAuditResult&)> onExport,
                                               QWidget* parent)
    : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const KvTokens& t = KvTokens::of(this);
  const AppColorScheme& cs = schemeOf(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new LocalDetailSectionHeader(l10n.local_detail_auditHeader(), this));
  const std::optional<VisitAuditResult>& result = job.auditResult;
  // Whether a result is shown depends on the result alone, not on the job's status, so an earlier
  // audit stays visible while the job is running again. The label made here is also what
  // showsNoResult tests for.
  if (!result) {
    _none = textLabel(l10n.local_detail_auditNone(), styled(13, 400, t.mutedText), this);
    column->addWidget(_none);
  } else {
    // Only the exact value "summary" is worded as the summary; any other source is worded as the
    // transcript.
    const QString source = result->auditedSource == QStringLiteral("summary") ? l10n.local_detail_auditedSummary()
                                                                               : l10n.local_detail_auditedTranscript();
    _source = textLabel(QStringList{result->profileName, timeText(result->generatedAt), source}.join(QStringLiteral(" - ")),
                        styled(12, 400, t.mutedText), this);
    column->addWidget(_source);
    for (const VisitAuditVerdict& verdict : result->verdicts) {
      const VisitAuditStatusBadge badge = visitAuditStatusBadge(cs, verdict.status);
      auto* row = new QHBoxLayout;
      row->setSpacing(10);
      row->addWidget(new GlyphView(badge.icon, badge.color, 18, this), 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      // The same string goes to the label and to the list behind verdictTexts, so that accessor
      // matches the screen in wording and order.
      const QString line = verdict.ruleTitle + QStringLiteral(" - ") + verdictWord(l10n, verdict.status);
      _verdicts << line;
      texts->addWidget(textLabel(line, styled(13, 600, t.text), this));
      if (!verdict.motivation.isEmpty()) texts->addWidget(textLabel(verdict.motivation, styled(12, 400, t.mutedText), this));
      row->addLayout(texts, 1);
      column->addLayout(row);
    }
    QLabel* disclaimer = textLabel(l10n.local_detail_auditDisclaimer(), styled(11, 400, t.mutedText), this);
    // Starts from the label's own font and changes only the slant, so the rest of the font is
    // carried over.
    QFont italic = disclaimer->font();
    italic.setItalic(true);
    disclaimer->setFont(italic);
    column->addWidget(disclaimer);
  }
  // The buttons are tied to a done job, with or without a result. For other statuses the run and
  // export pointers stay null, so callers of their accessors must check.
  if (job.status == LocalJobStatus::done) {
    auto* buttons = new QWidget(this);
    auto* wrap = new KvWrapLayout(8, 8, buttons);
    wrap->setContentsMargins(0, 6, 0, 0);
    // While busy, the handler stays an empty function: the button is still there and keeps its
    // label, but has nothing to call.
    std::function<void()> run;
    if (!busy) run = std::move(onRun);
    _run = new KvButton({.label = result ? l10n.local_detail_auditAgain() : l10n.local_detail_runAudit(),
                         .icon = kChecklistIcon,
                         .onPressed = std::move(run),
                         .small = true},
                        buttons);
    wrap->addWidget(_run);
    if (result) {
      // The result belongs to the caller's job, which may be gone or changed by the time the
      // button is pressed. The lambda therefore holds its own copy, and the export gets the result
      // that was on screen.
      const VisitAuditResult copy = *result;
      _export = new KvButton({.label = l10n.local_detail_exportPdf(),
                              .icon = kPdfIcon,
                              .onPressed = [onExport = std::move(onExport), copy] {
                                // Calling an empty std::function throws, so a section made without
                                // an export callback does nothing on a press.
                                if (onExport) onExport(copy);
                              },
                              .small = true},
                             buttons);
      wrap->addWidget(_export);
    }
    column->addWidget(buttons);
  }
}

QString LocalVisitAuditSection::sourceText() const { return _source ? _source->text() : QString(); }

// ---- folding block ----

class LocalFoldingBlock::TitleRow : public QWidget {
 public:
  TitleRow(LocalFoldingBlock* block, QWidget* parent) : QWidget(parent), _block(block) {
    setCursor(Qt::PointingHandCursor);
  }
  // Null until the block's first setOpen, which makes the glyph; each later call replaces it. The
  // row owns it as a Qt child.
  GlyphView* chevron = nullptr;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release and only inside the row, so a user can press, drag away and let go without
    // folding the block.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The block changes first and the callback runs last, so a listener that asks isOpen gets the
    // new state. This is the one place that calls the callback; setOpen called from code stays
    // silent and cannot set off a loop of notifications.
    const bool open = !_block->isOpen();
    _block->setOpen(open);
    if (_block->_onToggled) _block->_onToggled(open);
  }

 private:
  LocalFoldingBlock* _block;
};

// Takes over both widgets by making them children. The trailing widget may be null; the content
// may not, as it is used without a check.
LocalFoldingBlock::LocalFoldingBlock(const QString& title, QWidget* trailing, QWidget* content, bool open,
                                     std::function<void(bool)> onToggled, QWidget* parent)
    : QWidget(parent), _open(open), _onToggled(std::move(onToggled)), _content(content) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _titleRow = new TitleRow(this, this);
  auto* row = new QHBoxLayout(_titleRow);
  row->setContentsMargins(0, 12, 0, 12);
  row->setSpacing(10);
  row->addWidget(textLabel(title, styled(14, 600, KvTokens::of(this).text), _titleRow), 1);
  if (trailing) {
    trailing->setParent(_titleRow);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
  }
  column->addWidget(_titleRow);
  // The content needs its parent before setOpen runs, because making a parentless widget visible
  // would open it as a window of its own.
  content->setParent(this);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(0, 0, 0, 12);
  body->addWidget(content);
  column->addLayout(body);
  // Sets the first visibility and creates the first chevron. It needs the title row's layout and
  // the reparented content, so it stays at the end.
  setOpen(open);
}

QWidget* LocalFoldingBlock::titleRow() const { return _titleRow; }

// Works for the first call and for repeats alike: calling it with the current state just rebuilds
// the same chevron.
void LocalFoldingBlock::setOpen(bool open) {
  _open = open;
  _content->setVisible(open);
  // The cast is unchecked and relies on the constructor giving the title row a QHBoxLayout;
  // changing that layout type means changing this line.
  auto* row = static_cast<QHBoxLayout*>(_titleRow->layout());
  // The glyph is swapped for a new one instead of altered. It leaves the layout before it is
  // deleted, and the new one is appended, so the chevron stays at the far end after the title and
  // any trailing widget.
  if (_titleRow->chevron) {
    row->removeWidget(_titleRow->chevron);
    delete _titleRow->chevron;
  }
  _titleRow->chevron = new GlyphView(open ? kCollapseIcon : kExpandIcon, KvTokens::of(this).mutedText, 20, _titleRow);
  row->addWidget(_titleRow->chevron, 0, Qt::AlignVCenter);
}

// ---- chart-mark drafts ----

LocalOdontogramDraftSection::LocalOdontogramDraftSection(const LocalRecordingJob& job,
                                                         const std::optional<QString>& selectedKey, Actions actions,
                                                         bool open, std::function<void(bool)> onToggled,
                                                         QWidget* parent)
    : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const KvTokens& t = KvTokens::of(this);
  // A personal number of nothing but spaces counts as no patient. Save and open-chart are then not
  // handed on and a note is shown, while tapping and removing marks are still passed through.
  const bool linked = !job.patientSsn.trimmed().isEmpty();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  auto* content = new QWidget(this);
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(8);
  OdontogramOverviewSection::Props props;
  props.marks = job.odontogramMarks;
  props.onMarkTap = std::move(actions.onTap);
  props.selectedMarkKey = selectedKey;
  props.onRemove = std::move(actions.onRemove);
  if (linked) {
    props.onSave = std::move(actions.onSave);
    props.onOpenChart = std::move(actions.onOpenChart);
  }
  // Kept in a named list because both iterators below must come from the same container; two calls
  // to values() would give two separate lists.
  const QStringList saved = job.savedMarkKeys.values();
  props.savedMarkKeys = QSet<QString>(saved.begin(), saved.end());
  _overview = new OdontogramOverviewSection(std::move(props), content);
  inner->addWidget(_overview);
  if (!linked) {
    _noPatient = textLabel(l10n.local_detail_noPatientLinked(), styled(12, 400, t.mutedText), content);
    QFont italic = _noPatient->font();
    italic.setItalic(true);
    _noPatient->setFont(italic);
    inner->addWidget(_noPatient);
  }
  // Made without a parent, since the folding block adopts it as its trailing widget. The number is
  // the count of marks at construction and stays visible when the block is folded.
  auto* count = new QLabel(QString::number(job.odontogramMarks.size()));
  count->setTextFormat(Qt::PlainText);
  KVText::mono(12, t.mutedText, 700).applyTo(count);
  // Moves the content, first parented to this section, into the block, which also takes over the
  // toggle callback.
  _block = new LocalFoldingBlock(l10n.local_detail_overviewTitle(), count, content, open, std::move(onToggled), this);
  column->addWidget(_block);
}

// ---- transcript ----

LocalSpeakerTranscriptView::LocalSpeakerTranscriptView(const QList<TranscriptTurn>& turns, QWidget* parent)
    : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const AppColorScheme& cs = schemeOf(this);
  const KvTokens& t = KvTokens::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // A scheme without a valid tertiary colour falls back to the secondary one, so the labels of
  // other speakers still get a real colour.
  const QColor others = cs.tertiary.isValid() ? cs.tertiary : cs.secondary;
  for (const TranscriptTurn& turn : turns) {
    const QString label = transcript_speaker_labels::transcriptSpeakerLabel(l10n, turn.speaker, QString());
    QString html;
    if (!label.isEmpty()) {
      // Speaker 0 has the primary colour and the rest share the other, so speakers 1 and 2 are
      // told apart by label alone. Both values go into one arg call, which keeps a "%1" inside a
      // label from being replaced in a second pass.
      html = QStringLiteral("<b style=\"color:%1\">%2: </b>")
                 .arg((turn.speaker == 0 ? cs.primary : others).name(), label.toHtmlEscaped());
    }
    // The paragraph is rich text, so the spoken words must be escaped; otherwise a "<" in them
    // could start a tag and swallow what follows.
    html += turn.text.toHtmlEscaped();
    auto* paragraph = new QLabel(this);
    paragraph->setWordWrap(true);
    paragraph->setTextFormat(Qt::RichText);
    paragraph->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    styled(15, 400, t.text).applyTo(paragraph);
    paragraph->setText(html);
    column->addWidget(paragraph);
    _paragraphs << paragraph;
  }
}

// The labels hold HTML, so each is run through a QTextDocument to get back what the reader sees:
// "<b>A: </b>x &lt; y" becomes "A: x < y". setHtml replaces the earlier content, which lets one
// document serve all turns.
QStringList LocalSpeakerTranscriptView::paragraphs() const {
  QStringList out;
  QTextDocument doc;
  for (const QLabel* p : _paragraphs) {
    doc.setHtml(p->text());
    out << doc.toPlainText();
  }
  return out;
}

// Turns are optional, so their presence is tested before they are read.
bool LocalTranscriptSection::hasSpeakers(const LocalRecordingJob& job) {
  return job.turns && TranscriptTurn::hasSpeakers(*job.turns);
}

LocalTranscriptSection::LocalTranscriptSection(const LocalRecordingJob& job, bool showSpeakers,
                                               std::function<void(bool)> onShowSpeakers,
                                               const std::optional<QString>& selectedKey,
                                               std::shared_ptr<TranscriptAnchorKey> anchorKey, QWidget* parent)
    : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const KvTokens& t = KvTokens::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new LocalDetailSectionHeader(l10n.local_detail_transcriptHeader(), this));
  // Decides both whether the switch exists and whether the speaker view may be used.
  const bool speakers = hasSpeakers(job);
  if (speakers) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(textLabel(l10n.local_detail_showSpeakers(), styled(12, 400, t.mutedText), this));
    // The section cannot change view by itself: a tap reports the opposite of the value it was
    // built with, and the owner builds a new section to show it. Repeated taps on the same section
    // therefore report the same value.
    _switch = new KvSwitch({.value = showSpeakers,
                            .onTap =
                                [onShowSpeakers, showSpeakers] {
                                  if (onShowSpeakers) onShowSpeakers(!showSpeakers);
                                }},
                           this);
    row->addWidget(_switch);
    row->addStretch(1);
    column->addLayout(row);
  }
  // Asking for speakers is not enough; a job without known ones falls back to running text. The
  // check also guarantees that the turns are set before they are dereferenced.
  if (showSpeakers && speakers) {
    _speakers = new LocalSpeakerTranscriptView(*job.turns, this);
    column->addWidget(_speakers);
  } else {
    HighlightedTranscriptText::Props props;
    // A corrected transcript wins whenever it is set, even if it is empty; the raw one is used
    // only when there is no correction. Marks, selected key and anchor key matter only in this
    // branch, as the speaker view takes none of them.
    props.text = job.correctedTranscript.value_or(job.rawTranscript);
    props.marks = job.odontogramMarks;
    props.selectedKey = selectedKey;
    props.anchorKey = std::move(anchorKey);
    _text = new HighlightedTranscriptText(std::move(props), this);
    column->addWidget(_text);
  }
}

LocalRawTranscriptSection::LocalRawTranscriptSection(const QString& rawTranscript, bool open,
                                                     std::function<void(bool)> onToggled, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Made with this section as parent and then adopted by the folding block, which gets no trailing
  // widget here.
  QLabel* text = textLabel(rawTranscript, styled(14, 400, KvTokens::of(this).text), this, true);
  _block = new LocalFoldingBlock(l10n::catalogueFor(this).local_detail_rawTranscript(), nullptr, text, open,
                                 std::move(onToggled), this);
  column->addWidget(_block);
}
