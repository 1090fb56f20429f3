#include "LocalAccess.h"

#include <QRegularExpression>

namespace service {

QString defaultServiceName(QString*) {
    const QString named = qEnvironmentVariable("KORL_SERVICE");
    if (!named.isEmpty())
        return named;
    // A user name is the system's: only what a pipe name may hold goes into it.
    QString user = qEnvironmentVariable("USERNAME");
    user.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return QStringLiteral("korl-service-") + user.left(64);
}

bool prepareSocketFolder(const QString&, QString*) {
    return true;
}

bool peerAllowed(long long, QString* who) {
    // The pipe's default security already keeps other users out.
    *who = QStringLiteral("клиент");
    return true;
}

long long activatedSocket() {
    return -1;
}

void raiseDescriptorLimit() {}

} // namespace service
