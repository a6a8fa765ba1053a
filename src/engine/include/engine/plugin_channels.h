// Names of the method and event channels that the host's plugins answer. The module reaches a
// plugin only through these names.
#pragma once

namespace plugin_channels {
inline constexpr const char* kAudioPlayer = "plugins/audio_player";
inline constexpr const char* kAudioPlayerEvents = "plugins/audio_player/events";
// The error code of the audio player's "play" and "resume" on a computer without a sound output.
inline constexpr const char* kAudioPlayerNoOutput = "no-output";
inline constexpr const char* kCloudFirestore = "plugins/cloud_firestore";
inline constexpr const char* kConnectivity = "plugins/connectivity";
inline constexpr const char* kConnectivityEvents = "plugins/connectivity/status";
inline constexpr const char* kFirebaseAppCheck = "plugins/firebase_app_check";
inline constexpr const char* kFirebaseAuth = "plugins/firebase_auth";
inline constexpr const char* kFirebaseCore = "plugins/firebase_core";
inline constexpr const char* kFirebaseStorage = "plugins/firebase_storage";
inline constexpr const char* kLanguageModel = "plugins/language_model";
inline constexpr const char* kPermissionHandler = "plugins/permission_handler";
inline constexpr const char* kPrinting = "plugins/printing";
inline constexpr const char* kRecord = "plugins/record";
inline constexpr const char* kRecordStream = "plugins/record/stream";
inline constexpr const char* kScreenRetriever = "plugins/screen_retriever";
inline constexpr const char* kUrlLauncher = "plugins/url_launcher";
inline constexpr const char* kWindowManager = "plugins/window_manager";
}  // namespace plugin_channels
