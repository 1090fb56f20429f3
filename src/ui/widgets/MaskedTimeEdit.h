#pragma once

#include <QLineEdit>
#include <QString>

// An edit for a time interval "hhh:mm:ss" with nine fixed positions: two optional hour
// digits held as leading blanks, a required hour digit, ":", two required minute digits,
// ":", two required second digits.
//
// The logical text (text(), setText()) holds blanks as spaces, e.g. " 05:30:00"; the line
// edit itself displays "_" for every blank position. text() and setText() hide QLineEdit's
// own non-virtual functions of the same names, so always call them through a
// MaskedTimeEdit pointer (uic-generated code does); QLineEdit::text(), displayText() and
// textChanged() carry the displayed form.
//
// Typing overwrites digit positions and skips the ":"; anything but a digit is refused with
// a beep. Backspace and Delete blank positions. Escape abandons the operator's changes and
// restores the text of the last setText(). Leaving by Tab, Backtab or a click elsewhere in
// the window while an edited text has a blank required position is refused: the edit
// keeps the focus and raises invalidInput(invalidInputMessage()) once per attempt; the form
// connects it to the program's error box.
class MaskedTimeEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    static constexpr int Length = 9;
    static constexpr QChar BlankShown = QLatin1Char('_');

    static QString invalidInputMessage();

    explicit MaskedTimeEdit(QWidget* parent = nullptr);

    // The nine characters with blanks as spaces and both ":".
    QString text() const;
    // A shorter text is right-aligned into the positions, so "5:30:00" becomes "  5:30:00".
    // Characters that do not fit a position leave it blank. Clears the "edited" mark.
    void setText(const QString& text);

    // True while a required position (3, 5, 6, 8, 9) is blank.
    bool hasEmptyRequiredPosition() const;
    // True when the operator has changed the text since the last setText().
    bool isEdited() const { return m_edited; }

signals:
    // Raised when leaving the edit is refused. A slot that shows the message in a modal box
    // runs inside the signal: meanwhile the box taking the focus is not refused again.
    void invalidInput(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLogical(const QString& logical, int cursor);
    void commitEdit(const QString& logical, int cursor);
    void typeDigit(QChar digit);
    void clearPositions(bool forward);
    void cutSelection();
    void pasteDigits();
    void abandonChanges();
    void refuseFocusLoss(Qt::FocusReason reason);
    void reportInvalidInput();
    void stopSwallowingMouse();

    QString m_logical;
    QString m_beforeEdit; // the text of the last setText(), restored by Escape
    bool m_edited = false;
    // From a refused focus change until its message has been dealt with: the message box
    // itself takes the focus, and that must not be refused a second time.
    bool m_refusing = false;
    // After a refused click elsewhere in the window, the rest of that click is dropped so
    // that, say, a button does not act on a time that was refused.
    bool m_swallowingMouse = false;
};
