#pragma once
// Where the service listens and who may talk to it, per system (LocalAccess_posix.cpp,
// LocalAccess_win.cpp). Linux: a socket in $XDG_RUNTIME_DIR/korl, a folder of ours that nobody
// else may enter, and the peer's uid checked on each connection. Windows: the user's named pipe,
// which keeps its creator's default security (the user, administrators and the system).
#include <QString>

namespace service {

// The default name clients find the service by: KORL_SERVICE when set, else the system's place
// ($XDG_RUNTIME_DIR/korl/service.sock; the pipe "korl-service-<user>"). Empty with *error set
// when there is none (no XDG_RUNTIME_DIR).
QString defaultServiceName(QString* error);

// Makes the folder of the socket `name` (0700) when it is missing, and refuses one that is not a
// folder of this user's or that others may enter. Nothing to do on Windows.
bool prepareSocketFolder(const QString& name, QString* error);

// Whether the peer of a connected local socket may use the service: the same user, or root.
// `who` names the peer for the service's log.
bool peerAllowed(long long descriptor, QString* who);

// The listening socket handed over by systemd's socket activation (LISTEN_PID is ours and
// LISTEN_FDS at least 1: descriptor 3), or -1. The variables are removed, so that no child takes
// them for its own.
long long activatedSocket();

// Lets the service hold as many descriptors as the system allows it: each client is one.
void raiseDescriptorLimit();

} // namespace service
