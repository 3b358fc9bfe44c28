// CLI line settings store.
#pragma once

int ucCliInit();
