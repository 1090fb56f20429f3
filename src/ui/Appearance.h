#pragma once
// The program's look: its font, and Qt's own texts in Russian.

#include <QFont>

class QCoreApplication;
class QWidget;

// Makes "Tahoma" available when the system has no font of that name, from the
// metric-compatible copy that Wine ships (Debian's fonts-wine); bold is drawn by emboldening
// the regular face. Returns true when Tahoma is available afterwards.
bool installTahomaIfMissing();

// Installs Qt's Russian translation (edit context menus, message-box buttons) on the
// application. Returns false when the translation file is not found.
bool installRussianQtTranslation(QCoreApplication& app);

// Tahoma with a character height of 11 pixels (8 pt at 96 dpi): the font of both windows.
QFont defaultFont();

// Designer stores font sizes in whole points, so a form asks for 8 pt where the window wants
// 11 pixels; Qt would draw 10.67 px. This turns every size that the form set explicitly, on the
// form and its children, into whole pixels as at 96 dpi (8 pt -> 11 px, 12 pt -> 16 px,
// 14 pt -> 19 px). Call it right after setupUi().
void usePixelFontSizes(QWidget* form);

// Group boxes of the window draw their captions on the frame line, as the layout's positions
// assume (Fusion draws them above the frame, which pushes the frame into a group's first row).
void useCaptionsOnGroupFrames(QWidget* window);
