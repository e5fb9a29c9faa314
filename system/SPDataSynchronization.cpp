#include "system/SPDataSynchronization.h"

CSPDataSynchronization::CSPDataSynchronization() = default;

void WireSynchronization(CSPDataSynchronization& page)
{
    (void)page;
}
