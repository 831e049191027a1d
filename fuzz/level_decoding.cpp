// The level decoding through the scratch file, from any bytes and any earlier file contents:
//   byte 0: how many bytes the file holds before (0 to 8), then those bytes, then the reply.
// The scratch file lives in a temporary folder of the run.
#include "Expect.h"
#include "link/LevelDecoding.h"
#include "readings/ReadingText.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace probe;
using probe::fuzz::Expect;

namespace {

const QTemporaryDir& Folder() {
    static const QTemporaryDir folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const QString path = Folder().filePath(QStringLiteral("flt2str"));
    static const ScratchFile scratch(path);
    const std::size_t before = std::min<std::size_t>(data[0] % 9, size - 1);
    const QByteArray old(reinterpret_cast<const char*>(data + 1), qsizetype(before));
    const QByteArray text(reinterpret_cast<const char*>(data + 1 + before),
                          qsizetype(size - 1 - before));
    QFile::remove(path);
    if (!old.isEmpty()) {
        QFile f(path);
        Expect(f.open(QIODevice::WriteOnly) && f.write(old) == old.size(), "seed the file");
    }

    const float value = BytesToSingle(text, scratch);

    // The file: the reply's first four bytes over the old contents, never cut short.
    QByteArray expected = old;
    const QByteArray head = text.left(4);
    if (expected.size() < head.size())
        expected.resize(head.size());
    expected.replace(0, head.size(), head);
    QFile f(path);
    Expect(f.open(QIODevice::ReadOnly) && f.readAll() == expected, "file contents");
    // The value: the file's first four bytes, least significant first, zero where it is short.
    char bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, expected.constData(), std::min<qsizetype>(4, expected.size()));
    Expect(std::memcmp(bytes, &value, 4) == 0, "the value of the four bytes");
    Expect(ReadingText(value, QStringLiteral("V\\m")).endsWith(QStringLiteral("  V\\m")),
           "a reading text ends with the unit");
    return 0;
}
