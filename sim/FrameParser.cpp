/*
 * Turns a byte stream into frames and runs of noise, and reads a finished frame as a command.
 * push() holds at most one open frame and one run of noise; the noise goes out when the next "#"
 * arrives or flushNoise() is called, hence ahead of the frame that follows it. decodeCommand()
 * keeps no state and works on one frame at a time.
 */
#include "sim/FrameParser.h"

namespace probesim {

void FrameParser::push(char byte, SimTime at, std::vector<LineEvent>& out) {
    if (byte == '#') {
        if (m_inFrame) {
            m_noise += m_frame;
            m_noiseAt = at;
        }
        emitNoise(out);
        m_frame.assign(1, byte);
        m_inFrame = true;
        return;
    }
    if (!m_inFrame) {
        m_noise += byte;
        m_noiseAt = at;
        return;
    }
    m_frame += byte;
    if (byte == '*') {
        out.push_back({LineEvent::Kind::Frame, std::move(m_frame), at});
        // A moved-from string has unspecified contents, so it is emptied explicitly.
        m_frame.clear();
        m_inFrame = false;
    } else if (m_frame.size() > kMaxFrame) {
        m_noise += m_frame;
        m_noiseAt = at;
        m_frame.clear();
        m_inFrame = false;
    }
}

void FrameParser::flushNoise(std::vector<LineEvent>& out) {
    emitNoise(out);
}

void FrameParser::reset() {
    m_frame.clear();
    m_inFrame = false;
    m_noise.clear();
}

void FrameParser::emitNoise(std::vector<LineEvent>& out) {
    if (m_noise.empty())
        return;
    out.push_back({LineEvent::Kind::Noise, std::move(m_noise), m_noiseAt});
    m_noise.clear();
}

std::optional<Command> decodeCommand(std::string_view frame) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (frame.size() != 6 || frame[0] != '#' || !digit(frame[1]) || !digit(frame[2]) ||
        frame[3] != '?' || frame[5] != '*')
        return std::nullopt;
    // For "#03?T*" this gives 0 * 10 + 3 = 3.
    const int address = (frame[1] - '0') * 10 + (frame[2] - '0');
    switch (frame[4]) {
    case 'v':
        return Command{address, Command::Kind::Identity};
    case 'T':
        return Command{address, Command::Kind::Level};
    default:
        return std::nullopt;
    }
}

} // namespace probesim
