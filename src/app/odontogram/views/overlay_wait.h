// Waiting for a modal layer to go.
#pragma once

#include "base/async/task.h"

class ModalOverlay;

// Completes once `overlay` has closed or was deleted (at once when there is none). The overlay
// deletes itself right after it says it closed, so the wait does not hang on the overlay to pass
// that on later: a queued delivery to it would be dropped with it when the deletion comes first.
Task<void> waitUntilGone(ModalOverlay* overlay);
