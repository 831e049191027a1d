// BytesToSingle per call, through Google Benchmark: the reading's four bytes go through a
// scratch file in a temporary folder.
#include "Benches.h"

#include "link/LevelDecoding.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <map>

namespace probe::bench {

namespace {

// Keeps the time per call of every repetition, by benchmark name, and prints nothing.
class Capture final : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                perCall[run.run_name.function_name].add(run.GetAdjustedRealTime());
    }
    std::map<std::string, Series> perCall; // microseconds
};

const QByteArray kReply = QByteArray::fromHex("0000c841"); // 25.0

void bytesToSingle(benchmark::State& state) {
    const QTemporaryDir folder;
    const ScratchFile file(folder.filePath(QStringLiteral("flt2str")));
    for (auto _ : state)
        benchmark::DoNotOptimize(BytesToSingle(kReply, file));
}

// The same four bytes decoded in memory: how much of the call is the file.
void inMemory(benchmark::State& state) {
    for (auto _ : state) {
        QByteArray bytes = kReply.left(4);
        benchmark::DoNotOptimize(bytes.data());
        const quint32 word = qFromLittleEndian<quint32>(bytes.constData());
        float value;
        std::memcpy(&value, &word, sizeof value);
        benchmark::DoNotOptimize(value);
    }
}

} // namespace

Figure DecodeBench(const Options& options) {
    Progress("BytesToSingle through Google Benchmark");
    const int repetitions = options.quick ? 3 : options.repeats;
    const double minTime = options.quick ? 0.05 : 0.3;
    for (auto [name, fn] :
         {std::pair{"BytesToSingle", &bytesToSingle}, std::pair{"InMemory", &inMemory}})
        benchmark::RegisterBenchmark(name, fn)
            ->Repetitions(repetitions)
            ->MinTime(minTime)
            ->Unit(benchmark::kMicrosecond);
    Capture capture;
    benchmark::RunSpecifiedBenchmarks(&capture);
    benchmark::ClearRegisteredBenchmarks();

    Figure f("bytes_to_single_us", "BytesToSingle per call", "us");
    f.measured = capture.perCall["BytesToSingle"];
    const Series memory = capture.perCall["InMemory"];
    f.extras = {{"in_memory_us", memory.median()}};
    f.note =
        "through the scratch file flt2str (an open, a check, a write, a close); the same decoding "
        "in memory takes " +
        MedianAndSpread(memory, "us");
    return f;
}

} // namespace probe::bench
