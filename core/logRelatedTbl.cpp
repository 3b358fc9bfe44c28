// The English log text table the log service reads by symbol.
#include "core/logCodes.h"
#include "pal/syslog.h"

extern "C" constexpr LogRelatedEntry logRelatedTbl_en[LOG_TABLE_RECORDS] = {
#define LOG_REC(code, name, text) {code, text},
#include "core/logTable.inc"
#undef LOG_REC
    {LOG_TABLE_END, ""},
};
static_assert(sizeof(logRelatedTbl_en) == 67760);
static_assert(logRelatedTbl_en[LOG_TABLE_RECORDS - 1].code == LOG_TABLE_END);

int logRelatedTblCount() {
    return LOG_TABLE_RECORDS;
}
