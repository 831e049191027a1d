#pragma once

#include <mosquitto.h>

#include <condition_variable>
#include <mutex>

namespace probe::scale {

// How many of a publisher's messages the broker has acknowledged; the library's network thread
// counts them through OnPublishAck, and the publishing thread waits on `changed`.
struct PublishAcks {
    std::mutex mutex;
    std::condition_variable changed;
    long long count = 0;
};

// A mosquitto publish callback; the client's user data is its PublishAcks.
inline void OnPublishAck(mosquitto*, void* acks, int) {
    auto& a = *static_cast<PublishAcks*>(acks);
    std::lock_guard lock(a.mutex);
    ++a.count;
    a.changed.notify_all();
}

} // namespace probe::scale
