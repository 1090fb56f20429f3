/*
 * Names the pictures by their Qt resource paths and builds the program icon from one PNG per size.
 */
#include "Pictures.h"

namespace Pictures {

QString logo() {
    return QStringLiteral(":/pictures/logo.png");
}

QString formula() {
    return QStringLiteral(":/pictures/formula.png");
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/pictures/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace Pictures
