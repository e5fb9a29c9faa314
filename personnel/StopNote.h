#pragma once
// personnel::StopNote: the line a window of a transfer to terminals (the distribution, the import) shows
// from the operator's Stop until its run ends: the run sends nothing more and waits for the answers its
// terminals owe for what they took (personnel::BulkBatcher), so that its counts say what they hold.
// Left of the window's Stop button, in the pop-ups' body colour. UI thread only.
class CColorStatic;
class QWidget;

namespace personnel {

class StopNote {
public:
    // Made hidden as a child of owner.
    void Create(QWidget* owner);
    // Shown while a stopped run still runs.
    void Show(bool shown);
    bool Shown() const;
    CColorStatic* Label() const { return label_; }

private:
    CColorStatic* label_ = nullptr;
};

}  // namespace personnel
