/*
 * Shows whether a voice profile exists and lets the user create, re-record, restore or delete it,
 * with a threshold slider in developer mode. Everything outside the card is reached through its
 * Services table. The view is never patched for a state change: rebuild() discards the body and
 * makes a new one from the notifiers and the card's own flags, and both notifications and finished
 * actions end there. The actions are coroutines that can outlast the card, so each copies _alive
 * and _services at its start and checks the flag after a wait before touching a member.
 */
#include "recording/views/voice_profile_card.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "accounts/developer_mode_service.h"
#include "base/async/stream.h"
#include "base/text/date_fmt.h"
#include "recording/views/voice_enrollment_page.h"
#include "recording/voice_profile_service.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_wrap_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/circular_progress_indicator.h"
#include "ui/widgets/glyph_view.h"
#include "ui/widgets/kept_notice.h"
#include "ui/theme/symbol_icons.h"

namespace {
Q_LOGGING_CATEGORY(lcVoiceProfileCard, "app.recording")

constexpr SymbolIcon kVerifiedUserIcon{0xE8E8};  // verified_user

QString twoDecimals(double v) { return QString::number(v, 'f', 2); }
}  // namespace

// The table holds addresses of the service's notifiers and lambdas with a bare pointer to it, so
// the service must outlive the card and any of its actions still running. Developer mode is a
// function that is asked anew on every call, not a notifier the card listens to.
VoiceProfileCard::Services VoiceProfileCard::servicesOf(VoiceProfileService& service) {
  VoiceProfileService* s = &service;
  return Services{
      .profile = &s->profile,
      .cloudDeletionPending = &s->cloudDeletionPending,
      .keptPlaces = &s->keptPlaces,
      .ensureLoaded = [s] { return s->ensureLoaded(); },
      .cloudRestoreAvailable = [s] { return s->cloudRestoreAvailable(); },
      .thresholdOverride = [s] { return s->thresholdOverride(); },
      .setThresholdOverride = [s](std::optional<double> t) { return s->setThresholdOverride(t); },
      .restoreFromCloud = [s] { return s->restoreFromCloud(); },
      .revoke = [s] { return s->revoke(); },
      .developerMode = [] { return DeveloperModeService::instance().enabled().value(); },
      .openEnrollment = [](QWidget* anchor) { return VoiceEnrollmentPage::open(anchor); },
  };
}

VoiceProfileCard::Services VoiceProfileCard::defaultServices() { return servicesOf(VoiceProfileService::instance()); }

// The profile notifier is required, while the other two may be null and are then ignored.
// Listening begins before _start(), so a profile that arrives through the load already triggers a
// rebuild. The direct rebuild() gives the card content while the load is still running.
VoiceProfileCard::VoiceProfileCard(Services services, QWidget* parent) : QWidget(parent), _services(std::move(services)) {
  setObjectName(QStringLiteral("voiceProfileCard"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _profileSubscription = _services.profile->listen([this](const std::optional<VoiceProfile>&) { rebuild(); });
  if (_services.cloudDeletionPending)
    _pendingSubscription = _services.cloudDeletionPending->listen([this](bool) { rebuild(); });
  if (_services.keptPlaces)
    _keptSubscription = _services.keptPlaces->listen([this](const QStringList&) { rebuild(); });
  rebuild();
  detach(_start(), "voice profile card: start");
}

// The flag is shared with the running coroutines, whose copies keep it readable after the card is
// gone; this is how they learn to stop.
VoiceProfileCard::~VoiceProfileCard() { *_alive = false; }

// The reverse of sliderValue(). A threshold outside the slider's range lands on the nearer end.
// Rounding matters because a quotient may come out as 0.9999 in floating point: truncated, step 1
// would become step 0.
int VoiceProfileCard::sliderPosition(double threshold) {
  const double clamped = std::clamp(threshold, kSliderMin, kSliderMax);
  return int(std::lround((clamped - kSliderMin) / (kSliderMax - kSliderMin) * kSliderSteps));
}

// The position is converted to double before the division, so no fraction is lost. Rounding to
// hundredths turns a result such as 0.31000000000000005 into the same number as the literal 0.31,
// which keeps the comparison with kNoOverrideAtOrBelow exact.
double VoiceProfileCard::sliderValue(int position) {
  // Whole hundredths, so that step 1 is exactly 0.31.
  return std::round((kSliderMin + (kSliderMax - kSliderMin) * double(position) / kSliderSteps) * 100.0) / 100.0;
}

// ---- start ----

Task<void> VoiceProfileCard::_start() {
  // The three queries run one after the other, each with its own try block, so a failure is logged
  // and the next query still runs.
  const std::shared_ptr<bool> alive = _alive;
  // The copy keeps the function objects alive in the coroutine's frame if the card is deleted
  // while a call is pending.
  const Services services = _services;
  try {
    Task<std::optional<VoiceProfile>> loading = services.ensureLoaded();
    co_await std::move(loading);
  } catch (...) {
    qCWarning(lcVoiceProfileCard).noquote() << QStringLiteral("Voice profile card: load failed: ") +
                                                   describeError(std::current_exception());
  }
  if (!*alive) co_return;
  // Stays false when the check fails, so no restore button is offered on an unknown answer.
  bool available = false;
  try {
    Task<bool> asking = services.cloudRestoreAvailable();
    available = co_await std::move(asking);
  } catch (...) {
    qCWarning(lcVoiceProfileCard).noquote() << QStringLiteral("Voice profile card: cloud copy check failed: ") +
                                                   describeError(std::current_exception());
  }
  if (!*alive) co_return;
  // Stays empty when the read fails, and the slider then shows the profile's own threshold.
  std::optional<double> stored;
  try {
    Task<std::optional<double>> reading = services.thresholdOverride();
    stored = co_await std::move(reading);
  } catch (...) {
    qCWarning(lcVoiceProfileCard).noquote() << QStringLiteral("Voice profile card: override read failed: ") +
                                                   describeError(std::current_exception());
  }
  if (!*alive) co_return;
  // The answers are taken over together at the end, so a rebuild caused by a notifier in the
  // meantime still sees the earlier values and not a half-updated set.
  _cloudCopy = available;
  _override = stored;
  _started = true;
  rebuild();
}

// ---- actions ----

Task<void> VoiceProfileCard::_enroll() {
  // Serves both creating and re-recording, since the two buttons differ only in their look.
  const std::shared_ptr<bool> alive = _alive;
  const Services services = _services;
  Task<std::optional<bool>> opening = services.openEnrollment(this);
  const std::optional<bool> result = co_await std::move(opening);
  // Only an explicit true counts as a new profile; false and an empty result both leave the card
  // as it was.
  if (!*alive || result != std::optional<bool>(true)) co_return;
  _cloudCopy = false;  // the new profile is on this device now
  rebuild();
}

Task<void> VoiceProfileCard::_restore() {
  const std::shared_ptr<bool> alive = _alive;
  const Services services = _services;
  // While _busy is set, rebuild() puts a spinner where the buttons were, so no second action can
  // be started from them during the restore.
  _busy = true;
  rebuild();
  // An exception and a plain false from the service end alike: the flag stays false and the
  // failure message is shown.
  bool fetched = false;
  try {
    Task<bool> restoring = services.restoreFromCloud();
    fetched = co_await std::move(restoring);
  } catch (...) {
    qCWarning(lcVoiceProfileCard).noquote() << QStringLiteral("Voice profile card: restore failed: ") +
                                                   describeError(std::current_exception());
  }
  if (!*alive) co_return;
  _busy = false;
  // Cleared on success only, so after a failure the restore button comes back and the user can try
  // again.
  if (fetched) _cloudCopy = false;
  rebuild();
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  app_messenger::showAppSnack(this, fetched ? l10n.voice_profile_card_restored() : l10n.voice_profile_card_restoreFailed());
}

// Asks for confirmation first and sets _busy only after a yes, so declining changes nothing on the
// card.
Task<void> VoiceProfileCard::_revoke() {
  const std::shared_ptr<bool> alive = _alive;
  const Services services = _services;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  Task<bool> asking = app_messenger::confirmDialog(this, l10n.voice_profile_card_deleteTitle(),
                                                   l10n.voice_profile_card_deleteBody(), l10n.voice_profile_card_delete(),
                                                   l10n.voice_profile_card_cancel(), true);
  const bool confirmed = co_await std::move(asking);
  if (!*alive || !confirmed) co_return;
  _busy = true;
  rebuild();
  bool cloudGone = true;
  try {
    Task<bool> revoking = services.revoke();
    cloudGone = co_await std::move(revoking);
  } catch (...) {
    // An exception is reported to the user in the same way as a deletion that returned false.
    cloudGone = false;
    qCWarning(lcVoiceProfileCard).noquote() << QStringLiteral("Voice profile card: deletion failed: ") +
                                                   describeError(std::current_exception());
  }
  if (!*alive) co_return;
  _busy = false;
  rebuild();
  // Success shows no message; the rebuilt card is the feedback. The catalogue is looked up again
  // here so that no reference is relied on across the waits.
  if (!cloudGone) app_messenger::showAppSnack(this, l10n::catalogueFor(this).voice_profile_cloudDeleteFailed());
}

// Rewrites the line in place while the handle is dragged and stores nothing. A rebuild at this
// point would replace the very slider the user is holding.
void VoiceProfileCard::_sliderMoved(int position) {
  _dragging = sliderValue(position);
  if (_thresholdLine) {
    const AppLocalizations& l10n = l10n::catalogueFor(this);
    _thresholdLine->setText(l10n.voice_profile_card_thresholdOverride(twoDecimals(*_dragging)));
  }
}

Task<void> VoiceProfileCard::_sliderReleased(int position) {
  const std::shared_ptr<bool> alive = _alive;
  const Services services = _services;
  _dragging.reset();
  const double value = sliderValue(position);
  // Values at or below kNoOverrideAtOrBelow are stored as none, which removes the override and
  // makes the profile's suggested threshold apply in the view again.
  const std::optional<double> chosen = value <= kNoOverrideAtOrBelow ? std::nullopt : std::optional<double>(value);
  try {
    Task<void> storing = services.setThresholdOverride(chosen);
    co_await std::move(storing);
  } catch (...) {
    qCWarning(lcVoiceProfileCard).noquote() << QStringLiteral("Voice profile card: override not stored: ") +
                                                   describeError(std::current_exception());
    // _override still holds the earlier value here, so the rebuild moves the slider back to what
    // was last accepted.
    if (*alive) rebuild();
    co_return;
  }
  if (!*alive) co_return;
  // Taken over only after the store succeeded, so the card does not show an override that was not
  // saved.
  _override = chosen;
  rebuild();
}

// ---- views ----

void VoiceProfileCard::rebuild() {
  // The old body may contain the button or slider whose signal led to this call, so it can't be
  // deleted on the spot; deleteLater() waits until control is back in the event loop. Hiding it
  // and taking it out of the layout keeps it from showing beside the new body until then.
  if (_body) {
    _body->hide();
    _column->removeWidget(_body);
    _body->deleteLater();
  }
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const AppColorScheme& cs = AppTheme::of(this).colorScheme;
  const std::optional<VoiceProfile>& profile = _services.profile->value();

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  header->addWidget(new GlyphView(profile ? kVerifiedUserIcon : kVoiceIcon, profile ? cs.primary : cs.onSurfaceVariant, 28, body),
                    0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  texts->addWidget(new KvLabel({.text = l10n.voice_profile_card_title(), .fontSize = 16, .fontWeight = 600}, body));
  // The date as a left-to-right island, so that a right-to-left text keeps its year first.
  const QString date = QChar(0x2066) + date_fmt::ymd(profile ? profile->createdAt.dateTime() : QDateTime()) + QChar(0x2069);
  const QString subtitle = profile ? l10n.voice_profile_card_activeSince(date)
                                   : l10n.voice_profile_card_notEnrolled();
  auto* sub = kvWrapping(new KvLabel({.text = subtitle, .fontSize = 13, .color = cs.onSurfaceVariant, .maxLines = 3}, body));
  sub->setObjectName(QStringLiteral("voiceProfileSubtitle"));
  texts->addWidget(sub);
  header->addLayout(texts, 1);
  column->addLayout(header);
  // The notice appears only when the notifier was supplied and its list has entries; like the rest
  // of the body it goes away with the next rebuild after the list is emptied.
  if (_services.keptPlaces && !_services.keptPlaces->value().isEmpty()) {
    const QStringList notice{l10n.keptRecords_voiceProfileKeptAside(kept_notice::places(_services.keptPlaces->value()))};
    column->addWidget(kept_notice::make(notice, QStringLiteral("voiceProfileKeptNotice"), body));
  }

  if (_busy) {
    auto* spinner = new CircularProgressIndicator(body);
    spinner->setObjectName(QStringLiteral("voiceProfileBusy"));
    spinner->setFixedSize(24, 24);
    column->addWidget(spinner, 0, Qt::AlignRight);
  } else {
    column->addWidget(buildButtons(bool(profile)));
  }
  // Needs both a profile, for the suggested threshold, and developer mode. The function itself may
  // be empty and is tested before it is called.
  if (profile && _services.developerMode && _services.developerMode()) column->addWidget(buildDevThresholdSlider(*profile));

  _body = body;
  _column->addWidget(body);
}

QWidget* VoiceProfileCard::buildButtons(bool enrolled) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // Has no parent yet; adding it to the body's layout in rebuild() gives it one.
  auto* row = new QWidget();
  auto* wrap = new KvWrapLayout(8, 8, row);
  const auto add = [wrap](KvButton* b, const char* name) {
    b->setObjectName(QString::fromLatin1(name));
    wrap->addWidget(b);
  };
  // With a profile on the device only re-recording and deletion are offered. The early return
  // means that the cloud flags below matter only without a profile.
  if (enrolled) {
    add(new KvButton({.label = l10n.voice_profile_card_rerecord(), .icon = kRefreshIcon,
                      .onPressed = [this] { detach(_enroll(), "voice profile card: re-record"); }}),
        "voiceProfileRerecord");
    add(new KvButton({.label = l10n.voice_profile_card_delete(), .icon = kDeleteIcon,
                      .onPressed = [this] { detach(_revoke(), "voice profile card: delete"); }, .destructive = true}),
        "voiceProfileDelete");
    return row;
  }
  add(new KvButton({.label = l10n.voice_profile_card_create(), .icon = kMicIcon,
                    .onPressed = [this] { detach(_enroll(), "voice profile card: create"); }, .primary = true}),
      "voiceProfileCreate");
  const bool deletionPending = _services.cloudDeletionPending && _services.cloudDeletionPending->value();
  // A copy that is waiting for deletion is not offered for restoring, as that would bring back
  // what the user asked to remove.
  if (_cloudCopy && !deletionPending)
    add(new KvButton({.label = l10n.voice_profile_card_restore(), .icon = kCloudDownloadIcon,
                      .onPressed = [this] { detach(_restore(), "voice profile card: restore"); }}),
        "voiceProfileRestore");
  // Without a local profile the delete button remains as long as the cloud deletion is pending, so
  // that it can be tried again. It may reuse the object name of the button above because the two
  // are built in separate branches.
  if (deletionPending)
    add(new KvButton({.label = l10n.voice_profile_card_delete(), .icon = kDeleteIcon,
                      .onPressed = [this] { detach(_revoke(), "voice profile card: delete again"); },
                      .destructive = true}),
        "voiceProfileDelete");
  return row;
}

QWidget* VoiceProfileCard::buildDevThresholdSlider(const VoiceProfile& profile) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const AppColorScheme& cs = AppTheme::of(this).colorScheme;
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const QString value = _override ? twoDecimals(*_override) : l10n.voice_profile_card_usingEnrolled();
  _thresholdLine = new KvLabel({.text = l10n.voice_profile_card_thresholdOverride(value), .fontSize = 12,
                                .color = cs.onSurfaceVariant, .maxLines = 2},
                               box);
  _thresholdLine->setObjectName(QStringLiteral("voiceProfileThresholdLine"));
  column->addWidget(_thresholdLine);

  // Without an override the slider stands at the suggested threshold: for a suggestion of 0.47 the
  // number reads 0.47, while the line above says that the enrolled value is in use.
  const double shown = _override.value_or(profile.suggestedThreshold);
  auto* row = new QHBoxLayout();
  auto* slider = new QSlider(Qt::Horizontal, box);
  slider->setObjectName(QStringLiteral("voiceProfileThresholdSlider"));
  slider->setRange(0, kSliderSteps);
  slider->setSingleStep(1);
  slider->setPageStep(1);
  // Set before the signals are connected. Otherwise placing the handle would count as a user's
  // change, store an override and rebuild the card, which would place the handle again.
  slider->setValue(sliderPosition(shown));
  auto* label = new KvLabel({.text = twoDecimals(shown), .fontSize = 12, .fontWeight = 600}, box);
  label->setObjectName(QStringLiteral("voiceProfileThresholdValue"));
  row->addWidget(slider, 1);
  row->addWidget(label);
  column->addLayout(row);

  // The label and the slider are deleted together with the box in no order this code relies on, so
  // the label is held through a QPointer.
  QPointer<KvLabel> valueLabel = label;
  connect(slider, &QSlider::valueChanged, this, [this, slider, valueLabel](int position) {
    if (valueLabel) valueLabel->setText(twoDecimals(sliderValue(position)));
    // During a drag valueChanged fires for many positions, and only the texts follow. A change
    // without the handle held down has no release to wait for and is stored at once.
    if (slider->isSliderDown())
      _sliderMoved(position);
    else
      detach(_sliderReleased(position), "voice profile card: threshold");  // keyboard or a click on the track
  });
  // Stores the final position once when the handle is let go. With the card as context object, the
  // connection ends when the card is destroyed.
  connect(slider, &QSlider::sliderReleased, this,
          [this, slider] { detach(_sliderReleased(slider->value()), "voice profile card: threshold"); });
  return box;
}
