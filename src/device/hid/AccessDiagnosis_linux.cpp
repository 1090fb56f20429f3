#include "AccessDiagnosis.h"
#include "FileErrorText.h"

#include "Commands.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace {

// Rules of a later file than this one run after udev has set the seat's ACLs: uaccess in them
// has no effect.
const QString SeatLateRules = QStringLiteral("73-seat-late.rules");

const QString RuleTarget = QStringLiteral("/etc/udev/rules.d/70-korl.rules");
const QString SeatRule = QStringLiteral("KERNEL==\"hidraw*\", ATTRS{idVendor}==\"10b4\", "
                                        "ATTRS{idProduct}==\"210c\", TAG+=\"uaccess\"");
const QString GroupRule = QStringLiteral("KERNEL==\"hidraw*\", ATTRS{idVendor}==\"10b4\", "
                                         "ATTRS{idProduct}==\"210c\", GROUP=\"plugdev\", "
                                         "MODE=\"0660\"");
const QString Reload = QStringLiteral("sudo udevadm control --reload-rules && sudo udevadm "
                                      "trigger --subsystem-match=hidraw");
const QString Replug = QStringLiteral("Затем отключите модуль и подключите его снова.");

// The commands that put `rule` in place. A file already there goes first: tee would write
// through a mask (a link to /dev/null) and leave the rule masked.
QStringList writeRule(const QString& root, const QString& rule) {
    QStringList commands;
    struct stat existing {};
    if (lstat(QFile::encodeName(root + RuleTarget).constData(), &existing) == 0)
        commands << QStringLiteral("sudo rm -f %1").arg(RuleTarget);
    commands << QStringLiteral("echo '%1' | sudo tee %2").arg(rule, RuleTarget);
    return commands;
}

// A rule in a file of ours, as far as the diagnosis needs it.
struct Rule {
    QString file; // as the system names it
    QString fileOnDisk;
    bool uaccess = false;
    QString group; // empty: none given
};

// The matching rule line of a rules file, if it has one. Continuation lines are joined first.
std::optional<Rule> ruleIn(const QString& fileOnDisk) {
    static const QRegularExpression vendor(QStringLiteral("ATTRS?\\{idVendor\\}\\s*==\\s*\"%1\"")
                                               .arg(ModuleVendorId, 4, 16, QLatin1Char('0')),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression product(QStringLiteral("ATTRS?\\{idProduct\\}\\s*==\\s*\"%1\"")
                                                .arg(ModuleProductId, 4, 16, QLatin1Char('0')),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uaccess(QStringLiteral("TAG\\s*\\+?=\\s*\"uaccess\""));
    static const QRegularExpression group(QStringLiteral("GROUP\\s*:?=\\s*\"([^\"]*)\""));

    QFile file(fileOnDisk);
    // A rules file is a few lines; a huge one is not ours to read whole.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return std::nullopt;
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\\\n"), QString());
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (!vendor.match(trimmed).hasMatch() || !product.match(trimmed).hasMatch())
            continue;
        Rule rule;
        rule.fileOnDisk = fileOnDisk;
        rule.uaccess = uaccess.match(trimmed).hasMatch();
        rule.group = group.match(trimmed).captured(1);
        return rule;
    }
    return std::nullopt;
}

// The rule folders udev reads, highest priority first: a file in an earlier folder hides one of
// the same name in a later one.
const QStringList& udevRuleFolders() {
    static const QStringList folders = {
        QStringLiteral("/etc/udev/rules.d"),           QStringLiteral("/run/udev/rules.d"),
        QStringLiteral("/usr/local/lib/udev/rules.d"), QStringLiteral("/usr/lib/udev/rules.d"),
        QStringLiteral("/lib/udev/rules.d"),
    };
    return folders;
}

// The rule udev applies to the module: of the files of one name, the one in the folder of the
// highest priority counts (a file in /etc masks the package's), and of those the first in name
// order that matches.
std::optional<Rule> effectiveRule(const QString& root) {
    QMap<QString, QString> winners; // file name -> folder, sorted as udev runs them
    for (const QString& folder : udevRuleFolders()) {
        const QDir dir(root + folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.rules")}, QDir::Files))
            if (!winners.contains(name))
                winners.insert(name, folder);
    }
    for (auto it = winners.cbegin(); it != winners.cend(); ++it) {
        const QString file = it.value() + QLatin1Char('/') + it.key();
        if (auto rule = ruleIn(root + file)) {
            rule->file = file;
            return rule;
        }
    }
    return std::nullopt;
}

struct HidrawDevice {
    QString node; // "hidraw3"
    QString hidName;
    QString serial;
};

// Every hidraw node whose HID device carries the module's ids, in node order.
std::vector<HidrawDevice> moduleNodes(const QString& root) {
    std::vector<HidrawDevice> out;
    const QDir classDir(root + QStringLiteral("/sys/class/hidraw"));
    QStringList nodes = classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // hidraw10 after hidraw9.
    std::sort(nodes.begin(), nodes.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const QString& node : nodes) {
        const QString device = classDir.filePath(node + QStringLiteral("/device"));
        QFile uevent(device + QStringLiteral("/uevent"));
        if (!uevent.open(QIODevice::ReadOnly))
            continue;
        HidrawDevice found;
        found.node = node;
        bool ours = false;
        for (const QByteArray& line : uevent.read(64 * 1024).split('\n')) {
            if (line.startsWith("HID_ID=")) {
                // HID_ID=0003:000010B4:0000210C: bus, vendor, product
                const QList<QByteArray> parts = line.mid(7).split(':');
                ours = parts.size() == 3 && parts[1].toUInt(nullptr, 16) == ModuleVendorId &&
                       parts[2].toUInt(nullptr, 16) == ModuleProductId;
            } else if (line.startsWith("HID_UNIQ=")) {
                found.serial = QString::fromUtf8(line.mid(9));
            }
        }
        if (!ours)
            continue;
        const QFileInfo link(device);
        if (link.isSymLink())
            found.hidName = QFileInfo(link.symLinkTarget()).fileName();
        out.push_back(found);
    }
    return out;
}

QString groupName(gid_t gid) {
    if (const group* g = getgrgid(gid))
        return QString::fromLocal8Bit(g->gr_name);
    return QString::number(gid);
}

bool sameGroup(const QString& ruleGroup, gid_t gid) {
    return ruleGroup == groupName(gid) || ruleGroup == QString::number(gid);
}

// Why a node this user may not open is closed to it, and the fix.
void explainDenied(AccessFinding& f, const std::optional<Rule>& rule, const struct stat& node,
                   const AccessProbes& probes, const QString& root) {
    if (!rule) {
        f.verdict = AccessVerdict::NoRule;
        f.reason = QStringLiteral("нет доступа: правило udev для модуля не установлено, и его "
                                  "узел доступен только root.");
        f.commands = writeRule(root, SeatRule) << Reload;
        f.afterwards = Replug;
        return;
    }
    f.ruleFile = rule->file;

    // udev gives a node its group and ACL when the node is made (or on a trigger), so a rule
    // installed later has not reached a module plugged in before it.
    struct stat ruleStat {};
    if (stat(QFile::encodeName(rule->fileOnDisk).constData(), &ruleStat) == 0 &&
        (ruleStat.st_mtim.tv_sec > node.st_ctim.tv_sec ||
         (ruleStat.st_mtim.tv_sec == node.st_ctim.tv_sec &&
          ruleStat.st_mtim.tv_nsec > node.st_ctim.tv_nsec))) {
        f.verdict = AccessVerdict::RuleNotApplied;
        f.reason = QStringLiteral("нет доступа: правило udev установлено после того, как модуль "
                                  "был подключён, и к нему ещё не применено.");
        f.commands = {Reload};
        f.afterwards = QStringLiteral("Если доступа всё ещё нет, отключите модуль и подключите "
                                      "его снова.");
        return;
    }

    if (!rule->group.isEmpty()) {
        if (!sameGroup(rule->group, node.st_gid)) {
            f.verdict = AccessVerdict::RuleNotApplied;
            f.reason = QStringLiteral("нет доступа: правило отдаёт узел группе «%1», а он "
                                      "принадлежит группе «%2»: правило к нему не применено.")
                           .arg(rule->group, groupName(node.st_gid));
            f.commands = {Reload};
            f.afterwards = Replug;
            return;
        }
        if (!probes.inGroup || !probes.inGroup(rule->group)) {
            f.verdict = AccessVerdict::NotInGroup;
            f.reason = QStringLiteral("нет доступа: узел принадлежит группе «%1», а этот "
                                      "пользователь в неё не входит (или вошёл в систему до "
                                      "того, как был в неё добавлен).")
                           .arg(rule->group);
            f.commands = {QStringLiteral("sudo groupadd -f %1").arg(rule->group),
                          QStringLiteral("sudo usermod -aG %1 \"$USER\"").arg(rule->group)};
            f.afterwards = QStringLiteral("Затем выйдите из системы и войдите снова.");
            return;
        }
    }

    if (rule->uaccess) {
        if (QFileInfo(rule->file).fileName() >= SeatLateRules) {
            f.verdict = AccessVerdict::RuleNotApplied;
            f.reason = QStringLiteral("нет доступа: правило с uaccess стоит в файле, который "
                                      "udev читает после %1, и поэтому не действует.")
                           .arg(SeatLateRules);
            f.commands = {QStringLiteral("sudo mv %1 %2").arg(rule->file, RuleTarget), Reload};
            f.afterwards = Replug;
            return;
        }
        if (!probes.atLocalSeat || !probes.atLocalSeat()) {
            f.verdict = AccessVerdict::NotAtSeat;
            f.reason = QStringLiteral(
                "нет доступа: правило даёт доступ только пользователю за локальным рабочим "
                "местом (uaccess), а у этого пользователя нет активного сеанса на нём (вход по "
                "SSH, служба, удалённый рабочий стол). Для такой работы нужна группа plugdev.");
            f.commands =
                writeRule(root, GroupRule)
                << QStringList{QStringLiteral("sudo groupadd -f plugdev"),
                               QStringLiteral("sudo usermod -aG plugdev \"$USER\""), Reload};
            f.afterwards = QStringLiteral("Затем выйдите из системы и войдите снова, отключите "
                                          "модуль и подключите его снова.");
            return;
        }
    }

    f.verdict = AccessVerdict::RuleNotApplied;
    f.reason = QStringLiteral("нет доступа: правило udev установлено, но узел не получил прав, "
                              "которые оно даёт.");
    f.commands = {Reload};
    f.afterwards = Replug;
}

} // namespace

AccessProbes systemAccessProbes(const QString& root) {
    AccessProbes probes;
    probes.openError = [](const QString& path) {
        // Non-blocking: opening a HID node never waits, and a FIFO standing in for one neither.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno;
        ::close(fd);
        return 0;
    };
    // logind writes each seat's state to /run/systemd/seats/<seat>, with ACTIVE_UID= naming
    // the user of the session in front of it; uaccess grants the node to exactly that user.
    // This needs no loginctl or D-Bus, and stays right under SSH when the same user is also
    // at the desktop (then the ACL is theirs). Without logind there are no seats at all.
    probes.atLocalSeat = [root] {
        const QDir seats(root + QStringLiteral("/run/systemd/seats"));
        const QByteArray uid = QByteArray::number(uint(getuid()));
        for (const QString& name : seats.entryList(QDir::Files)) {
            QFile file(seats.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.read(64 * 1024).split('\n'))
                if (line.startsWith("ACTIVE_UID=") && line.mid(11).trimmed() == uid)
                    return true;
        }
        return false;
    };
    probes.inGroup = [](const QString& name) {
        bool numeric = false;
        gid_t gid = gid_t(name.toUInt(&numeric));
        if (!numeric) {
            const group* g = getgrnam(QFile::encodeName(name).constData());
            if (!g)
                return false;
            gid = g->gr_gid;
        }
        if (getegid() == gid)
            return true;
        const int count = getgroups(0, nullptr);
        std::vector<gid_t> groups(size_t(std::max(count, 0)));
        if (count > 0 && getgroups(count, groups.data()) >= 0)
            return std::find(groups.begin(), groups.end(), gid) != groups.end();
        return false;
    };
    return probes;
}

AccessDiagnosis diagnoseAccess(const AccessProbes& probes, const QString& root) {
    AccessDiagnosis diagnosis;
    diagnosis.notFoundHint =
        QStringLiteral("Проверьте кабель и подключение, затем: lsusb | grep -i 10b4:210c");
    const std::optional<Rule> rule = effectiveRule(root);
    for (const HidrawDevice& device : moduleNodes(root)) {
        AccessFinding f;
        f.devicePath = QStringLiteral("/dev/") + device.node;
        f.hidName = device.hidName;
        f.serialNumber = device.serial;
        const QString onDisk = root + f.devicePath;

        struct stat node {};
        if (stat(QFile::encodeName(onDisk).constData(), &node) != 0) {
            f.verdict = AccessVerdict::NoNode;
            f.reason = QStringLiteral("система видит модуль, но узла устройства нет: udev его "
                                      "не создал.");
            f.commands = {Reload};
            f.afterwards = Replug;
            diagnosis.modules.push_back(f);
            continue;
        }
        const int error = probes.openError ? probes.openError(onDisk) : 0;
        if (error == 0) {
            if (probes.isHeld && probes.isHeld(onDisk)) {
                f.verdict = AccessVerdict::Held;
                f.reason = heldReason(probes.heldBy ? probes.heldBy(onDisk) : QString());
            }
        } else if (error == EACCES || error == EPERM) {
            explainDenied(f, rule, node, probes, root);
        } else {
            f.verdict = AccessVerdict::OpenFailed;
            f.reason =
                QStringLiteral("не открывается: %1 (код %2).").arg(fileErrorText(error)).arg(error);
            f.afterwards = Replug;
        }
        diagnosis.modules.push_back(f);
    }
    return diagnosis;
}
