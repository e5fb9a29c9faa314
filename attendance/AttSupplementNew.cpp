#include "attendance/AttSupplementNew.h"

CAttSupplementNew::CAttSupplementNew() : DateRangePage({0.072, 420, 0.086}) {}
