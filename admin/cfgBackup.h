// Configuration backup and restore over the web.
#pragma once

int cfgBackupHttpRegister();
