// CLI line settings as the front ends and the CLI engine use them, the
// enable-password check and "service password-encryption".
#pragma once
#include <cstdint>

#include "admin/ucCli.h"
#include "engine/zux.h"

// Results 0 success, 1 failure.
int swCliGetEnablePwd(EnablePwdStruct *out);
int swCliSetEnablePwd(const EnablePwdStruct *in);
int swCliConsoleLinkPwdGet(LinePwdEntry *out, int lineNumber);
int swCliConsoleLinkPwdSet(const LinePwdEntry *in, int lineNumber);
int swCliConsoleLinkModeGet(uint32_t *out, int lineNumber);
int swCliConsoleLinkModeSet(uint32_t mode, int lineNumber);
int swCliConsoleMediaTypeGet(uint32_t *out, int lineNumber);
int swCliConsoleMediaTypeSet(uint32_t type, int lineNumber);
int swCliTelnetLinkPwdGet(LinePwdEntry *out, int lineNumber);
int swCliTelnetLinkModeGet(uint32_t *out, int lineNumber);
int swCliTelnetLinkPwdSet(const LinePwdEntry *in, int startLine, int endLine);
int swCliTelnetLinkModeSet(uint32_t mode, int startLine, int endLine);
int swCliPwdEncryptionEnable();  // 0, or -1 when an encryption or a write fails
int swCliPwdEncryptionDisable();
int swCliPwdEncryptionGet();
int swCliPwdEncryptionSet(int value);

// The engine callbacks (module 19).
int swCliRegister();
int zux_swEnablePwdAuthentication(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int swUserTypeGetByName(ZuxEnv *ptr_env, ZuxParams *ptr_args);
