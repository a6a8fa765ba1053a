// The icons that several views show, by their name in the icon font: one definition each.
#pragma once

#include "ui/theme/material_symbols.h"

inline constexpr SymbolIcon kAddIcon{0xE145};  // add
inline constexpr SymbolIcon kAddendumIcon{0xE146};  // add_box
inline constexpr SymbolIcon kBackIcon{0xE5C4, true};  // arrow_back
inline constexpr SymbolIcon kCheckCircle{0xE86C};  // check_circle
inline constexpr SymbolIcon kCloudDownloadIcon{0xE2C0};  // cloud_download
inline constexpr SymbolIcon kDeleteIcon{0xE872};  // delete
inline constexpr SymbolIcon kEditIcon{0xE3C9};  // edit
inline constexpr SymbolIcon kErrorIcon{0xE000};  // error
inline constexpr SymbolIcon kExpandIcon{0xE5CF};  // expand_more
inline constexpr SymbolIcon kFlaskIcon{0xEA4B};  // science
inline constexpr SymbolIcon kInfoIcon{0xE88E};  // info
inline constexpr SymbolIcon kLockIcon{0xE897};  // lock
inline constexpr SymbolIcon kMicIcon{0xE029};  // mic
inline constexpr SymbolIcon kMoreVertIcon{0xE5D4};  // more_vert
inline constexpr SymbolIcon kPauseIcon{0xE034};  // pause
inline constexpr SymbolIcon kPdfIcon{0xE415};  // picture_as_pdf
inline constexpr SymbolIcon kPersonIcon{0xE7FD};  // person
inline constexpr SymbolIcon kPlayIcon{0xE037};  // play_arrow
inline constexpr SymbolIcon kPreviewIcon{0xE8F4};  // visibility
inline constexpr SymbolIcon kRefreshIcon{0xE5D5};  // refresh
inline constexpr SymbolIcon kRestartIcon{0xF053};  // restart_alt
inline constexpr SymbolIcon kSignIcon{0xE897};  // lock
inline constexpr SymbolIcon kSparkleIcon{0xE65F};  // auto_awesome
inline constexpr SymbolIcon kSummarizeIcon{0xE863};  // autorenew
inline constexpr SymbolIcon kSummaryIcon{0xE873};  // description
inline constexpr SymbolIcon kTeethIcon{0xEB4C};  // dentistry
inline constexpr SymbolIcon kTranscriptIcon{0xE8D2};  // subject
inline constexpr SymbolIcon kVoiceIcon{0xE91F};  // record_voice_over
