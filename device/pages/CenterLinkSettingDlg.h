#pragma once
// The centre-link settings dialog: one centre-connection block for terminals (report to a centre or
// not, its address and port, the account and password used there, whether snapshots and pass records
// are uploaded), built on OK for the LAN terminal page to push. It always starts empty and talks to
// no terminal. The address takes at most 63 bytes, account and password 31 each (the password is
// masked); with "Enable" ticked, OK asks for a valid IPv4 address and a port from 1 to 65535, since
// the block goes to many terminals at once.
#include "platform/orvantis/OrvantisTypes.h"
#include "ui/EditorFrame.h"

class CCenterLinkSettingDlg : public ui::EditorFrame {
public:
    enum {
        IDD = 676,
        IDC_OK = 1014,
        IDC_CLOSE = 1013,
        IDC_IP = 9061,
        IDC_PORT = 9062,
        IDC_ACCOUNT = 9063,
        IDC_PASSWORD = 9064,
        IDC_ENABLE = 301181,
        IDC_UPLOAD_SNAP = 301182,
        IDC_UPLOAD_RECORD = 301183,
    };
    CCenterLinkSettingDlg();

    _stCenterParam m_block{};  // the 256-byte block, after OK

    // A port text read as a decimal number: leading white space and one sign skipped, reading stops at
    // the first other character, no digit gives 0.
    static int PortOfText(const std::string& text);

protected:
    LangKey Check() override;
    SaveJob Collect() override;
};
