// JSON replies of the web and controller handlers.
#pragma once

struct ZuxEnv;
struct cJSON;

// Prints the tree as formatted JSON text to the handle. The tree stays the
// caller's, who deletes it; nothing is printed when either is missing.
void httpJsonPrint(ZuxEnv *ptr_env, const cJSON *tree);
