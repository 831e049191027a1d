#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace probe {

// SIGTERM (a logout, a service stop) and SIGHUP (the terminal gone) end the console as its Exit
// button does: the outputs hand on what they hold (the broker's goodbye), then the port and its
// lock file are released. The handler only writes a byte to a pipe; `end` runs on the
// user-interface thread at its next event point (a scan or the polling loop reaches one after
// every address). One at a time.
class EndOnSignals final : public QObject {
  public:
    explicit EndOnSignals(std::function<void()> end);
    ~EndOnSignals() override;
    EndOnSignals(const EndOnSignals&) = delete;
    EndOnSignals& operator=(const EndOnSignals&) = delete;

  private:
    std::function<void()> m_end;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace probe
