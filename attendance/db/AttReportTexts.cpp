/*
 * Keeps the attendance reports' status words in one table and prepares them as ANSI strings,
 * beside a formatter for durations. The first call of Fixed() looks the table's texts up by key
 * through Ansi() and keeps the results, so later calls convert nothing. The text for a reversed
 * period is converted directly, without a look-up.
 */
#include "attendance/db/AttReportTexts.h"

#include <cstdio>
#include <string_view>

#include "platform/text/Text.h"

// Only the gap entry has a value of its own: looked up by its short key with one %d, it yields a
// format that takes a count and two strings.
const AttStatusTextEntry kAttStatusTexts[25] = {
    {"加班时间有重叠", nullptr},
    {"迟到时间%s", nullptr},
    {"早退时间%s", nullptr},
    {"缺勤时间段有%d段空缺", "缺勤时间段有%d段空缺,第一空缺是%s-%s"},
    {"有缺勤", nullptr},
    {"加班排班", nullptr},
    {"加班条规定时间不满足", nullptr},
    {"没签到设置默认迟到%d分钟", nullptr},
    {"不扣工作时间的迟到", nullptr},
    {"没签退设置默认早退%d分钟", nullptr},
    {"不扣工作时间的早退", nullptr},
    {"早晚都没打卡", nullptr},
    {"没签到", nullptr},
    {"没签退", nullptr},
    {"重复记录", nullptr},
    {"未排班打卡", nullptr},
    {"正常记录", nullptr},
    {"加班记录", nullptr},
    {"无效记录", nullptr},
    {"%s签到", nullptr},
    {"%s签退", nullptr},
    {"加班签到迟到", nullptr},
    {"加班签到", nullptr},
    {"加班签退早退", nullptr},
    {"加班签退", nullptr},
};

namespace {

// An unknown key gives an empty string, so the literals in Fixed() must match the table's keys
// exactly.
std::string Ansi(std::string_view key)
{
    for (const AttStatusTextEntry& e : kAttStatusTexts)
        if (key == e.key) return ToAnsi(e.value ? e.value : e.key);
    return {};
}

}  // namespace

const AttReportTexts& AttReportTexts::Fixed()
{
    static const AttReportTexts& texts = *new AttReportTexts{  // never destroyed: computations read it during an exit()
        .checkIn = Ansi("%s签到"),
        .checkOut = Ansi("%s签退"),
        .normal = Ansi("正常记录"),
        .duplicate = Ansi("重复记录"),
        .unscheduled = Ansi("未排班打卡"),
        .leftover = Ansi("无效记录"),
        .overtimeRecord = Ansi("加班记录"),
        .overtimeIn = Ansi("加班签到"),
        .overtimeInLate = Ansi("加班签到迟到"),
        .overtimeOut = Ansi("加班签退"),
        .overtimeOutEarly = Ansi("加班签退早退"),
        .overtimeMet = Ansi("加班排班"),
        .overtimeNotMet = Ansi("加班条规定时间不满足"),
        .gracedLate = Ansi("不扣工作时间的迟到"),
        .gracedEarly = Ansi("不扣工作时间的早退"),
        .defaultLate = Ansi("没签到设置默认迟到%d分钟"),
        .defaultEarly = Ansi("没签退设置默认早退%d分钟"),
        .noPunches = Ansi("早晚都没打卡"),
        .noCheckIn = Ansi("没签到"),
        .noCheckOut = Ansi("没签退"),
        .lateDetail = Ansi("迟到时间%s"),
        .earlyDetail = Ansi("早退时间%s"),
        .gapDetail = Ansi("缺勤时间段有%d段空缺"),
        .reversed = ToAnsi("时间段结束早于开始,按0计算"),
    };
    return texts;
}

std::string FormatAttDuration(int64_t seconds)
{
    // 3725 gives h 1, m 125 / 60 = 2 and r 3725 - 62 * 60 = 5, so "01:02:05"; 3600 leaves r at 0
    // and gives "01:00".
    long long h = seconds / 3600, m = (seconds % 3600) / 60, r = seconds - (h * 60 + m) * 60;
    char text[64];
    if (r > 0)
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", h, m, r);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", h, m);
    return text;
}
