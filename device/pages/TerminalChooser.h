#pragma once
// A page's terminal chooser kept in step with its controller's copy of the known terminals
// (device::KnownTerminals): a reset empties it down to its "All" item, each name announced is appended;
// opened, it shows its rows up to the rows its page gave it or, given none, up to three. The announcements come on any thread; each is
// posted, in order, to the UI thread and applied while the page lives. UI thread; the page takes the
// callbacks back (terminals.SetCallbacks({}, {}, {})) before it goes.
#include "device/KnownTerminals.h"
#include "platform/text/Language.h"

class CComboboxEx;
class QWidget;

namespace device {

void FollowKnownTerminals(QWidget* page, CComboboxEx* chooser, KnownTerminals& terminals, LangKey allItem);

}  // namespace device
