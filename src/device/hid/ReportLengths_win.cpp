// Plain Win32, no Qt.
#include "ReportLengths.h"

#include <windows.h>

// MinGW-w64's HID headers declare C functions without a C++ guard of their own.
extern "C" {
#include <hidsdi.h>
}

#include <vector>

namespace {

std::wstring widePath(const std::string& utf8) {
    // hidapi hands out its Windows paths in UTF-8.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

// A descriptor numbers all of its reports or none, so the first value or button capability
// found tells.
bool numberedReports(PHIDP_PREPARSED_DATA data, const HIDP_CAPS& caps) {
    const HIDP_REPORT_TYPE types[] = {HidP_Input, HidP_Output, HidP_Feature};
    const USHORT valueCounts[] = {caps.NumberInputValueCaps, caps.NumberOutputValueCaps,
                                  caps.NumberFeatureValueCaps};
    const USHORT buttonCounts[] = {caps.NumberInputButtonCaps, caps.NumberOutputButtonCaps,
                                   caps.NumberFeatureButtonCaps};
    for (int i = 0; i < 3; ++i) {
        USHORT count = valueCounts[i];
        if (count > 0) {
            std::vector<HIDP_VALUE_CAPS> values(count);
            if (HidP_GetValueCaps(types[i], values.data(), &count, data) == HIDP_STATUS_SUCCESS &&
                count > 0)
                return values[0].ReportID != 0;
        }
        count = buttonCounts[i];
        if (count > 0) {
            std::vector<HIDP_BUTTON_CAPS> buttons(count);
            if (HidP_GetButtonCaps(types[i], buttons.data(), &count, data) == HIDP_STATUS_SUCCESS &&
                count > 0)
                return buttons[0].ReportID != 0;
        }
    }
    return false;
}

} // namespace

ReportLayout readReportLayout(const std::string& /*sysRoot*/, const std::string& path) {
    // No access rights are needed to ask the HID parser, so this works for any device.
    const HANDLE handle = CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    ReportLayout layout;
    PHIDP_PREPARSED_DATA data = nullptr;
    if (HidD_GetPreparsedData(handle, &data)) {
        HIDP_CAPS caps{};
        if (HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS) {
            layout.inputLength = caps.InputReportByteLength;
            layout.outputLength = caps.OutputReportByteLength;
            layout.numberedReports = numberedReports(data, caps);
        }
        HidD_FreePreparsedData(data);
    }
    CloseHandle(handle);
    return layout;
}
