// Worker threads kept parked between calls, so that a threaded call does not
// pay for starting threads (tens of microseconds each on a virtual machine,
// plus the first touches of their stacks). Workers are made when a call
// first needs them and then wait on their own condition variable, using no
// CPU, until the next call posts work to them.
//
// One pool per process, reached through acquire_worker_pool(). It serves
// one call at a time: a caller that finds it busy gets nullptr and runs its
// work itself. The pool is a heap object that nothing destroys at exit, so
// a process may exit with workers parked. After fork() the child has none
// of the parent's threads: a fork handler drops the child's pointer to the
// inherited pool (leaked: its locks may have been held by a thread that the
// child does not have) and the child makes a fresh pool when it needs one.
// shut_down_worker_pool() joins every worker, for unloading the code.
#ifndef VARNOKEL_CORE_THREADS_POOL_H
#define VARNOKEL_CORE_THREADS_POOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#ifndef _WIN32
#include <pthread.h>
#endif

namespace varnokel {

// Threads of one call at most; more would only share the same cores.
constexpr int kMaxThreads = 256;

class WorkerPool {
public:
    // Runs on a worker for one slot of a call; must not throw.
    using Task = void (*)(void* context, int slot);

    // Posts task to slots 0 .. wanted - 1, one worker each, making the
    // workers that do not exist yet. Returns the number of slots posted:
    // fewer when a thread cannot be made, 0 when there is no worker at all.
    int post(Task task, void* context, int wanted) {
        wanted = wanted < kMaxThreads ? wanted : kMaxThreads;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            task_ = task;
            context_ = context;
        }
        // The parked workers first, so that they start on their work while
        // the new ones are made.
        int slot = 0;
        for (; slot < wanted && slot < size_; ++slot) wake(slot);
        for (; slot < wanted; ++slot) {
            count_running(+1);
            workers_[slot].posted = true;  // no thread reads it yet
            try {
                workers_[slot].thread = std::thread(&WorkerPool::serve, this, slot);
            } catch (...) {
                workers_[slot].posted = false;
                count_running(-1);
                break;
            }
            size_ = slot + 1;
        }
        return slot;
    }

    // Waits up to ms for every posted slot to return; true once all have.
    bool wait_for(int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return finished_.wait_for(lock, std::chrono::milliseconds(ms),
                                  [this] { return running_ == 0; });
    }

    // Claims the pool for one call; false while another call holds it.
    bool try_claim() { return !busy_.exchange(true, std::memory_order_acquire); }
    void release() { busy_.store(false, std::memory_order_release); }

    // Tells every worker to quit and joins it. No call may hold the pool.
    void quit_all() {
        for (int slot = 0; slot < size_; ++slot) {
            Worker& w = workers_[slot];
            {
                std::lock_guard<std::mutex> hold(w.mutex);
                w.quit = true;
            }
            w.wake.notify_one();
        }
        for (int slot = 0; slot < size_; ++slot) workers_[slot].thread.join();
        size_ = 0;
    }

private:
    struct Worker {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable wake;
        bool posted = false;  // work waits for this worker; under mutex
        bool quit = false;
    };

    void wake(int slot) {
        count_running(+1);
        Worker& w = workers_[slot];
        {
            std::lock_guard<std::mutex> hold(w.mutex);
            w.posted = true;
        }
        w.wake.notify_one();
    }

    void count_running(int change) {
        std::lock_guard<std::mutex> hold(mutex_);
        running_ += change;
        if (running_ == 0) finished_.notify_all();
    }

    // A worker's life: park until posted (or told to quit), run the task.
    void serve(int slot) {
        Worker& w = workers_[slot];
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(w.mutex);
                w.wake.wait(lock, [&w] { return w.posted || w.quit; });
                if (w.quit) return;
                w.posted = false;
            }
            Task task;
            void* context;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                task = task_;
                context = context_;
            }
            task(context, slot);
            count_running(-1);
        }
    }

    std::atomic<bool> busy_{false};
    std::mutex mutex_;                   // guards task_, context_, running_
    std::condition_variable finished_;   // running_ reached 0
    Task task_ = nullptr;
    void* context_ = nullptr;
    int running_ = 0;                    // posted slots not yet returned
    int size_ = 0;                       // workers made; the claiming caller's
    Worker workers_[kMaxThreads];
};

namespace detail {

// The process's pool, or nullptr before the first call (and in a fresh
// child of fork()). A pointer with no destructor: nothing joins at exit.
inline std::atomic<WorkerPool*> the_pool{nullptr};
inline std::atomic<bool> fork_handler_set{false};

inline void forget_pool_in_child() { the_pool.store(nullptr); }

inline WorkerPool* pool_instance() {
    WorkerPool* pool = the_pool.load();
    if (pool) return pool;
    WorkerPool* made = new (std::nothrow) WorkerPool;
    if (!made) return nullptr;
    if (!the_pool.compare_exchange_strong(pool, made)) {
        delete made;  // another thread made one first; ours has no worker
        return pool;
    }
#ifndef _WIN32
    if (!fork_handler_set.exchange(true)) pthread_atfork(nullptr, nullptr, forget_pool_in_child);
#endif
    return made;
}

}  // namespace detail

// The pool, claimed for one call; nullptr when another call holds it (or no
// memory is left): the caller then runs its work itself. release() it.
inline WorkerPool* acquire_worker_pool() {
    WorkerPool* pool = detail::pool_instance();
    return pool && pool->try_claim() ? pool : nullptr;
}

// Joins and frees every worker, e.g. before the code is unmapped. Calls
// must not run meanwhile; a later call makes a fresh pool.
inline void shut_down_worker_pool() {
    WorkerPool* pool = detail::the_pool.exchange(nullptr);
    if (!pool) return;
    pool->quit_all();
    delete pool;
}

}  // namespace varnokel

#endif
