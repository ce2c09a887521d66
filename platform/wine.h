// Whether the Windows build runs under wine, where some of the system's
// calls are missing or behave otherwise than on Windows (Windows only).
#pragma once

bool tsl_under_wine();
