/*
 * Carries calls from client threads to the poll's thread: handOver queues the work and waits
 * within the limit, and runPending runs what is queued against the poll's probes.
 */
#include "cli/PollControl.h"

#include "instrument/HandedCall.h"

#include <vector>

namespace probe {

bool PollControl::handOver(std::function<void()> work, const CallLimit& limit) {
    // Shared by the queue and the waiting caller, so either may let go first.
    auto call = std::make_shared<HandedCall>(std::move(work));
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    // Awaited with the mutex released, since runPending needs it to take the call.
    return call->await(limit);
}

RouteOutcome PollControl::route(std::span<const int> addresses, bool on, CallLimit limit) {
    const std::vector<int> listed(addresses.begin(), addresses.end());
    RouteOutcome outcome = RouteOutcome::NoAnswer;
    // The work runs before the wait ends or never (HandedCall): what it writes is still here.
    if (!handOver([&] { outcome = m_probes->switchPolling(listed, on); }, limit))
        return RouteOutcome::NoAnswer;
    return outcome;
}

ProgramCheck PollControl::check(CallLimit limit) {
    ProgramCheck found;
    found.answered = handOver([&] { found.portOpen = m_probes->portOpen(); }, limit);
    return found;
}

int PollControl::waiting() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_calls.size());
}

void PollControl::runPending(PolledProbes& probes) {
    std::deque<std::shared_ptr<HandedCall>> calls;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out so that the work runs without the lock; calls arriving meanwhile wait for
        // the next runPending.
        calls.swap(m_calls);
    }
    m_probes = &probes;
    for (const std::shared_ptr<HandedCall>& call : calls)
        call->run();
    m_probes = nullptr;
}

} // namespace probe
