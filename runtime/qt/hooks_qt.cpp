/*
 * Supplies the library's regular expression and service lookup hooks from Qt. Compiling stores a
 * new QRegExp in the caller's handle; matching and error lookup read it back from there, and the
 * free hook deletes it. zev_install_qt_hooks hands over the table, so it must run before code that
 * needs these hooks.
 */
#include "runtime/qt/hooks_qt.h"

#include <QRegExp>

#include "runtime/hooks.h"
#include "runtime/qt/codec.h"
#include "runtime/qt/services.h"

namespace {

QRegExp *expression(const zev_regex_t *handle)
{
    return handle ? static_cast<QRegExp *>(*handle) : nullptr;
}

int qt_regcomp(zev_regex_t *handle, const char *pattern, int flags)
{
    auto *re = new QRegExp(from8bit(pattern),
                           (flags & ZEV_REG_ICASE) ? Qt::CaseInsensitive : Qt::CaseSensitive,
                           QRegExp::RegExp2);
    *handle = re; // kept even when invalid: its error text is asked for next
    return re->isValid() ? 0 : -1;
}

int qt_regexec(const zev_regex_t *handle, const char *text)
{
    QRegExp *re = expression(handle);
    // A missing handle or expression counts as no match; a hit at any position in the text gives
    // 0.
    return re && re->indexIn(from8bit(text), 0) >= 0 ? 0 : 1;
}

size_t qt_regerror(int, const zev_regex_t *handle, char *buffer, size_t size)
{
    QRegExp *re = expression(handle);
    // The toolkit's words are plain English, which the set holds.
    QByteArray text = re ? ApplianceText::of(re->errorString()).value_or(ApplianceText()).bytes() : QByteArray();
    size_t n = static_cast<size_t>(text.size());
    if (buffer && size > 0) {
        // Leaves room for the terminator: a 300-byte text in a 256-byte buffer is cut to 255, yet
        // the result is 301, the size needed.
        size_t m = n < size - 1 ? n : size - 1;
        memcpy(buffer, text.constData(), m);
        buffer[m] = 0;
    }
    return n + 1;
}

void qt_regfree(zev_regex_t *handle)
{
    if (!handle || !*handle)
        return;
    delete static_cast<QRegExp *>(*handle);
    *handle = nullptr;
}

} // namespace

void zev_install_qt_hooks()
{
    static const zev_host_hooks hooks = {qt_regcomp, qt_regexec, qt_regerror, qt_regfree,
                                         Services::getServicePort};
    zev_set_host_hooks(&hooks);
}
