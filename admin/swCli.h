// CLI line handlers.
#pragma once

int swCliRegister();
