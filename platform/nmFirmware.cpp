#include "platform/nmFirmware.h"

#include "platform/nmPartition.h"
#include "platform/nmProductInfo.h"

int nm_init() {
    nm_api_init();
    nm_restoreRegion();
    return 0;
}
