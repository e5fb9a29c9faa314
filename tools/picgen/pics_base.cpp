// Pictures shared by every part of the program.
#include "tools/picgen/Registry.h"

// A 1x1 transparent picture: keeps the resource list valid while no other picture exists.
ORV_PICTURE(png, 0, 1, 1) {}
