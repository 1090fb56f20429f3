#pragma once
// Report sizes declared by a HID report descriptor. Pure C++: the descriptor comes from sysfs on
// Linux, and the parser is tested on byte strings.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

// What the system's HID layers assume when a device's report lengths cannot be learnt.
constexpr int kUnknownReportLength = 65;

// Bits of one report, per direction, summed over its Main items.
struct ReportBits {
    uint64_t input = 0;
    uint64_t output = 0;
    uint64_t feature = 0;
};

struct ReportDescriptor {
    bool numberedReports = false;          // the descriptor has Report ID items
    std::map<uint8_t, ReportBits> reports; // by report ID; 0 when the reports are not numbered
};

// What reading and writing need: the largest input and output report in bytes, the report ID
// byte included (the byte is 0 for devices without numbered reports, so it is always counted).
// A direction without any report is 0, as the system's HID capabilities give it.
struct ReportLayout {
    int inputLength = kUnknownReportLength;
    int outputLength = kUnknownReportLength;
    bool numberedReports = false;
};

// Nothing when the bytes are not a well-formed descriptor (truncated item, Pop without Push,
// unbalanced collections, Report ID 0, reports mixed with and without IDs, absurd sizes).
std::optional<ReportDescriptor> parseReportDescriptor(const uint8_t* data, size_t size);

// The layout of a parsed descriptor; kUnknownReportLength both ways when it does not parse.
ReportLayout reportLayoutFromDescriptor(const uint8_t* data, size_t size);
