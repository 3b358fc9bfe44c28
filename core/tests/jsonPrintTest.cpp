/*
 * Checks that httpJsonPrint writes a cJSON tree as exactly the text cJSON_Print gives for it and
 * leaves the tree to its caller. The handler has no parameter for a tree, so a test parks one in
 * g_tree, runs the handler by name through zux_test_call and compares the captured output. The
 * handler must be registered before that call, and the test deletes the tree itself.
 */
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
    // With the pointer cleared the same handler passes null on, which must print nothing.
    g_tree = nullptr;
    r = zux_test_call(ZUX_PROCESS_DAEMON, "test_printTree");
    EXPECT_EQ(r.output, "");
    httpJsonPrint(nullptr, nullptr);
}

TEST(HttpJsonPrint, TextIsCJsonsOwnForEveryKindOfValue) {
    zux_function_register(1, "test_printTree", printTree);
    const char *docs[] = {
        R"({"a":0,"b":-1,"c":2147483647,"d":-2147483648,"e":3000000000,"f":-3e12,"g":0.1,"h":1e-300,)"
        R"("i":123456.789,"j":0.30000000000000004,"k":-0.0,"l":1.5e300})",
        R"({"s":"q\"b\\s\/\b\f\n\r\t\u0001\u001f\u007f é","e":"","t":true,"f":false,"n":null})",
        R"({"list":[1,[2,[]],{},{"x":[{"y":{"z":[]}}]}],"empty":{},"deep":{"a":{"b":{"c":[1,2]}}}})",
        R"([])",
        R"([{"a":1},{"b":2}])",
    };
    for (const char *doc : docs) {
        g_tree = cJSON_Parse(doc);
        ASSERT_NE(g_tree, nullptr) << doc;
        char *want = cJSON_Print(g_tree);
        EXPECT_EQ(zux_test_call(ZUX_PROCESS_DAEMON, "test_printTree").output, want) << doc;
        // cJSON_Print hands its buffer to the caller, so it is freed apart from the tree.
        cJSON_free(want);
        cJSON_Delete(g_tree);
    }
    g_tree = cJSON_CreateObject();
    // Raw text is copied as it stands: a real array would print as [1, 2], with a space.
    cJSON_AddRawToObject(g_tree, "raw", "[1,2]");
    EXPECT_EQ(zux_test_call(ZUX_PROCESS_DAEMON, "test_printTree").output, "{\n\t\"raw\":\t[1,2]\n}");
    cJSON_Delete(g_tree);
    g_tree = nullptr;
}

}  // namespace
