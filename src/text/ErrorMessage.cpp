/*
 * Adds a full stop by character code: "Done!" stays, "Done" gains one.
 */
#include "ErrorMessage.h"

QString ErrorBoxText(const QString& message) {
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + u'.';
}
