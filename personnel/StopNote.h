#pragma once
// personnel::StopNote: the line a window of a transfer to terminals (the distribution, the import) shows
// from the operator's Stop until its run ends: the run sends nothing more and waits for the answers its
// terminals owe for what they took (personnel::BulkBatcher), so that its counts say what they hold. While
// terminals owe answers it names them and the time the wait ends at the latest, and says that Stop
// again ends the wait (personnel::BulkStop). Left of the window's Stop button, in the pop-ups' body
// colour; it follows what is owed while it is shown. UI thread only.
#include <functional>
#include <string>
#include <vector>

#include "personnel/core/BulkBatcher.h"

class CColorStatic;
class QTimer;
class QWidget;

namespace personnel {

class StopNote {
public:
    // Made hidden as a child of owner; owed tells what the stopped run waits for now (any thread's data).
    void Create(QWidget* owner, std::function<std::vector<OwedTerminal>()> owed);
    // Shown while a stopped run still runs.
    void Show(bool shown);
    bool Shown() const;
    CColorStatic* Label() const { return label_; }
    // What it says now (UTF-8).
    std::string Said() const;
    // The note's text (ANSI) for what is owed: the terminals by name (their id when unnamed), at most
    // three and the number of the others, and the latest end of the wait.
    static std::string Text(const std::vector<OwedTerminal>& owed);

private:
    void Refresh();

    CColorStatic* label_ = nullptr;
    QTimer* timer_ = nullptr;
    std::function<std::vector<OwedTerminal>()> owed_;
};

}  // namespace personnel
