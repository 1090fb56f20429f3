#pragma once
// What the window shows while a profile goes to the module and is read back: a modal progress
// box with "Отмена". It appears only when the apply takes a while (a module slow to answer or
// silent), so a quick apply does not flash it. Main thread only.
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

class ApplyProgress {
public:
    // `profile` is the profile's name as shown (already printable).
    ApplyProgress(QWidget* parent, const QString& profile);
    ~ApplyProgress();
    ApplyProgress(const ApplyProgress&) = delete;
    ApplyProgress& operator=(const ApplyProgress&) = delete;

    // Everything is sent: the wait for the module's settings begins.
    void readingBack();
    // The operator pressed "Отмена": nothing more may be sent.
    bool cancelled() const;
    // Gone before a result box shows.
    void close();

    // How long an apply runs before the box appears.
    static constexpr int ShowAfterMs = 400;

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    QString m_profile;
    bool m_cancelled = false;
};
