// How long work reports how far it has come: done out of total steps, called
// as the work goes on (never more often than once a step). An empty function
// means nobody is listening.
#pragma once

#include <cstdint>
#include <functional>

using ProgressFunction = std::function<void(int64_t done, int64_t total)>;

inline void ReportProgress(const ProgressFunction& progress, int64_t done, int64_t total) {
    if (progress) {
        progress(done, total);
    }
}
