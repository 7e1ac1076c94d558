// Starting threads without ending the program. std::thread's constructor
// throws std::system_error when the system gives no thread (too many
// threads, no memory for another stack), and a throw that nobody catches ends
// the program through std::terminate. Every thread of the program starts
// through these instead, and whoever starts one has a way on without it:
// fewer threads, the work done on the calling thread, or a message.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Starts thread running work. False when no thread could be started; why,
// when given, then receives the system's words.
bool StartThread(std::thread& thread, std::function<void()> work, std::string* why = nullptr);

// Starts up to count threads, the i-th running work(i) on a copy of work,
// and stops at the first that cannot start. Returns how many started; they
// are appended to threads.
size_t StartThreads(std::vector<std::thread>& threads, size_t count,
                    const std::function<void(size_t index)>& work);

// Joins every thread of threads that is joinable.
void JoinThreads(std::vector<std::thread>& threads);

// For tests: from now on only the next `starts` thread starts succeed; every
// one after them fails as the system's would (std::system_error inside the
// start). A negative count lets every start succeed again.
void LimitThreadStartsForTesting(int starts);

// For tests: LimitThreadStartsForTesting(starts) while it lives, no limit after.
struct ThreadStartLimit {
    explicit ThreadStartLimit(int starts) { LimitThreadStartsForTesting(starts); }
    ~ThreadStartLimit() { LimitThreadStartsForTesting(-1); }
    ThreadStartLimit(const ThreadStartLimit&) = delete;
    ThreadStartLimit& operator=(const ThreadStartLimit&) = delete;
};
