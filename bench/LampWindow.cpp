#include "LampWindow.h"

#include "EventLoopWaits.h"
#include "console/ThreeDPanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace probe::bench {

namespace {
// The size of a lamp at 96 dpi (255 x 195 twips) in a window of a few lamps.
constexpr int kLampWidth = 17;
constexpr int kLampHeight = 13;
constexpr int kWindowSize = 64;
} // namespace

LampWindow::LampWindow() : m_lamp(new ThreeDPanel(this)) {
    setFixedSize(kWindowSize, kWindowSize);
    m_lamp->setGeometry(kWindowSize / 2, kWindowSize / 4, kLampWidth, kLampHeight);
}

void LampWindow::showAndWait() {
    show();
    test::ServeEventsUntil([&] { return windowHandle() && windowHandle()->isExposed(); },
                           std::chrono::seconds(5));
    QCoreApplication::processEvents();
}

void LampWindow::paintLamp(std::uint32_t bgr) {
    m_lamp->setBackColor(bgr);
    // As Form1::repaintNow: only what asked for a paint.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

} // namespace probe::bench
