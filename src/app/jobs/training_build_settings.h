// Build-time settings of the training-data capture. This build keeps the capture switched off and
// carries no recipient key, so nothing is retained, staged or uploaded.
#pragma once

namespace training_build {

// Whether this platform captures training samples at all.
inline constexpr bool kLocalCaptureSupported = false;
// Base64 of the recipient's 32-byte X25519 public key (a public key only; the private key never
// ships with the application).
inline constexpr char kRecipientPublicKeyBase64[] = "";

}  // namespace training_build
