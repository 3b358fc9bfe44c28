// Configuration backup and restore over the web: save, download, upload,
// and the check that puts an upload in place of the saved file.
#pragma once
#include <string>

int cfgBackupHttpRegister();

namespace cfgBackup {
// The uploaded file (/tmp/conf/cfg_http_mem.tmp under the configuration's root).
std::string uploadPath();
// 0 when the text may replace the saved configuration: its first line names
// this model, it is text, complete (its last line is "end") and every line
// reads as a command of the grammar. Else a short reason.
int check(const std::string &text, std::string *why);
// Reads the file (up to the upload limit), removes it and, when it passes the
// check, saves it as the configuration of the next start. 0, or -1 with the
// reason (empty when the file held nothing).
int restoreFile(const std::string &path, std::string *why);
// Where a configuration fetched by the CLI waits for its check (its folder made).
std::string fetchPath();
}  // namespace cfgBackup
