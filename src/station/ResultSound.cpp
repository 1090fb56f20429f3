#include "ResultSound.h"

#include <QApplication>

namespace {
constexpr int BeepGapMs = 180;
}

ResultSound::ResultSound(QObject* parent) : QObject(parent) {
    m_timer.setInterval(BeepGapMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QApplication::beep();
        if (--m_left <= 0)
            m_timer.stop();
    });
}

void ResultSound::play(UnitVerdict verdict) {
    if (verdict == UnitVerdict::Waiting)
        return;
    QApplication::beep();
    m_left = verdict == UnitVerdict::Passed ? 0 : 2;
    if (m_left > 0)
        m_timer.start();
    else
        m_timer.stop();
}
