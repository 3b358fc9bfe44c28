// The boot replay's deferred applies. While the saved configuration is
// replayed, a module whose apply is costly (an agent's start, a list loaded
// into the driver) only settles its store line by line and asks for one
// apply; the replay runs the applies asked for at the end of each module's
// block of lines (its "#") and when it is done, so the modules reach the
// device once each and in the order of the file.
#pragma once

// The replay starts: from now until bootReplayDone, applies may wait.
void bootReplayBegin();
// Asks for apply at the replay's next settle point: true when it waits there
// (the caller applies nothing now), false outside the replay (the caller
// applies now). Asked again before that point, it still runs once.
bool bootReplayDefer(void (*apply)());
// Runs the applies asked for, in the order they were first asked.
void bootReplaySettle();
// Settles and ends the replay: from now on every apply runs at once.
void bootReplayDone();
