#pragma once
// CConfigPage: what the terminal configuration window asks of each of its ten pages. A page is a
// settings page (ui::FormPage) over its form (device/ParamForms.h): OnRead shows what a read brought,
// OnSave builds what Save sends. Both run on the UI thread; the window's request queue does the rest.
#include <functional>
#include <string>

#include "device/DeviceConfigMngControl.h"
#include "platform/orvantis/OrvantisCodec.h"
#include "ui/FormPage.h"

class CConfigPage : public ui::FormPage {
public:
    using FormPage::FormPage;

    // A read of this page came back (read.result 1; the time page also with zeros after a failure).
    virtual void OnRead(const devcfg::ReadOutcome& read) {}
    // Fills the save from the page; false when nothing is to be sent (the page has told the operator
    // why, or it has nothing to send).
    virtual bool OnSave(devcfg::SaveRequest& save) = 0;
    // The outcome of this page's save came (not one that found the session ended).
    virtual void OnSaved(const devcfg::SaveOutcome& save) {}

protected:
    template <class T> static T Decode(const std::vector<uint8_t>& block)
    {
        return block.size() >= orv::codec::WireSize<T>() ? orv::codec::Decode<T>(block.data()) : T{};
    }
    template <class T> static std::vector<uint8_t> Encode(const T& block) { return orv::codec::Encode(block); }
};

// A page over one block and its form: a read shows the block (FillControls), Save sends the block
// the controls give (ReadControls; a result other than 1 means the page refused its input and told
// the operator why). By default both go through the form and the controls bound to it.
template <class Block, class Form>
class CBlockPage : public CConfigPage {
public:
    using CConfigPage::CConfigPage;
    Form m_form;

    virtual void FillControls(const Block& block)
    {
        if constexpr (requires { m_form.Fill(block); }) m_form.Fill(block);
        ShowControls();
    }
    virtual int ReadControls(Block& block)
    {
        CollectForm();
        m_form.Read(block);
        return 1;
    }
    void OnRead(const devcfg::ReadOutcome& read) override { FillControls(Decode<Block>(read.block)); }
    bool OnSave(devcfg::SaveRequest& save) override
    {
        Block block{};
        if (ReadControls(block) != 1) return false;
        save.block = Encode(block);
        return true;
    }

protected:
    // Shows the form; pages with more than the bound controls show the rest too.
    virtual void ShowControls() { ShowForm(); }
};

// The window's services that pages call.
using UpgradeStart = std::function<void(const std::string& path)>;
using DeviceCommand = std::function<void(int code)>;
