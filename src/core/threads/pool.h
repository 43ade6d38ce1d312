// Worker threads kept parked between calls, so that a threaded call does not
// pay for starting threads (bench/notes.md has what that saves). Workers are
// made when a call first needs them and then wait on their own condition
// variable, using no CPU, until the next call posts work to them.
//
// One pool per process, reached through acquire_worker_pool(). It serves
// one call at a time: a caller that finds it busy gets nullptr and runs its
// work itself. The pool is a heap object that nothing destroys at exit, so
// a process may exit with workers parked. After fork() the child has none
// of the parent's threads: a fork handler moves the child's pointer to the
// inherited pool onto a list of abandoned pools (never freed: its locks may
// have been held by a thread that the child does not have) and the child
// makes a fresh pool when it needs one.
//
// shut_down_worker_pool() retires the pool for unloading the code: it stops
// a call that holds the pool (its workers see the call's stop flag), waits
// for their return, and joins every worker. It may run inside a call, from
// the call's main poll (an R handler that unloads the package runs there);
// the pool then lives on until that call releases it.
#ifndef VARNOKEL_CORE_THREADS_POOL_H
#define VARNOKEL_CORE_THREADS_POOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#ifdef _WIN32
#include <thread>
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace varnokel {

// Threads of one call at most; more would only share the same cores.
constexpr int kMaxThreads = 256;

class WorkerPool {
public:
    // Runs on a worker for one slot of a call; must not throw.
    using Task = void (*)(void* context, int slot);

    // Claims the pool for one call; false while another call holds it, or
    // once the pool is retired.
    bool try_claim() {
        std::lock_guard<std::mutex> hold(life_);
        if (busy_ || retired_) return false;
        busy_ = true;
        return true;
    }

    // Posts task to slots 0 .. wanted - 1, one worker each, making the
    // workers that do not exist yet; stop is the call's stop flag, which
    // retire() raises. Returns the number of slots posted: fewer when a
    // thread cannot be made, 0 when there is no worker at all or the pool
    // is retired.
    int post(Task task, void* context, int wanted, std::atomic<bool>* stop) {
        std::lock_guard<std::mutex> hold(life_);
        if (retired_) return 0;
        wanted = wanted < kMaxThreads ? wanted : kMaxThreads;
        stop_ = stop;
        {
            std::lock_guard<std::mutex> guard(mutex_);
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
            if (!start_thread(slot)) {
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

    // Ends the caller's claim. True when the pool was retired meanwhile:
    // the caller then deletes it.
    bool release() {
        std::lock_guard<std::mutex> hold(life_);
        busy_ = false;
        stop_ = nullptr;
        return retired_;
    }

    // Retires the pool: raises the stop flag of the call that holds it (if
    // any), waits until every posted slot has returned, tells every worker
    // to quit and joins it. True when no call holds the pool, so that the
    // caller deletes it; else that call's release() says so.
    bool retire() {
        std::lock_guard<std::mutex> hold(life_);
        retired_ = true;
        if (stop_) stop_->store(true);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            finished_.wait(lock, [this] { return running_ == 0; });
        }
        quit_all();
        return !busy_;
    }

    // Workers made and not joined.
    int workers() {
        std::lock_guard<std::mutex> hold(life_);
        return size_;
    }

    WorkerPool* next_abandoned = nullptr;  // the fork child's list

private:
    struct Worker {
#ifdef _WIN32
        std::thread thread;
#else
        pthread_t thread;
#endif
        WorkerPool* pool = nullptr;
        int slot = 0;
        std::mutex mutex;
        std::condition_variable wake;
        bool posted = false;  // work waits for this worker; under mutex
        bool quit = false;
    };

    // Starts the thread of slot. On POSIX systems a plain thread with every
    // signal blocked, so that R's signal handlers never run on a worker, and
    // with nothing allocated for it (std::thread keeps a heap block until
    // the thread ends, which a forked child's copy of a parked worker never
    // does).
    bool start_thread(int slot) {
        Worker& w = workers_[slot];
        w.pool = this;
        w.slot = slot;
#ifdef _WIN32
        try {
            w.thread = std::thread(&WorkerPool::serve, this, slot);
        } catch (...) {
            return false;
        }
        return true;
#else
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        const int made = pthread_create(&w.thread, nullptr, &WorkerPool::thread_main, &w);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return made == 0;
#endif
    }

#ifndef _WIN32
    static void* thread_main(void* worker) {
        Worker& w = *static_cast<Worker*>(worker);
        w.pool->serve(w.slot);
        return nullptr;
    }
#endif

    void join_thread(int slot) {
#ifdef _WIN32
        workers_[slot].thread.join();
#else
        pthread_join(workers_[slot].thread, nullptr);
#endif
    }

    // Tells every worker to quit and joins it; none may be running a task.
    void quit_all() {
        for (int slot = 0; slot < size_; ++slot) {
            Worker& w = workers_[slot];
            {
                std::lock_guard<std::mutex> guard(w.mutex);
                w.quit = true;
            }
            w.wake.notify_one();
        }
        for (int slot = 0; slot < size_; ++slot) join_thread(slot);
        size_ = 0;
    }

    void wake(int slot) {
        count_running(+1);
        Worker& w = workers_[slot];
        {
            std::lock_guard<std::mutex> guard(w.mutex);
            w.posted = true;
        }
        w.wake.notify_one();
    }

    void count_running(int change) {
        std::lock_guard<std::mutex> guard(mutex_);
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
                std::lock_guard<std::mutex> guard(mutex_);
                task = task_;
                context = context_;
            }
            task(context, slot);
            count_running(-1);
        }
    }

    // life_ guards busy_, retired_, stop_, size_ and the making and joining
    // of workers; a worker never takes it.
    std::mutex life_;
    bool busy_ = false;
    bool retired_ = false;
    std::atomic<bool>* stop_ = nullptr;  // the claiming call's, once posted
    std::mutex mutex_;                   // guards task_, context_, running_
    std::condition_variable finished_;   // running_ reached 0
    Task task_ = nullptr;
    void* context_ = nullptr;
    int running_ = 0;                    // posted slots not yet returned
    int size_ = 0;                       // workers made
    Worker workers_[kMaxThreads];
};

namespace detail {

// The process's pool, or nullptr before the first call (and in a fresh
// child of fork()). A pointer with no destructor: nothing joins at exit.
inline std::atomic<WorkerPool*> the_pool{nullptr};
inline std::atomic<bool> fork_handler_set{false};
// Pools inherited through fork(), kept reachable (and never used again).
inline WorkerPool* abandoned_pools = nullptr;

inline void forget_pool_in_child() {
    WorkerPool* inherited = the_pool.exchange(nullptr);
    if (!inherited) return;
    inherited->next_abandoned = abandoned_pools;
    abandoned_pools = inherited;
}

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
// memory is left): the caller then runs its work itself. Hand it back with
// release_worker_pool().
inline WorkerPool* acquire_worker_pool() {
    WorkerPool* pool = detail::pool_instance();
    return pool && pool->try_claim() ? pool : nullptr;
}

inline void release_worker_pool(WorkerPool* pool) {
    if (pool->release()) delete pool;
}

// Workers of the process's pool (0 when it has none).
inline int worker_pool_threads() {
    WorkerPool* pool = detail::the_pool.load();
    return pool ? pool->workers() : 0;
}

// Stops the call that holds the pool, if any, and joins every worker, e.g.
// before the code is unmapped; a later call makes a fresh pool. Runs on the
// thread that makes the calls (inside a call's main poll, or between
// calls), or while no call is starting on another thread.
inline void shut_down_worker_pool() {
    WorkerPool* pool = detail::the_pool.exchange(nullptr);
    if (pool && pool->retire()) delete pool;
}

}  // namespace varnokel

#endif
