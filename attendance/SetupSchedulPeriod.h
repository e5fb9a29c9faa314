#pragma once
// CSetupSchedulPeriod: the pop-up in which one time period is entered (add) or changed (edit): its
// name, the eight times as drawn time boxes (working hours, check-in window, check-out window, lunch
// break), the lunch switch, the recorded minutes and the colour (the system's colour dialog). It
// stores nothing: the time-period page hands the values in and reads them back after OK. OK (and
// Enter) asks only for a name; times in any order and any minutes text are taken as they are.
// A stored time that does not read shows "--" and must be set again before OK.
//
// UI thread only.
#include <cstdint>
#include <string>

#include "attendance/kit/AttEditor.h"

class PNGButton;

// The values the time-period page and its editor exchange.
struct SchClassTexts {
    std::string name;
    std::string start, end;                       // working hours
    std::string checkInStart, checkInEnd;         // the window in which a check-in counts
    std::string checkOutStart, checkOutEnd;       // the window in which a check-out counts
    unsigned char lunch = 0;                      // 1: the lunch break is on
    std::string lunchStart, lunchEnd;
    std::string minutes;                          // recorded minutes, as typed
    uint32_t colour = 0;                          // 0x00BBGGRR
};

class CSetupSchedulPeriod : public att::AttEditor {
public:
    enum { IDD = 713 };
    enum { IDC_NAME = 9061, IDC_MINUTES = 9062, IDC_LUNCH = 20007, IDC_OK = 1015, IDC_COLOUR = 1118 };
    static constexpr uint32_t kNewColour = 0x0080FF00;  // RGB(0, 255, 128)

    // Add: empty texts, lunch off, the new period's colour, 09:00:00 and 18:00:00 in turn.
    CSetupSchedulPeriod();
    // Edit: the period's values.
    explicit CSetupSchedulPeriod(const SchClassTexts& values);

    int Mode() const { return m_mode; }  // 1 add, 2 edit
    // After OK: what was entered.
    const SchClassTexts& Values() const { return m_values; }
    bool LunchOn() const { return m_lunch; }
    uint32_t SwatchColour() const { return m_values.colour; }

    void OnCommand(int id, int code) override;
    // The colour dialog opened on the swatch's colour; OK takes its choice.
    void OnClickedColor();

protected:
    void InitEditor() override;
    SaveJob Collect() override;

private:
    void ShowLunch();
    void ShowSwatch();

    int m_mode;
    SchClassTexts m_values;
    bool m_lunch = false;
    PNGButton* m_lunchBox = nullptr;
};
