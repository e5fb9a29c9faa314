/*
 * Starts the player and, at the end, closes live streams, playback and player ports in that order.
 */
#include "app/VideoLinks.h"

#include "platform/video/Player.h"
#include "records/VideoPlayBackMngDlg.h"
#include "records/VideoRealTimeMngControl.h"
#include "ui/widgets/ImageWnd.h"

namespace app {

void StartVideoPlayer(QObject* mainWindow) { video::PlayerInit(mainWindow); }

void CloseVideo()
{
    TSingleton<CVideoRealTimeMngControl>::GetInstance()->CloseAllStreams();
    CVideoPlayBackMngDlg* playback = TSingleton<CVideoPlayBackMngDlg>::GetInstance();
    // The tests run left to right, so an uninitialised page's picture window is never asked for.
    if (playback->IsInitialised() && playback->PictureWindow() && !playback->PictureWindow()->isHidden())
        playback->OnStop();
    video::PlayerCloseAll();
}

}  // namespace app
