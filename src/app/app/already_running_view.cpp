/*
 * Builds the dialog that tells why the documents folder is not available, and carries out the
 * user's wish to open it here anyway. The constructor makes all labels and buttons once;
 * showHolder then fills and shows them according to the claim and holder in _options, and runs
 * again whenever an attempt changes those. Open anyway leads to a second dialog, and only its
 * acceptance reaches openHere, which calls takeOver and either announces openedHere or returns to
 * the first dialog with the new state. Once _opening is set, the dialog can no longer be rejected
 * or ask again.
 */
#include "app/already_running_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/start_dialog.h"
#include "base/text/bidi_text.h"
#include "base/text/date_fmt.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/language_codes.h"
#include "ui/theme/app_style.h"

namespace {

using start_dialog::frame;
using start_dialog::messageLayout;
using start_dialog::setParagraph;
using start_dialog::textLabel;

// A button lays its text out left to right whatever its direction: in a right-to-left dialog the
// text is isolated, so that it reads in its own direction ("…" at its end, not its start).
QPushButton* button(QDialog* dialog, const char* name, const QString& text, bool primary, const AppTheme& theme) {
  const QString shown = dialog->layoutDirection() == Qt::RightToLeft ? bidi_text::isolated(text) : text;
  auto* b = new QPushButton(shown, dialog);
  b->setObjectName(QString::fromLatin1(name));
  b->setProperty("role", primary ? QStringLiteral("primary") : QStringLiteral("secondary"));
  // Enter presses the button that has the focus, even where another one is the default.
  b->setAutoDefault(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setProperty(AppStyle::kOwnFocusRingProperty, true);  // the style sheet's border marks the focus
  theme.textTheme.labelLarge.applyTo(b);
  return b;
}

// A computer's name or a time kept on one line (their spaces and hyphens do not break the line), unless
// it is too long for one.
QString unbroken(const QString& text) {
  // Counted in UTF-16 units: a text of 32 is still kept together, one of 33 is returned unchanged
  // and may wrap, since an unbreakable text could be wider than the dialog.
  constexpr qsizetype kLongest = 32;
  if (text.size() > kLongest) return text;
  QString kept = text;
  // The no-break space and, below, the non-breaking hyphen look like the plain ones but give the
  // line no place to break.
  kept.replace(QLatin1Char(' '), QChar(0x00A0));
  kept.replace(QLatin1Char('-'), QChar(0x2011));
  return kept;
}

// A name or a date inside a sentence, kept whole on its line and in its own direction where that
// may differ from the sentence's.
QString run(const QString& text, Qt::LayoutDirection direction) {
  const QString kept = unbroken(text);
  // Empty when the text has no letter with a direction of its own, as a name made of digits.
  const std::optional<Qt::LayoutDirection> own = bidi_text::firstStrong(kept);
  // In a right-to-left sentence every run is isolated; in a left-to-right one only a run that
  // starts right to left. A Latin name or bare digits stay as they are in an English sentence,
  // while a Hebrew name is isolated there.
  return direction == Qt::RightToLeft || (own && *own != direction) ? bidi_text::isolated(kept) : kept;
}

// The time is converted to this computer's zone; without a valid one, the current time is shown.
QString sinceText(const QDateTime& since, const QLocale& locale) {
  const QDateTime shown = since.isValid() ? since.toLocalTime() : QDateTime::currentDateTime();
  return date_fmt::localizedPattern(shown, l10n::languageCodeOf(locale), QStringLiteral("d MMM y, HH:mm"));
}

}  // namespace

AlreadyRunningView::AlreadyRunningView(Options options, QWidget* parent) : QDialog(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("AlreadyRunningView"));
  // Must come before the first AppLocalizations::of(this), whose result is dereferenced without a
  // check here and in the other methods.
  AppLocalizationsScope::install(this, AppLocalizationsDelegate::instance().load(_options.locale));
  const AppTheme& theme = AppTheme::forBrightness(_options.brightness);
  frame(this, theme, _options.locale);
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  const AppColorScheme& cs = theme.colorScheme;

  auto* text = new QVBoxLayout();
  _title = textLabel(this, "alreadyRunningTitle", theme.textTheme.titleLarge);
  _body = textLabel(this, "alreadyRunningBody", theme.textTheme.bodyMedium.withColor(cs.onSurfaceVariant));
  _hint = textLabel(this, "alreadyRunningHint", theme.textTheme.bodyMedium.withColor(cs.onSurfaceVariant));
  _problem = textLabel(this, "alreadyRunningProblem", theme.textTheme.bodyMedium.withColor(cs.error));
  // Stays hidden until an attempt to take the folder over finds it held elsewhere.
  _problem->hide();
  for (QLabel* label : {_title, _body, _hint, _problem}) text->addWidget(label);

  _openAnyway = button(this, "alreadyRunningOpenAnyway", l10n.folder_lock_openAnyway(), false, theme);
  _close = button(this, "alreadyRunningClose", l10n.visit_keeping_alreadyRunningClose(), true, theme);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(_openAnyway);
  buttons->addWidget(_close);
  messageLayout(this, text, buttons);

  connect(_openAnyway, &QPushButton::clicked, this, &AlreadyRunningView::askToOpenHere);
  connect(_close, &QPushButton::clicked, this, &AlreadyRunningView::reject);
  _close->setDefault(true);
  // Needs all the labels and both buttons to exist, since it sets their texts and visibility.
  showHolder();
  _close->setFocus();
}

// Esc and the title bar's close button also arrive here, so returning early keeps the dialog open
// against them as well as against the button.
void AlreadyRunningView::reject() {
  // The folder is being opened here: the dialog goes with the application's window.
  if (_opening) return;
  QDialog::reject();
}

void AlreadyRunningView::showHolder() {
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  const Qt::LayoutDirection direction = layoutDirection();
  // Any other claim is shown as running here, which offers no way to open the folder. Held
  // elsewhere has two wordings: with the computer's name, or without it when the lock did not
  // tell.
  const bool elsewhere = _options.claim == data_folder_lock::Claim::heldElsewhere;
  const QString computer = run(_options.holder.computer, direction);
  const QString since = run(sinceText(_options.holder.since, _options.locale), direction);
  if (!elsewhere) {
    setParagraph(_title, l10n.visit_keeping_alreadyRunningTitle(), direction);
    setParagraph(_body, l10n.visit_keeping_alreadyRunningBody(), direction);
  } else if (!_options.holder.computer.isEmpty()) {
    setParagraph(_title, l10n.folder_lock_openElsewhereTitle(), direction);
    setParagraph(_body, l10n.folder_lock_openElsewhereBody(computer, since), direction);
  } else {
    setParagraph(_title, l10n.folder_lock_unknownHolderTitle(), direction);
    setParagraph(_body, l10n.folder_lock_unknownHolderBody(since), direction);
  }
  setParagraph(_hint, l10n.folder_lock_openAnywayHint(), direction);
  _hint->setVisible(elsewhere);
  _openAnyway->setVisible(elsewhere);
}

void AlreadyRunningView::askToOpenHere() {
  // One question at a time, and none once the folder is being opened.
  if (_confirmation || _opening) return;
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  const AppTheme& theme = AppTheme::forBrightness(_options.brightness);
  auto* dialog = new QDialog(this);
  _confirmation = dialog;
  dialog->setObjectName(QStringLiteral("openHereConfirmation"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  frame(dialog, theme, _options.locale);

  auto* text = new QVBoxLayout();
  const Qt::LayoutDirection direction = layoutDirection();
  QLabel* title = textLabel(dialog, "openHereTitle", theme.textTheme.titleLarge);
  setParagraph(title, l10n.folder_lock_confirmTitle(), direction);
  QLabel* body = textLabel(dialog, "openHereBody", theme.textTheme.bodyMedium.withColor(theme.colorScheme.onSurfaceVariant));
  // An empty computer name would leave a gap in the sentence, so that case has its own text.
  setParagraph(body,
               _options.holder.computer.isEmpty()
                   ? l10n.folder_lock_confirmBodyUnknown()
                   : l10n.folder_lock_confirmBody(run(_options.holder.computer, direction)),
               direction);
  text->addWidget(title);
  text->addWidget(body);
  QPushButton* open = button(dialog, "openHereConfirm", l10n.folder_lock_confirmOpen(), false, theme);
  QPushButton* cancel = button(dialog, "openHereCancel", l10n.folder_lock_confirmCancel(), true, theme);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(open);
  buttons->addWidget(cancel);
  messageLayout(dialog, text, buttons);

  connect(open, &QPushButton::clicked, dialog, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Cleared as soon as the question is answered, without waiting for the dialog's deletion, so
  // that it can be asked again after a failed attempt.
  connect(dialog, &QDialog::finished, this, [this] { _confirmation = nullptr; });
  connect(dialog, &QDialog::accepted, this, &AlreadyRunningView::openHere);
  // Cancelling is the default: Enter and Esc leave the folder as it is.
  cancel->setDefault(true);
  // Returns at once; the answer arrives through the signals connected above.
  dialog->open();
  cancel->setFocus();
}

void AlreadyRunningView::openHere() {
  data_folder_lock::Holder now;
  // Without a takeOver function the attempt counts as failed, which opens the application just as
  // a held folder does.
  const data_folder_lock::Claim claim =
      _options.takeOver ? _options.takeOver(&now) : data_folder_lock::Claim::failed;
  switch (claim) {
    case data_folder_lock::Claim::held:
    case data_folder_lock::Claim::failed:
      // Set before the signal, so that a rejection while the receiver works has no effect;
      // accept() still closes the dialog.
      _opening = true;
      _openAnyway->setEnabled(false);
      _close->setEnabled(false);
      Q_EMIT openedHere();
      return;
    case data_folder_lock::Claim::runningHere:
      // A start of this computer took the folder meanwhile.
      _options.claim = data_folder_lock::Claim::runningHere;
      _problem->hide();
      showHolder();
      _close->setFocus();
      return;
    case data_folder_lock::Claim::heldElsewhere:
      // The holder may have changed since the dialog was built; the text now names the latest one.
      // The claim stays held elsewhere, so the user can try again.
      _options.holder = now;
      showHolder();
      setParagraph(_problem, AppLocalizations::of(this)->folder_lock_takeOverFailed(), layoutDirection());
      _problem->show();
      _close->setFocus();
      return;
  }
}
