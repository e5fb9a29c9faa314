/*
 * Builds three tab buttons and three child pages and shows one page at a time. A tab's command
 * reaches OnCommand, which turns its id into an index for ShowTab; OnSize places buttons and pages
 * from fractions of the window size. The rules and parameter pages pass their saved rows on
 * through m_services.
 */
#include "system/SystemParamDlg.h"

#include <QPainter>

#include "platform/text/Language.h"
#include "platform/win/Pictures.h"
#include "system/SPDataSynchronization.h"
#include "system/SPFirstPageUpdate.h"
#include "system/SPSysParam.h"
#include "ui/MyDialog.h"
#include "ui/widgets/MyButton.h"

namespace {
const QColor kBody(19, 60, 91);
}  // namespace

CSystemParamDlg::CSystemParamDlg() = default;

// The body runs before the window's own members are destroyed, so m_services still exists while
// the pages go.
CSystemParamDlg::~CSystemParamDlg()
{
    // The children go with the window; their save functions point at it.
    for (plat::Window* page : {static_cast<plat::Window*>(m_pRules), static_cast<plat::Window*>(m_pSync),
                               static_cast<plat::Window*>(m_pParam)})
        delete page;
}

void CSystemParamDlg::OnInitDialog()
{
    const LangKey captions[3] = {LANG_KEY("First page update", "MNGPF PARAM"),
                                 LANG_KEY("Data synchronization", "MNGPF PARAM"), LANG_KEY("System param", "MNGPF PARAM")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new CMyButton(this);
        // The tab ids have to be consecutive and in the order of captions and Page, because
        // OnCommand gets the index by subtracting IDC_TAB_RULES.
        Bind(IDC_TAB_RULES + i, b);  // the button sends its own command
        InitPageButton(b, GetLangText(captions[i]).c_str(), 16, 629, true, 1.5);
        m_tabs[size_t(i)] = b;
    }
    m_tabs[0]->SetActiveLook(true);

    m_pRules = new CSPFirstPageUpdate;
    m_pRules->Create(this);
    m_pRules->show();
    m_pSync = new CSPDataSynchronization;
    m_pSync->Create(this);
    m_pParam = new CSPSysParam;
    m_pParam->Create(this);

    m_pRules->SetApplyFunction([this](const _stFPUpdate& rules) {
        // Looked up at the time of the call, so a service set after the pages were built is used
        // too, and one that is not set is skipped.
        if (m_services.applyRules) m_services.applyRules(rules);
    });
    WireSynchronization(*m_pSync);
    m_pParam->SetApplyFunction([this](const _stSysParam& row) {
        if (m_services.applySysParam) m_services.applySysParam(row);
    });
    // OnSize does nothing until the pages exist, so a size the window already has must be applied
    // here.
    if (width() > 0 && height() > 0) OnSize(width(), height());
}

plat::Window* CSystemParamDlg::Page(int index) const
{
    switch (index) {
    case 0: return m_pRules;
    case 1: return m_pSync;
    case 2: return m_pParam;
    default: return nullptr;
    }
}

void CSystemParamDlg::ShowTab(int index)
{
    if (index < 0 || index > 2 || !m_pRules) return;
    for (int i = 0; i < 3; ++i) {
        // All three are hidden first, so the previous page needs no tracking and choosing the
        // current tab again works as well.
        Page(i)->hide();
        m_tabs[size_t(i)]->SetActiveLook(false);
    }
    m_nCurrent = index;
    Page(index)->show();
    m_tabs[size_t(index)]->SetActiveLook(true);
}

void CSystemParamDlg::OnCommand(int id, int)
{
    if (id >= IDC_TAB_RULES && id <= IDC_TAB_PARAM) ShowTab(id - IDC_TAB_RULES);
}

void CSystemParamDlg::OnSize(int w, int h)
{
    if (!m_pRules) return;
    // Example: a window of 1000 by 1000 puts the tabs at about y 57, 97 px apart from x 72, and
    // the pages at about (72, 101) with a size of 850 by 749.
    const int x = plat::Trunc(0.072 * w), y = plat::Trunc(0.086 * h - 29);
    for (int i = 0; i < 3; ++i) m_tabs[size_t(i)]->MoveTo(x + 97 * i, y);
    for (int i = 0; i < 3; ++i) Page(i)->MoveWindow(x, plat::Trunc(0.101 * h), plat::Trunc(0.85 * w), plat::Trunc(0.749 * h));
}

void CSystemParamDlg::OnPaint(QPainter& p)
{
    // Painted first so that the window still has its body colour when the picture cannot be
    // loaded.
    p.fillRect(rect(), kBody);
    const QImage background = plat::Bitmap(727);
    if (!background.isNull()) p.drawImage(rect(), background);
}
