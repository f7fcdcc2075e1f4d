#include "stereonet/core/worker_pool.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace stereonet {

namespace {
thread_local ExecutionContext* currentContext = nullptr;
} // namespace

int threadCountOf(int requested) {
    if (requested > 0)
        return requested;
    if (const ExecutionContext* context = ExecutionContext::current())
        return context->threads();
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

int workersFor(int threads, std::uint64_t items, std::size_t pieceSize) {
    const std::uint64_t size = std::max<std::size_t>(1, pieceSize);
    const std::uint64_t pieces = items / size + (items % size != 0);
    return static_cast<int>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(std::max(1, threads), pieces)));
}

ExecutionContext::ExecutionContext(int threads, ThreadStarter starter)
    : threadCount_(threads > 0 ? threads : threadCountOf(0)), starter_(std::move(starter)) {
    if (!starter_)
        starter_ = [](std::function<void()> body) { return std::jthread(std::move(body)); };
}

ExecutionContext::~ExecutionContext() {
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        // The thread starting others adds them to threads_ until it sees
        // stopping_.
        prestarted_.wait(lock, [this] { return !prestarting_; });
    }
    workReady_.notify_all();
    // The threads are joined as they are destroyed, after they saw stopping_.
}

int ExecutionContext::started() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(threads_.size());
}

ExecutionContext* ExecutionContext::current() {
    return currentContext;
}

ExecutionContext::Scope::Scope(ExecutionContext& context) : previous_(currentContext) {
    currentContext = &context;
}

ExecutionContext::Scope::~Scope() {
    currentContext = previous_;
}

void ExecutionContext::prestart(int count) {
    std::lock_guard lock(mutex_);
    const int target = std::min(count, threadCount_);
    if (prestarting_ || stopping_ || static_cast<int>(threads_.size()) >= target)
        return;
    try {
        if (target - static_cast<int>(threads_.size()) > 1) {
            prestartTarget_ = target;
            prestarting_ = true;
            threads_.push_back(starter_([this] { startOthersThenWork(); }));
        } else {
            threads_.push_back(starter_([this] { work(); }));
        }
    } catch (const std::system_error&) {
        // The job tells it, if it still needs the thread.
        prestarting_ = false;
    }
}

void ExecutionContext::startOthersThenWork() {
    currentContext = this;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || static_cast<int>(threads_.size()) >= prestartTarget_)
                break;
        }
        std::jthread thread;
        bool started = true;
        try {
            thread = starter_([this] { work(); });
        } catch (const std::system_error&) {
            started = false;
        }
        std::lock_guard lock(mutex_);
        if (!started)
            break;
        threads_.push_back(std::move(thread));
    }
    {
        std::lock_guard lock(mutex_);
        prestarting_ = false;
    }
    prestarted_.notify_all();
    work();
}

void ExecutionContext::post(Job& job, int needed) {
    {
        std::unique_lock lock(mutex_);
        // The threads prestart's first thread starts are there first, so
        // that a thread that could not start is told by the job needing it.
        prestarted_.wait(lock, [this] { return !prestarting_; });
        const int running = static_cast<int>(threads_.size());
        const int idle = running - busy_;
        const int wanted = std::min(threadCount_, running + std::max(0, needed - idle));
        while (static_cast<int>(threads_.size()) < wanted) {
            const int worker = static_cast<int>(threads_.size());
            try {
                threads_.push_back(starter_([this] { work(); }));
            } catch (const std::system_error& failure) {
                throw std::system_error(failure.code(), "starting thread " +
                                                            std::to_string(worker + 1) + " of " +
                                                            std::to_string(wanted));
            }
        }
        queue_.push_back(&job);
    }
    workReady_.notify_all();
}

ExecutionContext::Job* ExecutionContext::jobWithPiece() {
    for (Job* job : queue_)
        if (!job->freeSlots.empty())
            return job;
    return nullptr;
}

// Takes the next piece of job (one with a piece left and a free worker
// number) and runs it with the lock released.
void ExecutionContext::runPiece(std::unique_lock<std::mutex>& lock, Job& job) {
    const int slot = job.freeSlots.back();
    job.freeSlots.pop_back();
    const std::size_t first = job.nextPiece * job.pieceSize;
    const std::size_t last = std::min(job.count, first + job.pieceSize);
    if (++job.nextPiece == job.pieces)
        queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
    lock.unlock();
    std::exception_ptr failure;
    try {
        job.task(slot, first, last);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    if (failure && !job.failure)
        job.failure = failure;
    job.freeSlots.push_back(slot);
    const bool more = job.nextPiece < job.pieces;
    if (--job.piecesLeft == 0 || job.waitedFor)
        pieceDone_.notify_all();
    if (more)
        // Its worker number is free again for a piece still waiting.
        workReady_.notify_one();
}

void ExecutionContext::work() {
    currentContext = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        Job* job = nullptr;
        workReady_.wait(lock, [&] { return stopping_ || (job = jobWithPiece()) != nullptr; });
        if (!job)
            return;
        ++busy_;
        runPiece(lock, *job);
        --busy_;
    }
}

void ExecutionContext::finish(Job& job) {
    std::unique_lock lock(mutex_);
    job.waitedFor = true;
    while (job.piecesLeft > 0) {
        if (job.nextPiece < job.pieces && !job.freeSlots.empty())
            runPiece(lock, job);
        else
            pieceDone_.wait(lock);
    }
    job.waitedFor = false;
}

WorkerPool::WorkerPool(int threads, ThreadStarter starter) {
    ExecutionContext* shared = starter ? nullptr : ExecutionContext::current();
    if (shared) {
        context_ = shared;
        size_ = std::clamp(threads, 1, shared->threads());
    } else {
        size_ = std::max(1, threads);
        own_ = std::make_unique<ExecutionContext>(size_, std::move(starter));
        context_ = own_.get();
    }
}

WorkerPool::~WorkerPool() {
    // A job still running refers to its caller's data: it ends first.
    if (posted_)
        context_->finish(job_);
}

void WorkerPool::post(std::size_t count, std::size_t pieceSize, int slots, Task task) {
    job_.task = std::move(task);
    job_.count = count;
    job_.pieceSize = pieceSize;
    job_.pieces = (count + pieceSize - 1) / pieceSize;
    job_.nextPiece = 0;
    job_.piecesLeft = job_.pieces;
    job_.freeSlots.clear();
    for (int slot = slots - 1; slot >= 0; --slot)
        job_.freeSlots.push_back(slot);
    job_.failure = nullptr;
    context_->post(job_, slots);
    posted_ = true;
}

void WorkerPool::start(std::size_t count, std::size_t pieceSize, Task task) {
    wait();
    pieceSize = std::max<std::size_t>(1, pieceSize);
    const std::size_t pieces = (count + pieceSize - 1) / pieceSize;
    const int needed = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size_), pieces));
    if (needed <= 1) {
        // No helper is needed: the job runs on the caller, and as with
        // helpers a failure comes out of wait.
        try {
            if (count > 0)
                task(0, 0, count);
        } catch (...) {
            failure_ = std::current_exception();
        }
        return;
    }
    post(count, pieceSize, needed, std::move(task));
}

void WorkerPool::startAside(std::function<void()> body) {
    wait();
    post(1, 1, 1, [body = std::move(body)](int, std::size_t, std::size_t) { body(); });
}

void WorkerPool::wait() {
    if (posted_) {
        context_->finish(job_);
        posted_ = false;
        failure_ = job_.failure;
        job_.failure = nullptr;
        job_.task = nullptr;
    }
    if (failure_) {
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
}

} // namespace stereonet
