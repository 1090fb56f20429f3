/*
 * Cuts a byte stream into lines, holding the unfinished tail between calls and refusing everything
 * once a line passes the limit.
 */
#include "RequestReader.h"

#include <cstring>

bool RequestReader::feed(const char* data, qsizetype size, std::vector<QByteArray>* lines) {
    if (m_tooLong)
        return false;
    qsizetype start = 0;
    while (start < size) {
        const char* newline =
            static_cast<const char*>(memchr(data + start, '\n', size_t(size - start)));
        const qsizetype end = newline ? qsizetype(newline - data) : size;
        // Checked before the bytes are kept: the pending line never grows past the limit.
        if (m_pending.size() + (end - start) > m_limit) {
            m_tooLong = true;
            m_pending.clear();
            m_pending.squeeze();
            return false;
        }
        // With "ab" pending, feeding "c\nde" completes "abc" and leaves "de" pending for the next
        // call.
        m_pending.append(data + start, end - start);
        if (!newline)
            break;
        lines->push_back(m_pending);
        m_pending.clear();
        start = end + 1;
    }
    return true;
}
