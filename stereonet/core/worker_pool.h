#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stereonet {

// The machine's cores for a thread count of 0, else the count itself.
int threadCountOf(int requested);

// A fixed set of worker threads that share out one job at a time: the
// range [0, count) in pieces, each piece handed to task(worker, first,
// last) on some worker. start returns at once, so the caller can prepare
// the next job while this one runs; wait returns when it is done. Which
// worker takes which piece is not fixed: tasks must give the same result
// whatever the sharing (integer sums, for example).
class WorkerPool {
  public:
    using Task = std::function<void(int worker, std::size_t first, std::size_t last)>;

    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return threadCount_; }
    void start(std::size_t count, std::size_t pieceSize, Task task);
    void wait();

  private:
    void work(int worker);

    int threadCount_ = 1;
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable jobDone_;
    Task task_;
    std::size_t count_ = 0;
    std::size_t pieceSize_ = 1;
    std::size_t nextPiece_ = 0;
    std::size_t piecesLeft_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> threads_;
};

} // namespace stereonet
