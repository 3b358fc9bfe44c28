#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <string>

#include "core/jsonPrint.h"
#include "engine/engine_host.h"
#include "engine/zux.h"

namespace {

cJSON *g_tree;

int printTree(ZuxEnv *env, ZuxParams *) {
    httpJsonPrint(env, g_tree);
    return 0;
}

TEST(HttpJsonPrint, PrintsFormattedTextAndLeavesTheTree) {
    zux_function_register(1, "test_printTree", printTree);
    g_tree = cJSON_CreateObject();
    cJSON_AddStringToObject(g_tree, "name", "ap");
    cJSON_AddNumberToObject(g_tree, "port", 80);
    auto r = zux_test_call(ZUX_PROCESS_DAEMON, "test_printTree");
    EXPECT_EQ(r.output, "{\n\t\"name\":\t\"ap\",\n\t\"port\":\t80\n}");
    // Still the caller's: usable, then deleted here (ASan sees a double free).
    EXPECT_STREQ(cJSON_GetObjectItem(g_tree, "name")->valuestring, "ap");
    cJSON_Delete(g_tree);
    g_tree = nullptr;
    r = zux_test_call(ZUX_PROCESS_DAEMON, "test_printTree");
    EXPECT_EQ(r.output, "");
    httpJsonPrint(nullptr, nullptr);
}

}  // namespace
