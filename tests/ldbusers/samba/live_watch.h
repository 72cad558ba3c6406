// What the tests of a watch beside a real Samba server share: a watch whose
// events are read as they come, each with the moment it was read (on the
// system clock, which the SMB clients' own logs use too), and a record of
// the lock file in the hex that the clients write. Linux.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/watch_process.h"

namespace quillmor::ldbusers_test {

// Seconds since 1970 on the system clock.
inline double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A user's 64-byte record as hex, for the SMB client's "write" and "arrive".
inline std::string record_hex(const std::string& computer, const std::string& login) {
    std::string hex;
    char byte[3];
    for (const std::uint8_t b : lockfile::make_record(computer, login)) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        hex += byte;
    }
    return hex;
}

// What an event says, for a test's messages and comparisons:
// "connected 1 PC-1" or "in-use", and " (samba-open)" for a user known by
// an open alone.
inline std::string said(const nlohmann::json& e) {
    if (!e.is_object())
        return "not json: " + e.dump();
    std::string s = e.value("event", "?");
    if (!e["record"].is_null())
        s += " " + std::to_string(e["record"].get<int>());
    if (e["computer"].is_string())
        s += " " + e["computer"].get<std::string>();
    if (e.contains("known_by"))
        s += " (" + e["known_by"].get<std::string>() + ")";
    return s;
}

struct StampedEvent {
    double at = 0; // when the test read it
    nlohmann::json event;
};

// `ldbusers --watch --format=json ...` whose lines a thread of its own reads
// as they come, so that their moments hold while the test is busy.
class EventLog {
  public:
    explicit EventLog(std::vector<std::string> args) : watch_(std::move(args)) {
        if (watch_.started())
            reader_ = std::thread([this] { read(); });
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    ~EventLog() { stop(); }

    bool started() const { return watch_.started(); }

    // The events read so far.
    std::vector<StampedEvent> events() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return events_;
    }
    // Waits until `n` events have been read; false at the deadline.
    bool wait_for(std::size_t n, int timeout_ms = 20000) {
        std::unique_lock<std::mutex> hold(mutex_);
        return seen_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return events_.size() >= n; });
    }
    // Whether no event beyond the first `n` comes within `span_ms`.
    bool quiet_after(std::size_t n, int span_ms) {
        return !wait_for(n + 1, span_ms);
    }

    // Ends the watch with SIGTERM: its exit status, its errors in errors().
    int stop() {
        if (!reader_.joinable())
            return status_;
        done_ = true;
        reader_.join();
        status_ = watch_.stop();
        return status_;
    }
    const std::string& errors() const { return watch_.errors(); }

  private:
    void read() {
        std::string line;
        while (!done_) {
            const auto asked = std::chrono::steady_clock::now();
            if (!watch_.line(line, 100)) {
                // Its output ended: wait as long as a read would have.
                if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(50))
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            StampedEvent e{wall_seconds(), nlohmann::json::parse(line, nullptr, false)};
            if (e.event.is_discarded())
                e.event = line; // kept as it is, so that the test shows it
            std::lock_guard<std::mutex> hold(mutex_);
            events_.push_back(std::move(e));
            seen_.notify_all();
        }
    }

    WatchProcess watch_;
    std::thread reader_;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::condition_variable seen_;
    std::vector<StampedEvent> events_;
    int status_ = -1;
};

} // namespace quillmor::ldbusers_test
