/*
 * Lists the host's IPv4 addresses, checks dotted address text, and reads the terminal account from
 * an ini file whose mode it can tighten. The default centre address is worked out anew on each
 * call, so it follows the interfaces as they are then. The functions share no state in memory; the
 * account and the mode change meet only in the file's path.
 */
#include "device/LocalAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/win/IniFile.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"

std::vector<std::string> LocalIPv4Addresses()
{
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs may give an entry without an address, so the null test must come before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

std::string DefaultCentreAddress()
{
    const std::vector<std::string> all = LocalIPv4Addresses();
    return all.empty() ? std::string("127.0.0.1") : all.front();
}

bool IsValidIPv4(const char* text)
{
    if (!text) return false;
    int parts = 0;
    const char* p = text;
    while (true) {
        int digits = 0, value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            // A fourth digit ends the parse, so value cannot overflow however long the text is.
            // Leading zeros pass: "010" counts as 10.
            if (++digits > 3) return false;
            ++p;
        }
        if (digits == 0 || value > 255) return false;
        ++parts;
        if (*p == '\0') return parts == 4;
        // "1.2.3.4." fails here at its last dot, while "1..2" fails above on a part without
        // digits.
        if (*p != '.' || parts == 4) return false;
        ++p;
    }
}

TerminalAccount PlatformTerminalAccount()
{
    const std::string file = plat::ProgramPath("Config/Platform.ini");
    return {plat::GetProfileString(file, "TERMINAL ACCOUNT", "User", "kelvo", 32),
            plat::GetProfileString(file, "TERMINAL ACCOUNT", "Password", "kelvo", 32)};
}

void KeepPlatformIniPrivate()
{
    const std::string file = plat::ProgramPath("Config/Platform.ini");
    // O_NONBLOCK keeps the open from waiting on a FIFO. The check and the mode change both use
    // this descriptor, so they act on the same file even if the path is replaced meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Mode 0640 leaves 040 under the mask and is changed; 0600 and 0400 leave 0 and stay.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        const unsigned mode = st.st_mode & 07777;
        if (::fchmod(fd, 0600) == 0)
            plat::Log("%s was mode %04o, open to others; made 0600", file.c_str(), mode);
        else
            plat::Log("%s is mode %04o, open to others, and could not be made 0600: %s", file.c_str(), mode,
                      std::strerror(errno));
    }
    ::close(fd);
}
