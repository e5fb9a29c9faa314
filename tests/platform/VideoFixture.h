#pragma once
// Shared pieces of the video tests: a window that records what the player hands it, and a live
// stream server of a simulated terminal on this process's loopback block.
#include <QImage>
#include <QObject>

#include <memory>
#include <string>

#include "common/TestNet.h"
#include "common/Wait.h"
#include "platform/video/ImageSink.h"
#include "platform/video/LiveChannel.h"
#include "tools/terminal-sim/VideoLive.h"

namespace videotest {

class RecordingSink : public QObject, public video::ImageSink {
public:
    QObject* SinkObject() override { return this; }
    void ShowFrame(const QImage& frame) override
    {
        last = frame;
        ++shown;
    }
    void ClearFrame() override
    {
        last = QImage();
        ++cleared;
    }
    QImage last;
    int shown = 0;
    int cleared = 0;
};

// Terminal k's live server on Ip(host) at a free port, account kelvo/secret.
struct LiveTerminal {
    LiveTerminal(int k, int host) : ip(testnet::Get().Ip(host)), port(testnet::Get().Port(ip))
    {
        server = std::make_unique<sim::LiveServer>(
            k, [](std::string* u, std::string* p) { *u = "kelvo", *p = "secret"; }, [](const std::string&, const std::string&) {});
        ok = server->Start(ip, port);
    }
    std::string ip;
    int port;
    bool ok = false;
    std::unique_ptr<sim::LiveServer> server;
};

// The live-stream times of a test: a loaded machine may hold a terminal's answers and frames for
// seconds, so a stream is judged by what comes, not by how soon. A test of a time-out sets that one
// short itself.
inline video::LiveTimeouts PatientLiveTimeouts()
{
    video::LiveTimeouts t;
    t.connectMs = t.answerMs = t.idleMs = t.blockMs = testwait::kBoundMs;
    return t;
}

// Whether a pixel is within tol of a colour in every channel (JPEG is lossy).
inline bool Near(QRgb px, sim::Rgb c, int tol = 24)
{
    return std::abs(qRed(px) - c.r) <= tol && std::abs(qGreen(px) - c.g) <= tol && std::abs(qBlue(px) - c.b) <= tol;
}

}  // namespace videotest
