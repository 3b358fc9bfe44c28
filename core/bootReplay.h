// The boot replay's deferred applies. While the saved configuration is
// replayed, a module whose apply is costly (an agent's start, a list loaded
// into the driver, a radio taken down and up) only settles its store line by
// line and asks for one apply; the replay runs the applies asked for at the
// end of each module's block of lines (its "#") and when it is done, so the
// modules reach the device once each and in the order of the file.
#pragma once

// The replay starts: from now until bootReplayDone, applies may wait.
void bootReplayBegin();
// Asks for apply at the replay's next settle point: true when it waits there
// (the caller applies nothing now), false outside the replay (the caller
// applies now). Asked again before that point, it still runs once.
bool bootReplayDefer(void (*apply)());
// As bootReplayDefer, for a module that saves one block per record, each
// beginning with the word head (such as "ssid"): the apply waits past the
// end of such a block while the file's next block begins with head too, and
// runs before the first line of a block that does not (or at done).
bool bootReplayDeferBlocks(void (*apply)(), const char *head);
// The end of a block ("#"): runs the applies asked for, in the order they
// were first asked, but those of bootReplayDeferBlocks only once the next
// block shows it is not another of theirs.
void bootReplaySettle();
// The replay reaches a line of the file: it begins a block after a settle
// point, and the applies still waiting for a block of their own that this is
// not run before it.
void bootReplayLine(const char *line);
// Settles and ends the replay: from now on every apply runs at once.
void bootReplayDone();
