#pragma once
// Platform settings page (page code 802000): three tab buttons over three child pages, of which one
// shows at a time: the home-page statistics rules, the record synchronisation and the system
// parameters. It is also where the child pages meet their services: the rules page and the
// system-parameters page read and store their rows themselves (each a stored record of its form, read
// as the page shows), and once stored this window applies the rules to the home-page statistics and the
// settings row to the pages and the link that follow it; the synchronisation page is wired to its
// controller.
// Reached through TSingleton<CSystemParamDlg>::GetInstance; created once by the main window as a hidden child.
//
// What a saved row is applied to lives in subsystems beside this one: the program installs it
// (SetServices), before or after the page is built. Without services a save only stores.
// UI thread only.
#include <array>
#include <functional>

#include "platform/win/Singleton.h"
#include "platform/win/Window.h"
#include "store/DataBaseOperation.h"

class CMyButton;
class CSPDataSynchronization;
class CSPFirstPageUpdate;
class CSPSysParam;

class CSystemParamDlg : public plat::Window, public TSingleton<CSystemParamDlg> {
public:
    enum { IDD = 730, IDC_TAB_RULES = 1013, IDC_TAB_SYNC = 1014, IDC_TAB_PARAM = 1015 };
    struct Services {
        std::function<void(const _stFPUpdate&)> applyRules;    // after the rules were stored
        std::function<void(const _stSysParam&)> applySysParam;  // after the settings row was stored
    };

    CSystemParamDlg();
    ~CSystemParamDlg() override;
    void SetServices(Services services) { m_services = std::move(services); }

    void OnInitDialog() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;

    // Tab 0 rules, 1 synchronisation, 2 system parameters.
    void ShowTab(int index);
    int CurrentTab() const { return m_nCurrent; }
    CSPFirstPageUpdate* RulesPage() const { return m_pRules; }
    CSPDataSynchronization* SyncPage() const { return m_pSync; }
    CSPSysParam* ParamPage() const { return m_pParam; }
    CMyButton* TabButton(int index) const { return m_tabs[size_t(index)]; }

private:
    plat::Window* Page(int index) const;

    std::array<CMyButton*, 3> m_tabs{};
    CSPFirstPageUpdate* m_pRules = nullptr;
    CSPDataSynchronization* m_pSync = nullptr;
    CSPSysParam* m_pParam = nullptr;
    int m_nCurrent = 0;
    Services m_services;
};
