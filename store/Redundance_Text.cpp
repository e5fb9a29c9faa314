// The length check, the account converters and the date step of CRedundance.
#include "store/Redundance.h"

#include "platform/win/Calendar.h"

// Returns 1 for an acceptable text and 0 for a refused one. A refusal is logged only when logType
// is above 0, and a null logText is then logged as an empty text.
int CRedundance::CheckTextLength(const char* text, int maxPlain, int maxDoubleByte, int refuseEmpty,
                                 const char* logText, int logType)
{
    if (TextLengthAcceptable(text, maxPlain, maxDoubleByte, refuseEmpty != 0)) return 1;
    if (logType > 0) WriteSystemLogText(logText ? logText : "", logType, 0, 1);
    return 0;
}

void CRedundance::AccountToUTF8(_stAccountInfo& account)
{
    FieldToUTF8(account.szName, sizeof(account.szName));
    FieldToUTF8(account.szAccount, sizeof(account.szAccount));
    FieldToUTF8(account.szPassword, sizeof(account.szPassword));
}

void CRedundance::AccountFromUTF8(_stAccountInfo& account)
{
    FieldFromUTF8(account.szName, sizeof(account.szName));
    FieldFromUTF8(account.szAccount, sizeof(account.szAccount));
    FieldFromUTF8(account.szPassword, sizeof(account.szPassword));
}

// Mind the parameter order: day, year, month. The date is changed in place, and the result is 1 on
// both paths.
int CRedundance::AddOneDay(int& day, int& year, int& month)
{
    if (month < 1 || month > 12) return 1;
    // The year decides February: 28 February 2024 becomes the 29th, while 31 December 2023 rolls
    // over to 1 January 2024.
    if (day < plat::DaysInMonth(year, month)) {
        ++day;
    } else {
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return 1;
}
