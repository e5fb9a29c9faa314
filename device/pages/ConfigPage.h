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

protected:
    template <class T> static T Decode(const std::vector<uint8_t>& block)
    {
        return block.size() >= orv::codec::WireSize<T>() ? orv::codec::Decode<T>(block.data()) : T{};
    }
    template <class T> static std::vector<uint8_t> Encode(const T& block) { return orv::codec::Encode(block); }
};

// The window's services that pages call.
using UpgradeStart = std::function<void(const std::string& path)>;
using DeviceCommand = std::function<void(int code)>;
