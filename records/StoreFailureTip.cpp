/*
 * Builds the message for refused terminal records in the operator's language and shows it in a
 * modal box.
 */
#include "records/StoreFailureTip.h"

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Window.h"
#include "ui/MessageBoxes.h"

std::string StoreFailureText(const std::string& file, const std::string& message, store::RefusedEvents refused)
{
    // Any value other than Passes or Snapshots gets the text that names both.
    const LangKey what = refused == store::RefusedEvents::Passes      ? LANG_KEY("Pass records were not stored", "TIPS")
                         : refused == store::RefusedEvents::Snapshots ? LANG_KEY("Snapshots were not stored", "TIPS")
                                                                      : LANG_KEY("Pass records or snapshots were not stored", "TIPS");
    // Reads like: Snapshots were not stored (snap.db: disk full).
    return GetLangText(what) + " (" + ToAnsi(file) + ": " + ToAnsi(message) + ")";
}

void ShowStoreFailure(const std::string& file, const std::string& message, store::RefusedEvents refused)
{
    CMessageInfoBox box;
    box.SetText(StoreFailureText(file, message, refused).c_str());
    plat::DoModal(&box);
}
