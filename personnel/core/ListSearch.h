#pragma once
// The simple searches of the staff and visitor pages: the search chooser's item and the typed text
// (ANSI) are checked and become the condition pair and kind of a list search. Lengths count ANSI
// bytes; a text with a double-byte character has the smaller limit of its field.
#include <string>

#include "personnel/core/PersonListControl.h"
#include "platform/text/Language.h"

namespace personnel {

// The items of the search chooser, in its order. Item 4 is the department on the staff page and
// the person visited on the visitor page.
enum ListSearchItem {
    SEARCH_ALL = 0,
    SEARCH_NAME = 1,
    SEARCH_TELEPHONE = 2,
    SEARCH_ID_NUMBER = 3,
    SEARCH_GROUP_OR_HOST = 4,
    SEARCH_ADVANCED = 5,
};

// Fills search (zeroed first) for an item of the staff list (kinds 0-4) or the visitor list
// (16-20): an empty key when the text passes, else the message (section "TIPS") of the first failed
// check, with search left zeroed. The advanced item with a text in the box searches the whole list.
LangKey BuildListSearch(bool visitors, int item, const std::string& text, PersonSearch& search);

}  // namespace personnel
