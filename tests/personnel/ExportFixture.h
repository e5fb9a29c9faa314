#pragma once
// The export's tests: a platform database in the test's own program folder (PersonnelFixture, no
// terminals), persons and pass records written through the store with their pictures in the blob
// files, the export run through its controller, and the workbook read back through FreeXL
// (xls::Reader) and python3-xlrd.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/FillPersons.h"
#include "common/FolderText.h"
#include "common/QtApp.h"
#include "common/Wait.h"
#include "personnel/core/ExportControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/VisitorInfoMngControl.h"
#include "platform/ExcelFixture.h"
#include "platform/excel/Xls.h"
#include "tests/personnel/PersonnelFixture.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace exporttest {

struct Someone {
    std::string name;           // UTF-8
    int kind = 0;               // 0 staff, 1/2 window, 3 count-limited
    int gender = 0;
    int nation = 1;
    _stDate birthday{1990, 5, 13};
    std::string idCard = "110101199005130011", tel = "13800000001", native, address, group, owner;
    int cardFrom = 2;
    uint32_t card = 0;
    uint32_t id = 0;            // customize id (0: the next free one)
    _stDateTime begin{}, end{};
    uint32_t effect = 0;
    int personType = 0;
    std::string face;           // picture bytes (empty: no picture)
};

template <size_t N>
void Put(char (&field)[N], const std::string& text)
{
    CopyToField(field, N, text, true);
}

inline std::string Face(const std::string& label)
{
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(106, 138, label);
    return std::string(jpeg.begin(), jpeg.end());
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A sheet as FreeXL reads it: rows of cell texts (row 0 the header).
using Sheet = std::vector<std::vector<std::string>>;

class ExportFixture : public PersonnelFixture {
protected:
    void SetUp() override
    {
        TestApp();
        Start(0);
        Staff()->ClearSelection();
        Visitors()->ClearSelection();
        SetSearch(Staff(), ST_PERSON_ALL);
        SetSearch(Visitors(), ST_VISITOR_ALL);
        out = dir.Path() + "/out";
        std::filesystem::create_directories(out);
    }

    static CExportControl* Export() { return CExportControl::GetInstance(); }
    static CPersonInfoMngControl* Staff() { return CPersonInfoMngControl::GetInstance(); }
    static CVisitorInfoMngControl* Visitors() { return CVisitorInfoMngControl::GetInstance(); }
    static void SetSearch(personnel::PersonListControl* list, int kind, const _stSearchConditionEx& condEx = {})
    {
        ASSERT_TRUE(list->SetSearchCondition({}, condEx, kind));
    }

    static std::string StorePicture(const std::string& bytes, int kind)
    {
        if (bytes.empty()) return {};
        char ref[32] = {};
        EXPECT_EQ(CRedundance::AppendPicture(bytes.data(), ref, kind, int(bytes.size())), 1);
        return ref;
    }

    // A person of the spec, texts in UTF-8 as the store takes them.
    static _stPersonItem MakePerson(const Someone& s, _stPersonExtraItem& x)
    {
        _stPersonItem p{};
        x = _stPersonExtraItem{};
        Put(p.szName, s.name);
        p.bUserValidList = s.kind;
        p.dwGender = s.gender;
        p.dwNation = s.nation;
        p.stBirthday = s.birthday;
        Put(p.szIDCard, s.idCard);
        Put(p.szTelNum1, s.tel);
        Put(p.szNative, s.native);
        Put(p.szAddress, s.address);
        Put(p.szNotes, s.group);
        Put(x.szGroupInfo, s.group);
        Put(x.szOwnerName, s.owner);
        p.dwMjCardFrom = s.cardFrom;
        p.dwMjCardNo = s.card;
        p.dwCustomizeID = s.id;
        p.ValidBeginTime = s.begin;
        p.ValidEndTime = s.end;
        p.dwEffectNumber = s.effect;
        p.dwPersonType = s.personType;
        return p;
    }
    // Stores a person with its picture; returns its customize id.
    uint32_t Add(const Someone& s)
    {
        _stPersonExtraItem x;
        _stPersonItem p = MakePerson(s, x);
        const std::string ref = StorePicture(s.face, blob::kPersonPicture);
        EXPECT_EQ(Db()->InsertPersonItem(ref.c_str(), "", p, x), 1) << s.name;
        return p.dwCustomizeID;
    }

    // Stores a pass of a stored person at a terminal, with its snapshot when given.
    void Pass(const Someone& who, uint32_t id, _stDateTime when, int terminal, const std::string& snapshot = {},
              int verify = 1, int temperature = 0)
    {
        _stRecordItem r{};
        Put(r.stPersonItem.szName, who.name);
        Put(r.stPersonItem.szNotes, who.group);
        r.stPersonItem.dwCustomizeID = id;
        r.stPersonItem.bUserValidList = who.kind;
        r.stCreateTime = when;
        r.fSimilarity1 = 0.9f;
        r.fSimilarity2 = 0.97f;
        r.dwStatus = 1;
        r.dwVerfyType = verify;
        r.dwTemperature = temperature;
        const std::string ref = StorePicture(snapshot, blob::kRecordPicture);
        ASSERT_EQ(Db()->InsertRecordItem(ref.c_str(), "", r, terminal, 1), 1);
    }

    // A terminal the link knows, at its loopback address.
    void Terminal(int id, const std::string& ip)
    {
        _stDeviceInfo d{};
        d.dwDeviceID = id;
        std::snprintf(d.szDeviceName, sizeof d.szDeviceName, "Gate %d", id);
        std::snprintf(d.szIPAddr, sizeof d.szIPAddr, "%s", ip.c_str());
        d.dwPort = 8000;
        ASSERT_EQ(Db()->SaveDeviceInfo(d), 1);
        control->ReloadDevices();
    }

    // Ana (id 9000000) and Person 1 ... Person n, every one with Ana's picture; its reference.
    std::string FillWithAnasPicture(int n)
    {
        const std::string ana = StorePicture(Face("Ana"), blob::kPersonPicture);
        Add({.name = "Ana", .id = 9000000});
        FillPersons(PersonsFile(), n);
        GivePictureToAll(ana);
        return ana;
    }
    // Every person gets the picture of a reference.
    static void GivePictureToAll(const std::string& ref)
    {
        store::Db raw;
        ASSERT_EQ(raw.Open(PersonsFile()), 0);
        store::Stmt give = raw.PrepareOnce("UPDATE PersonItemTable SET szPicPath = ?1");
        give.Bind(1, ref);
        ASSERT_TRUE(give.Run());
    }
    static std::string PersonsFile()
    {
        return CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM);
    }

    // The export, and the removal of what its staging folder holds at its end, which a worker does
    // after it.
    int Run(int kind, const std::string& path, int pictures, int rows)
    {
        Export()->SetExport(kind, path, pictures, rows);
        const int result = Export()->Export();
        EXPECT_TRUE(WaitFor([] { return CExportControl::StagingRemovals() == 0; }));
        return result;
    }
    int RunRecords(int kind, const std::string& path, int pictures, int rows, bool temperatureOn = false)
    {
        _stSysParam settings{};
        settings.dwbTEnable = temperatureOn ? 1 : 0;
        Export()->SetSysParam(&settings);
        Export()->SetRecordSearch(kind == EXPORT_RECORDS ? ST_RECORD_ALL : ST_VISITOR_RECORD_ALL, {}, {});
        return Run(kind, path, pictures, rows);
    }

    static Sheet Read(const std::string& path, const char* sheet = "Sheet1")
    {
        xls::Reader reader;
        Sheet rows;
        EXPECT_EQ(reader.open(path), xls::ReadStatus::Ok) << reader.errorText();
        if (!reader.findSheet(sheet)) {
            ADD_FAILURE() << "no sheet " << sheet;
            return rows;
        }
        for (uint32_t r = 0; r < reader.rows(); ++r) {
            std::vector<std::string>& row = rows.emplace_back();
            for (uint32_t c = 0; c < reader.columns(); ++c) row.push_back(reader.text(r, c));
        }
        return rows;
    }
    static std::vector<std::string> SheetNames(const std::string& path)
    {
        xls::Reader reader;
        EXPECT_EQ(reader.open(path), xls::ReadStatus::Ok);
        return reader.sheetNames();
    }
    // The independent reader (python3-xlrd) reads every cell FreeXL reads, the same text, and each as
    // its column's type: a number for Int columns, a date for Date columns, text otherwise and in the
    // header rows. Skips (with a message) when /usr/bin/python3 has no xlrd.
    static void ExpectReadersAgree(const std::string& path, int kind)
    {
        bool missing = false;
        std::istringstream dump(exceltest::XlrdDump(path, "", missing));
        if (missing) GTEST_SKIP() << "/usr/bin/python3 has no xlrd module (apt python3-xlrd): independent check skipped";
        const std::vector<personnel::ExportColumn>& columns = personnel::ExportColumns(kind);
        std::vector<std::string> xlrdCells, freexlCells;
        std::string line, sheet;
        while (std::getline(dump, line)) {
            if (line.rfind("sheet ", 0) == 0) {
                sheet = line.substr(6, line.find(' ', 6) - 6);
                continue;
            }
            xlrdCells.push_back(sheet + " " + line);
        }
        for (const std::string& name : SheetNames(path)) {
            const Sheet rows = Read(path, name.c_str());
            for (size_t r = 0; r < rows.size(); ++r)
                for (size_t c = 0; c < rows[r].size(); ++c) {
                    if (rows[r][c].empty()) continue;
                    const xls::ColumnType type = r == 0 ? xls::ColumnType::Text : columns.at(c).type;
                    const char* t = type == xls::ColumnType::Int ? "n" : type == xls::ColumnType::Date ? "d" : "t";
                    freexlCells.push_back(name + " " + std::to_string(r) + " " + std::to_string(c) + " " + t + " " +
                                          rows[r][c]);
                }
        }
        EXPECT_EQ(xlrdCells, freexlCells);
    }
    // Log lines of a type so far.
    int LogLines(int type)
    {
        return std::stoi(Value(CDataBaseOperation::TB_LOGITEM,
                               "SELECT COUNT(*) FROM LogItemTable WHERE dwLogType = " + std::to_string(type)));
    }
    // Where a workbook is left for a person to open, with its pictures, in a folder of its own
    // (build/samples/personnel-export-<name>/<name>.xls); the folder is emptied first.
    static std::string SamplePath(const std::string& name)
    {
        const std::string folder = exceltest::SamplesDir() + "/personnel-export-" + name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder + "/" + name + ".xls";
    }

    std::string out;
};

}  // namespace exporttest
