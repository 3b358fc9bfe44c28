/*
 * Stores the user accounts in a fixed pool, allocated together with its header as one block and
 * guarded by one mutex. Records move between a free list and a list of accounts: ucUserAdd takes a
 * free record and puts it in its place by name, ucUserDelete clears it and gives it back.
 * ucUserInit has to run first, and running it again starts over with an empty store. Lookups copy
 * fields out, so no caller gets a pointer into the lists. Deletion is the one place here that
 * protects the last account and the last enabled administrator.
 */
#include "admin/ucUser.h"

#include <cstring>

#include "core/logCodes.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"

namespace {

// Each pool record is in exactly one of two lists, both linked through the record's own next: the
// accounts from head to tail, or the free ones from free. count is the length of the account list.
struct UserStore {
    int count;
    UserAccount *pool;
    UserAccount *head;
    UserAccount *tail;
    UserAccount *free;
};

PalMutex g_mutex = nullptr;
UserStore *g_store = nullptr;

// The store's mutex held; ok() also needs the store itself.
struct Hold {
    PalLock lock{g_mutex};
    bool ok() const { return lock.ok() && g_store; }
};

// At least one record even if the product setting is zero or negative, because the layout code
// uses pool[0] without asking.
int l_capacity() { return getUserNum() < 1 ? 1 : getUserNum(); }

uint32_t ucUserMemSize() {
    return uint32_t(sizeof(UserStore)) + getMemSize(sizeof(UserAccount), uint32_t(l_capacity()));
}

// The pool starts right behind the header, so one pal_free releases both. With a capacity of 4 the
// free list runs through records 0, 1, 2 and 3 and ends there.
void ucUser_setBaseAddr(void *block) {
    g_store = static_cast<UserStore *>(block);
    g_store->pool = reinterpret_cast<UserAccount *>(static_cast<char *>(block) + sizeof(UserStore));
    int n = l_capacity();
    for (int i = 0; i < n; i++) g_store->pool[i].next = i + 1 < n ? &g_store->pool[i + 1] : nullptr;
    g_store->free = &g_store->pool[0];
    g_store->head = g_store->tail = nullptr;
    g_store->count = 0;
}

// Has to follow ucUser_setBaseAddr: clearing a record keeps its next, so the free list just built
// survives.
void ucUser_setFactory() {
    for (int i = 0; i < l_capacity(); i++) ucUserRecordClear(&g_store->pool[i]);
}

UserAccount *l_find(const char *name) {
    for (UserAccount *p = g_store->head; p; p = p->next)
        if (std::strcmp(p->name, name) == 0) return p;
    return nullptr;
}

// Leaves out next and inUse, so the list links stay inside the store and the caller's own values
// for them are not changed.
void l_copyOut(const UserAccount *from, UserAccount *out) {
    std::memcpy(out->name, from->name, sizeof out->name);
    std::memcpy(out->password, from->password, sizeof out->password);
    out->cipherLen = from->cipherLen;
    out->level = from->level;
    out->pwdType = from->pwdType;
    out->status = from->status;
    out->encrypted = from->encrypted;
}

}  // namespace

// Status becomes 1, not 0, because 0 means enabled: a cleared record must not pass for an active
// account. The link is carried over, so the record stays in the list it is in.
void ucUserRecordClear(UserAccount *rec) {
    UserAccount *next = rec->next;
    std::memset(rec, 0, sizeof *rec);
    rec->status = 1;
    rec->next = next;
}

int ucUserInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucUser_mutex");
    void *block = g_mutex ? pal_calloc(1, ucUserMemSize(), "usrManage") : nullptr;
    if (!block) {
        logEvent<LOG_USER_INIT_FAIL>();
        return -1;
    }
    Hold h;
    // The new store is complete before the old block is freed, all in one hold. A failed
    // allocation has returned above, with the old store still in place.
    UserStore *old = g_store;
    ucUser_setBaseAddr(block);
    ucUser_setFactory();
    pal_free(old);
    return 0;
}

// The index is a position in the account list, not in the pool, so additions and deletions shift
// it.
uint32_t ucUserGetByIndex(int index, UserAccount *out) {
    Hold h;
    if (!h.ok() || !out || index < 0 || index >= g_store->count) return USER_ERR_PARAM;
    UserAccount *p = g_store->head;
    for (int i = 0; p && i < index; i++) p = p->next;
    if (!p || !p->inUse) return USER_ERR_PARAM;
    l_copyOut(p, out);
    return 0;
}

// Overwrites everything but the name, which only ucUserRename changes. The password is copied as a
// full field and not as text, so cipher bytes with zeros in them survive.
uint32_t ucUserModify(const char *name, const UserAccount *in) {
    Hold h;
    if (!h.ok() || !name || !in) return USER_ERR_PARAM;
    UserAccount *p = l_find(name);
    if (!p) return USER_ERR_NO_USER;
    p->pwdType = in->pwdType;
    std::memcpy(p->password, in->password, sizeof p->password);
    p->status = in->status;
    p->level = in->level;
    p->encrypted = in->encrypted;
    p->cipherLen = in->cipherLen;
    return 0;
}

uint32_t ucUserAdd(const UserAccount *in) {
    Hold h;
    if (!h.ok() || !in) return USER_ERR_PARAM;
    UserAccount *rec = g_store->free;
    if (!rec) return USER_ERR_FULL;
    // The free list must move on before the copy below, which overwrites rec->next with the
    // caller's value. For the same reason next and inUse are set after the copy.
    g_store->free = rec->next;
    std::memcpy(rec, in, sizeof *rec);
    rec->name[sizeof rec->name - 1] = '\0';
    rec->inUse = 1;
    rec->next = nullptr;
    if (!g_store->head) {
        g_store->head = g_store->tail = rec;
    } else if (ucUserNameCompare(rec->name, g_store->head->name) < 0) {
        rec->next = g_store->head;
        g_store->head = rec;
    } else {
        // Stops before the first account whose name is not smaller. With "a" and "b" stored, "c"
        // passes both and becomes the new tail. The head was compared above, so the search can
        // start behind it.
        UserAccount *prev = g_store->head;
        while (prev->next && ucUserNameCompare(rec->name, prev->next->name) > 0) prev = prev->next;
        rec->next = prev->next;
        prev->next = rec;
        if (!rec->next) g_store->tail = rec;
    }
    g_store->count++;
    return 0;
}

uint32_t ucUserDelete(const char *name) {
    Hold h;
    if (!h.ok() || !name) return USER_ERR_PARAM;
    // Checked before the name is looked up, so with one account left any name gets this answer.
    if (g_store->count == 1) return USER_ERR_LAST_USER;
    UserAccount admin{};
    // The name is filled in only when exactly one enabled administrator exists, so the count is
    // tested first. With "admin" and a guest, deleting "admin" stops here and deleting the guest
    // goes on.
    if (ucUserCountEnabledAdmins(&admin) == 1 && std::strcmp(admin.name, name) == 0) return USER_ERR_LAST_ADMIN;
    UserAccount *prev = nullptr, *p = g_store->head;
    while (p && std::strcmp(p->name, name) != 0) {
        prev = p;
        p = p->next;
    }
    if (!p) return USER_ERR_NO_USER;
    if (prev)
        prev->next = p->next;
    else
        g_store->head = p->next;
    if (g_store->tail == p) g_store->tail = prev;
    // Wipes the name and password before the record is offered again. It keeps the old link, so
    // the link into the free list has to be set afterwards. The record goes to the front and is
    // the next one handed out.
    ucUserRecordClear(p);
    p->next = g_store->free;
    g_store->free = p;
    g_store->count--;
    return 0;
}

int ucUserExists(const char *name) {
    Hold h;
    return h.ok() && name && l_find(name) ? 1 : 0;
}

int ucUserGetCount() { return g_store ? g_store->count : 0; }

// Writes to out only when there is exactly one such account; with none or several, out is left as
// it was.
int ucUserCountEnabledAdmins(UserAccount *out) {
    Hold h;  // the mutex is recursive: the deletion calls this under its own hold
    if (!h.ok()) return 0;
    int n = 0;
    const UserAccount *last = nullptr;
    for (const UserAccount *p = g_store->head; p; p = p->next) {
        if (p->level == USER_LEVEL_ADMIN && p->status == 0) {
            n++;
            last = p;
        }
    }
    if (n == 1 && out) l_copyOut(last, out);
    return n;
}

int ucUserRename(const char *oldName, const char *newName) {
    if (ucUserNameValid(oldName) != 0 || ucUserNameValid(newName) != 0 || std::strcmp(oldName, newName) == 0)
        return -1;
    Hold h;
    if (!h.ok()) return -1;
    UserAccount *found = nullptr;
    // Goes through the whole list even after the old name is found, because the new name may be
    // taken by a later account. The record is renamed where it stands, so the list is no longer
    // sure to be in name order.
    for (UserAccount *p = g_store->head; p; p = p->next) {
        if (std::strcmp(p->name, newName) == 0) return -1;
        if (std::strcmp(p->name, oldName) == 0) found = p;
    }
    if (!found) return -1;
    // Clearing the field removes the rest of a longer old name and supplies the end mark, which
    // the copy below does not bring.
    std::memset(found->name, 0, sizeof found->name);
    std::memcpy(found->name, newName, std::strlen(newName));
    return 0;
}

// Accepts 1 to kUserNameMax letters, digits or underscores. The ranges are written out, so the
// result does not depend on the locale, and bytes above 127 are refused.
int ucUserNameValid(const char *text) {
    if (!text) return -1;
    size_t n = std::strlen(text);
    if (n < 1 || n > kUserNameMax) return -1;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return -1;
    }
    return 0;
}

int ucUserNameCompare(const char *a, const char *b) {
    int r = std::strcmp(a, b);  // compares as unsigned bytes; a prefix sorts first
    // strcmp promises only the sign of its result, so it is brought to -1, 0 or 1.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

namespace ucUser_test {
void drop() {
    // The mutex itself stays, so ucUserInit can build a new store afterwards.
    Hold h;
    pal_free(g_store);
    g_store = nullptr;
}
}  // namespace ucUser_test
