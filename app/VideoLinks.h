#pragma once
// What the program does for the video pages at its ends: the player starts once the main window
// is up, and at shutdown every live stream, the playback and every player port are closed before
// the windows they draw into go away.
class QObject;

namespace app {

void StartVideoPlayer(QObject* mainWindow);
// Before the terminal link stops (a running playback is stopped at its terminal).
void CloseVideo();

}  // namespace app
