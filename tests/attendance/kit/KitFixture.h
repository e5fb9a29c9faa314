#pragma once
// The set-up of the attendance kit's GUI tests: the application (offscreen), the English language
// file of the build, an attendance database of the test's own with departments and persons in the
// department cache, and the program's message boxes answered and recorded.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <string>
#include <vector>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/kit/PickEntry.h"
#include "attendance/kit/UserRows.h"
#include "common/QtApp.h"
#include "common/TempDir.h"
#include "platform/text/Text.h"
#include "platform/win/Window.h"
#include "ui/MessageBoxes.h"
#include "ui/UiTestEnv.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"

// The entries of a combo (its strings or the rows of its row source), UTF-8.
inline std::vector<std::string> ComboTexts(CComboboxEx* combo)
{
    std::vector<std::string> out;
    for (int i = 0; i < combo->GetCount(); ++i) out.push_back(combo->EntryText(i).toStdString());
    return out;
}

// Row `row` of a list view (a check list, a drop-down), its number of rows and whether it is checked.
inline QString ItemText(const QAbstractItemView* list, int row) { return list->model()->index(row, 0).data().toString(); }
inline int ItemCount(const QAbstractItemView* list) { return list->model()->rowCount(); }
inline bool ItemChecked(const QAbstractItemView* list, int row)
{
    return list->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// The entry of the person with that number in a person combo over persons (0 when none).
inline int EntryOf(att::UserRows& persons, const std::string& userId)
{
    for (int i = 0; i < persons.Count(); ++i)
        if (persons.At(i) && persons.At(i)->USERID == userId) return i + 1;
    return 0;
}

// The operator scrolls a list from its top to its end, a page at a time, each page painted.
inline void WalkList(QAbstractScrollArea* list)
{
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(0);
    list->viewport()->grab();
    while (bar->value() < bar->maximum()) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        list->viewport()->grab();
    }
}

// The application exists before any member widget of a fixture is made.
struct WithApp {
    WithApp() { TestApp(); }
};

class KitTest : public ::testing::Test, protected WithApp {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open(dir.File("Data/data/vxattendance.db").c_str()), 0);
        ASSERT_EQ(Cache()->Load(), 0);
        plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
    }
    void TearDown() override
    {
        plat::SetModalResponder({});
        QCoreApplication::processEvents();
        CVXAttendanceDB::GetInstance()->Close();
        Cache()->Load();
    }
    static CAttDepartmentMng* Cache() { return CAttDepartmentMng::GetInstance(); }

    // Departments with their persons: {deptId, name, {{userId, name}...}}.
    struct Person {
        std::string id, name;
    };
    _stAttDepartment AddDepartment(const std::string& id, const std::string& nameUtf8, const std::vector<Person>& persons)
    {
        _stAttDepartment d{"", id, ToAnsi(nameUtf8), ""};
        EXPECT_EQ(Cache()->AddDepartment(d), 0);
        for (const Person& p : persons) {
            _stAttUser u{"", p.id, ToAnsi(p.name), id, 0, ""};
            EXPECT_EQ(Cache()->AddUser(u), 0);
        }
        QCoreApplication::processEvents();
        return d;
    }
    // n persons of department deptId, numbers first .. first + n - 1, named "Person <number>", written
    // in one statement (a site's thousands in a moment).
    static void AddManyUsers(const std::string& deptId, int first, int n)
    {
        char* err = nullptr;
        const std::string sql = "WITH RECURSIVE k(i) AS (SELECT " + std::to_string(first) + " UNION ALL SELECT i + 1 FROM k WHERE i < " +
                                std::to_string(first + n - 1) +
                                ") INSERT INTO tb_USERINFO SELECT printf('%032X', i), i, 'Person ' || i, '" + deptId + "', 0, 'P' FROM k";
        EXPECT_EQ(sqlite3_exec(CVXAttendanceDB::GetInstance()->Connection(), sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << (err ? err : "");
        sqlite3_free(err);
    }
    _stAttUser User(const std::string& userId)
    {
        _stAttUser u;
        EXPECT_TRUE(Cache()->FindUserByUserId(std::stoi(userId), u)) << userId;
        return u;
    }

    // Message boxes are recorded (UTF-8) and answered as the operator answers them, with the box's
    // own button for `answer`: Cancel only where the box offers it, else OK, its one answer. Other
    // pop-ups go to onModal.
    virtual int Answer(QWidget* w)
    {
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
            messages.push_back(ToUtf8(box->GetText()));
            const bool cancel = answer != plat::IDOK && box->m_pCancel->isVisible();
            QTest::mouseClick(cancel ? box->m_pCancel : box->m_pOK, Qt::LeftButton);
            return cancel ? plat::IDCANCEL : plat::IDOK;
        }
        return onModal ? onModal(w) : plat::IDCANCEL;
    }
    std::vector<std::string> TakeMessages() { return std::exchange(messages, {}); }

    TempDir dir;
    std::vector<std::string> messages;
    int answer = plat::IDOK;
    std::function<int(QWidget*)> onModal;
};
