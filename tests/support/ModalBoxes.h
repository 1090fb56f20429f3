#pragma once
// Dismisses the modal boxes a test provokes and records what they said. Every box that opens while
// a ModalBoxes object lives is closed, so a failing test cannot hang the run on a forgotten box.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

struct SeenBox {
    QString title;
    QString text;
    int icon = 0; // QMessageBox::Icon
    Qt::TextFormat format = Qt::AutoText;
};

// Closes every modal window still open: a failed test must not leave one to hang the run.
void closeLeftoverModals();

class ModalBoxes : public QObject {
    Q_OBJECT
public:
    ModalBoxes();
    ~ModalBoxes() override;
    QList<SeenBox> seen;
    QStringList texts() const;

private:
    void poll();
    QTimer m_timer;
};
