#include "AccessDiagnosis.h"

#include "Commands.h"
#include "FileErrorText.h"

#include <windows.h>

#include <initguid.h> // before the next header, so that it defines GUID_DEVINTERFACE_HID

#include <hidclass.h>
#include <setupapi.h>

// Windows lets every user open a HID device, so the diagnosis lists what the system sees: each
// HID device interface with the module's ids, whether it opens for reading and writing, and
// whether another program holds the module (with that program, where it can be found).

namespace {

// More would be no module of ours.
constexpr int MaxInterfaces = 256;

// The paths of the present HID interfaces whose ids are the module's, in the system's order.
std::vector<QString> moduleInterfaces() {
    std::vector<QString> paths;
    const HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_HID, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return paths;
    const QString ids = QStringLiteral("vid_%1&pid_%2")
                            .arg(ModuleVendorId, 4, 16, QLatin1Char('0'))
                            .arg(ModuleProductId, 4, 16, QLatin1Char('0'));
    for (DWORD i = 0; i < MaxInterfaces; ++i) {
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof iface;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_HID, i, &iface))
            break; // ERROR_NO_MORE_ITEMS
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || size > 64 * 1024)
            continue;
        std::vector<char> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, size, nullptr, nullptr))
            continue;
        const QString path = QString::fromWCharArray(detail->DevicePath);
        if (path.contains(ids, Qt::CaseInsensitive))
            paths.push_back(path);
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

} // namespace

AccessProbes systemAccessProbes(const QString&) {
    AccessProbes probes;
    probes.openError = [](const QString& path) {
        const HANDLE device = CreateFileW(
            reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE)
            return int(GetLastError());
        CloseHandle(device);
        return 0;
    };
    return probes;
}

AccessDiagnosis diagnoseAccess(const AccessProbes& probes, const QString&) {
    AccessDiagnosis diagnosis;
    diagnosis.notFoundHint =
        QStringLiteral("Проверьте кабель и подключение; в диспетчере устройств модуль виден среди "
                       "устройств HID как VID_10B4&PID_210C.");
    for (const QString& path : moduleInterfaces()) {
        AccessFinding f;
        f.devicePath = path;
        const int error = probes.openError ? probes.openError(path) : 0;
        if (error == 0) {
            if (probes.isHeld && probes.isHeld(path)) {
                f.verdict = AccessVerdict::Held;
                f.reason = heldReason(probes.heldBy ? probes.heldBy(path) : QString());
            }
        } else {
            f.verdict = AccessVerdict::OpenFailed;
            f.reason = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                           ? QStringLiteral("не открывается: устройство открыто другой программой "
                                            "без совместного доступа (%1, код %2).")
                                 .arg(fileErrorText(error))
                                 .arg(error)
                           : QStringLiteral("не открывается: %1 (код %2).")
                                 .arg(fileErrorText(error))
                                 .arg(error);
            f.afterwards = QStringLiteral("Закройте другие программы, которые работают с модулем, "
                                          "или отключите модуль и подключите его снова.");
        }
        diagnosis.modules.push_back(f);
    }
    return diagnosis;
}
