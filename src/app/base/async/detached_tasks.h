// The count of tasks started with `detach` that have not ended yet.
#pragma once

// How many detached tasks have not ended yet (a test waits for none before it ends, so that it
// leaves no work of its own behind).
int detachedTasksUnderWay();
