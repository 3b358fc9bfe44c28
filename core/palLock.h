// Scoped hold of one of the platform's mutexes or semaphores, in place of a
// manual take and give. A null handle (a store not made yet, calibration
// mode) or a failed take leaves ok() false and gives nothing back.
#pragma once
#include "pal/pal.h"

class PalLock {
public:
    enum Kind { Mutex, Sem };
    // The mutex's last taker is recorded as file:line (the caller's by default).
    explicit PalLock(PalMutex m, const char *file = __builtin_FILE(), int line = __builtin_LINE())
        : kind_(Mutex), h_(m), file_(file), held_(m && pal_mutex_take_qn_debug(m, -1, file, line) == 0) {}
    PalLock(Kind kind, void *handle, const char *file = __builtin_FILE(), int line = __builtin_LINE())
        : kind_(kind), h_(handle), file_(file), held_(take(line)) {}
    ~PalLock() { release(); }
    PalLock(const PalLock &) = delete;
    PalLock &operator=(const PalLock &) = delete;

    bool ok() const { return held_; }
    // Gives the lock back before the end of the scope.
    void release() {
        if (!held_) return;
        held_ = false;
        if (kind_ == Mutex)
            pal_mutex_give_qn_debug(h_, file_, __builtin_LINE());
        else
            pal_sem_give(h_);
    }

private:
    bool take(int line) {
        if (!h_) return false;
        return kind_ == Mutex ? pal_mutex_take_qn_debug(h_, -1, file_, line) == 0 : pal_sem_take(h_, -1) == 0;
    }
    Kind kind_;
    void *h_;
    const char *file_;
    bool held_;
};

// A semaphore used as a lock ("netif", "lan").
inline PalLock palSemLock(PalSem s) { return PalLock(PalLock::Sem, s); }
