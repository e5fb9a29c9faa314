/*
 * Turns a chosen search item and the typed text into a PersonSearch for the staff or the visitor
 * list. BuildListSearch first resets the search to the whole list, then lets the item check the
 * text and copy it into one condition field. The kind is narrowed only once the check has passed,
 * so a refusal leaves a whole-list search behind.
 */
#include "personnel/core/ListSearch.h"

#include "personnel/core/PersonRecord.h"
#include "platform/text/Text.h"

namespace personnel {
namespace {

bool HasDoubleByte(const std::string& text)
{
    // Read as unsigned char, so that bytes from 0x80 up reach the test as 128 to 255 and not as
    // negative values.
    for (unsigned char c : text)
        if (IsAnsiLeadByte(c)) return true;
    return false;
}

bool Fits(const std::string& text, ByteLimits limits)
{
    return TextLengthAcceptable(text.c_str(), limits.plain, limits.doubleByte, false);
}

}  // namespace

LangKey BuildListSearch(bool visitors, int item, const std::string& text, PersonSearch& search)
{
    search = PersonSearch{};
    const int all = visitors ? ST_VISITOR_ALL : ST_PERSON_ALL;
    search.dwSearchType = all;
    if (item == SEARCH_ALL) return {};
    if (text.empty()) return LANG_KEY("Please enter the query criteria", "TIPS");
    _stSearchCondition& cond = search.stSearchCond;
    _stSearchConditionEx& condEx = search.stSearchCondEx;
    LangKey refused{};
    switch (item) {
    case SEARCH_NAME:
        if (!Fits(text, kNameLimits)) refused = LANG_KEY("Name length exceeds maximum character", "TIPS");
        else CopyToField(cond.szName, sizeof cond.szName, text);
        break;
    case SEARCH_TELEPHONE:
        // The character check comes before the length check, so a long text with Chinese
        // characters gets the message about the characters. Eleven digits pass, twelve are
        // refused.
        if (HasDoubleByte(text)) refused = LANG_KEY("Chinese characters in telephone number", "TIPS");
        else if (text.size() > 11) refused = LANG_KEY("Telephone number length exceeds maximum character 11", "TIPS");
        else CopyToField(cond.szTelNum, sizeof cond.szTelNum, text);
        break;
    case SEARCH_ID_NUMBER:
        if (HasDoubleByte(text)) refused = LANG_KEY("Chinese character in ID card number", "TIPS");
        else if (text.size() > 18) refused = LANG_KEY("ID card length exceeds the maximum character of 18", "TIPS");
        else CopyToField(cond.szIDCard, sizeof cond.szIDCard, text);
        break;
    case SEARCH_GROUP_OR_HOST:
        if (visitors) {
            if (!Fits(text, kNameLimits)) refused = LANG_KEY("Visitor length exceeds maximum character", "TIPS");
            else CopyToField(condEx.szOwnerName, sizeof condEx.szOwnerName, text);
        } else {
            if (!Fits(text, kDepartmentLimits)) refused = LANG_KEY("Department length exceeds the maximum character", "TIPS");
            else CopyToField(condEx.szGroupInfo, sizeof condEx.szGroupInfo, text);
        }
        break;
    default: return {};  // the advanced item (its dialog sets its own search): the whole list
    }
    if (!refused.Empty()) {
        search = PersonSearch{};
        search.dwSearchType = all;
        return refused;
    }
    // The kind is the list's base plus the item: a telephone search is 0 + 2 = 2 for staff and 16
    // + 2 = 18 for visitors.
    search.dwSearchType = all + item;
    return {};
}

}  // namespace personnel
