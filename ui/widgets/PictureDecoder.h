#pragma once
// The one worker that decodes the pictures the pages show. Those pictures come from terminals (pass
// records, snapshots, reported persons): bytes from outside, so each is decoded by the checked decoder
// (plat::imaging::DecodeToFit, under the limits its window gives: those of a picture only shown, or of
// a person's picture) at the size its window shows it, and never on the UI thread.
//
// Threads: Post, Cancel and WaitIdle belong to the UI thread. The decodes run on a worker
// (plat::StartWorker "picture decoder") that is started when a request comes and ends when none is
// left, or as soon as shutdown asks workers to stop (plat::RequestStop), so shutdown's wait for the
// workers covers it. A result is a QImage of the worker's own, handed to the UI thread through
// plat::RunOnUi; there the owner's callback gets it, while the owner exists.
//
// Bounds: an owner has at most one request waiting (a newer one replaces it, and a cancelled one goes,
// without a callback); the requests waiting hold at most kMaxQueuedBytes of picture bytes, the oldest
// giving way to a newer one; a request that gave way, or that shutdown left, ends with a null picture,
// as a picture the check refuses does.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/cv/Imaging.h"

namespace widgets {

class PictureDecoder {
public:
    static constexpr size_t kMaxQueuedBytes = size_t(16) << 20;
    // UI thread: the picture decoded to fit the box, or a null one.
    using Shown = std::function<void(const QImage& picture)>;

    static PictureDecoder& Instance();

    // The picture in bytes decoded to fit box (its proportions kept) under limits, for owner; replaces
    // the request owner has waiting.
    void Post(QObject* owner, std::string bytes, QSize box, const plat::imaging::PictureLimits& limits, Shown shown);
    // Drops the request owner has waiting (a window that goes away or shows nothing any more).
    void Cancel(QObject* owner);
    // Processes the UI thread's events until every request posted has been handed back or dropped, at
    // most timeoutMs milliseconds; true when none is left. For tests and screenshots.
    bool WaitIdle(int timeoutMs);

    size_t QueuedBytes() const;
    size_t PeakQueuedBytes() const;  // since the start of the process

private:
    PictureDecoder() = default;
    struct Request {
        const QObject* key = nullptr;  // the owner, for Post and Cancel on the UI thread
        QPointer<QObject> owner;       // tested on the UI thread when the result comes
        std::string bytes;
        QSize box;
        plat::imaging::PictureLimits limits{0};  // Post's
        Shown shown;
    };
    void Run();
    // Under mutex_: owner's request waiting, if any, goes.
    void DropWaiting(const QObject* owner);
    void Hand(Request request, QImage picture);
    // Hands each request back with a null picture; why (once a process, when given) goes to the log.
    void GiveWay(std::deque<Request> requests, const char* why);
    void Finished();

    mutable std::mutex mutex_;
    std::deque<Request> queue_;  // under mutex_
    size_t queuedBytes_ = 0;     // under mutex_
    size_t peakBytes_ = 0;       // under mutex_
    int outstanding_ = 0;        // posted, not yet handed back or dropped; under mutex_
    bool running_ = false;       // a worker runs Run; under mutex_
};

}  // namespace widgets
