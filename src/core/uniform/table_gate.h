// The size tables of a uniform plan built when a partition first needs
// sizes, not when the plan is built: where the transport step keeps the
// i.i.d. labels of every partition, a call never builds them. Building
// draws nothing, so the labels are the same whenever it happens. Threads
// share the plan: the first that needs the tables builds them in the
// plan's memory (allocated before the call), the others wait, polling
// their source; a build that is stopped leaves the gate closed for the
// next one to try.
#ifndef VARNOKEL_CORE_UNIFORM_TABLE_GATE_H
#define VARNOKEL_CORE_UNIFORM_TABLE_GATE_H

#include <atomic>
#include <cstdint>
#include <thread>
#include "core/base/status.h"

namespace varnokel {

class TableGate {
public:
    TableGate() = default;
    // Plans are copied only before any thread reads them.
    TableGate(const TableGate& o) : state_(o.state_.load(std::memory_order_relaxed)) {}
    TableGate& operator=(const TableGate& o) {
        state_.store(o.state_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    void close() { state_.store(kClosed, std::memory_order_relaxed); }
    void open() { state_.store(kOpen, std::memory_order_relaxed); }
    bool is_open() const { return state_.load(std::memory_order_acquire) == kOpen; }

    // build() once the gate is open (done at once when it is already),
    // from one thread at a time; stopped when src asks to stop meanwhile.
    template <class Build, class Source>
    Status pass(Build&& build, Source& src) const {
        for (;;) {
            int32_t s = state_.load(std::memory_order_acquire);
            if (s == kOpen) return Status::done;
            if (s == kClosed &&
                state_.compare_exchange_strong(s, kBuilding, std::memory_order_acquire)) {
                const Status built = build();
                state_.store(built == Status::done ? kOpen : kClosed, std::memory_order_release);
                return built;
            }
            if (!src.keep_going()) return Status::stopped;
            std::this_thread::yield();
        }
    }

private:
    static constexpr int32_t kOpen = 0, kClosed = 1, kBuilding = 2;
    mutable std::atomic<int32_t> state_{kOpen};
};

}  // namespace varnokel

#endif
