#pragma once

#include "sim/LineTiming.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace probesim {

// What the parser makes of the incoming bytes: a frame from "#" up to and including the next "*",
// or a run of bytes that belongs to no frame (noise, logged and otherwise ignored).
struct LineEvent {
    enum class Kind { Frame, Noise };
    Kind kind;
    std::string bytes;
    SimTime at; // arrival of the event's last byte
};

// Splits the byte stream into frames. A "#" always starts a new frame: the switch box resyncs on
// it, so an unfinished frame before it becomes noise. A frame that grows past kMaxFrame bytes
// without a "*" is given up as noise as well.
class FrameParser {
  public:
    static constexpr std::size_t kMaxFrame = 64;

    void push(char byte, SimTime at, std::vector<LineEvent>& out);
    // Hands over pending noise; an open frame stays open for the bytes still to come.
    void flushNoise(std::vector<LineEvent>& out);
    void reset();

  private:
    void emitNoise(std::vector<LineEvent>& out);

    std::string m_frame;
    bool m_inFrame = false;
    std::string m_noise;
    SimTime m_noiseAt{};
};

// A frame the switch box understands: "#NN?v*" (identity, or version at the box's address 00)
// and "#NN?T*" (level), NN two digits.
struct Command {
    enum class Kind { Identity, Level };
    int address;
    Kind kind;
};

std::optional<Command> decodeCommand(std::string_view frame);

} // namespace probesim
