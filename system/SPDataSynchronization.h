#pragma once
// Synchronisation page: the second child page of the platform settings window. It lists the online
// terminals with their synchronisation watermark and starts and stops a pull of their stored records or
// snapshots through the synchronisation controller, showing its progress per terminal.
#include "platform/win/Window.h"

class CSPDataSynchronization : public plat::Window {
public:
    enum { IDD = 732 };
    CSPDataSynchronization();
};

// Connects the page and the synchronisation controller in both directions: the controller's terminal
// list, progress and finished reports go to the page; the page's refresh, start and stop go to the
// controller. The settings window calls it once, when it builds its child pages.
void WireSynchronization(CSPDataSynchronization& page);
