#include "instrument/HandedCall.h"

namespace probe {

namespace {

// How often a waiting client looks whether the server stops.
constexpr std::chrono::milliseconds kLookForStop{20};

} // namespace

void HandedCall::run() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stage != Stage::Waiting)
            return;
        m_stage = Stage::Running;
    }
    m_work();
    {
        std::lock_guard lock(m_mutex);
        m_stage = Stage::Done;
    }
    m_changed.notify_all();
}

bool HandedCall::await(const CallLimit& limit) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Work under way is short (a meter click, a look at the port): it is waited for.
        if (m_stage != Stage::Waiting) {
            m_changed.wait(lock, [this] { return m_stage == Stage::Done; });
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if ((limit.stopping && limit.stopping->load()) || now >= limit.deadline) {
            m_stage = Stage::GivenUp;
            return false;
        }
        m_changed.wait_until(lock, std::min(limit.deadline, now + kLookForStop));
    }
}

} // namespace probe
