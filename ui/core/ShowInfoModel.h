#pragma once
// The row view's pure rules: where each element of a row kind goes, and which texts and pictures a
// filler writes. CShowInfo applies them to its windows on the user-interface thread.
#include <optional>
#include <string>

#include "ui/core/RowRecords.h"

enum ShowInfoRowType {
    ROW_PASS_PANEL_A = 1,
    ROW_ACCESS = 2,
    ROW_DEPARTMENT = 3,
    ROW_SEARCH_DEVICE = 4,
    ROW_PERSON = 5,
    ROW_VISITOR = 6,
    ROW_RECORD = 7,
    ROW_LOG = 11,
    ROW_ACCOUNT = 12,
    ROW_PASS_PANEL_B = 13,
    ROW_LINK_DEVICE = 14,
    ROW_DISTRIBUTE = 15,
    ROW_IMPORT_DATABASE = 16,
    ROW_IMPORT_DEVICE = 17,
    ROW_TWO_CELLS = 19,  // known to the layout, built by no page
};

namespace rowview {

constexpr int kFirstCell = 1044;
constexpr int kCells = 8;
constexpr int kMaxPicture = 0x7FFFF;

// Elements of a row: the two picture windows, then cells 1044-1051.
enum Element { MAIN_PICTURE = 0, SECOND_PICTURE = 1, FIRST_CELL = 2, ELEMENTS = 10 };
inline int CellElement(int cellId) { return FIRST_CELL + cellId - kFirstCell; }

struct Placement {
    enum Visibility { KEEP, SHOW, HIDE };
    bool placed = false;
    int x = 0, y = 0, w = 0, h = 0;
    Visibility visibility = KEEP;
};

struct RowGeometry {
    Placement element[ELEMENTS];
    const Placement& Cell(int cellId) const { return element[CellElement(cellId)]; }
};

// The layout of a row kind for a client of W x H. Picture windows are placed and hidden (fillers show
// them). For the pass-record row, temperatureOn is the settings' dwbTEnable.
RowGeometry Layout(int rowType, int width, int height, bool temperatureOn = false);

bool HasMainPicture(int rowType);
bool HasSecondPicture(int rowType);
// Row kinds whose main picture is a person's own (a person's or visitor's card, her registered picture
// on a pass record), which is shown under the limits it was taken under; every other picture of a row
// is a pass's, only shown.
bool MainPictureIsPersons(int rowType);
// Row kinds whose double-click is posted to the page with the row index.
bool PostsDoubleClick(int rowType);
// Background of a row kind as 0xRRGGBB.
unsigned Background(int rowType);

// What a filler writes: texts of the cells it names (others keep theirs) and what it does with each
// picture window. Picture data stays owned by the caller.
struct PictureFill {
    enum Action { KEEP, HIDE, SET_AND_SHOW };
    Action action = KEEP;
    const char* data = nullptr;
    int length = 0;
};

struct RowFill {
    std::optional<std::string> cell[kCells];
    PictureFill main, second;
    std::optional<std::string>& Cell(int cellId) { return cell[cellId - kFirstCell]; }
    const std::optional<std::string>& Cell(int cellId) const { return cell[cellId - kFirstCell]; }
};

RowFill FillPassPanel(const _stPassPanel& r, const char* picture);
RowFill FillAccessRow(const _stAccessRow& r);
RowFill FillDepartmentRow(const char* name, int itemNumber);
RowFill FillSearchDeviceRow(const DiscoveryRow& r, int itemNumber);
RowFill FillPersonCard(const _stPersonCard& r, const char* picture);
RowFill FillVisitorCard(const _stVisitorCard& r, const char* picture);
// temperatureOn: the settings' dwbTEnable.
RowFill FillRecordRow(const _stRecordRow& r, const char* picture1, const char* picture2, bool temperatureOn);
RowFill FillLogRow(const _stLogRow& r);
RowFill FillAccountRow(const _stAccountRow& r);
RowFill FillLinkDeviceRow(const _stLinkDeviceRow& r);
RowFill FillDistributeRow(const _stProgressRow& r);
RowFill FillImportDatabaseRow(const _stProgressRow& r);
RowFill FillImportDeviceRow(const _stProgressRow& r);

// The door-opening mode texts on the record row's three lines (cells 1049, 1045, 1050).
struct VerifyLines {
    std::optional<std::string> line1, line2, line3;
};
VerifyLines VerifyTypeLines(int code);
// Text of one mode code (a base mode, 256 or 512); empty when the code has none.
std::string VerifyTypeText(int code);

// "36.5<symbol>C" / "...F" of a temperature word; nullopt when the word is 0 or less.
std::optional<std::string> TemperatureText(int word);
// Class text of a system-log type; nullopt for types outside the classes.
std::optional<std::string> LogClassText(int logType);

// "%04d/%02d/%02d" and "%02d:%02d:%02d" of a date-time, fields as given.
std::string DateText(const _stDateTime& t);
std::string TimeText(const _stDateTime& t);

}  // namespace rowview
