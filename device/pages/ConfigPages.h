#pragma once
// The ten parameter pages of the terminal configuration window, in page order. Each is a settings
// page over its form (device/ParamForms.h): FillControls shows a block read from the terminal,
// ReadControls builds the block Save sends. Control ids are the pages' own (combos 1074.., fields
// 9061.., boxes 3010xx..), so tests drive them by id.
#include <array>
#include <string>

#include "device/ParamForms.h"
#include "device/pages/ConfigPage.h"

class TimeBox;
namespace ui {
class DateBox;
}

// Page 0: door-opening condition (get 16 / set 17).
class CPageVerifyParam : public CBlockPage<_stVerifyParam, devcfg::VerifyForm> {
public:
    enum { IDD = 694, IDC_MASK = 301011, IDC_TEMPERATURE = 301012, IDC_MODE_FIRST = 301013 };
    CPageVerifyParam();
    void FillControls(const _stVerifyParam& block) override;

protected:
    void InitPage() override;
    void OnPicked(int id, int index) override;
    void OnToggled(int id) override;
    void OnButton(int id) override;
    void PaintPage(QPainter& p) override;
    void ShowControls() override;

private:
    void EnableOutputs(int32_t controlInterface);
};

// Page 1: notify sound and screen tips (get 18 / set 19).
class CPageSoundParam : public CBlockPage<_stSoundParam, devcfg::SoundForm> {
public:
    enum { IDD = 695, IDC_SWITCH_FIRST = 301041 };
    CPageSoundParam();

protected:
    void InitPage() override;
};

// Page 2: the terminal's login password (get 20 and set 21 at Save).
class CPageChangePwd : public CConfigPage {
public:
    enum { IDD = 696, IDC_CURRENT = 9061, IDC_NEW = 9062, IDC_AGAIN = 9063 };
    CPageChangePwd();
    bool OnSave(devcfg::SaveRequest& save) override;
};

// Page 3: name, number, version and network settings (get 22 / set 23).
class CPageNetParam : public CBlockPage<_stNetParam, devcfg::NetForm> {
public:
    enum { IDD = 697, IDC_NAME = 9061, IDC_DHCP = 301071 };
    CPageNetParam();
    // 1 with the block filled; 2 after telling the operator why the name is refused.
    int ReadControls(_stNetParam& block) override;

protected:
    void InitPage() override;
};

// Page 4: the centre the terminal reports to (get 28 / set 29).
class CPageCenterParam : public CBlockPage<_stCenterParam, devcfg::CentreForm> {
public:
    enum { IDD = 698, IDC_ENABLE = 301091 };
    CPageCenterParam();

protected:
    void InitPage() override;
};

// Page 5: time zone, NTP or manual timing, the terminal clock (get 24, 26 / set 25, 27).
class CPageNtpParam : public CConfigPage {
public:
    enum { IDD = 699, IDC_NTP = 301111, IDC_MANUAL = 301112, IDC_SYNC = 301113, TIMER_SYNC = 12009 };
    CPageNtpParam();
    void FillControls(const _stDateTime& clock, const _stNtpParam& block);
    int ReadControls(_stNtpParam& block, _stDateTime& clock);
    void OnRead(const devcfg::ReadOutcome& read) override;
    bool OnSave(devcfg::SaveRequest& save) override;
    void OnSaved(const devcfg::SaveOutcome& save) override;
    // The operator's pick of a date (the calendar's).
    void SetSetupDate(int year, int month, int day);
    void ClearTimeSelection();
    TimeBox* Clock() const { return m_pTime; }
    ui::DateBox* Date() const { return m_pDate; }
    devcfg::NtpForm m_form;

protected:
    void InitPage() override;
    void OnToggled(int id) override;
    void OnFieldClicked(int id) override { ClearTimeSelection(); }
    bool OnKey(int key) override;
    void OnTimer(int id) override;
    void PaintPage(QPainter& p) override;

private:
    void ShowMode();
    // The setup date and time become the workstation's (not a time the operator set).
    void ShowLocalTime();
    TimeBox* m_pTime = nullptr;
    ui::DateBox* m_pDate = nullptr;
};

// Page 6: firmware upgrade (no block).
class CPageUpgrade : public CConfigPage {
public:
    enum { IDD = 700, IDC_BROWSE = 1013, IDC_UPGRADE = 1019, IDC_PATH = 9061 };
    CPageUpgrade();
    bool OnSave(devcfg::SaveRequest&) override { return false; }
    // The Upgrade button waits while an upgrade runs.
    void SetUpgrading(bool on);
    UpgradeStart StartCallback;

protected:
    void OnButton(int id) override;

private:
    std::string m_path;  // UTF-8, as the file system names it
    bool m_bChosen = false;
};

// Page 7: factory defaults (command 30).
// Nothing is read for this page.
class CPageDefalt : public CBlockPage<_stFactoryDefaultParam, devcfg::FactoryForm> {
public:
    enum { IDD = 701, IDC_ALL = 301131, IDC_ITEM_FIRST = 301132 };
    CPageDefalt();

protected:
    void OnButton(int id) override;
};

// Page 8: scheduled reboot (get 8 / set 9), Reboot and Shutdown.
// Save puts the day and hour lists into words 0 and 1; set 9 sends the first 40 bytes of the block.
class CPageMaintenance : public CBlockPage<_stAutoMaintainParam, devcfg::MaintenanceForm> {
public:
    enum { IDD = 702, IDC_REBOOT = 1013, IDC_SHUTDOWN = 1014, IDC_HOUR = 1028, IDC_DAY = 1077 };
    CPageMaintenance();
    DeviceCommand CommandCallback;

protected:
    void InitPage() override;
    void OnPicked(int id, int index) override;
    void OnButton(int id) override;
    void ShowControls() override;
};

// Page 9: terminal system parameters (get 5 / set 6).
// A refill keeps the time boxes' part selection.
class CPageSystemParam : public CBlockPage<_stDeviceSystemParam, devcfg::SystemForm> {
public:
    enum { IDD = 703, IDC_HUMAN = 1080, IDC_LED = 1081, IDC_SCREEN = 1082 };
    CPageSystemParam();
    void ClearTimeSelection();
    TimeBox* TimeBoxAt(int i) const { return m_boxes[size_t(i)]; }

protected:
    void InitPage() override;
    void OnPicked(int id, int index) override;
    void OnFieldClicked(int id) override { ClearTimeSelection(); }
    bool OnKey(int key) override;
    void ShowControls() override;

private:
    void ShowEnables();
    std::array<TimeBox*, 4> m_boxes{};
    TimeBox* m_pTyping = nullptr;  // the box whose part was clicked last
};
