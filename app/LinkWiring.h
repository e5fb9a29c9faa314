#pragma once
// Installs the services of the subsystems above the terminal link into the main controller
// (device/DeviceLinkServices.h): one line per subsystem, each with an object of its own that lives
// for the whole run, and the message that shows the operator a terminal event not stored. Called
// once at start-up, before the link starts.
class COrvantisMngPlateformControl;

void InstallLinkServices(COrvantisMngPlateformControl& control);
