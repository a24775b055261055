/*
 * Rethrows the exception being handled to sort it by type and write one warning line, so one call
 * serves a plain catch (...) block.
 */
#include "platform/core/ErrorLog.h"

#include "platform/core/Exceptions.h"

#include <QLoggingCategory>
#include <exception>

Q_LOGGING_CATEGORY(kvErrors, "kv.errors")

namespace kv {

void LogCurrentException(const char *where)
{
    const std::exception_ptr current = std::current_exception();
    // Outside a catch block the pointer is null, and rethrowing a null exception_ptr is undefined.
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const Exception &e) {
        if (!e.isSilent())
            qCWarning(kvErrors).noquote() << where << ":" << e.Message();
    } catch (const std::exception &e) {
        qCWarning(kvErrors).noquote() << where << ":" << e.what();
    } catch (...) {
        qCWarning(kvErrors).noquote() << where << ": unknown exception";
    }
}

} // namespace kv
