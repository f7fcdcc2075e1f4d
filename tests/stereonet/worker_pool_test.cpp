#include "stereonet/core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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
