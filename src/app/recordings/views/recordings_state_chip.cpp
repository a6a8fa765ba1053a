/*
 * Maps a recording's state to the text, icon, colour and pulse of its chip. chipProps is the one
 * place that decides the look: the constructor passes its result to the base chip, and setState
 * does so again when the state changes. Texts come from the localisation catalogue found through a
 * widget.
 */
#include "recordings/views/recordings_state_chip.h"

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

constexpr SymbolIcon kSummarizedIcon{0xE86C};    // check_circle
constexpr SymbolIcon kTranscribingIcon{0xE1B8};  // graphic_eq
constexpr SymbolIcon kUploadingIcon{0xE2C3};     // cloud_upload
constexpr SymbolIcon kFailedIcon{0xE000};        // error
constexpr SymbolIcon kNoWordsIcon{0xE02B};       // mic_off

}  // namespace

// A static function, because the constructor needs its result before the object exists. The last
// value of each result turns on the pulse, which only transcribing and uploading do.
KvStateChip::Props RecordingsStateChip::chipProps(RecordingsMasterState state, const AppLocalizations& l10n) {
  switch (state) {
    case RecordingsMasterState::summarized:
      return {l10n.recordings_frame_stateSummarized(), kSummarizedIcon, QColor::fromRgba(kSummarized), false};
    case RecordingsMasterState::transcribing:
      return {l10n.recordings_frame_stateTranscribing(), kTranscribingIcon, QColor::fromRgba(kTranscribing), true};
    case RecordingsMasterState::uploading:
      return {l10n.recordings_frame_stateUploading(), kUploadingIcon, QColor::fromRgba(kUploading), true};
    case RecordingsMasterState::failed:
      return {l10n.recordings_frame_stateFailed(), kFailedIcon, QColor::fromRgba(kFailed), false};
    case RecordingsMasterState::noWords:
      // Recordings without words have no colour of their own and share the one of uploading, but
      // do not pulse.
      return {l10n.visit_keeping_chipNoWords(), kNoWordsIcon, QColor::fromRgba(kUploading), false};
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new state lacks a case.
  return {};
}

// The catalogue is looked up through the parent, since this widget is not yet built when the
// base's arguments are computed.
RecordingsStateChip::RecordingsStateChip(RecordingsMasterState state, QWidget* parent)
    : KvStateChip(chipProps(state, l10n::catalogueFor(parent)), parent), _state(state) {}

void RecordingsStateChip::setState(RecordingsMasterState state) {
  // An unchanged state leaves the chip's props untouched.
  if (state == _state) return;
  _state = state;
  setProps(chipProps(state, l10n::catalogueFor(this)));
}
