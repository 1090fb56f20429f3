#include "ApplyProgress.h"

#include "Application.h"

#include <QProgressDialog>

ApplyProgress::ApplyProgress(QWidget* parent, const QString& profile)
    : m_dialog(std::make_unique<QProgressDialog>(parent)), m_profile(profile) {
    m_dialog->setObjectName(QStringLiteral("ApplyProgress"));
    m_dialog->setWindowTitle(Application::Title());
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setCancelButtonText(QStringLiteral("Отмена"));
    m_dialog->setLabelText(QStringLiteral("Профиль «%1» отправляется в модуль…").arg(profile));
    // The number of exchanges says little about how long a silent module makes each one wait:
    // a busy bar rather than a count.
    m_dialog->setRange(0, 0);
    m_dialog->setMinimumDuration(ShowAfterMs);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    QObject::connect(m_dialog.get(), &QProgressDialog::canceled, [this] { m_cancelled = true; });
    // At the minimum value the box arms its own timer and shows itself when that runs out; the
    // waits of the exchange process events meanwhile.
    m_dialog->setValue(0);
}

ApplyProgress::~ApplyProgress() = default;

void ApplyProgress::readingBack() {
    m_dialog->setLabelText(
        QStringLiteral("Проверка: модуль присылает свои настройки (профиль «%1»)…").arg(m_profile));
}

bool ApplyProgress::cancelled() const {
    // The button emits canceled(); Escape and cancel() only set the box's own flag, which
    // close() clears again.
    return m_cancelled || m_dialog->wasCanceled();
}

void ApplyProgress::close() {
    // Also stops the timer that would show the box later, over the result.
    m_dialog->reset();
    m_dialog->hide();
}
