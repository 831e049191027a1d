#pragma once

// The arguments a test or benchmark program hands to QApplication: its own, with "-platform
// offscreen" added unless the environment names a platform. The platform goes to Qt as an
// argument, so the process environment is left as it was.
#include <QtGlobal>

#include <vector>

namespace probe::test {

class OffscreenUnlessNamed {
  public:
    OffscreenUnlessNamed(int argc, char** argv) : m_values(argv, argv + argc) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            m_values.push_back(m_platformOption);
            m_values.push_back(m_offscreen);
        }
        m_count = static_cast<int>(m_values.size());
        m_values.push_back(nullptr);
    }
    OffscreenUnlessNamed(const OffscreenUnlessNamed&) = delete;
    OffscreenUnlessNamed& operator=(const OffscreenUnlessNamed&) = delete;

    // QApplication keeps both and takes out what it uses: this must outlive the application.
    int& count() { return m_count; }
    char** values() { return m_values.data(); }

  private:
    char m_platformOption[10] = "-platform";
    char m_offscreen[10] = "offscreen";
    std::vector<char*> m_values;
    int m_count = 0;
};

} // namespace probe::test
