#pragma once
// Why a plugged-in module cannot be used: for each HID device with the module's vendor and
// product ids, its device node, whether this user may open it for reading and writing, and if
// not, the likely cause with the commands that fix it. The first-day failure it explains: the
// module is plugged in and the programs silently find nothing, because the node belongs to root.
//
// One implementation per OS (files named _linux/_win). On Windows, where every user may open a
// HID device, it lists what the system sees: each HID interface with the module's ids, whether
// it opens, and whether another program holds it.
//
// Every outside fact comes through a seam, so a test runs the whole diagnosis over a fake root
// (its own sys/, dev/, run/ and rules folders) with made-up answers to "may I open it", "am I
// at the local seat", "am I in that group" and "does another program hold it".
//
// Threads: none of its own; any thread, one call at a time per set of probes.
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

enum class AccessVerdict {
    Usable,
    Held,           // opened, but another program holds the module
    NoRule,         // no udev rule for the module's ids is installed
    RuleNotApplied, // a rule is installed but the node does not carry what it gives: re-plug
    NotAtSeat,      // the rule grants access to the local desktop seat, and this user has none
    NotInGroup,     // the rule grants access to a group this user's processes are not in
    NoNode,         // the kernel lists the device, but /dev has no node for it
    OpenFailed,     // opening failed for another reason
};

// The command's exit status: every module usable, none attached, one held, one cannot be opened
// (the last wins over a held one: it needs the operator's action first).
enum AccessOutcome : int {
    AccessAllUsable = 0,
    AccessNoneAttached = 3,
    AccessModuleHeld = 4,
    AccessCannotOpen = 6,
};

struct AccessFinding {
    QString devicePath;   // "/dev/hidraw3", as the system names it (without the test's root)
    QString hidName;      // the kernel's name for this plug-in, "0003:10B4:210C.0007", or empty
    QString serialNumber; // as the device reports it (outside data: make it printable first)
    AccessVerdict verdict = AccessVerdict::Usable;
    QString ruleFile;     // the rule that covers the module, as the system names it, or empty
    QString reason;       // what is wrong, Russian; empty when usable
    QStringList commands; // shell commands that fix it, in order
    QString afterwards;   // what the operator does after them (re-plug, log in again), Russian
};

struct AccessDiagnosis {
    bool supported = true; // false on systems where no such check is needed
    QString note;          // why, when not supported
    QString notFoundHint;  // what to check when the system sees no module, Russian
    std::vector<AccessFinding> modules;

    AccessOutcome outcome() const;
    // One paragraph per module, with the fix, or the note; Russian, ends in a line break.
    QString text() const;
    // {"supported", "note", "outcome", "modules": [{"path", "hid-name", "serial", "verdict",
    //  "rule", "reason", "commands": [...], "afterwards"}]}; verdict as accessVerdictName().
    QJsonObject toJson() const;
};

// A verdict's stable word for machine-read output: "usable", "held", "no-rule", ...
const char* accessVerdictName(AccessVerdict verdict);

struct AccessProbes {
    // 0 when `path` opens for reading and writing, else the system's error number.
    std::function<int(const QString& path)> openError;
    // Whether this user holds an active session at a local seat (what TAG+="uaccess" serves).
    std::function<bool()> atLocalSeat;
    // Whether this process runs with `group` (a name or a number) among its groups.
    std::function<bool(const QString& group)> inGroup;
    // Whether another program holds the module behind `path`; null: not checked.
    std::function<bool(const QString& path)> isHeld;
    // The programs that hold it, as holdersText() names them; null or empty: unknown.
    std::function<QString(const QString& path)> heldBy;
};

// The real system's answers, reading the seat state under `root` (empty for "/"). isHeld is
// left null: the module lock belongs to the link layer, which the caller plugs in.
AccessProbes systemAccessProbes(const QString& root = {});

// Diagnoses every module's node under `root` (empty for "/"): `root`/sys/class/hidraw,
// `root`/dev, and the udev rule folders under `root`.
AccessDiagnosis diagnoseAccess(const AccessProbes& probes, const QString& root = {});

// Why a module in use cannot be opened: `holders` as holdersText() names them, or empty when the
// system does not tell.
QString heldReason(const QString& holders);
