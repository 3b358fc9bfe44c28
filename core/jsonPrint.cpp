#include "core/jsonPrint.h"

#include <cjson/cJSON.h>

#include "engine/zux.h"

void httpJsonPrint(ZuxEnv *ptr_env, const cJSON *tree) {
    if (!ptr_env || !tree) return;
    char *text = cJSON_Print(tree);
    if (!text) return;
    zux_print(ptr_env, text);
    cJSON_free(text);
}
