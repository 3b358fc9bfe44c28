// Radio front ends: CLI with its running-configuration producer, web and
// controller handlers.
#pragma once

int zuxCliRadioInit();
int zuxHttpRadioInit();
int zuxXcsRadioInit();
