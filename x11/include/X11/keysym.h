/* keysym.h - keysym values; see keysymdef.h. */
#ifndef TSLX_KEYSYM_H
#define TSLX_KEYSYM_H

#include <X11/keysymdef.h>

#endif /* TSLX_KEYSYM_H */
