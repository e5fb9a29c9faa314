#pragma once
// The about box: the program icon, the product name with its version, and an OK button.
#include "platform/win/Window.h"

class CAboutDlg : public plat::Window {
public:
    enum { IDD = 100 };
    enum { IDC_OK = plat::IDOK };
    explicit CAboutDlg(QWidget* owner);

    void OnInitDialog() override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;

private:
    QWidget* m_owner;
};
