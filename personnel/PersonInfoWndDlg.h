#pragma once
// CPersonInfoWndDlg: the person editor, 649 x 649 on the editor frame. One person is entered or
// changed: staff member (modes 1 add, 3 change) or visitor (2 add, 4 change), with photo, personal
// data, access card, department or host, validity window or pass count, and the terminals it is to be
// sent to. The page that needs it builds one, optionally presets it (SetPersonData: a stored person
// for a change, a snapshot picture for an add), runs it modally and, after OK, hands the built person,
// its picture and the chosen terminals to its controller's save (HandTo).
//
// OK builds the person (BuildPerson): each check in turn, the first failure in the message box with
// the editor left open. A stored person comes back as she was given but for the parts whose fields the
// operator changed (an OK without an edit gives her back as read, whatever her row holds that the
// fields would show otherwise); what the editor holds beside its fields (the photo, the gender, the
// card radix, the picture check, the validity kind, the department and the chosen terminals) counts
// among its values (AddValues), so that a change of them is an edit, kept when the editor opens again
// on a person changed elsewhere (SetValues). Dates are painted boxes with the calendar pop-up, times boxes typed part by
// part (ui/EditorFrame.h). The online terminals, departments and cameras come from
// CPersonInfoWndControl; the stored department is chosen only once its list has loaded.
//
// Picture sources: the camera (a preview dialog, the frame kept with Enter written as Picture_0.jpg in
// the program folder), a picture file (converted in memory, never written), the ID card and the
// picture a new person is preset with (a snapshot). Whatever its source, a picture goes through one
// check and conversion (personnel::CheckPicture, with the file read and the frame encoded before it)
// on a worker of its own while the editor answers; it is held and shown only when that check passes.
// A refused one leaves no picture and its message box says why (for a card's photo once while the
// card lies on the reader). Only the latest picture's check counts: an earlier one's result, and any that
// comes after the editor ended, is dropped. OK while a check runs says so and leaves the editor open.
// The ID card is polled every second on a worker while the editor is open, through the reader
// libraries of the settings' kind (personnel/IdCardRead.h), loaded when the editor opens; while a
// read runs OK and Cancel do nothing. Libraries that cannot be loaded are named under the editor's
// body with the folders they were looked for in. A card's gender chooses its radio; a card whose
// gender is neither leaves the radios as they were and says so under them.
//
// Threads: the editor and its controls live on the UI thread. The list loader, the card reader and
// the picture checks run on workers and hand copies of what they found to the UI thread, which
// applies them. A card read shares the reader libraries with the editor, so they stay loaded until
// the read has ended even when the editor goes first.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "personnel/IdCardRead.h"
#include "personnel/core/PersonRecord.h"
#include "personnel/core/PersonSave.h"
#include "personnel/core/PictureFile.h"
#include "ui/EditorFrame.h"

class CImageWnd;
class PNGButton;
namespace idcard {
class ReaderLibraries;
}

class CPersonInfoWndDlg : public ui::EditorFrame {
public:
    enum Mode { MODE_ADD_STAFF = 1, MODE_ADD_VISITOR = 2, MODE_EDIT_STAFF = 3, MODE_EDIT_VISITOR = 4 };
    enum {
        IDD = 257,
        TIMER_ID_CARD = 12005,
        TIMER_CARD_WATCHDOG = 12006,
        IDC_NATION = 1004,
        IDC_DEPARTMENT = 1010,
        IDC_CAMERA = 1011,
        IDC_LIST_TYPE = 1012,
        IDC_CANCEL = 1013,
        IDC_OK = 1014,
        IDC_LIVE_IMAGE = 1015,
        IDC_UPLOAD_IMAGE = 1016,
        IDC_RETAKE = 1017,
        IDC_DATE_SETTING = 1018,
        IDC_TIME_SETTING = 1019,
        IDC_NUMBER_SETTING = 1020,
        IDC_CLOSE = 1021,
        IDC_RADIX = 1064,
        IDC_ADDRESS = 9061,
        IDC_HOST = 9062,
        IDC_TELEPHONE = 9063,
        IDC_NAME = 9064,
        IDC_CARD = 9065,
        IDC_ID_NUMBER = 9066,
        IDC_COUNT = 9067,
        IDC_SELECT_ALL = 9021,
        IDC_TARGET_FIRST = 9022,  // rows 0-5
        IDC_MALE = 402001,
        IDC_FEMALE = 402002,
        IDC_PAGE_PREVIOUS = 402003,
        IDC_PAGE_NEXT = 402004,
        IDC_PIC_CHECK = 402005,
        // The painted boxes and the texts without a field of their own.
        IDC_BIRTHDAY = 1101,
        IDC_ONBOARDING = 1102,
        IDC_BEGIN_DATE = 1103,
        IDC_END_DATE = 1104,
        IDC_BEGIN_TIME = 1105,
        IDC_END_TIME = 1106,
        IDC_HINT_ESC = 1201,
        IDC_HINT_ENTER = 1202,
        IDC_CAMERA_STATUS = 1203,
        IDC_GENDER = 1204,
        IDC_MALE_TEXT = 1205,
        IDC_FEMALE_TEXT = 1206,
        IDC_TARGETS_HEADING = 1207,
        IDC_SELECT_ALL_TEXT = 1208,
        IDC_PASSING_RULES = 1209,
        IDC_PIC_CHECK_TEXT = 1210,
        IDC_GENDER_UNKNOWN = 1211,
        IDC_READER_STATUS = 1212,
    };

    // The ID number's bytes (its record field less the end) and the message of a longer one.
    static constexpr int kIdNumberBytes = 31;
    static constexpr LangKey kIdNumberTooLong = LANG_KEY("ID card length exceeds the maximum character of 18", "TIPS");

    explicit CPersonInfoWndDlg(int mode);
    ~CPersonInfoWndDlg() override;

    // Before the modal run: the stored person (or a picture to start from), its companion, the blob
    // reference of its stored terminal list (may be empty) and dwPicSize bytes of picture. A new
    // person's picture (dwID 0: a snapshot's) is checked as every source's is, once the editor opens.
    void SetPersonData(const char* targetListRef, const _stPersonItem* person, const _stPersonExtraItem* companion,
                       const char* picture);

    // After OK: the person as built (dwID 0 for a new person), its companion and its picture.
    const _stPersonItem& Person() const { return m_stPerson; }
    const _stPersonExtraItem& Companion() const { return m_stCompanion; }
    std::string Picture() const;
    // After OK: fills the controller's pending slot with the person, the picture and the chosen
    // terminals (CPersonInfoWndControl::GetSelectedDevices); an edit with her row as it was read
    // (personnel::PersonSaveTask::asRead), told whether the operator took another picture or chose
    // other terminals.
    void HandTo(personnel::PersonSaver& saver, std::optional<personnel::PersonAsRead> asRead = std::nullopt) const;

    int Mode() const { return m_nMode; }
    bool IsVisitorMode() const { return m_nMode == MODE_ADD_VISITOR || m_nMode == MODE_EDIT_VISITOR; }
    int Radix() const { return m_nRadix; }
    int ReaderKind() const { return m_nReaderKind; }
    // The gender the radios show and OK saves: 0 male, 1 female.
    int Gender() const { return int(m_stPerson.dwGender); }
    bool CardReadRunning() const { return m_nIdle.load() == 0; }
    bool ListsLoaded() const { return m_bListsLoaded; }
    int TargetPage() const { return m_nPage; }
    int TargetPageCount() const { return m_nPageCount; }
    PNGButton* TargetBox(int row) const;  // 0 the select-all box, 1-6 the rows
    bool TargetChecked(int row) const { return m_bTargetChecked[row]; }
    CColorStatic* TargetName(int row) const { return m_pTargetNames[row]; }
    CImageWnd* PictureWindow() const { return m_pPicture; }

    // Bytes of an encoded picture offered as the person's photo: checked and converted on a worker,
    // then held and shown, or refused with its message (the snapshot's path).
    void TakePicture(const char* data, int length);
    // A picture's check has started and its result has not been applied yet.
    bool PictureCheckRunning() const { return m_bPictureChecking; }
    void OnLiveImage();
    void OnUploadImage();
    void OnRetake();

    void OnCommand(int id, int code) override;
    void OnTimer(int id) override;
    void OnPaint(QPainter& p) override;

protected:
    void InitEditor() override;
    LangKey Check() override { return BuildPerson(); }
    SaveJob Collect() override;
    void AddValues(ui::FieldValues& values) const override;
    void SetValues(const ui::FieldValues& values) override;

private:
    // Building on OK: the person from the controls, or the message key of the first failed check; a
    // stored person keeps what the operator did not change (KeepUnchanged).
    LangKey BuildPerson();
    LangKey BuildFromFields();
    // The parts of the person the operator can change, each as the editor shows it now: its fields and
    // what AddValues gives.
    ui::FieldValues Parts() const;
    void KeepUnchanged();
    // The department OK saves: the list's face once it has loaded, until then the one to be chosen.
    std::string DepartmentShown() const;
    // The chosen terminals, by id in ascending order ("1001,1003").
    static std::string TargetIds();
    void ChooseTargets(const std::string& ids);
    // Opening.
    void InitLabels() override;
    void PresetForm();
    void FillFromPerson();
    void ShowModeControls();
    void ShowValidity(int kind);
    void ShowPicture(bool shown);
    // 1 female, else male; the radios show it, and the notice of a card's unknown gender goes.
    void SetGender(int gender);
    void SetPicCheck(bool on);
    void ToggleRadix();
    void ShowRadixText();
    // The target list.
    void ShowCheckBoxes() override;
    void RestoreCheckMarks() override;
    void SetTargetChecked(int row, bool checked);
    void OnTargetBox(int row);
    void TurnTargetPage(int delta);
    // The controller's callbacks, on the UI thread.
    void ApplyDepartmentCount(int count);
    void ApplyCameraCount(int count);
    void ApplyDepartmentName(const std::string& name);
    void ApplyCameraName(const std::string& name);
    void ApplyTerminalRow(int row, const std::string& name);
    void ApplyListsLoaded();
    void ChooseDepartment(const std::string& department);  // ANSI
    // Pictures: where one came from (what its refusal does beside the message), its check on a worker
    // (`take` reads, encodes or copies it and answers CheckPicture's verdict), and the result applied.
    enum class PictureSource { File, Camera, Bytes, Card };
    void CheckPicture(PictureSource source, std::function<personnel::PictureFault(std::string& kept)> take);
    void OnPictureChecked(int check, PictureSource source, personnel::PictureFault fault, const std::string& picture);
    void HoldPicture(const std::string& picture);
    void DropPicture();
    // No result of a check started so far is applied any more.
    void ForgetPictureChecks();
    // The camera's status text: "Failed to open the camera", or empty.
    void ShowCameraStatus(bool failed);
    // ID-card polling: the libraries of the reader kind, then one attempt a second.
    void LoadReaders();
    void StartCardRead();
    void ApplyCard(const std::optional<personnel::IdCardData>& card);
    // The end of attempt `attempt`: applied unless the watchdog gave up on that attempt.
    void OnCardReadEnded(int attempt, const std::optional<personnel::IdCardData>& card);
    void OnCardReadHung();

    // Callback trampolines: find the open editor and post to it.
    static void OnDepartmentCount(int count);
    static void OnCameraCount(int count);
    static void OnDepartmentName(const char* name);
    static void OnCameraName(const char* name);
    static void OnTerminalRow(int row, const char* name);
    static void OnListsLoaded();
    template <class Fn>
    static void PostToEditor(Fn fn);

    const int m_nMode;
    int m_nRadix = 10;
    int m_nPicCheck = 0;
    int m_nReaderKind = 0;
    std::atomic<int> m_nIdle{1};  // 1 while no ID-card read runs
    int m_nCardAttempt = 0;       // the attempt whose end is awaited; others are dropped
    bool m_bReaderHung = false;   // an attempt outlived the watchdog and has not ended yet
    int m_nPage = 1, m_nPageCount = 0;
    bool m_bListsLoaded = false;
    _stPersonItem m_stPerson{};
    _stPersonExtraItem m_stCompanion{};
    _stPersonItem m_stStored{};  // a stored person as she was given (SetPersonData)
    _stPersonExtraItem m_stStoredCompanion{};
    ui::FieldValues m_opened;                    // Parts() once the editor opened on her
    std::optional<std::string> m_strDepartment;  // a department put back (SetValues), chosen once the lists load
    std::string m_strPicture;  // the picture buffer: dwPicSize bytes of it count
    std::string m_strPreset;   // a new person's picture, checked when the editor opens
    int m_nPictureCheck = 0;   // the check whose result is awaited; others are dropped
    bool m_bPictureChecking = false;
    std::string m_strCardChecked;               // the ID number of the card whose photo is being checked
    std::optional<std::string> m_strCardRefused;  // ... and of the card on the reader whose photo was refused
    char m_szTargetListRef[32] = {};
    std::shared_ptr<idcard::ReaderLibraries> m_pReaders;

    CImageWnd* m_pPicture = nullptr;
    PNGButton* m_pGender[2] = {};
    PNGButton* m_pPicCheck = nullptr;
    PNGButton* m_pTargetBoxes[7] = {};  // 0 select-all, 1-6 rows
    bool m_bTargetChecked[7] = {};
    CColorStatic* m_pTargetNames[7] = {};  // 1-6
    PNGButton* m_pPagePrevious = nullptr;
    PNGButton* m_pPageNext = nullptr;
};
