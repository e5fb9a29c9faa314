#include "records/StoreFailureTip.h"

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Window.h"
#include "ui/MessageBoxes.h"

std::string StoreFailureText(const std::string& file, const std::string& message)
{
    return GetLangText("Pass records or snapshots were not stored", "TIPS") + " (" + ToAnsi(file) + ": " +
           ToAnsi(message) + ")";
}

void ShowStoreFailure(const std::string& file, const std::string& message)
{
    CMessageInfoBox box;
    box.SetText(StoreFailureText(file, message).c_str());
    plat::DoModal(&box);
}
