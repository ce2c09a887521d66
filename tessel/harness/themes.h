// The twelve built-in colour themes (theme_table.h) and the step that turns
// a theme into the drawing layer's design record.
#pragma once

#include "tessel/harness/theme_table.h"

// Switches the rounded design look on with the theme's colours. Does nothing
// for null, or when TESSEL_ROUNDED is exactly "0" or "off".
void tsl_apply_design(const TslTheme* theme);
