#pragma once
// The terminal pages and their pop-ups over a main controller of their own (DeviceFixture), with the
// program's English texts, every modal window answered by the test (Answer), and helpers to type into
// fields as a person does (one character at a time, each through the field's checks).
#include <QApplication>

#include <functional>
#include <string>
#include <vector>

#include "common/QtApp.h"
#include "device/AccessInfoMngControl.h"
#include "platform/text/Text.h"
#include "platform/win/Window.h"
#include "tests/device/DeviceFixture.h"
#include "ui/MessageBoxes.h"
#include "ui/UiTestEnv.h"
#include "ui/widgets/ColorEdit.h"

inline void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    for (char32_t c : text.toUcs4()) edit->insert(QString::fromUcs4(&c, 1));
}

inline void Paste(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->insert(text);
}

class PagesFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        TestApp();
        DeviceFixture::SetUp();
        UseEnglishTexts();  // the texts of the build's program folder
        plat::SetProgramFolder(dir.Path());
        control->Services().AddDeviceListFollower(CAccessInfoMngControl::GetInstance());
        plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
    }
    void TearDown() override
    {
        plat::SetModalResponder({});
        Settle();
        control->Services().RemoveDeviceListFollower(CAccessInfoMngControl::GetInstance());
        DeviceFixture::TearDown();
    }
    // Until no worker runs and nothing is posted.
    static void Settle() { EXPECT_TRUE(PumpUntilSettled([] { return plat::LiveWorkers() == 0; })); }
    // A modal window: `onDialog` gets every pop-up but the message boxes, whose texts are kept.
    int Answer(QWidget* w)
    {
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
            messages.push_back(ToUtf8(box->GetText()));
            return plat::IDOK;
        }
        return onDialog ? onDialog(w) : plat::IDCANCEL;
    }
    // Creates a page singleton once, at the size of a 1920 x 1080 screen's page area, and gives it its
    // controller's callbacks (an earlier test's tear-down took them).
    template <class Page>
    static Page* Shown()
    {
        Page* page = TSingleton<Page>::GetInstance();
        if (!page->IsInitialised()) {
            page->Create(nullptr);
            page->resize(1756, 906);
        }
        page->Attach();
        page->show();
        return page;
    }
    std::vector<std::string> TakeMessages() { return std::exchange(messages, {}); }

    std::function<int(QWidget*)> onDialog;
    std::vector<std::string> messages;
};
