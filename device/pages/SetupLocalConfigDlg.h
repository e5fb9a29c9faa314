#pragma once
// The local centre configuration dialog: the platform's own centre address, the IP and port on which
// the terminal link listens. The IP is picked from this machine's IPv4 addresses or, with "Manual
// input" ticked, typed (digits and dots, at most 31 bytes); the port is typed (digits; a number above
// 65535 becomes 65535 at once). It opens on the stored address it is given (the centre-link page reads
// it as stored when the dialog opens): picked in the list when it is one of this machine's addresses,
// else in manual mode with it filled in. OK asks for an address and a port (the IPv4 form and a port
// from 1 to 65535). The dialog stores nothing: the centre-link page does.
#include <string>
#include <vector>

#include "store/DataBaseOperation.h"
#include "ui/EditorFrame.h"

class CSetupLocalConfigDlg : public ui::EditorFrame {
public:
    enum {
        IDD = 206,
        IDC_ADDRESS_LIST = 1002,
        IDC_CLOSE = 1013,
        IDC_CANCEL = 1014,
        IDC_OK = 1015,
        IDC_MANUAL_IP = 9061,
        IDC_PORT = 9062,
        IDC_MANUAL = 301001,
    };
    // stored: the address as stored (empty: none).
    explicit CSetupLocalConfigDlg(const _stCenterLink& stored = {});

    _stCenterLink m_result{};  // after OK: the address (at most 31 bytes) and the port

    bool ManualInput() const { return Checked(IDC_MANUAL); }
    void OnCommand(int id, int code) override;

protected:
    // This machine's IPv4 addresses, in interface order.
    virtual std::vector<std::string> LocalAddresses() const;
    void InitEditor() override;
    LangKey Check() override;
    SaveJob Collect() override;

private:
    void FillFromStoredAddress();
    void ShowManualInput(bool on);
    std::string ChosenAddress() const;

    std::vector<std::string> m_addresses;
    _stCenterLink m_stored;
};
