// Every editor of the program, in one table. Each class that stands on the editor frame (ui::EditorFrame)
// or the form frame (ui::FormPage), found in the program's headers, is here: an editor of a stored
// record names the table test that runs it through the checks of the one rule (it opens on the record
// as stored, its OK writes only while the record is as it read it and only what the operator changed,
// a change or a delete elsewhere is told), and any other names why it stores no record. A new editor
// in neither list fails the first test, a stored one missing from its table test the second.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Editor {
    const char* name;
    const char* table;  // the test source whose table has its row (stored records)
    const char* none;   // else: why it stores no record
};

const char* const kStoredLists = "tests/attendance/rules/StoredListEditorsTest.cpp";
const char* const kStoredRecords = "tests/attendance/records/StoredEditorsTest.cpp";
const char* const kStoredPersons = "tests/personnel/StoredPersonEditorsTest.cpp";
const char* const kStoredSettings = "tests/system/StoredSettingsTest.cpp";
const char* const kStoredCentre = "tests/device/StoredCentreTest.cpp";
const char* const kFrame = "a frame the editors below stand on";
const char* const kTerminal = "a terminal's parameters: read from the terminal and written to it, nothing stored";

const Editor kEditors[] = {
    // Editors of a stored record.
    {"CAttEditHolidayDlg", kStoredLists, nullptr},
    {"CSetupSchedulPeriod", kStoredLists, nullptr},
    {"CAttAddSchedulingDlg", kStoredLists, nullptr},
    {"CAttAddLeave", kStoredRecords, nullptr},
    {"CAttAddOvertimeDlg", kStoredRecords, nullptr},
    {"CAttReport5EditRemarkDlg", kStoredRecords, nullptr},
    {"CAttDepartmentSche", kStoredRecords, nullptr},
    {"CPersonInfoWndDlg", kStoredPersons, nullptr},
    {"CSPSysParam", kStoredSettings, nullptr},
    {"CSPFirstPageUpdate", kStoredSettings, nullptr},
    {"CAttRuleMngDlg", kStoredSettings, nullptr},
    {"CSetupAccountDlg", kStoredSettings, nullptr},
    {"CSetupLocalConfigDlg", kStoredCentre, nullptr},
    // The frames.
    {"EditorFrame", nullptr, kFrame},
    {"FormPage", nullptr, kFrame},
    {"AttEditor", nullptr, kFrame},
    {"AttRecordEditor", nullptr, kFrame},
    {"LeaveDialog", nullptr, kFrame},
    {"OvertimeDialog", nullptr, kFrame},
    {"SupplementDialog", nullptr, kFrame},
    {"CSettingsChildPage", nullptr, kFrame},
    {"CConfigPage", nullptr, kFrame},
    {"CBlockPage", nullptr, kFrame},
    // Editors and forms that store no record.
    {"CAttAddSuppmentNewDlg", nullptr, "adds a punch and its replenishment; a replenishment is never edited"},
    {"CAttBatchAddLeaveDlg", nullptr, "adds leave for the persons checked: a job for many"},
    {"CAttBatchAddOvertimeDlg", nullptr, "adds overtime for the persons checked: a job for many"},
    {"CAttBatchAddSuppDlg", nullptr, "adds replenishments for the persons checked: a job for many"},
    {"CAttExceptionHandling", nullptr, "a choice between two actions on an exception row"},
    {"CAttReportExportColumnSelDlg", nullptr, "the columns of an export"},
    {"CAttPersonnelAddSche", nullptr, "assigns a schedule to the persons chosen: a job for many"},
    {"CAttPersonnelAddTempSche", nullptr, "adds or removes temporary days for the persons chosen: a job for many"},
    {"CAttSchePeriodAdd", nullptr, "adds a schedule's day rows; a day row is never edited"},
    {"CSPDataSynchronization", nullptr, "starts and stops a pull of records from terminals"},
    {"CDataClearanceDlg", nullptr, "chooses the kinds of data a clearance removes"},
    {"CDeviceLogonDlg", nullptr, "the account and password of a logon to a terminal"},
    {"CCenterLinkSettingDlg", nullptr, "opens empty and sends a centre address to terminals"},
    {"CPersonImportDlg", nullptr, "an import: a job that adds persons"},
    {"CExportDlg", nullptr, "an export's file and columns"},
    {"CSetupGroupDlg", nullptr, "adds a department; a department is never edited"},
    {"CTopSearchDlg", nullptr, "the conditions of a search"},
    {"CPageVerifyParam", nullptr, kTerminal},
    {"CPageSoundParam", nullptr, kTerminal},
    {"CPageChangePwd", nullptr, kTerminal},
    {"CPageNetParam", nullptr, kTerminal},
    {"CPageCenterParam", nullptr, kTerminal},
    {"CPageNtpParam", nullptr, kTerminal},
    {"CPageUpgrade", nullptr, kTerminal},
    {"CPageDefalt", nullptr, kTerminal},
    {"CPageMaintenance", nullptr, kTerminal},
    {"CPageSystemParam", nullptr, kTerminal},
};

fs::path Source() { return fs::path(std::getenv("ORV_SOURCE_DIR")); }

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Class -> the classes it derives from (names without namespace or template arguments), as the
// headers under the folders declare them.
std::map<std::string, std::set<std::string>> Bases(const fs::path& root, const std::vector<std::string>& folders)
{
    static const std::regex declaration(R"(class\s+(\w+)\s*(?:final\s*)?:\s*([^{;]+)\{)");
    std::map<std::string, std::set<std::string>> bases;
    for (const std::string& folder : folders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.path().extension() != ".h") continue;
            const std::string text = ReadAll(entry.path());
            for (std::sregex_iterator m(text.begin(), text.end(), declaration), end; m != end; ++m) {
                std::string list = (*m)[2];
                for (size_t open; (open = list.find('<')) != std::string::npos;) {  // template arguments out
                    size_t close = open, depth = 0;
                    for (; close < list.size(); ++close) {
                        if (list[close] == '<') ++depth;
                        if (list[close] == '>' && --depth == 0) break;
                    }
                    list.erase(open, close - open + 1);
                }
                std::stringstream parts(list);
                for (std::string part; std::getline(parts, part, ',');) {
                    const std::smatch name = [&] {
                        std::smatch n;
                        std::regex_search(part, n, std::regex(R"((\w+)\s*$)"));
                        return n;
                    }();
                    if (!name.empty()) bases[(*m)[1]].insert(name[1]);
                }
            }
        }
    }
    return bases;
}

// Every class that is the editor frame or the form frame or derives from one of them.
std::set<std::string> EditorsOf(const std::map<std::string, std::set<std::string>>& bases)
{
    std::set<std::string> editors{"EditorFrame", "FormPage"};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, of] : bases)
            for (const std::string& base : of)
                if (editors.count(base) && editors.insert(name).second) grew = true;
    }
    return editors;
}

}  // namespace

TEST(EditorsTable, EveryEditorOfTheProgramIsInTheTable)
{
    const std::set<std::string> found =
        EditorsOf(Bases(Source(), {"app", "attendance", "device", "personnel", "records", "system", "ui"}));
    std::set<std::string> listed;
    for (const Editor& e : kEditors) {
        EXPECT_TRUE(listed.insert(e.name).second) << e.name << " is listed twice";
        EXPECT_NE(e.table == nullptr, e.none == nullptr) << e.name << ": a table test, or why it stores no record";
    }
    for (const std::string& name : found)
        EXPECT_TRUE(listed.count(name)) << name << " is an editor the table does not list: give it its table test's row "
                                        << "(it edits a stored record) or say why it stores none";
    for (const std::string& name : listed) EXPECT_TRUE(found.count(name)) << name << " is no editor of the program any more";
    EXPECT_GE(found.size(), 40u) << "the headers were read";
}

TEST(EditorsTable, EachEditorOfAStoredRecordHasItsRowInATableOfTheOneRule)
{
    for (const Editor& e : kEditors) {
        if (!e.table) continue;
        SCOPED_TRACE(e.name);
        const std::string text = ReadAll(Source() / e.table);
        ASSERT_FALSE(text.empty()) << e.table;
        EXPECT_NE(text.find(std::string("\"") + e.name), std::string::npos) << e.table << " has no row for " << e.name;
    }
}

// The reading of the headers, on a tree of its own: a class counts through any of its bases, with a
// namespace or template arguments; one on neither frame does not.
TEST(EditorsTable, TheHeadersReadingFindsEditorsThroughEveryBase)
{
    const fs::path root = fs::temp_directory_path() / ("editors-table-" + std::to_string(::getpid()));
    fs::create_directories(root / "a");
    std::ofstream(root / "a/x.h") << "class Base : public ui::EditorFrame {};\n"
                                     "class Two final : public QObject, public Base\n{\n};\n"
                                     "class Tpl : public CBlock<std::pair<int, int>, x::Form> {};\n"
                                     "class CBlock : public ui::FormPage {};\n"
                                     "class Other : public QWidget {};\n";
    const std::set<std::string> found = EditorsOf(Bases(root, {"a"}));
    fs::remove_all(root);
    EXPECT_EQ(found, (std::set<std::string>{"Base", "CBlock", "EditorFrame", "FormPage", "Tpl", "Two"}));
}
