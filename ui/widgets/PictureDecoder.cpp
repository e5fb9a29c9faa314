/*
 * Queues encoded pictures on the UI thread, decodes them one at a time on a worker and gives each
 * result back to its owner on the UI thread. Post adds a request and starts Run when no worker
 * runs; Run takes requests from the front until none is left, and Hand returns each result. The
 * mutex guards the queue and its counters, and is never held during a decode or a hand-over.
 */
#include "ui/widgets/PictureDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>

#include "platform/cv/Imaging.h"
#include "platform/post/Post.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"

namespace widgets {
namespace {

constexpr const char* kWorkerName = "picture decoder";

// Worker: the picture checked whole and decoded to fit box, as the UI paints it; null when refused.
QImage DecodeToFit(const std::string& bytes, QSize box, const plat::imaging::PictureLimits& limits)
{
    plat::imaging::Image image;
    if (!plat::imaging::DecodeToFit(bytes, limits, box.width(), box.height(), image) || image.Empty())
        return {};
    // This QImage only borrows image's pixels, in rows of width * 3 bytes without padding, so the
    // conversion must happen before image goes out of scope.
    return QImage(image.bgr.data(), image.width, image.height, image.width * 3, QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);  // a copy of its own
}

}  // namespace

PictureDecoder& PictureDecoder::Instance()
{
    // Never destroyed: a worker may still hand a result back while the process exits.
    static PictureDecoder* decoder = new PictureDecoder;
    return *decoder;
}

void PictureDecoder::Post(QObject* owner, std::string bytes, QSize box, const plat::imaging::PictureLimits& limits,
                          Shown shown)
{
    std::deque<Request> gaveWay;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The owner's older request goes before the new bytes are counted, so a replaced picture
        // cannot push out another owner's.
        DropWaiting(owner);
        queuedBytes_ += bytes.size();
        queue_.push_back({owner, QPointer<QObject>(owner), std::move(bytes), box, limits, std::move(shown)});
        ++outstanding_;
        // The newest request stays even when it alone is over the limit. With 10, 5 and 4 MiB
        // waiting, the sum of 19 passes 16, so the 10 MiB request leaves and 9 remain.
        while (queuedBytes_ > kMaxQueuedBytes && queue_.size() > 1) {
            queuedBytes_ -= queue_.front().bytes.size();
            gaveWay.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        peakBytes_ = std::max(peakBytes_, queuedBytes_);
        // Run clears running_ under this same lock when it finds the queue empty, so a new request
        // is either seen by the current worker or starts another one.
        start = !running_;
        running_ = true;
    }
    // Called without the lock, because Hand may call Finished, which takes mutex_ itself.
    if (!gaveWay.empty()) GiveWay(std::move(gaveWay), "more pictures wait than the queue holds");
    if (start && !plat::StartWorker(kWorkerName, [this] { Run(); })) {
        std::deque<Request> left;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Clearing the flag lets the next Post try to start a worker again.
            running_ = false;
            left.swap(queue_);
            queuedBytes_ = 0;
        }
        GiveWay(std::move(left), "no worker could be started");
    }
}

void PictureDecoder::Cancel(QObject* owner)
{
    std::lock_guard<std::mutex> lock(mutex_);
    DropWaiting(owner);
}

void PictureDecoder::DropWaiting(const QObject* owner)
{
    // A request that Run has already taken is no longer here, so Cancel does not stop its
    // callback.
    const auto it = std::find_if(queue_.begin(), queue_.end(), [owner](const Request& r) { return r.key == owner; });
    if (it == queue_.end()) return;
    queuedBytes_ -= it->bytes.size();
    queue_.erase(it);
    --outstanding_;
}

void PictureDecoder::Run()
{
    for (;;) {
        Request request;
        std::deque<Request> left;  // what a stop leaves
        bool done = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (plat::StopRequested()) {
                // Emptying the queue on a stop leads straight into the branch that ends the
                // worker.
                left.swap(queue_);
                queuedBytes_ = 0;
            }
            if (queue_.empty()) {
                running_ = false;
                done = true;
            } else {
                request = std::move(queue_.front());
                queue_.pop_front();
                queuedBytes_ -= request.bytes.size();
            }
        }
        if (done) {
            GiveWay(std::move(left), nullptr);
            return;
        }
        QImage picture = DecodeToFit(request.bytes, request.box, request.limits);
        request.bytes = std::string();  // nothing of the bytes waits with the result
        Hand(std::move(request), std::move(picture));
    }
}

void PictureDecoder::Hand(Request request, QImage picture)
{
    // The count falls after the callback, so WaitIdle cannot report idle while a callback is still
    // to run. When posting fails, the request is only counted off and its callback is not called.
    const bool posted = plat::RunOnUi(nullptr, [this, owner = std::move(request.owner),
                                                shown = std::move(request.shown), picture = std::move(picture)] {
        if (owner) shown(picture);
        Finished();
    });
    if (!posted) Finished();
}

void PictureDecoder::GiveWay(std::deque<Request> requests, const char* why)
{
    static std::atomic<bool> logged{false};
    if (why && !requests.empty() && !logged.exchange(true))
        plat::Log("pictures shown without decoding (%s); later ones are not logged", why);
    for (Request& r : requests) Hand(std::move(r), QImage());
}

void PictureDecoder::Finished()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --outstanding_;
}

bool PictureDecoder::WaitIdle(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (outstanding_ == 0) return true;
        }
        if (clock.elapsed() > timeoutMs) return false;
        // The results arrive as events on this thread and Finished locks mutex_, so the lock is
        // released before they are processed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

size_t PictureDecoder::QueuedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queuedBytes_;
}

size_t PictureDecoder::PeakQueuedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return peakBytes_;
}

}  // namespace widgets
