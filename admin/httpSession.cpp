#include "admin/httpSession.h"

void httpSessionInit() {}
