// The state chip of a recording in the Recordings tab (list rows and detail panes): the kit's
// state chip in the state's own colour, label and icon; the busy states pulse.
#pragma once

#include "recordings/recordings_master_state.h"
#include "ui/kv/kv_chip.h"

class AppLocalizations;

class RecordingsStateChip : public KvStateChip {
  Q_OBJECT
 public:
  static constexpr QRgb kSummarized = 0xFF7A8C6A;
  static constexpr QRgb kTranscribing = 0xFFD68B3E;
  static constexpr QRgb kUploading = 0xFF8A7D72;
  static constexpr QRgb kFailed = 0xFFB3402C;

  explicit RecordingsStateChip(RecordingsMasterState state, QWidget* parent = nullptr);

  RecordingsMasterState state() const { return _state; }
  void setState(RecordingsMasterState state);

  static KvStateChip::Props chipProps(RecordingsMasterState state, const AppLocalizations& l10n);

 private:
  RecordingsMasterState _state;
};
