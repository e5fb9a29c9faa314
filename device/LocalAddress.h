#pragma once
// This host's IPv4 addresses and the settings the terminal link shares.
#include <string>
#include <vector>

// The IPv4 addresses of the interfaces that are up, loopback excluded, in interface order.
std::vector<std::string> LocalIPv4Addresses();
// The default centre address: the first of LocalIPv4Addresses, or "127.0.0.1" when there is none.
std::string DefaultCentreAddress();
// A dotted IPv4 text of four decimal numbers 0-255 and nothing else.
bool IsValidIPv4(const char* text);

// The account the platform logs on to terminals with for its own jobs (clock setting, centre push):
// Config/Platform.ini, section "TERMINAL ACCOUNT", keys "User" and "Password"; the terminals' factory
// account when not set. Never logged.
struct TerminalAccount {
    std::string user;
    std::string password;
};
TerminalAccount PlatformTerminalAccount();
// Since Config/Platform.ini holds that password, a file there that others may read or write is made
// 0600 (only a regular file, never through a link), with a diagnostic line naming it and its old
// mode. The platform calls it at its start; a missing file is made private by its first save.
void KeepPlatformIniPrivate();
