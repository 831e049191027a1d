#pragma once

#include <QWidget>

#include <cstdint>

namespace probe {
class ThreeDPanel;
}

namespace probe::bench {

// The least a window can do while polling: one lamp of the console's own kind (ThreeDPanel) in a
// window of its own, repainted as the console repaints a lamp. Beside the bare poller it shows
// what a display server costs per repaint, apart from everything else the console does.
class LampWindow : public QWidget {
  public:
    LampWindow();
    // Shows the window and waits until the display server has exposed it.
    void showAndWait();
    // The lamp in the new colour, painted and handed to the display server now.
    void paintLamp(std::uint32_t bgr);

  private:
    ThreeDPanel* m_lamp;
};

} // namespace probe::bench
