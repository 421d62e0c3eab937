#include "ThreadPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel {

namespace {
thread_local bool runningParts = false;

// How long a thread that waits for the next computation, or for the parts of the current
// one, first watches for it before it sleeps. Settling and learning hand out several short
// computations in a row, a fraction of a millisecond each; a sleeping thread takes tens of
// microseconds to be woken, and the rule above then leaves its part to the calling thread.
constexpr auto WatchBeforeSleeping = std::chrono::microseconds(200);

// A moment's pause in a watching loop: the processor's hint where it has one (a system
// call to yield costs far more on a virtual machine), else a yield.
inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Whether done() became true within WatchBeforeSleeping.
template <class Done>
bool Watch(const Done& done)
{
    const auto until = std::chrono::steady_clock::now() + WatchBeforeSleeping;
    for (int check = 0;; ++check) {
        if (done())
            return true;
        if (check % 256 == 255 && std::chrono::steady_clock::now() > until)
            return false;
        Pause();
    }
}

class Pool {
public:
    ~Pool()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }

    void Run(int parts, void (*run)(void*, int), void* task)
    {
        std::lock_guard oneAtATime(running_);
        std::unique_lock lock(mutex_);
        while (static_cast<int>(workers_.size()) < parts - 1) {
            const int part = static_cast<int>(workers_.size()) + 1;
            workers_.emplace_back([this, part] { Work(part); });
        }
        run_ = run;
        task_ = task;
        parts_ = parts;
        pending_ = parts - 1;
        pendingNow_.store(pending_, std::memory_order_relaxed);
        taken_.assign(parts, false);
        taken_[0] = true;
        generationNow_.store(++generation_, std::memory_order_release);
        lock.unlock();
        wake_.notify_all();

        std::exception_ptr failure;
        try {
            run(task, 0);
        } catch (...) {
            failure = std::current_exception();
        }
        // A part that no worker has taken yet runs here: where the processors are busy with
        // other work, its worker may still be waiting for one, and the part is done sooner
        // than that worker would be given its turn.
        lock.lock();
        for (int part = 1; part < parts; ++part) {
            if (taken_[part])
                continue;
            taken_[part] = true;
            lock.unlock();
            run(task, part);
            lock.lock();
            pendingNow_.store(--pending_, std::memory_order_release);
        }
        lock.unlock();
        Watch([this] { return pendingNow_.load(std::memory_order_acquire) == 0; });
        lock.lock();
        finished_.wait(lock, [this] { return pending_ == 0; });
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    void Work(int part)
    {
        runningParts = true;
        unsigned long seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            lock.unlock();
            Watch([&] { return generationNow_.load(std::memory_order_acquire) != seen; });
            lock.lock();
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            if (part >= parts_ || taken_[part])
                continue;
            taken_[part] = true;
            void (*run)(void*, int) = run_;
            void* task = task_;
            lock.unlock();
            run(task, part);
            lock.lock();
            pendingNow_.store(--pending_, std::memory_order_release);
            if (pending_ == 0)
                finished_.notify_one();
        }
    }

    std::mutex running_;  // one computation at a time
    std::mutex mutex_;    // guards everything below
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::vector<std::thread> workers_;
    void (*run_)(void*, int) = nullptr;
    void* task_ = nullptr;
    int parts_ = 0;
    std::vector<bool> taken_;  // the parts of this computation that a thread has taken
    int pending_ = 0;
    unsigned long generation_ = 0;
    bool stopping_ = false;
    // Copies of pending_ and generation_ that threads watch without the mutex.
    std::atomic<int> pendingNow_{0};
    std::atomic<unsigned long> generationNow_{0};
};
}  // namespace

void RunPartsOnPool(int parts, void (*run)(void* task, int part), void* task)
{
    if (parts <= 1 || runningParts) {
        for (int part = 0; part < parts || part == 0; ++part)  // part 0 runs even for parts < 1
            run(task, part);
        return;
    }
    static Pool pool;
    runningParts = true;
    struct Reset {
        ~Reset() { runningParts = false; }
    } reset;
    pool.Run(parts, run, task);
}

}  // namespace korvel
