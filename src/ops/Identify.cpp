#include "Identify.h"

#include "Commands.h"

#include <algorithm>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The longest stretch between two looks at the interruption flag.
constexpr std::chrono::milliseconds PollSlice{10};

bool isSet(const std::atomic<bool>* flag) {
    return flag && flag->load();
}

// Sleeps until `until`, or less when the flag is set. False when interrupted.
bool sleepUntil(Clock::time_point until, const std::atomic<bool>* interrupted) {
    for (;;) {
        if (isSet(interrupted))
            return false;
        const Clock::time_point now = Clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, PollSlice));
    }
}

LinkError switchLamp(ModuleLink& link, bool on, TStatusReport* answer) {
    const uint8_t byte = on ? 1 : 0;
    return link.exchange(CmdLamp, answer, &byte, 1);
}

// Sends the lamp back to `on` and reads it back until it reports so or the limit passes.
LinkError restoreLamp(ModuleLink& link, bool on, std::chrono::milliseconds limit, bool* holds) {
    *holds = false;
    TStatusReport report;
    LinkError error = switchLamp(link, on, &report);
    const Clock::time_point deadline = Clock::now() + limit;
    while (error == LinkError::None) {
        if ((report.LampState != 0) == on) {
            *holds = true;
            return error;
        }
        if (Clock::now() + PollSlice >= deadline)
            return error;
        std::this_thread::sleep_for(PollSlice);
        error = link.exchange(CmdStatus, &report);
    }
    return error;
}

QString stateWord(bool on) {
    return on ? QStringLiteral("включена") : QStringLiteral("выключена");
}

} // namespace

IdentifyResult identifyModule(ModuleLink& link, const IdentifyTiming& timing,
                              const std::atomic<bool>* interrupted) {
    IdentifyResult result;
    TStatusReport report;
    result.error = link.exchange(CmdStatus, &report);
    if (result.error != LinkError::None) {
        // Nothing was switched, so the lamp is as it was.
        result.lampAsBefore = true;
        result.message = QStringLiteral("Не удалось прочитать состояние лампы: %1; мигание не "
                                        "начато.")
                             .arg(linkErrorText(result.error));
        return result;
    }
    result.wasOn = report.LampState != 0;

    // Each half period the lamp switches, starting with the opposite of its state, so the
    // operator sees a change at once whichever state it was in.
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + timing.duration;
    const auto half = std::max<Clock::duration>(timing.period / 2, PollSlice);
    bool lit = result.wasOn;
    Clock::time_point next = start;
    bool touched = false;
    bool shown = true; // the last switch is in a status the module sent since
    // A switch not in the command's answer gets one more look when its half period is over:
    // a module may take a moment to carry a command out.
    auto confirm = [&] {
        if (shown)
            return true;
        result.error = link.exchange(CmdStatus, &report);
        shown = (report.LampState != 0) == lit;
        result.followed = result.error != LinkError::None || shown;
        return result.error == LinkError::None && shown;
    };
    while (next < end) {
        if (!sleepUntil(next, interrupted)) {
            result.interrupted = true;
            break;
        }
        if (!confirm())
            break;
        lit = !lit;
        touched = true;
        result.error = switchLamp(link, lit, &report);
        if (result.error != LinkError::None)
            break;
        shown = (report.LampState != 0) == lit;
        next += half;
    }
    if (!result.interrupted && result.error == LinkError::None && result.followed) {
        result.interrupted = !sleepUntil(end, interrupted); // the last half period shows too
        if (!result.interrupted)
            confirm();
    }

    const QString before = stateWord(result.wasOn);
    if (result.error == LinkError::Gone) {
        result.message = QStringLiteral("Мигание остановлено: %1; лампа не возвращена в "
                                        "прежнее состояние (была %2).")
                             .arg(linkErrorText(result.error), before);
        return result;
    }
    const LinkError blinkError = result.error;
    bool holds = !touched;
    LinkError restoreError = LinkError::None;
    if (touched)
        restoreError = restoreLamp(link, result.wasOn, timing.restoreLimit, &holds);
    result.lampAsBefore = holds;
    if (blinkError == LinkError::None)
        result.error = restoreError;

    QString how;
    if (!result.followed)
        how = QStringLiteral("Лампа не мигала: модуль принимает команды лампы, но не выполняет "
                             "их (сообщает, что она %1)")
                  .arg(stateWord(report.LampState != 0));
    else if (result.interrupted)
        how = QStringLiteral("Мигание прервано");
    else if (blinkError != LinkError::None)
        how = QStringLiteral("Мигание остановлено: %1").arg(linkErrorText(blinkError));
    else
        how = QStringLiteral("Лампа мигала");
    if (holds && !result.followed)
        result.message = QStringLiteral("%1; лампа в прежнем состоянии (%2).").arg(how, before);
    else if (holds)
        result.message =
            QStringLiteral("%1; лампа возвращена в прежнее состояние (%2).").arg(how, before);
    else if (restoreError != LinkError::None)
        result.message = QStringLiteral("%1; лампу не удалось вернуть в прежнее состояние (%2): "
                                        "%3.")
                             .arg(how, before, linkErrorText(restoreError));
    else
        result.message = QStringLiteral("%1; лампа не вернулась в прежнее состояние (%2): модуль "
                                        "сообщает, что она %3.")
                             .arg(how, before, stateWord(!result.wasOn));
    return result;
}
