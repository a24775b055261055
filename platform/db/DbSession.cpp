#include "platform/db/DbSession.h"

#include "platform/core/ErrorLog.h"
#include "platform/db/DbDriver.h"
#include "platform/db/DbQuery.h"
#include "platform/db/KvSchema.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QRegularExpression>
#include <QUrl>
#include <libpq-fe.h>
#include <sodium.h>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace kv {

Q_LOGGING_CATEGORY(lcSql, "kv.sql", QtWarningMsg)

namespace {

const char *const kAdminRole = "KV_ADMIN_ROLE";
const char *const kModifyRole = "KV_MODIFY_ROLE";

void InitSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw EDbError(1017, QStringLiteral("The password library could not start"));
}

QString HashPassword(const QString &password)
{
    InitSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw EDbError(1017, QStringLiteral("Not enough memory to hash the password"));
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString &hash, const QString &password)
{
    InitSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}

[[noreturn]] void LogonRefused()
{
    throw EDbError(1017, QStringLiteral("invalid username/password; logon denied"));
}

// One value of a one-row query on the same connection, handed to the function's result.
void ResultOfQuery(sqlite3_context *ctx, const char *sql, int argc, sqlite3_value **argv)
{
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
        return;
    }
    int at = 1;
    for (int i = 0; i < argc; ++i)
        sqlite3_bind_value(st, at++, argv[i]);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        sqlite3_result_value(ctx, sqlite3_column_value(st, 0));
    else if (rc == SQLITE_DONE)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
    sqlite3_finalize(st);
}

} // namespace

struct TDbSession::SqliteUser {
    QByteArray name; // upper-cased
};

namespace {

QByteArray UserOf(sqlite3_context *ctx)
{
    return *static_cast<const QByteArray *>(sqlite3_user_data(ctx));
}

void FnHasRole(sqlite3_context *ctx, const char *role)
{
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    const QByteArray user = UserOf(ctx);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from kv.user_roles where user_name = ?1 and role_name = upper(?2)", -1,
                           &st, nullptr) != SQLITE_OK) {
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
        return;
    }
    sqlite3_bind_text(st, 1, user.constData(), int(user.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, role, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW)
        sqlite3_result_int(ctx, sqlite3_column_int(st, 0) > 0 ? 1 : 0);
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
    sqlite3_finalize(st);
}

void FnAdminUsers(sqlite3_context *ctx, int, sqlite3_value **) { FnHasRole(ctx, kAdminRole); }
void FnModifyUsers(sqlite3_context *ctx, int, sqlite3_value **) { FnHasRole(ctx, kModifyRole); }
void FnEnabledRole(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const unsigned char *role = sqlite3_value_text(argv[0]);
    if (!role) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const QByteArray r = QString::fromUtf8(reinterpret_cast<const char *>(role)).toUpper().toUtf8();
    FnHasRole(ctx, r.constData());
}
// upper() and lower() for every alphabet (SQLite's own change Latin letters only).
void FnCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const unsigned char *text = sqlite3_value_text(argv[0]);
    if (!text) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(text), sqlite3_value_bytes(argv[0]));
    const QByteArray out = (sqlite3_user_data(ctx) ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// kv_single_value(x): the one value of a group, null for none, an error for several, as a scalar
// sub-query is on PostgreSQL (SQLite's own takes the first row silently).
struct SingleValue {
    sqlite3_value *value;
    sqlite3_int64 rows;
};
void FnSingleValueStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *acc = static_cast<SingleValue *>(sqlite3_aggregate_context(ctx, sizeof(SingleValue)));
    if (!acc)
        return sqlite3_result_error_nomem(ctx);
    if (++acc->rows == 1)
        acc->value = sqlite3_value_dup(argv[0]);
}
void FnSingleValueFinal(sqlite3_context *ctx)
{
    auto *acc = static_cast<SingleValue *>(sqlite3_aggregate_context(ctx, 0));
    if (!acc || acc->rows == 0)
        return sqlite3_result_null(ctx);
    if (acc->rows > 1)
        sqlite3_result_error(ctx, "more than one row returned by a subquery used as an expression", -1);
    else
        sqlite3_result_value(ctx, acc->value);
    sqlite3_value_free(acc->value);
}

// What SQL on a session may do beyond its data: task SQL runs with the viewer's rights, so it may not
// open other files (ATTACH, VACUUM INTO: a plain VACUUM attaches an unnamed temporary one), drop
// the kv schema or load extensions.
int AuthorizeSqlite(void *, int action, const char *a1, const char *a2, const char *, const char *)
{
    switch (action) {
    case SQLITE_ATTACH:
        return a1 && (a1[0] == 0 || std::strcmp(a1, ":memory:") == 0) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        return a2 && sqlite3_stricmp(a2, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

void FnNcon(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    ResultOfQuery(ctx, "select name from kv.cons where id = ?1 and grp_id = ?2", argc, argv);
}
void FnNdic(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    ResultOfQuery(ctx, "select name from kv.dics where id = ?1", argc, argv);
}

// to_date(text, format) as Oracle reads it, for the date literals the program and stored task SQL write
// (`TO_DATE('31.12.2024 23:59:59','DD.MM.YYYY HH24:MI:SS')`): the value comes back in the text form the
// driver binds dates in, so that a literal compares as a bound date does.
void FnToDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0]))).trimmed();
    const QString mask = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[1]))).toUpper();
    // the format elements in use, longest first; anything else stands for itself
    static const std::pair<const char *, const char *> elements[] = {
        {"YYYY", "yyyy"}, {"HH24", "HH"}, {"DD", "dd"}, {"MM", "MM"}, {"MI", "mm"}, {"SS", "ss"}, {"YY", "yy"}};
    QString format;
    for (int i = 0; i < mask.size();) {
        bool matched = false;
        for (const auto &[oracle, qt] : elements)
            if (mask.mid(i).startsWith(QLatin1String(oracle))) {
                format += QLatin1String(qt);
                i += int(qstrlen(oracle));
                matched = true;
                break;
            }
        if (!matched) {
            const QChar c = mask.at(i++);
            format += c.isLetter() ? QStringLiteral("'%1'").arg(c) : QString(c);
        }
    }
    const QDateTime value = QDateTime::fromString(text, format);
    if (text.isEmpty() || !value.isValid()) {
        const QByteArray message = QStringLiteral("Значение <%1> не соответствует формату <%2>").arg(text, mask).toUtf8();
        sqlite3_result_error(ctx, message.constData(), int(message.size()));
        return;
    }
    const QByteArray out = DbDateTimeText(value).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

// ---- session ----------------------------------------------------------------------------------

TDbSession::TDbSession(QObject *owner) : QObject(owner)
{
    // statement tracing (the monitor hook): KV_SQL_TRACE=1, or QT_LOGGING_RULES="kv.sql.debug=true"
    static const bool trace = [] {
        if (qEnvironmentVariableIntValue("KV_SQL_TRACE") > 0)
            const_cast<QLoggingCategory &>(lcSql()).setEnabled(QtDebugMsg, true);
        return true;
    }();
    (void)trace;
    static QAtomicInteger<quint64> counter;
    m_connectionName = QStringLiteral("kv_session_%1").arg(++counter);
}

TDbSession::~TDbSession()
{
    // what hangs on the session (its lookup cache) goes while the connection is still there
    qDeleteAll(findChildren<QObject *>(Qt::FindDirectChildrenOnly));
    try {
        LogOff();
    } catch (...) {
        LogCurrentException("TDbSession: log-off while freed");
    }
}

void TDbSession::SetConnected(bool on)
{
    if (on == Connected())
        return;
    if (on)
        LogOn();
    else
        LogOff();
}

TDbEngine TDbSession::EngineOf(const QString &database)
{
    const QString d = database.trimmed();
    if (d.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        d.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return TDbEngine::PostgreSQL;
    if (d.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) && d.size() > 7)
        return TDbEngine::SQLite;
    if (d.endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive) || d.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        return TDbEngine::SQLite;
    return TDbEngine::None;
}

QString TDbSession::SqliteFilePath(const QString &database)
{
    QString d = database.trimmed();
    if (d.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        d = d.mid(7);
    return d;
}

QString TDbSession::SqliteKvFilePath(const QString &database)
{
    // data.sqlite -> data.kv.sqlite; data -> data.kv
    const QString path = SqliteFilePath(database);
    const QFileInfo fi(path);
    const QString suffix = fi.suffix();
    const QString dir = fi.path() == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? QString() : fi.path() + u'/';
    if (suffix.isEmpty())
        return dir + fi.fileName() + QStringLiteral(".kv");
    return dir + fi.completeBaseName() + QStringLiteral(".kv.") + suffix;
}

void TDbSession::LogOn()
{
    if (Connected())
        LogOff();
    DoBeforeLogon();
    m_engine = EngineOf(m_database);
    try {
        if (m_engine == TDbEngine::SQLite)
            OpenSqlite();
        else if (m_engine == TDbEngine::PostgreSQL)
            OpenPostgres();
        else
            throw EDbError(12154, QStringLiteral("Unknown database: %1").arg(m_database));
    } catch (...) {
        CloseConnection();
        throw;
    }
    UpgradeKvSchema(*this);
    ++m_generation;
    qCDebug(lcSql) << "log-on" << m_user << "@" << m_database;
    DoAfterLogon();
}

namespace {

// A new database file is the user's alone (it holds the key of its passwords and the password hashes);
// SQLite gives its journal files the same rights.
void MakePrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

void TDbSession::OpenSqlite()
{
    const QString path = SqliteFilePath(m_database);
    const bool existed = QFileInfo::exists(path);
    const QString user = m_user.trimmed().toUpper();
    if (!existed && user.isEmpty())
        LogonRefused();
    if (!existed)
        MakePrivateFile(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(path);
        if (!db.open())
            throw EDbError(12154, db.lastError().text(), QString());
        const QVariant h = db.driver()->handle();
        m_handle = *static_cast<sqlite3 *const *>(h.constData());
    }
    sqlite3 *h = static_cast<sqlite3 *>(m_handle);
    m_connection = TDbConnection::CreateSqlite(h);
    sqlite3_busy_timeout(h, 10000);
    m_connection->Exec(QStringLiteral("pragma foreign_keys = on"));
    {
        // a file of someone else's without a kv file gets none: an empty schema in memory stands in
        const QString kvPath = SqliteKvFilePath(m_database);
        auto attach = m_connection->Prepare(QStringLiteral("attach database ?1 as kv"));
        TDbBind b;
        b.kind = TDbBind::Text;
        b.s = existed && !QFileInfo::exists(kvPath) ? QStringLiteral(":memory:") : kvPath;
        if (b.s == kvPath)
            MakePrivateFile(kvPath);
        attach->Execute({b}, false);
    }
    m_connection->Exec(QStringLiteral("pragma kv.foreign_keys = on"));
    // the files change (journal mode) only once the log-on is accepted, and only files of ours
    auto accepted = [this, h](bool ours) {
        if (ours) {
            m_connection->Exec(QStringLiteral("pragma journal_mode = wal"));
            m_connection->Exec(QStringLiteral("pragma kv.journal_mode = wal"));
        }
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_set_authorizer(h, AuthorizeSqlite, nullptr);
    };

    m_sqliteUser = std::make_unique<SqliteUser>();
    m_sqliteUser->name = user.toUtf8();
    void *u = &m_sqliteUser->name;
    struct Fn { const char *name; int args; void (*f)(sqlite3_context *, int, sqlite3_value **); };
    const Fn fns[] = {
        {"kv_pkg_utl_admin_users", 0, FnAdminUsers}, {"kv_pkg_utl_modify_users", 0, FnModifyUsers},
        {"kv_pkg_utl_enabled_role", 1, FnEnabledRole}, {"ncon", 2, FnNcon}, {"ndic", 1, FnNdic},
    };
    for (const Fn &f : fns)
        if (sqlite3_create_function_v2(h, f.name, f.args, SQLITE_UTF8, u, f.f, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EDbError(sqlite3_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)));
    if (sqlite3_create_function_v2(h, "kv_single_value", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                   FnSingleValueStep, FnSingleValueFinal, nullptr) != SQLITE_OK)
        throw EDbError(sqlite3_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)));
    sqlite3_create_function_v2(h, "to_date", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnToDate, nullptr, nullptr, nullptr);
    static int upperTag = 1;
    sqlite3_create_function_v2(h, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &upperTag, FnCase, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnCase, nullptr, nullptr, nullptr);

    if (!existed) {
        // a new file: the kv schema, and its creator as administrator
        accepted(true);
        CreateKvSchema(*this);
        const QString hash = HashPassword(m_password);
        StartTransaction();
        auto add = m_connection->Prepare(QStringLiteral("insert into kv.users (name, password_hash) values (?1, ?2)"));
        TDbBind n, p;
        n.kind = p.kind = TDbBind::Text;
        n.s = user;
        p.s = hash;
        add->Execute({n, p}, false);
        auto grant = m_connection->Prepare(QStringLiteral("insert into kv.user_roles (user_name, role_name) values (?1, ?2)"));
        for (const char *role : {kAdminRole, kModifyRole}) {
            TDbBind r;
            r.kind = TDbBind::Text;
            r.s = QString::fromLatin1(role);
            grant->Execute({n, r}, false);
        }
        add.reset();
        grant.reset();
        Commit();
        return;
    }
    // an existing file with users: the password must match
    auto has = m_connection->Prepare(QStringLiteral("select count(*) from kv.sqlite_master where type = 'table' and name = 'users'"));
    has->Execute({}, false);
    if (has->Value(0).toLongLong() == 0) {
        has.reset();
        accepted(false); // someone else's file keeps its journal
        return; // a plain SQLite file without the kv schema: nothing to check against
    }
    auto find = m_connection->Prepare(QStringLiteral("select password_hash from kv.users where name = ?1"));
    TDbBind n;
    n.kind = TDbBind::Text;
    n.s = user;
    find->Execute({n}, false);
    if (find->Eof() || !VerifyPassword(find->Value(0).toString(), m_password))
        LogonRefused();
    find.reset();
    has.reset();
    accepted(true);
}

void TDbSession::OpenPostgres()
{
    const QUrl url(m_database.trimmed());
    const QString name = url.path().mid(1);
    if (url.host().isEmpty() || name.isEmpty())
        throw EDbError(12154, QStringLiteral("Unknown database: %1").arg(m_database));
    // an empty password (one that could not be unsealed, say) would let libpq fall back to
    // ~/.pgpass or to the server's trust rules: never a log-on without the password asked for
    if (m_password.isEmpty())
        throw EDbError(1017, QStringLiteral("Не указан пароль пользователя %1: подключение без пароля не выполняется")
                                 .arg(m_user.trimmed()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setDatabaseName(name);
        // user names are case-insensitive here as on Oracle: roles are the folded (lower-case) names
        db.setUserName(m_user.trimmed().toLower());
        db.setPassword(m_password);
        db.setConnectOptions(QStringLiteral("connect_timeout=15"));
        if (!db.open()) {
            const QString text = db.lastError().databaseText().trimmed();
            const int code = text.contains(QLatin1String("password authentication failed")) ||
                                     text.contains(QLatin1String("does not exist"))
                                 ? 1017
                                 : 12541;
            throw EDbError(code, text.isEmpty() ? db.lastError().text() : text);
        }
        const QVariant h = db.driver()->handle();
        m_handle = *static_cast<PGconn *const *>(h.constData());
    }
    m_connection = TDbConnection::CreatePostgres(m_handle);
    m_connection->Exec(QStringLiteral("set client_encoding to 'UTF8'"));
    m_connection->Exec(QStringLiteral("set datestyle to 'ISO, YMD'"));
    m_connection->Exec(QStringLiteral("set standard_conforming_strings to on"));
    // kv first: a function another user puts into public (an ndic of his) never stands in for the
    // program's own; then app, the company's tables that administrators make (scripts/pg-prepare.sh),
    // so tasks name them without the schema. pg_catalog, not named, is searched before all of them;
    // a missing schema is skipped (a database without kv creates new objects in public)
    m_connection->Exec(QStringLiteral("set search_path = kv, app, public"));
}

void TDbSession::CloseConnection()
{
    if (m_connection) {
        m_connection->ReleaseCursors();
        m_connection.reset();
    }
    m_handle = nullptr;
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_sqliteUser.reset();
}

void TDbSession::LogOff()
{
    if (!Connected())
        return;
    try {
        Rollback();
    } catch (const EDbError &) {
        // the connection goes away anyway; the server drops what was open
    }
    CloseConnection();
    qCDebug(lcSql) << "log-off" << m_user << "@" << m_database;
}

bool TDbSession::InTransaction() const
{
    return m_connection && m_connection->InTransaction();
}

void TDbSession::StartTransaction()
{
    if (!m_connection)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    if (!m_connection->InTransaction())
        m_connection->Exec(Dialect().BeginTransaction());
}

void TDbSession::Commit()
{
    // a lost connection took the open work with it: that is no successful commit
    if (m_connection && m_connection->Lost())
        throw EDbError(3113, QStringLiteral("end-of-file on communication channel: the connection to the server was lost, "
                                            "the changes were not saved"));
    if (!InTransaction())
        return;
    qCDebug(lcSql) << "commit";
    m_connection->Exec(Dialect().CommitTransaction());
}

void TDbSession::Rollback()
{
    if (!InTransaction())
        return;
    qCDebug(lcSql) << "rollback";
    m_connection->BufferCursors(); // a rollback would abort their pending rows
    m_connection->Exec(Dialect().RollbackTransaction());
}

void TDbSession::Run(TDbCursor &cursor, const std::vector<TDbBind> &binds, TStatementKind kind)
{
    if (!m_connection)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    if (kind == TStatementKind::TransactionControl) {
        cursor.Execute(binds, false);
        return;
    }
    if (m_engine != TDbEngine::PostgreSQL) {
        RunOnce(cursor, binds, kind, false);
        return;
    }
    // Texts are bound with their type left to the server (so that '7' compares with a number
    // column); where it cannot tell ("could not determine data type of parameter $n"), that
    // parameter is bound as text and the statement runs again.
    std::vector<TDbBind> retyped;
    const std::vector<TDbBind> *current = &binds;
    if (!cursor.TextParams.empty()) {
        retyped = binds;
        for (size_t k = 0; k < retyped.size() && k < cursor.TextParams.size(); ++k)
            retyped[k].asText = cursor.TextParams[k];
        current = &retyped;
    }
    bool prepareAgain = true;
    for (size_t attempt = 0;; ++attempt) {
        try {
            RunOnce(cursor, *current, kind, false);
            if (current == &retyped) {
                cursor.TextParams.assign(retyped.size(), false);
                for (size_t k = 0; k < retyped.size(); ++k)
                    cursor.TextParams[k] = retyped[k].asText;
            }
            return;
        } catch (const EDbError &e) {
            // a prepared statement the session changed under it (its table's columns altered, "deallocate
            // all"): the driver has forgotten it, the statement is prepared again once
            if (prepareAgain && (e.SqlState() == QLatin1String("0A000") || e.SqlState() == QLatin1String("26000"))) {
                prepareAgain = false;
                continue;
            }
            // 42804 "type of parameter n (text) does not match that when preparing the plan (unknown)":
            // a cursor declaration leaves the parameter unknown where a plain query would take text
            const bool untyped = e.SqlState() == QLatin1String("42P18") || e.SqlState() == QLatin1String("42P08") ||
                                 e.SqlState() == QLatin1String("42725") ||
                                 (e.SqlState() == QLatin1String("42804") && e.Message().contains(QLatin1String("(unknown)")));
            if (!untyped || attempt >= binds.size())
                throw;
            if (retyped.empty())
                retyped = binds;
            static const QRegularExpression param(QStringLiteral("\\$(\\d+)|parameter (\\d+)"));
            const auto m = param.match(e.Message());
            // the parameter the message names (0: none named, retype every untyped text)
            const qulonglong number = !m.hasMatch() ? 0 : (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toULongLong();
            bool changed = false;
            for (size_t k = 0; k < retyped.size(); ++k) {
                TDbBind &b = retyped[k];
                if ((number == 0 || number == k + 1) && !b.asText && b.kind != TDbBind::Integer && b.kind != TDbBind::Float && b.kind != TDbBind::Bytes && b.kind != TDbBind::DateTime) {
                    b.asText = true;
                    changed = true;
                }
            }
            if (!changed)
                throw;
            current = &retyped;
        }
    }
}

void TDbSession::RunOnce(TDbCursor &cursor, const std::vector<TDbBind> &binds, TStatementKind kind, bool textForUnknown)
{
    const bool dataChanging = kind == TStatementKind::DataChange;
    TDbConnection &c = *m_connection;
    const TDbDialect &d = Dialect();
    bool opened = false;
    if (dataChanging && !c.InTransaction()) {
        c.Exec(d.BeginTransaction());
        opened = true;
    }
    const bool savepoint = !opened && !d.StatementSavepoint().isEmpty() && c.InTransaction();
    if (savepoint)
        c.ExecWithNext(d.StatementSavepoint());
    try {
        cursor.Execute(binds, textForUnknown);
        if (dataChanging)
            cursor.FetchAll(); // ends the engine's statement so that the transaction can end
    } catch (...) {
        try {
            if (opened) {
                if (c.InTransaction())
                    c.Exec(d.RollbackTransaction());
            } else if (savepoint) {
                c.Exec(d.RollbackToStatementSavepoint());
                c.Exec(d.ReleaseStatementSavepoint());
            }
        } catch (const EDbError &) {
            LogCurrentException("TDbSession: rollback after a failed statement"); // the statement's error goes on
        }
        throw;
    }
    if (savepoint)
        c.ExecWithNext(d.ReleaseStatementSavepoint());
}

void TDbSession::SetPassword(const QString &newPassword)
{
    if (!m_connection)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    const bool wasOpen = InTransaction();
    if (m_engine == TDbEngine::SQLite) {
        auto upd = m_connection->Prepare(QStringLiteral("update kv.users set password_hash = ?1 where name = ?2"));
        TDbBind h, n;
        h.kind = n.kind = TDbBind::Text;
        h.s = HashPassword(newPassword);
        n.s = m_user.trimmed().toUpper();
        Run(*upd, {h, n}, TStatementKind::DataChange);
        if (upd->RowsAffected() == 0)
            throw EDbError(1918, QStringLiteral("user '%1' does not exist").arg(n.s));
    } else {
        PGconn *conn = static_cast<PGconn *>(m_handle);
        auto who = m_connection->Prepare(QStringLiteral("select current_user"));
        who->Execute({}, false);
        const QByteArray role = who->Value(0).toString().toUtf8();
        // the server gets a salted verifier, never the password in clear
        char *verifier = PQencryptPasswordConn(conn, newPassword.toUtf8().constData(), role.constData(), nullptr);
        if (!verifier)
            throw EDbError(20000, QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        char *ident = PQescapeIdentifier(conn, role.constData(), size_t(role.size()));
        char *literal = PQescapeLiteral(conn, verifier, strlen(verifier));
        const QString sql = QStringLiteral("alter role %1 password %2").arg(QString::fromUtf8(ident), QString::fromUtf8(literal));
        PQfreemem(verifier);
        PQfreemem(ident);
        PQfreemem(literal);
        auto alter = m_connection->Prepare(sql);
        Run(*alter, {}, TStatementKind::Query);
    }
    if (!wasOpen)
        Commit();
    m_password = newPassword;
}

void TDbSession::AttachDataSet(QObject *dataSet)
{
    QMutexLocker lock(&m_dataSetsLock);
    if (dataSet && !m_dataSets.contains(dataSet))
        m_dataSets.append(dataSet);
}

void TDbSession::DetachDataSet(QObject *dataSet)
{
    QMutexLocker lock(&m_dataSetsLock);
    m_dataSets.removeAll(dataSet);
}

QList<QObject *> TDbSession::DataSets() const
{
    QMutexLocker lock(&m_dataSetsLock);
    QList<QObject *> out;
    for (const QPointer<QObject> &p : m_dataSets)
        if (p)
            out.append(p.data());
    return out;
}

QDateTime TDbSession::ServerTime()
{
    if (!Connected())
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    TDbQuery q(this, QStringLiteral("select ") + Dialect().SysDateExpression());
    q.Execute();
    return q.FieldAsDate(0);
}

TDbTimeLimit::TDbTimeLimit(TDbSession &session, int milliseconds)
    : m_session(session)
{
    if (!session.m_connection)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    m_deadline = QDeadlineTimer(milliseconds);
    if (session.m_engine == TDbEngine::SQLite) {
        m_sqlite = session.m_handle;
        // every thousand steps of the engine's program: cheap, and a tenth of a second at worst
        sqlite3_progress_handler(static_cast<sqlite3 *>(m_sqlite), 1000, &TDbTimeLimit::Progress, this);
    } else {
        if (!session.m_connection->InTransaction())
            throw EDbError(900, QStringLiteral("A time limit on PostgreSQL needs an open transaction"));
        // as a function: a "set" statement would also be made a setting of the session's reading connection
        session.m_connection->Exec(QStringLiteral("select set_config('statement_timeout', '%1', true)").arg(qMax(1, milliseconds)));
    }
}

TDbTimeLimit::~TDbTimeLimit()
{
    if (m_sqlite)
        sqlite3_progress_handler(static_cast<sqlite3 *>(m_sqlite), 0, nullptr, nullptr);
}

bool TDbTimeLimit::Expired() const
{
    return m_deadline.hasExpired();
}

int TDbTimeLimit::Progress(void *self)
{
    return static_cast<TDbTimeLimit *>(self)->Expired() ? 1 : 0;
}

} // namespace kv
