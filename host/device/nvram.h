// Non-volatile driver parameter store. The live store is shared by every
// process of the device (the daemon and the stand-in tools); nvram_commit
// writes it to the device folder, where it survives a restart.
#pragma once

// The text stays valid until the key is next set or unset; null when absent.
char *nvram_get(const char *name);
// Never null: "" when absent.
const char *nvram_safe_get(const char *name);
int nvram_set(const char *name, const char *value);
int nvram_unset(const char *name);
int nvram_commit();

namespace nvram_test {
// Uses a private in-memory store (no files) for unit tests.
void useMemoryStore();
void reset();
}  // namespace nvram_test
