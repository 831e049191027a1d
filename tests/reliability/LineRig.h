#pragma once

// The console with its real port and clock on a pseudo-terminal served by probe-sim in-process,
// reached through the simulator's link, so that the line can be pulled and brought back under
// the same device name the port button opens.
#include "Console.h"
#include "Devices.h"
#include "Form1.h"
#include "SerialCommPort.h"
#include "Simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <pthread.h>
#include <string>
#include <time.h>
#include <vector>

// Readable failures: gtest would print a QString as its UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace probe::test {

// Records what the console tells the operator, apart from the lost-port notice.
class NoticeUi final : public UiHooks {
  public:
    explicit NoticeUi(Form1& form) : m_form(form) {}
    bool selectOption(int index) override { return m_form.selectOption(index); }
    void messageBox(const QString& text, MessageIcon icon) override {
        messages.push_back(text);
        icons.push_back(icon);
    }
    void portLost(const QString& text) override { notices.push_back(text); }
    void endProgram() override { ++ends; }

    std::vector<QString> messages;
    std::vector<MessageIcon> icons;
    std::vector<QString> notices;
    int ends = 0;

  private:
    Form1& m_form;
};

// CPU seconds of one thread: the console's own, without the simulator's thread. Another thread
// may read the console's clock too.
inline clockid_t ThisThreadsCpuClock() {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}
inline double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
inline double ThreadCpuSeconds() {
    return CpuSeconds(ThisThreadsCpuClock());
}

// Lets the event loop sleep and serve whatever comes for a while, as an idle console does.
inline void RunEventLoopFor(std::chrono::milliseconds ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Points PROBE_CONSOLE_PORT1 to 4 at the given devices and puts the old values back afterwards.
class PortEnvironment {
  public:
    explicit PortEnvironment(const std::vector<std::string>& devices) {
        for (int n = 1; n <= 4; ++n) {
            const std::string name = "PROBE_CONSOLE_PORT" + std::to_string(n);
            const char* old = std::getenv(name.c_str());
            m_saved.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
            setenv(name.c_str(), devices.at(n - 1).c_str(), 1);
        }
    }
    ~PortEnvironment() {
        for (const Saved& s : m_saved) {
            if (s.wasSet)
                setenv(s.name.c_str(), s.value.c_str(), 1);
            else
                unsetenv(s.name.c_str());
        }
    }

  private:
    struct Saved {
        std::string name;
        std::string value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

// A fresh folder that is the current directory while it lives ("flt2str" is written there).
class WorkDir {
  public:
    WorkDir() : m_old(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~WorkDir() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }
    std::string file(const char* name) const { return m_dir.filePath(name).toStdString(); }

  private:
    QTemporaryDir m_dir;
    QString m_old;
};

inline probesim::SimConfig WithLink(probesim::SimConfig config, const std::string& link) {
    config.linkPath = link;
    return config;
}

// Port 1 is the simulator's link; ports 2 to 4 name nothing, so nothing of this machine is opened.
struct LineRig {
    explicit LineRig(probesim::SimConfig config)
        : sim(WithLink(std::move(config), work.file("bus"))),
          env({work.file("bus"), work.file("none2"), work.file("none3"), work.file("none4")}) {
        sim.start();
        // As the program does: a loss noticed by the event loop is told at once.
        port.setLostHandler([this] { console.NoticeLostPort(); });
    }

    WorkDir work;
    probesim::Simulator sim;
    PortEnvironment env;
    SerialCommPort port;
    SteadyClock clock;
    ConsoleState state;
    Form1 form;
    NoticeUi ui{form};
    Console console{form, state, {port, clock}, ui};

    void scan(const QString& start, const QString& stop) {
        form.setMasked1Text(0, start);
        form.setMasked1Text(1, stop);
        console.CmdStartClick();
    }
};

inline probesim::ProbeConfig ConstantProbe(int address, double value) {
    probesim::ProbeConfig p;
    p.address = address;
    p.ident = "FT71W " + std::to_string(address);
    p.value.value = value;
    return p;
}

} // namespace probe::test
