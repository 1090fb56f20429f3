#include "AccessDiagnosis.h"

// Windows lets every user open a HID device: there is nothing to diagnose.

AccessProbes systemAccessProbes(const QString&) {
    return {};
}

AccessDiagnosis diagnoseAccess(const AccessProbes&, const QString&) {
    AccessDiagnosis diagnosis;
    diagnosis.supported = false;
    diagnosis.note = QStringLiteral("Проверка прав доступа нужна только в Linux: в Windows модуль "
                                    "доступен любому пользователю без настройки.");
    return diagnosis;
}
