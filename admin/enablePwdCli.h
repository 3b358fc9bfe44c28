// Enable-password, password-encryption and line commands of the CLI.
#pragma once
#include "engine/zux.h"

// Declares the CLI handlers and the function that registers their command patterns. All handlers
// share one signature: results go out through the return value, 0 for success, and messages
// through the environment. enablePwdCliGrammar() must run before the patterns can be matched; it
// attaches these same handlers, several of them to more than one command.
int zux_cli_EnablePassword(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_NoEnablePassword(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_passwdEncrypt(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_noPasswdEncrypt(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_ConsoleLinkPassword(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_ConsoleLoginMode(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_TelnetLinkPassword(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_TelnetLinkPassword7(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_NoTelnetLinkPassword(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_TelnetLoginMode(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_checkConsole(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_checkVtyParam(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_noLineVty(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_helpEndLineNumber(ZuxEnv *ptr_env, ZuxParams *ptr_args);
// The command patterns (the line blocks among them).
int enablePwdCliGrammar();
