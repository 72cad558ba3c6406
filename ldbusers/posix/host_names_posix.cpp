/*
 * Looks up the host name of a numeric client address with getnameinfo, on a detached thread, so
 * that the caller waits at most kHostLookupBound. Each address's answer is kept in a process-wide
 * cache under a mutex, a missing name included. The worker and the waiter share one Answer through
 * a shared_ptr, so a lookup that outlasts the wait still has somewhere to write.
 */
#include "ldbusers/model/host_names.h"
#include "ldbusers/modes/platform_half.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quillmor::ldbusers {

namespace {

// One lookup's answer, shared by the worker and whoever waits for it: the
// worker may outlive the wait, and then its answer is dropped.
struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;
    std::optional<std::string> name;
};

// Only a literal IPv4 or IPv6 address is looked up; anything else gives nothing without asking the
// resolver. NI_NAMEREQD makes getnameinfo fail rather than hand back the numeric form when no name
// is known.
std::optional<std::string> look_up(const std::string& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        length = sizeof *v6;
    } else {
        return std::nullopt;
    }
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host,
                    nullptr, 0, NI_NAMEREQD) != 0)
        return std::nullopt;
    return std::string(host);
}

} // namespace

std::optional<std::string> host_name_of(const std::string& address) {
    // Function-local statics, so the cache lives for the whole process and is shared by every
    // caller and thread.
    static std::mutex cache_mutex;
    static std::map<std::string, std::optional<std::string>> cache;
    {
        const std::lock_guard<std::mutex> lock(cache_mutex);
        if (const auto it = cache.find(address); it != cache.end())
            return it->second;
    }
    auto answer = std::make_shared<Answer>();
    // The lambda holds its own copy of `answer` and `address`, so both stay alive after this
    // function has returned on a timeout.
    std::thread([answer, address] {
        auto name = look_up(address);
        const std::lock_guard<std::mutex> lock(answer->mutex);
        answer->name = std::move(name);
        answer->ready = true;
        answer->done.notify_all();
    }).detach();
    std::optional<std::string> name;
    {
        std::unique_lock<std::mutex> lock(answer->mutex);
        // On a timeout `name` stays empty, and that empty answer is cached like any other, so a
        // slow address is asked about only once.
        if (answer->done.wait_for(lock, kHostLookupBound, [&] { return answer->ready; }))
            name = answer->name;
    }
    const std::lock_guard<std::mutex> lock(cache_mutex);
    cache[address] = name;
    return name;
}

} // namespace quillmor::ldbusers
