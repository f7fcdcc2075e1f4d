#include "stereonet/core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace stereonet;

// Every index of every job is handed out exactly once, whatever the number
// of threads and the size of the pieces, and the pool serves job after job.
TEST(WorkerPool, HandsOutEveryIndexOnce) {
    for (int threads : {1, 2, 7}) {
        WorkerPool pool(threads);
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000}}) {
            std::vector<std::atomic<int>> seen(count);
            std::atomic<bool> workerInRange{true};
            pool.start(count, 33, [&](int worker, std::size_t first, std::size_t last) {
                if (worker < 0 || worker >= pool.size())
                    workerInRange = false;
                for (std::size_t k = first; k < last; ++k)
                    ++seen[k];
            });
            pool.wait();
            EXPECT_TRUE(workerInRange);
            for (std::size_t k = 0; k < count; ++k)
                EXPECT_EQ(seen[k].load(), 1) << threads << " threads, index " << k;
        }
    }
}

// A failing piece is reported by wait, once, and the pool goes on working.
TEST(WorkerPool, AFailureComesOutOfWait) {
    for (int threads : {1, 4}) {
        WorkerPool pool(threads);
        pool.start(100, 10, [](int, std::size_t first, std::size_t last) {
            if (first <= 50 && 50 < last)
                throw std::runtime_error("piece 5");
        });
        EXPECT_THROW(pool.wait(), std::runtime_error);
        std::atomic<std::size_t> total{0};
        pool.start(100, 10,
                   [&](int, std::size_t first, std::size_t last) { total += last - first; });
        EXPECT_NO_THROW(pool.wait());
        EXPECT_EQ(total.load(), 100u);
    }
}

TEST(WorkerPool, ZeroThreadsMeansEveryCore) {
    EXPECT_GE(threadCountOf(0), 1);
    EXPECT_EQ(threadCountOf(3), 3);
}

// A thread starter that starts the first `allowed` threads and then fails
// as a machine out of threads or address space does.
ThreadStarter failingAfter(int allowed, std::atomic<int>& started) {
    return [allowed, &started](std::function<void()> body) {
        if (started >= allowed)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread");
        ++started;
        return std::jthread(std::move(body));
    };
}

// No more threads start than a job has pieces to share, and a job of one
// piece starts none.
TEST(WorkerPool, StartsNoMoreThreadsThanTheJobHasPieces) {
    std::atomic<int> started{0};
    WorkerPool pool(64, failingAfter(1000, started));
    std::atomic<std::size_t> total{0};
    auto add = [&](int, std::size_t first, std::size_t last) { total += last - first; };
    pool.start(10, 100, add);
    pool.wait();
    EXPECT_EQ(started.load(), 0);
    pool.start(300, 100, add);
    pool.wait();
    EXPECT_EQ(started.load(), 3);
    pool.start(250, 100, add);
    pool.wait();
    EXPECT_EQ(started.load(), 3);
    EXPECT_EQ(total.load(), 560u);
    EXPECT_EQ(workersFor(1024, 10, 2048), 1);
    EXPECT_EQ(workersFor(1024, 4097, 2048), 3);
    EXPECT_EQ(workersFor(2, 1u << 30, 2048), 2);
    EXPECT_EQ(workersFor(8, 0, 2048), 1);
}

// A thread that cannot be started is told by start as a std::system_error
// naming it, and neither that nor the pool's end waits for it: the threads
// started before are ended and the pool may still be used.
TEST(WorkerPool, AThreadThatCannotStartIsReportedNotWaitedFor) {
    std::atomic<int> started{0};
    {
        WorkerPool pool(8, failingAfter(2, started));
        try {
            pool.start(8, 1, [](int, std::size_t, std::size_t) {});
            FAIL() << "no failure";
        } catch (const std::system_error& failure) {
            EXPECT_EQ(failure.code(), std::errc::resource_unavailable_try_again);
            EXPECT_NE(std::string(failure.what()).find("starting thread 3 of 8"), std::string::npos)
                << failure.what();
        }
        std::atomic<std::size_t> total{0};
        pool.start(2, 1, [&](int, std::size_t first, std::size_t last) { total += last - first; });
        pool.wait();
        EXPECT_EQ(total.load(), 2u);
    }
    EXPECT_EQ(started.load(), 2);
}

// The pools made where an execution context is current share its threads:
// jobs of several pools at once, a job started inside a piece of another
// and a task on the side never start more threads than the context has,
// and every index is still handed out once.
TEST(ExecutionContext, PoolsShareItsThreads) {
    for (int threads : {1, 2, 5}) {
        std::atomic<int> started{0};
        ExecutionContext context(threads, failingAfter(1000, started));
        ExecutionContext::Scope scope(context);
        ASSERT_EQ(ExecutionContext::current(), &context);
        EXPECT_EQ(threadCountOf(0), threads);
        // The context's starter counts threads only for pools made in its
        // scope, which start their threads through it.
        WorkerPool reading(threadCountOf(0));
        WorkerPool counting(64);
        WorkerPool aside(1);
        EXPECT_LE(counting.size(), threads);
        std::vector<std::atomic<int>> read(5000), counted(5000), inner(8 * 100);
        std::atomic<int> asideRuns{0};
        aside.startAside([&] { ++asideRuns; });
        reading.start(read.size(), 7, [&](int, std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k)
                ++read[k];
        });
        counting.start(8, 1, [&](int worker, std::size_t first, std::size_t last) {
            EXPECT_LT(worker, counting.size());
            for (std::size_t piece = first; piece < last; ++piece) {
                // A pool made inside a piece: the threads waiting on it run
                // its pieces, so it ends even when every thread is in one.
                WorkerPool nested(threadCountOf(0));
                nested.start(100, 3, [&, piece](int, std::size_t f, std::size_t l) {
                    for (std::size_t k = f; k < l; ++k)
                        ++inner[piece * 100 + k];
                });
                nested.wait();
                for (std::size_t k = piece * 625; k < piece * 625 + 625; ++k)
                    ++counted[k];
            }
        });
        counting.wait();
        reading.wait();
        aside.wait();
        EXPECT_EQ(asideRuns.load(), 1);
        for (auto* seen : {&read, &counted, &inner})
            for (const std::atomic<int>& once : *seen)
                ASSERT_EQ(once.load(), 1) << threads << " threads";
        EXPECT_LE(context.started(), threads);
        EXPECT_EQ(started.load(), context.started());
    }
    EXPECT_EQ(ExecutionContext::current(), nullptr);
}

// A task on the side gives its failure to wait, and a pool left with a job
// running ends it before it goes.
TEST(ExecutionContext, AsideFailureComesOutOfWait) {
    ExecutionContext context(2);
    ExecutionContext::Scope scope(context);
    WorkerPool pool(1);
    pool.startAside([] { throw std::runtime_error("aside"); });
    EXPECT_THROW(pool.wait(), std::runtime_error);
    std::atomic<int> done{0};
    {
        WorkerPool left(2);
        left.start(50, 1, [&](int, std::size_t, std::size_t) { ++done; });
    }
    EXPECT_EQ(done.load(), 50);
}

// prestart has the threads started while the caller goes on: never more
// than the context has, a job right after uses them, a context ended at
// once waits for the starting to stop, and a thread that cannot start
// ends the starting quietly, to be told by the job that needs it.
TEST(ExecutionContext, PrestartStartsTheThreadsBesideTheCaller) {
    for (int threads : {1, 2, 6}) {
        std::atomic<int> started{0};
        {
            ExecutionContext context(threads, failingAfter(1000, started));
            context.prestart(64);
            ExecutionContext::Scope scope(context);
            WorkerPool pool(threads);
            std::vector<std::atomic<int>> seen(3000);
            pool.start(seen.size(), 10, [&](int, std::size_t first, std::size_t last) {
                for (std::size_t k = first; k < last; ++k)
                    ++seen[k];
            });
            pool.wait();
            for (const std::atomic<int>& once : seen)
                ASSERT_EQ(once.load(), 1);
            EXPECT_LE(context.started(), threads);
        }
        EXPECT_LE(started.load(), threads);
        {
            ExecutionContext ended(threads);
            ended.prestart(threads);
        }
    }
    std::atomic<int> started{0};
    ExecutionContext context(8, failingAfter(3, started));
    EXPECT_NO_THROW(context.prestart(8));
    ExecutionContext::Scope scope(context);
    WorkerPool pool(8);
    // The job waits for the starting, then tells the thread it could not
    // start itself.
    try {
        pool.start(80, 1, [](int, std::size_t, std::size_t) {});
        FAIL() << "no failure";
    } catch (const std::system_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("starting thread 4 of 8"), std::string::npos)
            << failure.what();
    }
    EXPECT_EQ(started.load(), 3);
}
