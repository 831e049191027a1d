#pragma once

// Recordings of a field-uniformity calibration as the console writes them (its CSV with the test
// context of every reading), for the evaluator's tests and its benchmark. Plain C++.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace probe::test {

// The columns of a recording with test context, in the console's order.
inline const std::vector<std::string> kCalibrationColumns{
    "time",         "address",      "identity", "reading",     "unit",        "status",
    "frequency_hz", "polarisation", "point",    "forward_dbm", "raw_reading", "factor_db"};

// One reading with its context, as texts: the cells of its row.
struct RecordedRow {
    std::string frequency; // Hz
    std::string polarisation;
    std::string point;
    std::string forward; // dBm, or SAT
    std::string reading; // V/m
    std::string status = "good";
    std::string identity = "FT71W 0303";
    std::string time = "2026-12-16T10:00:00.000Z";
};

inline std::string CellOf(const RecordedRow& row, const std::string& column) {
    if (column == "time")
        return row.time;
    if (column == "address")
        return "03";
    if (column == "identity")
        return row.identity.find(',') == std::string::npos ? row.identity
                                                           : '"' + row.identity + '"';
    if (column == "reading" || column == "raw_reading")
        return row.reading;
    if (column == "unit")
        return "V/m";
    if (column == "status")
        return row.status;
    if (column == "frequency_hz")
        return row.frequency;
    if (column == "polarisation")
        return row.polarisation;
    if (column == "point")
        return row.point;
    if (column == "forward_dbm")
        return row.forward;
    if (column == "factor_db")
        return "0";
    return {};
}

// The header and the rows, CRLF, with the columns in the order given.
inline std::string RecordingText(const std::vector<RecordedRow>& rows,
                                 const std::vector<std::string>& columns = kCalibrationColumns) {
    std::string text;
    for (std::size_t c = 0; c < columns.size(); ++c)
        text += (c > 0 ? "," : "") + columns[c];
    text += "\r\n";
    for (const RecordedRow& row : rows) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            text += (c > 0 ? "," : "") + CellOf(row, columns[c]);
        text += "\r\n";
    }
    return text;
}

// The same in the console's Excel profile: a byte-order mark, ';' between the fields, decimal
// commas, and the times without "T" and zone, as the local clock shows them (the UTC ones here).
inline std::string
ExcelRecordingText(const std::vector<RecordedRow>& rows,
                   const std::vector<std::string>& columns = kCalibrationColumns) {
    const auto cell = [](const RecordedRow& row, const std::string& column) {
        if (column == "identity")
            return row.identity.find(';') == std::string::npos ? row.identity
                                                               : '"' + row.identity + '"';
        std::string text = CellOf(row, column);
        if (column == "time" && text.size() == 24) // 2026-12-16T10:00:00.000Z
            text = text.substr(0, 10) + ' ' + text.substr(11, 12);
        if (column != "polarisation" && column != "point" && column != "status")
            for (char& c : text)
                c = c == '.' ? ',' : c;
        return text;
    };
    std::string text = "\xEF\xBB\xBF";
    for (std::size_t c = 0; c < columns.size(); ++c)
        text += (c > 0 ? ";" : "") + columns[c];
    text += "\r\n";
    for (const RecordedRow& row : rows) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            text += (c > 0 ? ";" : "") + cell(row, columns[c]);
        text += "\r\n";
    }
    return text;
}

inline std::string NumberCell(double value, int significant = 17) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", significant, value);
    return text;
}

// A constant-power calibration of 16 points, both polarisations, over `frequencies` frequencies
// from 80 MHz in steps of 1 %: a smooth field (weaker towards row A and the edges, a ripple
// against frequency) read by four probes on a mast, one a column, `readings` readings a point,
// and a linearity row per frequency. Between the points the console also recorded a failed read
// and a read without test context, as it does between the steps of a calibration.
inline std::vector<RecordedRow> SmoothCalibration(int frequencies, int readings) {
    std::vector<RecordedRow> rows;
    const char* rowsOfGrid = "ABCD";
    long tick = 0;
    const auto time = [&tick] {
        char text[40];
        const long ms = tick++ * 137;
        std::snprintf(text, sizeof text, "2026-12-16T%02ld:%02ld:%02ld.%03ldZ",
                      8 + ms / 3600000 % 12, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        return std::string(text);
    };
    for (const char* polarisation : {"H", "V"})
        for (int k = 0; k < frequencies; ++k) {
            const std::string hz = NumberCell(std::round(80e6 * std::pow(1.01, k)));
            const double forward = 20 + 0.01 * k;
            const double tilt = polarisation[0] == 'H' ? 1.0 : 1.3;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    const double db =
                        -tilt * (3 - r) * 0.9 - 0.8 * std::abs(c - 1.5) +
                        2.2 * std::sin(0.31 * k + 1.7 * r + c) * std::sin(0.05 * k * (c + 1));
                    const double field = 18 * std::pow(10.0, db / 20);
                    for (int n = 0; n < readings; ++n) {
                        RecordedRow row;
                        row.frequency = hz;
                        row.polarisation = polarisation;
                        row.point = std::string(1, rowsOfGrid[r]) + std::to_string(c + 1);
                        row.forward = NumberCell(forward, 6);
                        row.reading = NumberCell(field * (1 + 0.002 * (n - 1)), 6);
                        row.identity = "FT71W 031" + std::to_string(c);
                        row.time = time();
                        rows.push_back(row);
                    }
                }
            RecordedRow failed;
            failed.status = "failed";
            failed.frequency = hz;
            failed.polarisation = polarisation;
            failed.point = "A1";
            failed.time = time();
            rows.push_back(failed);
            RecordedRow between;
            between.reading = "0.25";
            between.time = time();
            rows.push_back(between);
            RecordedRow linearity;
            linearity.frequency = hz;
            linearity.polarisation = polarisation;
            linearity.point = "LIN";
            linearity.forward = NumberCell(forward + 2.5 - 4.6, 6);
            linearity.time = time();
            rows.push_back(linearity);
        }
    return rows;
}

} // namespace probe::test
