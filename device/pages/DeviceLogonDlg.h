#pragma once
// The terminal logon dialog: the address, account and password of one terminal, before the platform
// logs on to it and opens its configuration window. A preset address (a terminal picked from a list)
// is shown and cannot be edited. The fields take digits and dots (address) and the printable ASCII
// bytes (account, password; the password is masked); OK reports the first empty field, in the order
// address, account, password. The dialog itself logs on to nothing.
#include <string>

#include "ui/EditorFrame.h"

class CDeviceLogonDlg : public ui::EditorFrame {
public:
    enum { IDD = 239, IDC_IP = 9061, IDC_ACCOUNT = 9062, IDC_PASSWORD = 9063, IDC_OK = 1013, IDC_CLOSE = 1014 };
    CDeviceLogonDlg();

    std::string m_strIP;        // set before the run to preset the address; the entered one after OK
    std::string m_strAccount;   // after OK
    std::string m_strPassword;  // after OK

protected:
    void InitEditor() override;
    SaveJob Collect() override;
};
