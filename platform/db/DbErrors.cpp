/*
 * Sorts a database error into a small set of kinds, then turns the kind into a sentence for the
 * user. ErrorText is the outer step: it asks DbErrorSentence, which relies on KindOf, and only
 * when a sentence comes back does it rebuild the details through DbErrorDetails. An empty sentence
 * is the signal to fall back to the exception's own text. Nothing is kept between calls.
 */
#include "platform/db/DbErrors.h"

#include <sqlite3.h>

namespace kv {

namespace {

// Busy is a lock on SQLite's whole file, RowLocked a PostgreSQL wait that was ended; each has its
// own sentence.
enum class TKind { None, Reference, Duplicate, Required, Check, Busy, RowLocked, NoRight };

TKind KindOf(const EDbError &e)
{
    const QString &state = e.SqlState();
    // A non-empty state decides alone: an unlisted one gives None and the numeric code is not
    // consulted.
    if (!state.isEmpty()) { // PostgreSQL
        if (state == QLatin1String("23503"))
            return TKind::Reference;
        if (state == QLatin1String("23505"))
            return TKind::Duplicate;
        if (state == QLatin1String("23502"))
            return TKind::Required;
        if (state == QLatin1String("23514"))
            return TKind::Check;
        if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("57014"))
            return TKind::RowLocked;
        if (state == QLatin1String("42501"))
            return TKind::NoRight;
        return TKind::None;
    }
    switch (e.ErrorCode()) { // SQLite's extended codes; 1 is the program's code of a unique key
    case 1: return TKind::Duplicate;
    case SQLITE_CONSTRAINT_FOREIGNKEY: return TKind::Reference;
    case SQLITE_CONSTRAINT_NOTNULL: return TKind::Required;
    case SQLITE_CONSTRAINT_CHECK: return TKind::Check;
    // Extended codes are separate numbers, so each needs its case: SQLITE_BUSY is 5,
    // SQLITE_BUSY_SNAPSHOT 517 (5 + 2 * 256).
    case SQLITE_BUSY:
    case SQLITE_BUSY_RECOVERY:
    case SQLITE_BUSY_SNAPSHOT:
    case SQLITE_BUSY_TIMEOUT:
    case SQLITE_LOCKED:
    case SQLITE_LOCKED_SHAREDCACHE: return TKind::Busy;
    // Codes such as the log-on's 1017 end here, so their own message is shown.
    default: return TKind::None;
    }
}

} // namespace

QString DbErrorSentence(const EDbError &e)
{
    switch (KindOf(e)) {
    case TKind::Reference:
        return QStringLiteral("Изменение не сохранено: запись связана с записями другой таблицы (на неё ссылаются, "
                              "или она ссылается на запись, которой нет).");
    case TKind::Duplicate:
        return QStringLiteral("Изменение не сохранено: такая запись уже есть, а значение должно быть единственным.");
    case TKind::Required:
        return QStringLiteral("Изменение не сохранено: не заполнено обязательное поле.");
    case TKind::Check:
        return QStringLiteral("Изменение не сохранено: значение не проходит проверку, заданную для таблицы.");
    case TKind::Busy:
        return QStringLiteral("База данных занята: её файл заблокирован другим пользователем или программой, пока "
                              "там не сохранят или не отменят изменения. Повторите действие позже.");
    case TKind::RowLocked:
        return QStringLiteral("Данные заняты: их сейчас изменяет другой пользователь. Повторите действие, когда он "
                              "сохранит или отменит свои изменения.");
    case TKind::NoRight:
        return QStringLiteral("Нет прав на это действие в базе данных. Права выдаёт администратор базы данных.");
    case TKind::None:
        break;
    }
    return QString();
}

QString DbErrorDetails(const EDbError &e)
{
    QString out = e.Message();
    if (!e.SQL().trimmed().isEmpty())
        out += QStringLiteral("\n\n") + e.SQL().trimmed();
    return out;
}

QString ErrorText(const std::exception &e, QString &details)
{
    if (const auto *db = dynamic_cast<const EDbError *>(&e)) {
        const QString sentence = DbErrorSentence(*db);
        if (!sentence.isEmpty()) {
            // Read the caller's details before the next line overwrites them; they are added only
            // when the error carries no SQL, so two statements never appear.
            const QString statement = db->SQL().trimmed().isEmpty() ? details.trimmed() : QString();
            details = DbErrorDetails(*db) + (statement.isEmpty() ? QString() : QStringLiteral("\n\n") + statement);
            return sentence;
        }
    }
    // A database error without a sentence also gets here, with details untouched.
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

} // namespace kv
