#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace stereonet {

// The thread count of a run for a thread count of 0 (that of the execution
// context current on this thread, else the machine's cores), else the
// count itself.
int threadCountOf(int requested);
// The workers a job of items in pieces of pieceSize can keep busy: threads,
// but no more than its pieces and at least 1.
int workersFor(int threads, std::uint64_t items, std::size_t pieceSize);

// Starts a thread running body; the execution context's own starts a
// std::jthread. Tests put one in its place that fails as a machine out of
// threads does.
using ThreadStarter = std::function<std::jthread(std::function<void()> body)>;

class WorkerPool;

namespace detail {
// One job of a WorkerPool as its execution context shares it out; every
// member is guarded by the context's mutex.
struct PoolJob {
    std::function<void(int worker, std::size_t first, std::size_t last)> task;
    std::size_t count = 0;
    std::size_t pieceSize = 1;
    std::size_t pieces = 0;
    std::size_t nextPiece = 0;
    std::size_t piecesLeft = 0;
    // The worker numbers not held by a piece being run: a piece runs under
    // one, so the pieces running at once never share a number.
    std::vector<int> freeSlots;
    bool waitedFor = false;
    std::exception_ptr failure;
};
} // namespace detail

// The worker threads of one run (a command, a call from Python): every
// WorkerPool made on a thread where the context is current (and on the
// context's own threads) shares them, so that however many pools a run
// makes (reading, counting, summing, a fit on the side), no more than
// threads() worker threads are alive besides the threads that wait for
// their jobs, which take pieces themselves as they wait. Threads start
// only as jobs need them and end with the context.
//
// The jobs of all the pools are shared out oldest first. A piece may wait
// for the job of another pool (a pool made inside a task): its thread then
// runs that job's pieces itself, so the run goes on with any thread count.
class ExecutionContext {
  public:
    // threads: the most worker threads; 0, the machine's cores.
    explicit ExecutionContext(int threads = 0, ThreadStarter starter = {});
    // Ends the threads; every pool on the context has been destroyed.
    ~ExecutionContext();
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;

    int threads() const { return threadCount_; }
    // The worker threads started so far (they live to the context's end).
    int started() const;

    // The context current on the calling thread, or nullptr.
    static ExecutionContext* current();

    // Has up to count worker threads started for a job that is about to
    // come: the first here, which starts the others while the caller goes
    // on (starting a thread takes tens of microseconds on some machines);
    // the job waits for them. A thread that cannot be started ends this
    // quietly; the job then starts what it needs itself, and tells its
    // failure.
    void prestart(int count);

    // Makes a context current on the calling thread for the scope's life
    // (the one before is current again after it).
    class Scope {
      public:
        explicit Scope(ExecutionContext& context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        ExecutionContext* previous_;
    };

  private:
    friend class WorkerPool;
    using Job = detail::PoolJob;

    // Queues job, first starting the threads it needs beyond those idle;
    // throws std::system_error when one cannot be started (job not queued).
    void post(Job& job, int needed);
    // Runs pieces of job on the calling thread, or waits, until it is done.
    void finish(Job& job);
    void work();
    // The first thread of prestart: the others, then its work.
    void startOthersThenWork();
    Job* jobWithPiece();
    void runPiece(std::unique_lock<std::mutex>& lock, Job& job);

    int threadCount_ = 1;
    ThreadStarter starter_;
    mutable std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable pieceDone_;
    // The jobs with pieces not yet handed out, oldest first.
    std::vector<Job*> queue_;
    int busy_ = 0;
    bool stopping_ = false;
    // While prestart's first thread starts the others (and it alone starts
    // threads), the threads it is to have in all.
    int prestartTarget_ = 0;
    bool prestarting_ = false;
    std::condition_variable prestarted_;
    std::vector<std::jthread> threads_;
};

// A context of threads threads (0: every core) of its own, current on the
// calling thread while it lives: the threads of one run.
class ScopedExecution {
  public:
    explicit ScopedExecution(int threads) : context_(threads), scope_(context_) {}
    ExecutionContext& context() { return context_; }

  private:
    ExecutionContext context_;
    ExecutionContext::Scope scope_;
};

// One job at a time shared out over up to threads workers: the range
// [0, count) in pieces, each piece handed to task(worker, first, last) on
// some thread, worker below size() and never the same for two pieces that
// run at once. start returns at once, so the caller can prepare the next
// job while this one runs; wait returns when it is done. Which worker takes
// which piece is not fixed: tasks must give the same result whatever the
// sharing (integer sums, for example).
//
// Made where an execution context is current, the pool uses its threads
// (and size() is at most its thread count); else it has a context of its
// own of threads threads. A thread is started only when a job has a piece
// for it, so a small job starts none (it runs on the caller) or few. When
// the machine cannot start one (std::system_error from the thread), start
// throws a std::system_error saying which thread failed; the pool stays
// usable and ends cleanly.
class WorkerPool {
  public:
    using Task = std::function<void(int worker, std::size_t first, std::size_t last)>;

    explicit WorkerPool(int threads, ThreadStarter starter = {});
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The most workers, so every worker number is below it.
    int size() const { return size_; }
    // The threads of its context started so far.
    int started() const { return context_->started(); }
    // The context's threads for a job of this pool of up to pieces pieces
    // about to come.
    void prestart(std::size_t pieces) {
        const auto most = static_cast<std::size_t>(size_);
        context_->prestart(static_cast<int>(std::min(pieces, most)));
    }
    void start(std::size_t count, std::size_t pieceSize, Task task);
    // body run once on one of the context's threads while the caller goes
    // on (on the caller, in wait, if no thread has taken it by then).
    void startAside(std::function<void()> body);
    void wait();

  private:
    void post(std::size_t count, std::size_t pieceSize, int slots, Task task);

    std::unique_ptr<ExecutionContext> own_;
    ExecutionContext* context_ = nullptr;
    int size_ = 1;
    bool posted_ = false;
    detail::PoolJob job_;
    // A job run on the caller at start: its failure, for wait.
    std::exception_ptr failure_;
};

} // namespace stereonet
