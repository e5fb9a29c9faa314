#pragma once
// att::DateBoxPair: the two drawn date boxes of an attendance page or editor, each a ui::DateBox
// with its own calendar pop-up, placed from the host's client size by its anchors (DrawnFields.h)
// and moved again whenever the host is resized.
//  - PageRange: side by side on a list page's filter row; a picked date also becomes the shared
//    attendance range (g_AttStartDate for box 0, g_AttEndDate for box 1) at 00:00:00, and the
//    calendar opens 9 pixels under its box.
//  - EditorPair / Stacked: side by side, or box 1 forty pixels under box 0, in a modal editor; each
//    calendar opens at the editor's client origin plus its fixed offset.
// Opening one calendar hides the other. UI thread only; the pair belongs to its host.
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <string>

#include "attendance/db/AttDate.h"
#include "attendance/kit/DrawnFields.h"
#include "platform/win/Calendar.h"

class QWidget;
namespace ui {
class DateBox;
}

namespace att {

enum class DateFamily { PageRange, EditorPair, Stacked };

struct DatePairSpec {
    DateFamily family = DateFamily::PageRange;
    Anchors anchors{};
    QPoint popup[2] = {};  // EditorPair, Stacked: from the host's client origin
    int boxes = 2;         // 1: a single date box
};

class DateBoxPair : public QObject {
public:
    DateBoxPair(QWidget* host, const DatePairSpec& spec);

    const DatePairSpec& Spec() const { return spec_; }
    int Count() const { return spec_.boxes; }
    ui::DateBox* Box(int i) const;
    // The date box i shows (components 0 after a range that could not be converted).
    plat::Date DateOf(int i) const;
    // The same as "%04d-%02d-%02d".
    std::string DateText(int i) const;
    // That date at 00:00:00, and at 23:59:59 (an editor's first and last day).
    AttTime DayStart(int i) const;
    AttTime DayEnd(int i) const;
    // The box and its calendar (a host's initial dates).
    void SetDate(int i, int year, int month, int day);
    void SetDate(int i, AttTime t);
    // A list page's range handed in by the main window: the boxes show the dates of start and end
    // (0000-00-00 for a value that is not a valid time); the calendars keep what they show.
    void SetDateRange(AttTime start, AttTime end);
    // Places the boxes for a client size (also done on every resize of the host).
    void Layout(int width, int height);
    Anchor CurrentAnchor() const { return anchor_; }
    // A press on a box gives the keyboard focus to target first.
    void SetFocusOnPress(QWidget* target) { focusTarget_ = target; }
    // Called after a picked date went into box i.
    void SetPickHandler(std::function<void(int box)> handler) { onPick_ = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Opening(int box);
    void Picked(int box, int year, int month, int day);

    QWidget* host_;
    DatePairSpec spec_;
    ui::DateBox* boxes_[2] = {};
    Anchor anchor_{};
    QPointer<QWidget> focusTarget_;
    std::function<void(int)> onPick_;
};

}  // namespace att
