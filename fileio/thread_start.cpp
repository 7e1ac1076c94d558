/*
 * Turns a refused thread start into a return value. StartThreads calls StartThread once per index,
 * and StartThread passes CountStart first, so one process-wide atomic counter can make either
 * fail. While that counter is negative, CountStart costs a single load.
 */
#include "fileio/thread_start.h"

#include <atomic>
#include <new>
#include <system_error>

namespace {

// Starts left before they fail; negative: no limit.
std::atomic<int> StartsLeft{-1};

// Throws what the system's refusal throws once the tests' limit is used up.
void CountStart() {
    int left = StartsLeft.load();
    while (left >= 0) {
        if (left == 0) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread start refused by the test");
        }
        // A failed exchange reloads left, so the loop tests the fresh value for 0 again and two
        // threads cannot both take the last start.
        if (StartsLeft.compare_exchange_weak(left, left - 1)) {
            return;
        }
    }
}

} // namespace

bool StartThread(std::thread& thread, std::function<void()> work, std::string* why) {
    try {
        CountStart();
        // thread must not be joinable here: assigning over a running thread calls std::terminate.
        thread = std::thread(std::move(work));
        return true;
    } catch (const std::system_error& error) {
        if (why != nullptr) {
            *why = error.what();
        }
    } catch (const std::bad_alloc&) {
        if (why != nullptr) {
            *why = "not enough memory";
        }
    }
    return false;
}

size_t StartThreads(std::vector<std::thread>& threads, size_t count,
                    const std::function<void(size_t index)>& work) {
    for (size_t i = 0; i < count; ++i) {
        std::thread thread;
        try {
            // Room first, so that a thread once started is never left unheld.
            threads.reserve(threads.size() + 1);
            // i is captured by value because the loop moves on while the thread runs. Copying work
            // may itself throw bad_alloc, outside StartThread's own try, hence the catch below.
            if (!StartThread(thread, [work, i] { work(i); })) {
                return i;
            }
        } catch (const std::bad_alloc&) {
            return i;
        }
        threads.push_back(std::move(thread));
    }
    return count;
}

void JoinThreads(std::vector<std::thread>& threads) {
    for (std::thread& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void LimitThreadStartsForTesting(int starts) {
    StartsLeft.store(starts < 0 ? -1 : starts);
}
