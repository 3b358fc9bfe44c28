// JSON replies of the web and controller handlers.
#pragma once
#include <memory>

struct ZuxEnv;
struct cJSON;

// Owner of a cJSON tree: the tree goes with its owner.
struct JsonDelete {
    void operator()(cJSON *tree) const;
};
using JsonOwner = std::unique_ptr<cJSON, JsonDelete>;

// Prints the tree as formatted JSON text to the handle. The tree stays the
// caller's, who deletes it; nothing is printed when either is missing.
void httpJsonPrint(ZuxEnv *ptr_env, const cJSON *tree);
