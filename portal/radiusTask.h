// RADIUS client task.
#pragma once

int radius_task_init();
