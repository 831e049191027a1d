#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace probe::uniformity {

// How the calibration was captured.
enum class Method {
    ConstantPower, // one forward power at every point; the field read there (`reading`)
    ConstantField, // the forward power that gave E_C at each point (`forward_dbm`), or SAT
};

// E_C at least 1.8 x E_t: the peak of 80 % AM.
inline constexpr double kAmPeakRatio = 1.8;

// The lab's own words for the report's header: free text, printed as given.
struct LabWords {
    std::string site;
    std::string antenna;
    std::string distance;
    // A probe's identity as the recordings have it, and its certificate.
    std::vector<std::pair<std::string, std::string>> certificates;
};

// What `probe-cli uniformity` is asked, every setting the report prints:
//   --method constant-power|constant-field --et V/M [--ec V/M] [--points N]
//   [--concession-share S] [--concession-width DB] [--concession-below HZ]
//   [--site TEXT] [--antenna TEXT] [--distance TEXT] [--certificate IDENTITY=TEXT ...]
//   --report FOLDER RECORDING...
struct UniformityOptions {
    Method method = Method::ConstantPower;
    double testField = 0;        // E_t, V/m
    double calibrationField = 0; // E_C, V/m; 1.8 x E_t unless given
    int points = 16;
    double concessionShare = 0.03;
    double concessionWidthDb = 10;
    // Concessions only at frequencies up to and including this one; none: at every frequency.
    std::optional<double> concessionBelowHz;
    LabWords lab;
    std::string reportFolder;
    std::vector<std::string> recordings;

    std::string error; // a usage error (exit 2); empty when the evaluation can run
};

// The words after "uniformity". Options take their value as the next word or after '='.
UniformityOptions ReadUniformityOptions(const std::vector<std::string>& words);

// "constant-power", "constant-field"
const char* MethodName(Method method);

} // namespace probe::uniformity
