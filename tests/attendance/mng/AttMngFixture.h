#pragma once
// The attendance managers against a fresh attendance database in a temporary folder: every
// manager's cache is read again from it, posted messages are delivered on demand, and a test can
// count the statements a call runs or make a table refuse a change.
#include <QCoreApplication>
#include <QObject>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "attendance/db/AttDbFixture.h"
#include "attendance/mng/AttHolidayMng.h"
#include "attendance/mng/AttPost.h"
#include "attendance/mng/AttSchePeriodMng.h"
#include "attendance/mng/AttSchedulingMng.h"
#include "common/Wait.h"

inline void AttMngApp()
{
    static int argc = 1;
    static char name[] = "att_mng_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Delivers the messages posted so far.
inline void Deliver() { QCoreApplication::sendPostedEvents(); }

// A window stand-in that keeps a copy of every row a manager posts to it.
template <class Row>
class RowWindow : public QObject {
public:
    std::vector<int> msgs;
    std::vector<Row> rows;
    bool event(QEvent* e) override
    {
        if (e->type() != AttMsgEvent::EventType()) return QObject::event(e);
        auto* m = static_cast<AttMsgEvent*>(e);
        msgs.push_back(m->msg);
        rows.push_back(*reinterpret_cast<const Row*>(m->wParam));
        return true;
    }
};

// Counts the statements this thread's connection starts while it lives.
class StatementCounter {
public:
    explicit StatementCounter(sqlite3* db) : db_(db) { sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementCounter::Trace, this); }
    ~StatementCounter() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    int count = 0;

private:
    static int Trace(unsigned, void* self, void*, void*)
    {
        ++static_cast<StatementCounter*>(self)->count;
        return 0;
    }
    sqlite3* db_;
};

class AttMngTest : public AttDbTest {
protected:
    void SetUp() override
    {
        AttDbTest::SetUp();
        AttMngApp();
        CAttSchePeriodMng::GetInstance()->Load();
        CAttHolidayMng::GetInstance()->Load();
        CAttSchedulingMng::GetInstance()->Load();
    }

    void Sql(const std::string& sql)
    {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db->Connection(), sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    }
    // From now on the table refuses every `op` (INSERT, UPDATE or DELETE) with an error.
    void Refuse(const std::string& op, const std::string& table)
    {
        Sql("CREATE TRIGGER refuse_" + op + "_" + table + " BEFORE " + op + " ON " + table +
            " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    }

    CAttSchePeriodMng* periods = CAttSchePeriodMng::GetInstance();
    CAttHolidayMng* holidays = CAttHolidayMng::GetInstance();
    CAttSchedulingMng* schedules = CAttSchedulingMng::GetInstance();
};
