// The three pop-ups of the terminal pages, answered as a person would: the centre-link settings
// dialog's block and its checks once "Enable" is ticked, the logon dialog's field filters and its
// messages in order, and the local centre configuration dialog's address list, manual mode and port.
#include <cstring>

#include "device/DeviceCenterLinkControl.h"
#include "device/pages/CenterLinkSettingDlg.h"
#include "device/pages/DeviceLogonDlg.h"
#include "device/pages/SetupLocalConfigDlg.h"
#include "tests/device/PagesFixture.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/PngButton.h"

namespace {

constexpr int kStaysOpen = 99;

class Dialogs : public PagesFixture {
protected:
    // Runs dlg modally: fill acts on it, then OK is pressed. IDOK, or kStaysOpen when OK was refused.
    template <class Dlg>
    int Run(Dlg& dlg, const std::function<void(Dlg&)>& fill)
    {
        onDialog = [&](QWidget* w) {
            if (w != &dlg) return int(plat::IDCANCEL);
            fill(dlg);
            dlg.OnCommand(dlg.Spec().okId, plat::BN_CLICKED);
            return kStaysOpen;
        };
        return plat::DoModal(&dlg);
    }
};

// The stored centre address as the centre-link page reads it for the dialog.
_stCenterLink StoredCentre()
{
    _stCenterLink link{};
    std::string stamp;
    CSetupLocalConfigControl::GetInstance()->ReadCenterLink(link, stamp);
    return link;
}

// A machine with the addresses the test gives it, the dialog on the stored address.
class FixedAddressesDlg : public CSetupLocalConfigDlg {
public:
    explicit FixedAddressesDlg(std::vector<std::string> addresses)
        : CSetupLocalConfigDlg(StoredCentre()), m_fixed(std::move(addresses))
    {
    }
    std::vector<std::string> LocalAddresses() const override { return m_fixed; }
    std::vector<std::string> m_fixed;
};

}  // namespace

TEST_F(Dialogs, CentreLinkSettingsBuildTheBlockAndCheckAnEnabledCentre)
{
    using D = CCenterLinkSettingDlg;
    struct Case {
        const char* what;
        std::vector<int> clicks;
        QString ip, port, account, password;
        const char* message;  // nullptr: OK closes the dialog
        int enable, portValue, snap, verify;
        std::string storedIp, storedAccount;
    } cases[] = {
        {"untouched", {}, "", "", "", "", nullptr, 0, 0, 0, 0, "", ""},
        {"enable twice", {D::IDC_ENABLE, D::IDC_ENABLE}, "", "", "", "", nullptr, 0, 0, 0, 0, "", ""},
        {"not enabled: leading digits of the port", {}, "", "12ab", "", "", nullptr, 0, 12, 0, 0, "", ""},
        {"not enabled: letters only", {D::IDC_UPLOAD_SNAP}, "", "ab", "", "", nullptr, 0, 0, 1, 0, "", ""},
        {"enabled, whole", {D::IDC_ENABLE, D::IDC_UPLOAD_SNAP, D::IDC_UPLOAD_RECORD}, "127.0.0.1", "7777", "gate",
         "p4ss", nullptr, 1, 7777, 1, 1, "127.0.0.1", "gate"},
        {"64 bytes of address: the field keeps 63", {}, QString(64, '1'), "", QString(40, 'a'), "", nullptr, 0, 0, 0,
         0, std::string(63, '1'), std::string(31, 'a')},
        {"enabled, letters in the address", {D::IDC_ENABLE}, "127.0.x.1", "7777", "", "", "Please enter a valid IPv4 address", 0, 0, 0, 0, "", ""},
        {"enabled, no address", {D::IDC_ENABLE}, "", "7777", "", "", "Please enter a valid IPv4 address", 0, 0, 0, 0, "", ""},
        {"enabled, port 0", {D::IDC_ENABLE}, "127.0.0.1", "0", "", "", "The port must be between 1 and 65535", 0, 0, 0, 0, "", ""},
        {"enabled, port 65536", {D::IDC_ENABLE}, "127.0.0.1", "65536", "", "", "The port must be between 1 and 65535", 0, 0, 0, 0, "", ""},
        {"enabled, port 70000", {D::IDC_ENABLE}, "127.0.0.1", "70000", "", "", "The port must be between 1 and 65535", 0, 0, 0, 0, "", ""},
        {"enabled, port with letters", {D::IDC_ENABLE}, "127.0.0.1", "77x", "", "", "The port must be between 1 and 65535", 0, 0, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D dlg;
        const int answer = Run<D>(dlg, [&](D& d) {
            for (int id : c.clicks) emit d.CheckBox(id)->Command(id, 0);
            Type(d.Edit(D::IDC_IP), c.ip);
            Type(d.Edit(D::IDC_PORT), c.port);
            Type(d.Edit(D::IDC_ACCOUNT), c.account);
            Type(d.Edit(D::IDC_PASSWORD), c.password);
            EXPECT_EQ(d.Edit(D::IDC_PASSWORD)->echoMode(), QLineEdit::Password);
        });
        if (c.message) {
            EXPECT_EQ(answer, kStaysOpen);
            EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
            continue;
        }
        ASSERT_EQ(answer, plat::IDOK);
        EXPECT_TRUE(TakeMessages().empty());
        unsigned char bytes[256];
        std::memcpy(bytes, &dlg.m_block, sizeof bytes);
        auto word = [&](int offset) { int v; std::memcpy(&v, bytes + offset, 4); return v; };
        EXPECT_EQ(word(0), c.enable);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 4)), c.storedIp);
        EXPECT_EQ(word(68), c.portValue);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 72)), c.storedAccount);
        EXPECT_EQ(word(136), c.snap);
        EXPECT_EQ(word(140), c.verify);
        for (int i = 144; i < 256; ++i) ASSERT_EQ(bytes[i], 0) << i;
    }
}

TEST_F(Dialogs, LogonAsksForTheFieldsInOrderAndTakesOnlyTheirCharacters)
{
    CDeviceLogonDlg dlg;
    int step = 0;
    onDialog = [&](QWidget* w) {
        if (w != &dlg) return int(plat::IDCANCEL);
        EXPECT_EQ(dlg.Edit(CDeviceLogonDlg::IDC_PASSWORD)->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(dlg.Edit(CDeviceLogonDlg::IDC_IP)->isEnabled());
        // Each press of OK names the first empty field; filling it moves on to the next.
        const struct { int field; QString typed; } steps[] = {
            {CDeviceLogonDlg::IDC_IP, "127.0.9.10"}, {CDeviceLogonDlg::IDC_ACCOUNT, "admin"},
            {CDeviceLogonDlg::IDC_PASSWORD, "pw 1"}};
        for (const auto& s : steps) {
            dlg.OnCommand(CDeviceLogonDlg::IDC_OK, plat::BN_CLICKED);
            Type(dlg.Edit(s.field), s.typed);
            ++step;
        }
        dlg.OnCommand(CDeviceLogonDlg::IDC_OK, plat::BN_CLICKED);
        return kStaysOpen;
    };
    ASSERT_EQ(plat::DoModal(&dlg), plat::IDOK);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"IP cannot be empty", "User name cannot be empty",
                                                         "Password cannot be empty"}));
    EXPECT_EQ(dlg.m_strIP, "127.0.9.10");
    EXPECT_EQ(dlg.m_strAccount, "admin");
    EXPECT_EQ(dlg.m_strPassword, "pw 1");

    // The filters look at the whole text: typed or pasted, a character outside the set never gets in.
    struct Case { int field; QString typed, pasted, kept; } cases[] = {
        {CDeviceLogonDlg::IDC_IP, "12a.3b", "", "12.3"},
        {CDeviceLogonDlg::IDC_IP, "1.2", "x9", "1.2"},
        {CDeviceLogonDlg::IDC_IP, QString(64, '7'), "", QString(63, '7')},
        {CDeviceLogonDlg::IDC_ACCOUNT, QString::fromUtf8("ad\u00e9min\u90e8"), "", "admin"},
        {CDeviceLogonDlg::IDC_ACCOUNT, "", QString::fromUtf8("ok\u00e9"), ""},
        {CDeviceLogonDlg::IDC_PASSWORD, QString(40, 'p'), "", QString(31, 'p')},
    };
    for (const Case& c : cases) {
        CDeviceLogonDlg fresh;
        fresh.EnsureInitialised();
        ColorEdit* edit = fresh.Edit(c.field);
        Type(edit, c.typed);
        Paste(edit, c.pasted);
        EXPECT_EQ(edit->text(), c.kept) << c.typed.toStdString() << " " << c.pasted.toStdString();
    }

    // A preset address is shown, cannot be edited and is read back on OK.
    CDeviceLogonDlg preset;
    preset.m_strIP = "127.0.9.11";
    ASSERT_EQ(Run<CDeviceLogonDlg>(preset, [](CDeviceLogonDlg& d) {
                  EXPECT_FALSE(d.Edit(CDeviceLogonDlg::IDC_IP)->isEnabled());
                  EXPECT_EQ(d.Edit(CDeviceLogonDlg::IDC_IP)->text(), "127.0.9.11");
                  Type(d.Edit(CDeviceLogonDlg::IDC_ACCOUNT), "admin");
                  Type(d.Edit(CDeviceLogonDlg::IDC_PASSWORD), "pw");
              }),
              plat::IDOK);
    EXPECT_EQ(preset.m_strIP, "127.0.9.11");
}

TEST_F(Dialogs, LocalConfigurationOpensOnTheStoredAddressAndChecksIt)
{
    using D = CSetupLocalConfigDlg;
    const std::vector<std::string> two{"192.0.2.10", "192.0.2.11"};
    auto store = [&](const char* ip, int port) {
        _stCenterLink link{};
        std::strcpy(link.szIPAddr, ip);
        link.dwPort = port;
        ASSERT_EQ(Db()->SaveCenterLink(link), 1);
    };
    auto face = [](D& d) { return d.Combo(D::IDC_ADDRESS_LIST)->FaceText().toStdString(); };

    // Nothing stored: empty fields, the list's prompt; OK with a port takes the list's first address.
    {
        FixedAddressesDlg dlg(two);
        ASSERT_EQ(Run<D>(dlg, [&](D& d) {
                      EXPECT_EQ(face(d), "Select an IP address");
                      EXPECT_EQ(d.Edit(D::IDC_PORT)->text(), "");
                      EXPECT_EQ(d.Edit(D::IDC_MANUAL_IP)->text(), "");
                      EXPECT_FALSE(d.ManualInput());
                      Type(d.Edit(D::IDC_PORT), "6666");
                  }),
                  plat::IDOK);
        EXPECT_STREQ(dlg.m_result.szIPAddr, "192.0.2.10");
        EXPECT_EQ(dlg.m_result.dwPort, 6666);
    }
    // The stored address is this machine's second one: picked in the list, its port filled in.
    store("192.0.2.11", 7000);
    {
        FixedAddressesDlg dlg(two);
        ASSERT_EQ(Run<D>(dlg, [&](D& d) {
                      EXPECT_EQ(face(d), "192.0.2.11");
                      EXPECT_EQ(d.Edit(D::IDC_PORT)->text(), "7000");
                      EXPECT_TRUE(d.Edit(D::IDC_MANUAL_IP)->isHidden());
                  }),
                  plat::IDOK);
        EXPECT_STREQ(dlg.m_result.szIPAddr, "192.0.2.11");
        EXPECT_EQ(dlg.m_result.dwPort, 7000);
    }
    // An address that is not this machine's opens in manual mode with it, and stays as it was.
    store("127.0.9.1", 7777);
    {
        FixedAddressesDlg dlg(two);
        ASSERT_EQ(Run<D>(dlg, [&](D& d) {
                      EXPECT_TRUE(d.ManualInput());
                      EXPECT_FALSE(d.Edit(D::IDC_MANUAL_IP)->isHidden());
                      EXPECT_TRUE(d.Combo(D::IDC_ADDRESS_LIST)->isHidden());
                      EXPECT_EQ(d.Edit(D::IDC_MANUAL_IP)->text(), "127.0.9.1");
                      // Switching manual input off and on again keeps what both fields hold.
                      emit d.CheckBox(D::IDC_MANUAL)->Command(D::IDC_MANUAL, 0);
                      d.OnCommand(D::IDC_MANUAL, 0);
                      EXPECT_FALSE(d.Combo(D::IDC_ADDRESS_LIST)->isHidden());
                      emit d.CheckBox(D::IDC_MANUAL)->Command(D::IDC_MANUAL, 0);
                      d.OnCommand(D::IDC_MANUAL, 0);
                      EXPECT_EQ(d.Edit(D::IDC_MANUAL_IP)->text(), "127.0.9.1");
                  }),
                  plat::IDOK);
        EXPECT_STREQ(dlg.m_result.szIPAddr, "127.0.9.1");
        EXPECT_EQ(dlg.m_result.dwPort, 7777);
    }

    // Refusals, each leaving the dialog open.
    struct Case { const char* what; QString ip, port; const char* message; } cases[] = {
        {"no port", "127.0.9.1", "", "IP or port cannot be empty"},
        {"no address", "", "6666", "IP or port cannot be empty"},
        {"port 0", "127.0.9.1", "0", "The port must be between 1 and 65535"},
        {"three parts", "127.0.9", "6666", "Please enter a valid IPv4 address"},
        {"a part above 255", "127.0.9.256", "6666", "Please enter a valid IPv4 address"},
    };
    for (const Case& c : cases) {
        FixedAddressesDlg dlg(two);
        EXPECT_EQ(Run<D>(dlg, [&](D& d) {
                      d.Edit(D::IDC_MANUAL_IP)->clear();
                      d.Edit(D::IDC_PORT)->clear();
                      Type(d.Edit(D::IDC_MANUAL_IP), c.ip);
                      Type(d.Edit(D::IDC_PORT), c.port);
                  }),
                  kStaysOpen)
            << c.what;
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message}) << c.what;
    }

    // The port field: digits only, a number above 65535 becomes 65535 as it is typed.
    struct Port { QString typed, kept; } ports[] = {{"70000", "65535"}, {"65535", "65535"}, {"8a0", "80"}, {"0", "0"}};
    for (const Port& p : ports) {
        FixedAddressesDlg dlg(two);
        dlg.EnsureInitialised();
        dlg.Edit(D::IDC_PORT)->clear();
        Type(dlg.Edit(D::IDC_PORT), p.typed);
        EXPECT_EQ(dlg.Edit(D::IDC_PORT)->text(), p.kept) << p.typed.toStdString();
    }
    // The manual address takes digits and dots, at most 31 of them.
    FixedAddressesDlg manual(two);
    manual.EnsureInitialised();
    manual.Edit(D::IDC_MANUAL_IP)->clear();
    Type(manual.Edit(D::IDC_MANUAL_IP), "1o.2" + QString(40, '3'));
    EXPECT_EQ(manual.Edit(D::IDC_MANUAL_IP)->text(), "1.2" + QString(28, '3'));

    // The drop-down shows the addresses, six rows at most.
    for (auto [count, height] : {std::pair{8, 120}, std::pair{2, 40}}) {
        std::vector<std::string> many;
        for (int i = 0; i < count; ++i) many.push_back("192.0.2." + std::to_string(20 + i));
        FixedAddressesDlg dlg(many);
        dlg.EnsureInitialised();
        EXPECT_EQ(dlg.Combo(D::IDC_ADDRESS_LIST)->ListHeight(), height) << count;
        EXPECT_EQ(dlg.Combo(D::IDC_ADDRESS_LIST)->GetCount(), count);
    }
}
