#pragma once
// A short sound on each unit's result, told apart by ear: one beep for a pass, three for
// anything else. The system's own beep (the stack has no sound library).
#include "UnitOutcome.h"

#include <QObject>
#include <QTimer>

class ResultSound : public QObject {
public:
    explicit ResultSound(QObject* parent = nullptr);
    void play(UnitVerdict verdict);

private:
    QTimer m_timer; // the beeps after the first
    int m_left = 0;
};
