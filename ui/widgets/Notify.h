#pragma once
// How a widget tells its parent window about a user action: the command (control id, notification
// code) goes to the parent's command handler, sent at once or posted for after the current handler.
// Every widget of the toolkit also emits its own Qt signal, so any owner can listen directly.
#include <QWidget>

namespace widgets {

// Notification codes (BN_CLICKED is plat::BN_CLICKED).
constexpr int BN_CLICKED = 0;
constexpr int CBEX_SELECT = 103;

// The control id of a widget (0 when none was given).
int CtrlId(const QWidget* w);
void SetCtrlId(QWidget* w, int id);

// OnCommand(id, code) of the nearest plat::Window above the widget, at once.
void SendCommand(QWidget* from, int id, int code);
void PostCommand(QWidget* from, int id, int code);

// Aborts when a widget is touched from a thread other than the UI thread. Workers hand copies of their
// data to the UI thread (RunOnUi) instead.
void CheckUiThread(const char* where);

}  // namespace widgets

#define WIDGETS_UI_ONLY() ::widgets::CheckUiThread(__func__)
