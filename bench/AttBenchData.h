/*
 * Fills an opened attendance database with repeatable sample data for the benchmarks. Build takes
 * everything random from one generator with a fixed seed, so equal arguments give equal punches,
 * leaves and overtime. The bulk goes in under one transaction, and the overtime follows only after
 * its commit. The returned UIDs serve as the list of persons in a report query.
 */
#pragma once
// The attendance benchmarks' data: a site of persons x days from 2020-05-01, built through the
// database's own statements.
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "attendance/AttComputeFixture.h"
#include "attendance/db/AttDate.h"
#include "attendance/db/AttSql.h"

namespace bench {

// Hours are not wrapped: 45000 gives 12:30:00, but 86400 gives 24:00:00, so a running counter has
// to be taken modulo 86400 first.
inline std::string Hms(int seconds)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

// Builds the fixture for persons x days from 2020-05-01 and returns the persons' UIDs.
inline std::vector<std::string> Build(AttComputeFixture& f, int persons, int days)
{
    std::mt19937 rng(42);
    att::Transaction tx(f.db->Connection());
    std::vector<std::string> depts;
    for (int d = 1; d <= 20; ++d)
        depts.push_back(std::to_string(d)), f.Dept(depts.back(), "部门");
    const std::string am = f.Period("上午", "08:00:00", "12:00:00", "07:00:00", "08:30:00", "11:30:00", "12:30:00", 240);
    const std::string pm = f.Period("下午", "13:00:00", "17:00:00", "12:31:00", "13:30:00", "16:30:00", "18:00:00", 240);
    // Valid through 2020 only, which covers at most 245 days from 1 May; further days would get
    // punches without a schedule.
    const std::string week = f.Schedule("2020-01-01", "2020-12-31", {am, pm}, {1, 2, 3, 4, 5});
    f.Holiday("2020-05-01", "2020-05-01", am);
    std::vector<std::string> uids;
    std::vector<std::pair<std::string, std::string>> overtime;  // inserted after the commit (own transactions)
    std::uniform_int_distribution<int> jitter(0, 9), percent(0, 99), kind(1, 11);
    for (int p = 0; p < persons; ++p) {
        const std::string userId = std::to_string(1000 + p);
        uids.push_back(f.User(userId, "员工", depts[p % depts.size()]));
        f.Assign(uids.back(), week, "2020-01-01", "2020-12-31");
        for (int d = 0; d < days; ++d) {
            const AttTime day = MakeAttTime(2020, 5, 1) + 86400LL * d;
            const int weekday = SplitAttTime(day).weekday;
            if (weekday == 0 || weekday == 6)
                continue;
            const std::string date = FormatAttDate(day) + " ";
            // The jitter adds 0 to 9 whole minutes, so arrivals fall at 07:50 to 07:59 and 12:50
            // to 12:59, before each period starts.
            for (int at : {7 * 3600 + 50 * 60, 12 * 3600, 12 * 3600 + 50 * 60, 17 * 3600})
                f.Punch(userId, date + Hms(at + 60 * jitter(rng)));
            if (percent(rng) < 5)
                f.Leave(uids.back(), date + "13:00:00", date + "17:00:00", std::to_string(kind(rng)).c_str());
            if (percent(rng) < 2) {
                overtime.emplace_back(uids.back(), date);
                f.Punch(userId, date + "17:58:00");
                f.Punch(userId, date + "20:02:00");
            }
        }
    }
    tx.Commit();
    for (const auto& [uid, date] : overtime)
        f.Overtime(uid, date + "18:00:00", date + "20:00:00");
    return uids;
}

}  // namespace bench
