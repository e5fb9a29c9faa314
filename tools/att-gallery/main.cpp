// att_widget_gallery: the drawn date and time fields of every attendance host, each host with its
// own anchors, calendar places and time boxes, one calendar shown open, some times set and one
// segment selected (a test tool, not part of the platform).
//   att_widget_gallery               shows the hosts one under the other
//   att_widget_gallery --shots DIR   writes DIR/attendance-fields-<host>.png and exits
//   att_widget_gallery --help        the usage
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttOvertimeDlg.h"
#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/AttReportDlg.h"
#include "attendance/AttSupplementNew.h"
#include "attendance/kit/AttEditor.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/kit/PersonPicker.h"
#include "platform/text/Language.h"
#include "platform/win/Pictures.h"
#include "platform/win/ProgramOutput.h"
#include "store/Db.h"
#include "store/FileProblem.h"
#include "tools/ui-gallery/GalleryStart.h"
#include "ui/widgets/Calendar.h"
#include "ui/widgets/ColorEdit.h"

namespace {

// One entry of the gallery. The pointers are plain ones: dates is taken from window after its
// initialisation and is good only while that window exists. openBox is an index into dates, so it
// must be below its Count().
struct Host {
    QString name;
    plat::Window* window;
    att::DateBoxPair* dates;
    int openBox;  // the calendar shown open
};

// A pop-up host: the attendance pop-up frame with its fields, titled with the host's name.
class FieldsHost : public att::AttEditor {
public:
    // Stores the title and the filler for later: InitEditor() reads both, and it runs when
    // DialogHost() calls EnsureInitialised() on the finished object.
    FieldsHost(const QString& title, const att::AttEditorSpec& spec, std::function<void(FieldsHost&)> fill)
        : AttEditor(spec), title_(title), fill_(std::move(fill))
    {
    }

protected:
    // Puts the same sample values into whatever fields the spec placed. Dates() and Times() are
    // tested first because a host may lack them; the holiday editor, for one, has no time boxes.
    void InitEditor() override
    {
        // Spec() is the accessor inherited from AttEditor, not the free function of the same name
        // below, which needs arguments.
        if (auto* t = Ctrl<CColorStatic>(Spec().titleId)) t->setText(title_);
        if (Dates())
            for (int i = 0; i < Dates()->Count(); ++i) Dates()->SetDate(i, 2024, 5, 6 + 24 * i);
        if (Times())
            for (int i = 0; i < Times()->Count(); ++i) Times()->SetTime(i, i % 2 ? att::TimeOfDay{18, 0, 0} : att::TimeOfDay{9, 30, 0});
        if (Times()) Times()->Select(0, ui::TIME_MINUTE);  // the start minute selected
        // Runs last, over a pop-up whose fields are already set. Hosts built without a filler hold
        // an empty function, and calling that would throw.
        if (fill_) fill_(*this);
    }

private:
    QString title_;
    std::function<void(FieldsHost&)> fill_;
};

// Builds the spec of a pop-up from the parts that differ between hosts: size, button places, date
// boxes and time boxes. Leaving out times gives a host without time boxes.
att::AttEditorSpec Spec(int w, int h, QPoint ok, QPoint cancel, QPoint close, att::DatePairSpec dates,
                        std::vector<QPoint> times = {})
{
    return {.frame = att::AttEditorLook({.width = w, .height = h, .ok = ok, .cancel = cancel, .close = close}),
            .dates = dates,
            .times = std::move(times),
            .focusOkOnPress = true};
}

// The sample departments and persons the pickers list, in an attendance database of the gallery's own.
bool SampleDepartments(const QString& folder)
{
    // Open() returns 0 on success. This is the shared instance, so it must be open before the
    // pickers are built.
    if (CVXAttendanceDB::GetInstance()->Open(QDir(folder).filePath("vxattendance.db").toUtf8().constData()) != 0) return false;
    CAttDepartmentMng* cache = CAttDepartmentMng::GetInstance();
    cache->Load();
    // The IDs are out of order and of different lengths, so the order of a list shows how it was
    // sorted: by number Sales reads 2, 10, 12, as text 10, 12, 2.
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> departments = {
        {"Sales", {{"12", "Wang Fang"}, {"2", "Li Lei"}, {"10", "Zhao Min"}}},
        {"Plant", {{"9", "Chen Jie"}, {"3", "Sun Li"}, {"4", "Qian Hao"}, {"5", "Zhou Yu"}}}};
    int number = 0;
    for (const auto& [name, persons] : departments) {
        // Numbers the departments from 1: Sales is 1 and Plant is 2. The department is added
        // before its persons, whose records carry its DEPTID.
        _stAttDepartment dept{"", std::to_string(++number), name, ""};
        if (cache->AddDepartment(dept) != 0) return false;
        for (const auto& [id, person] : persons) {
            _stAttUser user{"", id, person, dept.DEPTID, 0, ""};
            if (cache->AddUser(user) != 0) return false;
        }
    }
    return true;
}

// Why the sample database could not be made, when it was for want of room (a full disk, a file-size
// limit), as every tool says it: " (the file is too large; raise ...)"; empty otherwise.
std::string SampleWhy(const QString& folder)
{
    // Must name the same file as SampleDepartments() opens.
    const std::string path = QDir(folder).filePath("vxattendance.db").toStdString();
    // Relies on the failure that store::LastFailure() holds, so call this right after
    // SampleDepartments() failed, before more work on the store.
    const store::FileProblem problem = store::DiagnoseOpen(path, store::LastFailure().code);
    if (!store::WantsRoom(problem)) return {};
    return " (" + store::FileProblemText(problem, {}) + "; " + store::RoomAdvice(problem, folder.toStdString()) + ")";
}

// The persons' check list of the batch dialogs.
std::function<void(FieldsHost&)> CheckList()
{
    // Returns a filler for FieldsHost instead of a picker, because the picker needs the host it
    // sits on, and that exists only when InitEditor() runs.
    return [](FieldsHost& host) {
        auto* picker = new att::PersonPicker(&host,
                                             {.departmentComboId = 1189,
                                              .departmentAt = {115, 60},
                                              .departmentFace = LANG_KEY("Dept", "PERSONNEL LEAVE"),
                                              .allText = LANG_KEY("All", "PERSONNEL LEAVE"),
                                              .toggleAt = {427, 71}});
        // Two separate entries are checked, so the pictures show both states of the check boxes.
        picker->SetChecked(1, true);
        picker->SetChecked(3, true);
    };
}

// Makes the entry of a full page. Page needs a default constructor, must convert to plat::Window
// and must offer a Dates() pair that takes a range. The pages differ in their class alone; size
// and dates are the same for all.
template <class Page>
Host PageHost(const QString& name)
{
    auto* page = new Page;
    page->EnsureInitialised();
    page->resize(1202, 706);
    page->Dates()->SetDateRange(MakeAttTime(2024, 5, 1), MakeAttTime(2024, 5, 31));
    // 1 opens the calendar of the second box, the end of the range.
    return {name, page, page->Dates(), 1};
}

// Makes the entry of a pop-up: name goes into the picture's file name, title is drawn in the
// frame. Box 0 is the one opened because some hosts, such as the replenishment editor, have a
// single date box.
Host DialogHost(const QString& name, const QString& title, const att::AttEditorSpec& spec,
                std::function<void(FieldsHost&)> fill = {})
{
    auto* host = new FieldsHost(title, spec, std::move(fill));
    // Runs InitEditor(), so it has to come before Dates() is read for the entry.
    host->EnsureInitialised();
    return {name, host, host->Dates(), 0};
}

std::vector<Host> BuildHosts()
{
    using att::DateFamily;
    // Four start and end pairs for the overtime editor.
    const std::vector<QPoint> eight = {{240, 98}, {240, 138}, {137, 248}, {137, 288},
                                       {137, 348}, {137, 388}, {137, 448}, {137, 488}};
    // Three pairs for the batch dialog: the first six places of the list above moved down by 200,
    // such as 98 to 298.
    const std::vector<QPoint> six = {{240, 298}, {240, 338}, {137, 448}, {137, 488}, {137, 548}, {137, 588}};
    // The order here is the order on screen. The names become parts of file names, so two equal
    // ones would write to the same picture.
    std::vector<Host> hosts = {
        PageHost<CAttAskForLeaveDlg>("page-leave"),
        PageHost<CAttOvertimeDlg>("page-overtime"),
        PageHost<CAttSupplementNew>("page-replenishment"),
        PageHost<CAttPersonSchedulingDlg>("page-personnel-scheduling"),
        PageHost<CAttReportDlg>("page-report"),
        DialogHost("holiday-editor", "Holiday editor",
                   Spec(440, 310, {270, 262}, {100, 262}, {408, 15},
                        {DateFamily::EditorPair, {0.072, 125, 0.38}, {{155, 115}, {256, 115}}})),
        DialogHost("schedule-editor", "Schedule editor",
                   Spec(440, 330, {270, 280}, {100, 280}, {408, 15},
                        {DateFamily::EditorPair, {0.072, 125, 0.343}, {{155, 115}, {256, 115}}})),
        DialogHost("schedule-assignment", "Schedule assignment",
                   Spec(360, 330, {220, 285}, {70, 285}, {330, 15},
                        {DateFamily::EditorPair, {0.072, 121, 0.75}, {{145, 250}, {246, 250}}})),
        DialogHost("leave-editor", "Leave editor",
                   Spec(480, 350, {255, 300}, {95, 300}, {410, 15},
                        {DateFamily::Stacked, {0.072, 75, 0.38}, {{105, 130}, {105, 170}}}, {{210, 98}, {210, 138}})),
        DialogHost("batch-leave", "Batch leave",
                   Spec(480, 527, {280, 490}, {120, 490}, {450, 15},
                        {DateFamily::Stacked, {0.085, 75, 0.625}, {{114, 330}, {114, 370}}}, {{210, 300}, {210, 340}}),
                   CheckList()),
        DialogHost("overtime-editor", "Overtime editor",
                   Spec(480, 627, {280, 580}, {120, 580}, {450, 15},
                        {DateFamily::Stacked, {0.072, 105, 0.203}, {{138, 130}, {138, 170}}}, eight)),
        DialogHost("replenishment-editor", "Replenishment editor",
                   Spec(480, 330, {265, 280}, {105, 280}, {420, 15},
                        {DateFamily::Stacked, {0.072, 89, 0.645}, {{120, 210}}, 1}, {{220, 175}})),
        DialogHost("batch-replenishment", "Batch replenishment",
                   Spec(480, 527, {280, 490}, {120, 490}, {450, 15},
                        {DateFamily::Stacked, {0.072, 89, 0.745}, {{122, 393}}, 1}, {{220, 363}}),
                   CheckList()),
        DialogHost("batch-overtime", "Batch overtime",
                   Spec(480, 697, {280, 650}, {120, 650}, {450, 15},
                        {DateFamily::Stacked, {0, 139, 0, 327}, {{138, 330}, {138, 370}}}, six),
                   CheckList()),
    };
    return hosts;
}

// The host with its open calendar drawn where it stands (the calendar is a window of its own).
QImage Render(const Host& h)
{
    // The window has to be shown and its events handled first, so that it has its place on screen
    // when the calendar opens beside its box.
    h.window->show();
    QCoreApplication::processEvents();
    h.dates->Box(h.openBox)->OpenCalendar();
    QWidget* cal = h.dates->Box(h.openBox)->Calendar();
    // The calendar's pos() is in screen coordinates, being a window of its own; this brings it
    // into the host's.
    const QRect calRect(h.window->mapFromGlobal(cal->pos()), cal->size());
    // The picture covers both, even where the calendar sticks out. If it began at x = -20, all
    // would too, and the shifts by all.topLeft() below would draw the host at 20 and the calendar
    // at 0.
    const QRect all = h.window->rect().united(calRect);
    QImage shot(all.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the union may have corners that neither window
    // covers.
    shot.fill(QColor(30, 30, 30));
    QPainter p(&shot);
    p.drawPixmap(-all.topLeft(), h.window->grab());
    // Drawn after the host, so that the calendar lies on top where they overlap.
    p.drawPixmap(calRect.topLeft() - all.topLeft(), cal->grab());
    p.end();
    // Both are hidden again so that the next host is drawn without this one on screen.
    cal->hide();
    h.window->hide();
    return shot;
}

}  // namespace

int main(int argc, char** argv)
{
    plat::BeginProgram("att_widget_gallery");
    std::string shots;
    // A returned status ends the program before a QApplication exists; otherwise shots holds the
    // folder, or stays empty for the window.
    if (const auto exitCode =
            ReadGalleryArguments("att_widget_gallery", "attendance-fields-<host>.png", argc, argv, shots))
        return *exitCode;
    QApplication app(argc, argv);
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);  // texts from Config/ beside the program
    // Today is fixed at 20 May 2024, so the calendars do not change with the day the gallery runs.
    CYearMonthDayInfo::SetTodayProvider([](int* y, int* m, int* d) { *y = 2024, *m = 5, *d = 20; });
    g_AttStartDate = MakeAttTime(2024, 5, 1);
    g_AttEndDate = MakeAttTime(2024, 5, 31);
    // Deletes the folder with the sample database when main returns, so it must stay in scope
    // while the hosts are in use.
    QTemporaryDir data;
    if (!data.isValid() || !SampleDepartments(data.path())) {
        std::fprintf(stderr, "att_widget_gallery: no attendance database for the sample persons%s\n",
                     SampleWhy(data.path()).c_str());
        return 1;
    }
    std::vector<Host> hosts = BuildHosts();

    if (!shots.empty()) {
        const QString dir = QString::fromLocal8Bit(shots.c_str());
        QDir().mkpath(dir);
        // One failed picture does not stop the others; it is named on stderr and turns the exit
        // status into 1.
        bool ok = true;
        for (const Host& h : hosts) {
            const QString file = QDir(dir).filePath("attendance-fields-" + h.name + ".png");
            if (const QString why = plat::SavePng(Render(h), file); !why.isEmpty()) {
                std::fprintf(stderr, "att_widget_gallery: cannot write %s: %s\n", qPrintable(file), qPrintable(why));
                ok = false;
            }
        }
        return ok ? 0 : 1;
    }
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The window shows still pictures of the hosts, not live ones: Render() has hidden each host
    // again by the time its label is filled.
    for (const Host& h : hosts) {
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(Render(h)));
        column->addWidget(label);
    }
    QScrollArea area;
    area.setWidget(&window);
    area.resize(1260, 900);
    area.show();
    return app.exec();
}
