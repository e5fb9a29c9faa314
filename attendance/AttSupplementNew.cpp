#include "attendance/AttSupplementNew.h"

CAttSupplementNew::CAttSupplementNew() = default;
