// Non-volatile driver parameter store. The live store is shared by every
// process of the device (the daemon and the stand-in tools); nvram_commit
// writes it to the device folder, where it survives a restart.
//   $AP_NVRAM_DIR        folder of the live store (the sandbox: /tmp/nvram);
//                        unset: the store is private to the process
//   $AP_NVRAM_COMMITTED  committed file (default /mnt/quolnet/nvram.committed),
//                        loaded when the live store does not exist yet
// Every set, unset of a present key and commit is journaled (NvramSet "k=v",
// NvramUnset "k", NvramCommit); an unset of an absent key changes nothing and
// is only counted (the driver start-up does ~160 000 of them).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The text stays valid until the key is next set or unset; null when absent.
char *nvram_get(const char *name);
// Never null: "" when absent.
const char *nvram_safe_get(const char *name);
// 0 on success; -1 for a null or empty name, a name holding '=' or a newline,
// or a null value.
int nvram_set(const char *name, const char *value);
int nvram_unset(const char *name);
int nvram_commit();

// Writes this process's changes to the live store and takes the changes of
// other processes; the command runner calls it around every command.
void nvram_sync();
// Every key and value, sorted by key (the tool's "show").
std::vector<std::pair<std::string, std::string>> nvram_entries();

namespace nvram_test {
// Uses a fresh private in-memory store (no files) for unit tests.
void useMemoryStore();
// Back to the store $AP_NVRAM_DIR names (read again at next use).
void useEnvironmentStore();
// A restart: the memory store returns to what was committed; the file store
// drops this process's cache (unwritten changes are lost) and reloads.
void reset();
// Unsets of absent keys since the last reset.
uint64_t absentUnsets();
// While on, set, unset and commit fail with -1 and change nothing.
void setFailing(bool on);
// While set, a set of exactly this key fails with -1 (empty: none).
void setFailingKey(const std::string &key);
}  // namespace nvram_test
