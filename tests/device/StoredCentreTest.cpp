// The device pages' editor of a stored record (tests/common/StoredEditors.h): the centre-link page's
// local configuration dialog over the platform's centre address, against another writer. Its write
// runs on the page's worker after the dialog closed; a stored address restarts the terminal link on
// it (on this test's own loopback block).
#include "common/StoredEditors.h"
#include "common/TestNet.h"
#include "device/pages/DeviceCenterLinkDlg.h"
#include "device/pages/SetupLocalConfigDlg.h"
#include "tests/device/PagesFixture.h"
#include "ui/widgets/MyButton.h"

namespace {

using stored::Opening;

// Supplies the shared stored-record tests with the SQL and expected values of this one record, and
// drives the dialog in Edit. The first address and port are seeded. The other writer changes the
// address alone to the second one and the edit types the second port alone, so Written can come
// out right only when both changes are kept.
class CentreRow final : public stored::EditorRow {
public:
    CentreRow(CDeviceCenterLinkDlg& page, std::function<int(QWidget*)>& onDialog) : page_(page), onDialog_(onDialog)
    {
        const testnet::TestNet& net = testnet::Get();
        ip1_ = net.Ip(1), ip2_ = net.Ip(2);
        port1_ = std::to_string(net.Port(ip1_)), port2_ = std::to_string(net.Port(ip2_));
    }
    const char* Name() const override { return "CSetupLocalConfigDlg"; }
    std::string File() const override { return CDataBaseOperation::DataFolder() + "/CenterLinkEx.db"; }
    std::string Table() const override { return "CenterLinkTable"; }
    std::string Seed() const override
    {
        // The stored port carries " tcp" after the number while Seeded expects the dialog to show
        // the bare number. Writing the shown text back on an unedited OK would therefore lose
        // bytes, and the test would see it.
        return "INSERT INTO CenterLinkTable(szIPAddr, dwPort) VALUES('" + ip1_ + "', '" + port1_ + " tcp')";
    }
    std::string Change() const override { return "UPDATE CenterLinkTable SET szIPAddr = '" + ip2_ + "'"; }
    std::string Remove() const override { return "DELETE FROM CenterLinkTable"; }
    std::string Bytes() const override
    {
        // quote() keeps the storage type visible: a text port comes out in quotes, a numeric one
        // bare, so the seeded port and a rewritten one differ even for the same number.
        return "SELECT group_concat(quote(szIPAddr) || '|' || quote(dwPort) || '|' || dwbDelete, ';') FROM CenterLinkTable";
    }
    std::string Written() const override { return "'" + ip2_ + "'|" + port2_ + "|0"; }
    Opening Seeded() const override { return {ip1_, port1_}; }  // address, port
    Opening ChangedAndEdited() const override { return {ip2_, port2_}; }
    void Edit(bool typeEdit, const std::function<void()>& meanwhile) override
    {
        using D = CSetupLocalConfigDlg;
        // The handler captures this call's arguments by reference, so it must not outlive Edit; it
        // is emptied before the return.
        onDialog_ = [&, typeEdit](QWidget* w) {
            auto* d = dynamic_cast<D*>(w);
            if (!d) return int(plat::IDCANCEL);
            Opened({d->Edit(D::IDC_MANUAL_IP)->text().toStdString(), d->Edit(D::IDC_PORT)->text().toStdString()});
            // The typing and the other writer's step belong to the first opening. If the dialog
            // opens again, its fields are recorded and it is confirmed as it stands.
            if (openings.size() == 1) {
                if (typeEdit) {
                    d->Edit(D::IDC_PORT)->clear();
                    Type(d->Edit(D::IDC_PORT), QString::fromStdString(port2_));
                }
                // Runs after the typing and before the OK, so the record changes between the
                // dialog's reading of it and its write.
                if (meanwhile) meanwhile();
            }
            d->OnCommand(D::IDC_OK, plat::BN_CLICKED);
            return int(plat::IDCANCEL);
        };
        page_.Button(CDeviceCenterLinkDlg::IDC_CENTRE_SETTINGS)->click();
        EXPECT_TRUE(PumpUntilSettled([] { return plat::LiveWorkers() == 0; }));  // the write and the link's restart
        onDialog_ = {};
    }

private:
    CDeviceCenterLinkDlg& page_;
    // Both references point at what the fixture holds, so a row must not be used after its
    // fixture.
    std::function<int(QWidget*)>& onDialog_;
    std::string ip1_, ip2_, port1_, port2_;
};

class StoredCentre : public PagesFixture {
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        control->SetRestartDelayMs(0);
        rows.push_back(std::make_unique<CentreRow>(*Shown<CDeviceCenterLinkDlg>(), onDialog));
    }
    stored::Rows rows;
    // Messages from before the seeding are dropped, so that told judges what the case itself
    // brought up.
    stored::Table table{.seed = [this](stored::EditorRow&) { messages.clear(); },
                        .told = [this] { return stored::ToldOfStored(messages); }};
};

TEST_F(StoredCentre, AnOKWithoutAnEditKeepsEveryStoredByte) { table.AnOKWithoutAnEditKeepsEveryStoredByte(rows); }
TEST_F(StoredCentre, AnEditorOpensOnAChangeMadeBeforeIt) { table.AnEditorOpensOnAChangeMadeBeforeIt(rows); }
TEST_F(StoredCentre, AChangeMadeWhileTheEditorIsOpenIsToldAndHerEditKept)
{
    table.AChangeMadeWhileTheEditorIsOpenIsToldAndHerEditKept(rows);
}
TEST_F(StoredCentre, ARecordDeletedWhileTheEditorIsOpenIsToldAndNothingWritten)
{
    table.ARecordDeletedWhileTheEditorIsOpenIsToldAndNothingWritten(rows);
}

}  // namespace
