// The person editor's OK: the person built from the controls, each check in turn; and the card radix.
#include <algorithm>

#include "personnel/PersonInfoWndDlg.h"
#include "platform/text/Text.h"
#include "store/DataBaseOperation.h"
#include "ui/core/FieldCheck.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
using personnel::NumberParse;

_stDate DateOf(const ui::DateBox* box)
{
    return {uint16_t(box->Year()), uint8_t(box->Month()), uint8_t(box->Day())};
}

// The weekday comes from the caller, not from either box: BuildFromFields passes in the one the
// person's window already holds, so it goes through unchanged.
_stDateTime DateTimeOf(const ui::DateBox* date, const ui::TimeBox* time, uint8_t week)
{
    return {uint16_t(date->Year()), uint8_t(date->Month()), uint8_t(date->Day()), week,
            uint8_t(time->Hour()), uint8_t(time->Minute()), uint8_t(time->Second())};
}

// Maps a moment to a number that sorts as the moment does; it is no real count of seconds. Each
// multiplier exceeds its part's highest value (13 over 12 months, 32 over 31 days), so a smaller
// part cannot outweigh a larger one: 31 January gives 1 * 32 + 31 = 63, 1 February 2 * 32 + 1 =
// 65. The LL is needed because the result for a present-day year exceeds 32 bits. The weekday
// takes no part.
long long Stamp(const _stDateTime& t)
{
    return ((((t.wYear * 13LL + t.byMonth) * 32 + t.byDay) * 24 + t.byHour) * 60 + t.byMinute) * 60 + t.bySecond;
}
}  // namespace

// KeepUnchanged must come last, since it overwrites what the build has just written with the
// stored values. The checks still judge the boxes, so an entry the operator never touched can
// refuse the OK as well.
LangKey CPersonInfoWndDlg::BuildPerson()
{
    const LangKey refused = BuildFromFields();
    if (refused.Empty() && m_stPerson.dwID != 0) KeepUnchanged();
    return refused;
}

// Writes straight into m_stPerson and m_stCompanion and stops at the first refusal, whose text is
// the key returned; an empty key means success. Fields ahead of a refusal are already written by
// then, and the next OK writes them again from the controls.
LangKey CPersonInfoWndDlg::BuildFromFields()
{
    _stPersonItem& p = m_stPerson;
    _stPersonExtraItem& x = m_stCompanion;
    // A typed text in ANSI, or the key refusing it: too long or empty (tooLong), or holding a
    // character the records cannot keep.
    auto typed = [this](int id, ui::TextLimits limits, LangKey tooLong, std::string& ansi) -> LangKey {
        // Set on the by-value copy, so it holds for every text that goes through this lambda,
        // whatever limits the caller gave.
        limits.refuseUnmappable = true;
        const ui::TextCheck check = ui::CheckFieldText(Edit(id)->text().toStdString(), limits, &ansi);
        if (check == ui::TextCheck::Ok) return {};
        Edit(id)->setFocus();
        return check == ui::TextCheck::Unmappable ? LANG_KEY("The entry holds characters that cannot be saved", "TIPS")
                                                  : tooLong;
    };

    // Comes before the size test because dwPicSize still describes the former picture while a
    // check runs; the verdict sets it later through HoldPicture or DropPicture.
    if (m_bPictureChecking) return LANG_KEY("Image check running", "TIPS");
    if (p.dwPicSize == 0) return LANG_KEY("Image cannot be empty", "TIPS");

    std::string text;
    const ui::TextLimits name{personnel::kNameLimits.plain, personnel::kNameLimits.doubleByte, true};
    if (LangKey m = typed(IDC_NAME, name, LANG_KEY("Name cannot be empty or length exceeds maximum character", "TIPS"), text);
        !m.Empty())
        return m;
    CopyToField(p.szName, sizeof p.szName, text);

    p.dwPersonType = std::clamp(Combo(IDC_LIST_TYPE)->GetCurSel(), 0, 1);
    const int nation = Combo(IDC_NATION)->GetCurSel();
    // Stored one above the list index, so that 0 can stand for no valid choice: the first entry is
    // stored as 1, a selection of -1 as 0.
    p.dwNation = nation >= 0 && nation < kNationCount ? nation + 1 : 0;
    p.stBirthday = DateOf(Date(IDC_BIRTHDAY));

    // A card number above 0 in the box's radix; a number that does not fit 32 bits (or a negative
    // one) is refused rather than wrapped.
    uint32_t card = 0;
    const std::string cardText = QStringToAnsi(Edit(IDC_CARD)->text());
    const NumberParse read = personnel::ParseCardNumber(cardText, m_nRadix, card);
    if (read == NumberParse::OutOfRange) {
        Edit(IDC_CARD)->setFocus();
        return LANG_KEY("The card number is out of range, please re-enter", "TIPS");
    }
    // A 0, or text that does not read as a number, is not refused; it takes the else branch and
    // marks the person as having no card.
    if (read == NumberParse::Number && card > 0) {
        p.dwMjCardFrom = personnel::kCardTyped;
        p.dwMjCardNo = card;
        x.dwMjCardNoBase = m_nRadix;
        // The text copy is formatted in radix 10 whatever the box shows: FF typed in radix 16
        // gives dwMjCardNo 255 and dwMjCardNoBase 16, with the text made from 255 in decimal.
        CopyToField(p.szRFIDCard, sizeof p.szRFIDCard, personnel::FormatCardNumber(card, 10));
        // Asked only when adding, because in an edit the number found may be the person's own
        // stored one.
        if ((m_nMode == MODE_ADD_STAFF || m_nMode == MODE_ADD_VISITOR) &&
            TSingleton<CDataBaseOperation>::GetInstance()->IsMjCardNoExist(card) == 1)
            return LANG_KEY("MJCard number exist", "TIPS");
    } else {
        p.dwMjCardFrom = personnel::kCardNone;
    }

    if (LangKey m = typed(IDC_ID_NUMBER, {kIdNumberBytes, 0, false}, kIdNumberTooLong, text); !m.Empty()) return m;
    CopyToField(p.szIDCard, sizeof p.szIDCard, text);
    CopyToField(p.szTelNum1, sizeof p.szTelNum1, QStringToAnsi(Edit(IDC_TELEPHONE)->text()));

    if (!IsVisitorMode()) {
        const ui::TextLimits address{personnel::kAddressLimits.plain, personnel::kAddressLimits.doubleByte, false};
        if (LangKey m = typed(IDC_ADDRESS, address, LANG_KEY("Chinese address length exceeds the maximum character 23", "TIPS"), text);
            !m.Empty())
            return m;
        CopyToField(p.szAddress, sizeof p.szAddress, text);
        // Takes both records because the department lives in both: KeepUnchanged puts back szNotes
        // in the one and szGroupInfo in the other.
        personnel::SetDepartment(p, x, QStringToAnsi(Combo(IDC_DEPARTMENT)->FaceText()));
        x.stBoardingDay = DateOf(Date(IDC_ONBOARDING));
        p.bUserValidList = personnel::VALID_PERMANENT;
        return {};
    }

    const ui::TextLimits host{personnel::kNameLimits.plain, personnel::kNameLimits.doubleByte, false};
    if (LangKey m = typed(IDC_HOST, host, LANG_KEY("Chinese visitor name length exceeds maximum character 20", "TIPS"), text);
        !m.Empty())
        return m;
    CopyToField(x.szOwnerName, sizeof x.szOwnerName, text);
    // A visitor is never permanent: that value becomes a date window, while a validity by count
    // stays as it is.
    if (p.bUserValidList == personnel::VALID_PERMANENT) p.bUserValidList = personnel::VALID_DATE_WINDOW;
    // A validity by count returns from this branch, so the window boxes are neither checked nor
    // stored for it.
    if (p.bUserValidList == personnel::VALID_COUNT) {
        uint32_t count = 0;
        if (personnel::ParseCount(QStringToAnsi(Edit(IDC_COUNT)->text()), count) != NumberParse::Number || count == 0) {
            Edit(IDC_COUNT)->setFocus();
            return LANG_KEY("The number of valid times is incorrect, please re-enter", "TIPS");
        }
        p.dwEffectNumber = count;
        return {};
    }
    const _stDateTime begin = DateTimeOf(Date(IDC_BEGIN_DATE), Time(IDC_BEGIN_TIME), p.ValidBeginTime.byWeek);
    const _stDateTime end = DateTimeOf(Date(IDC_END_DATE), Time(IDC_END_TIME), p.ValidEndTime.byWeek);
    // An equal start and end pass. The test runs on local copies, so a refused window leaves the
    // person's former one in place.
    if (Stamp(begin) > Stamp(end)) return LANG_KEY("Effective start time cannot be greater than valid end time", "TIPS");
    p.ValidBeginTime = begin;
    p.ValidEndTime = end;
    return {};
}

// The radix text switches between decimal and hexadecimal; a card number in the box is read in the
// old radix and written in the new one (0 when it does not read).
void CPersonInfoWndDlg::ToggleRadix()
{
    const int to = m_nRadix == 16 ? 10 : 16;
    const std::string text = QStringToAnsi(Edit(IDC_CARD)->text());
    if (!text.empty()) {
        uint32_t number = 0;
        if (personnel::ParseCardNumber(text, m_nRadix, number) != NumberParse::Number) number = 0;
        SetText(IDC_CARD, personnel::FormatCardNumber(number, to));
    }
    // Changed only after the text was read, which needs the old radix. KeepUnchanged compares the
    // radix together with the card text, so a switch alone makes the card fields count as edited.
    m_nRadix = to;
    ShowRadixText();
}
