// The length check and the account converters of CRedundance.
#include "store/Redundance.h"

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
