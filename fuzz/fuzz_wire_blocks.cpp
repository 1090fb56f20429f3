// Status report, settings block and shunt block decoding on arbitrary bytes: every layout reads
// back to the bytes it came from (the status report's reserved bytes excepted).
#include "PayloadBlocks.h"
#include "StatusReport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

template <size_t N> std::array<uint8_t, N> padded(const uint8_t* data, size_t size) {
    std::array<uint8_t, N> bytes{};
    std::memcpy(bytes.data(), data, std::min(size, N));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto status = padded<64>(data, size);
    const std::array<uint8_t, 64> back = TStatusReport::fromBytes(status.data()).toBytes();
    for (size_t i = 0; i < back.size(); ++i) {
        const bool reserved = i >= 48 && i < 62;
        if (back[i] != (reserved ? 0 : status[i]))
            std::abort();
    }

    const auto settings = padded<TSettingsBlock::Size>(data, size);
    if (TSettingsBlock::fromBytes(settings.data()).toBytes() != settings)
        std::abort();

    const auto shunt = padded<TShuntBlock::Size>(data, size);
    if (TShuntBlock::fromBytes(shunt.data()).toBytes() != shunt)
        std::abort();
    return 0;
}
