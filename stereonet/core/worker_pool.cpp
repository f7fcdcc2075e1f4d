#include "stereonet/core/worker_pool.h"

#include <algorithm>

namespace stereonet {

int threadCountOf(int requested) {
    if (requested > 0)
        return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

WorkerPool::WorkerPool(int threads) : threadCount_(std::max(1, threads)) {
    // One thread needs no helper: the job runs on the caller in start.
    if (threadCount_ > 1)
        for (int worker = 0; worker < threadCount_; ++worker)
            threads_.emplace_back([this, worker] { work(worker); });
}

WorkerPool::~WorkerPool() {
    {
        // A job still running refers to its caller's data: it ends first.
        std::unique_lock lock(mutex_);
        jobDone_.wait(lock, [this] { return piecesLeft_ == 0; });
        stopping_ = true;
    }
    jobReady_.notify_all();
}

void WorkerPool::start(std::size_t count, std::size_t pieceSize, Task task) {
    wait();
    if (threadCount_ == 1) {
        // As with helpers, a failure comes out of wait.
        try {
            if (count > 0)
                task(0, 0, count);
        } catch (...) {
            failure_ = std::current_exception();
        }
        return;
    }
    {
        std::lock_guard lock(mutex_);
        task_ = std::move(task);
        count_ = count;
        pieceSize_ = std::max<std::size_t>(1, pieceSize);
        nextPiece_ = 0;
        piecesLeft_ = (count + pieceSize_ - 1) / pieceSize_;
    }
    jobReady_.notify_all();
}

void WorkerPool::wait() {
    std::unique_lock lock(mutex_);
    jobDone_.wait(lock, [this] { return piecesLeft_ == 0; });
    if (failure_) {
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
}

void WorkerPool::work(int worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
        jobReady_.wait(lock, [this] { return stopping_ || nextPiece_ * pieceSize_ < count_; });
        if (stopping_)
            return;
        const std::size_t first = nextPiece_ * pieceSize_;
        const std::size_t last = std::min(count_, first + pieceSize_);
        ++nextPiece_;
        lock.unlock();
        try {
            task_(worker, first, last);
        } catch (...) {
            std::lock_guard failed(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
        lock.lock();
        if (--piecesLeft_ == 0) {
            count_ = 0;
            nextPiece_ = 0;
            jobDone_.notify_all();
        }
    }
}

} // namespace stereonet
