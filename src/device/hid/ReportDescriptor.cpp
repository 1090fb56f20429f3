/*
 * Walks a HID report descriptor item by item and adds up the bits that its Input, Output and
 * Feature items declare, separately for each report ID. Global items only change the current size,
 * count and ID; a main item then applies whatever those are at that moment, so the order of items
 * decides the result. Malformed input gives no result at all rather than partial sums. The layout
 * function reduces the sums to the longest input and output report in bytes, and falls back to a
 * default layout when parsing fails.
 */
#include "ReportDescriptor.h"

#include <algorithm>
#include <vector>

namespace {

// Item types and tags of the short items that matter for report sizes.
enum ItemType : uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };
enum MainTag : uint8_t {
    Input = 0x8,
    Output = 0x9,
    Collection = 0xA,
    Feature = 0xB,
    EndCollection = 0xC
};
enum GlobalTag : uint8_t {
    ReportSize = 0x7,
    ReportId = 0x8,
    ReportCount = 0x9,
    Push = 0xA,
    Pop = 0xB,
    FirstReservedGlobal = 0xC
};
constexpr uint8_t kLongItemPrefix = 0xFE;

// The kernel refuses reports above this many bytes; a larger sum means the bytes are no
// descriptor at all.
constexpr uint64_t kMaxReportBits = 16384 * 8;

// Push saves and Pop restores all three together, so a Pop can also bring back an earlier report
// ID, or 0 for none.
struct GlobalState {
    uint64_t reportSize = 0;
    uint64_t reportCount = 0;
    uint8_t reportId = 0;
};

// Rounds each report up to whole bytes and adds one for the report ID byte, counted even when
// reports are not numbered: 512 bits give 64 + 1 = 65. The result is 0 when no report has bits in
// this direction.
int lengthOf(const std::map<uint8_t, ReportBits>& reports, uint64_t ReportBits::*direction) {
    uint64_t largest = 0;
    bool any = false;
    for (const auto& entry : reports) {
        const uint64_t bits = entry.second.*direction;
        if (bits > 0) {
            any = true;
            largest = std::max(largest, (bits + 7) / 8);
        }
    }
    return any ? static_cast<int>(largest) + 1 : 0;
}

} // namespace

std::optional<ReportDescriptor> parseReportDescriptor(const uint8_t* data, size_t size) {
    ReportDescriptor result;
    GlobalState globals;
    std::vector<GlobalState> pushed;
    int collectionDepth = 0;
    bool mainItemWithoutId = false;

    size_t pos = 0;
    while (pos < size) {
        const uint8_t prefix = data[pos++];
        if (prefix == kLongItemPrefix) {
            // bDataSize, bLongItemTag, data: no long items are defined, skip them.
            if (size - pos < 2 || size - pos - 2 < data[pos])
                return std::nullopt;
            pos += 2 + data[pos];
            continue;
        }
        // The two low bits code the data size, with 3 standing for four bytes: prefix 0x75 has one
        // data byte, 0x27 has four.
        const size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (size - pos < dataSize)
            return std::nullopt;
        uint32_t value = 0;
        // Data bytes come lowest first: 0x00 0x02 reads as 512.
        for (size_t i = 0; i < dataSize; ++i)
            value |= uint32_t(data[pos + i]) << (8 * i);
        pos += dataSize;

        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;
        if (type == Reserved)
            return std::nullopt;
        if (type == Main) {
            switch (tag) {
            case Input:
            case Output:
            case Feature: {
                // Both factors come from 32-bit values, so the 64-bit product cannot overflow, nor
                // can adding it to a sum already held within the limit.
                const uint64_t bits = globals.reportSize * globals.reportCount;
                // Creates the entry even when the item adds zero bits, so such a descriptor still
                // counts as having a report.
                ReportBits& report = result.reports[globals.reportId];
                uint64_t& sum = tag == Input    ? report.input
                                : tag == Output ? report.output
                                                : report.feature;
                sum += bits;
                if (sum > kMaxReportBits)
                    return std::nullopt;
                // An ID item may still follow, so the conflict can only be judged after the last
                // item.
                if (globals.reportId == 0)
                    mainItemWithoutId = true;
                break;
            }
            case Collection:
                ++collectionDepth;
                break;
            case EndCollection:
                if (--collectionDepth < 0)
                    return std::nullopt;
                break;
            default:
                return std::nullopt;
            }
        } else if (type == Global) {
            switch (tag) {
            case ReportSize:
                globals.reportSize = value;
                break;
            case ReportCount:
                globals.reportCount = value;
                break;
            case ReportId:
                // Zero is refused because it marks "no ID yet" here; above 255 the cast would cut
                // the value.
                if (value == 0 || value > 255)
                    return std::nullopt;
                globals.reportId = static_cast<uint8_t>(value);
                result.numberedReports = true;
                break;
            case Push:
                pushed.push_back(globals);
                break;
            case Pop:
                if (pushed.empty())
                    return std::nullopt;
                globals = pushed.back();
                pushed.pop_back();
                break;
            default:
                if (tag >= FirstReservedGlobal)
                    return std::nullopt;
                break; // usage page, logical and physical ranges, units: no effect on sizes
            }
        }
        // Local items (usages, designators, strings, delimiters) do not change sizes.
    }

    if (collectionDepth != 0 || result.reports.empty())
        return std::nullopt;
    // Once a descriptor numbers its reports, every report has a number.
    if (result.numberedReports && mainItemWithoutId)
        return std::nullopt;
    return result;
}

ReportLayout reportLayoutFromDescriptor(const uint8_t* data, size_t size) {
    const std::optional<ReportDescriptor> descriptor = parseReportDescriptor(data, size);
    if (!descriptor)
        return {};
    ReportLayout layout;
    layout.inputLength = lengthOf(descriptor->reports, &ReportBits::input);
    layout.outputLength = lengthOf(descriptor->reports, &ReportBits::output);
    layout.numberedReports = descriptor->numberedReports;
    return layout;
}
