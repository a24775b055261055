#include "platform/db/DbDriver.h"
#include "platform/db/DbPasswordCheck.h"
#include "platform/db/DbSession.h"
#include "platform/db/KvSchema.h"
#include "platform/db/PasswordHashMemory.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

// SQLite's side of a session's log-on: the file and its kv file beside it, the program's users in kv.users
// (their password hashes), the functions the program's SQL calls and what task SQL may not do.

namespace kv {

namespace {

const char *const kAdminRole = "KV_ADMIN_ROLE";
const char *const kModifyRole = "KV_MODIFY_ROLE";

void InitSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw EDbError(1017, QStringLiteral("Библиотека проверки паролей не запустилась"));
}

QString HashPassword(const QString &password)
{
    InitSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const THashMemoryOnHugePages memory;
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw EDbError(1017, QStringLiteral("Недостаточно памяти для хеширования пароля"));
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString &hash, const QString &password)
{
    InitSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    const THashMemoryOnHugePages memory;
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}

// The check started before its log-on (StartSqlitePasswordCheck), made by a copy of the process taken before the
// check's 64 MB exist: a thread of the program mapping them holds the address space's lock for the whole mapping
// (tens of milliseconds), and every library or font the window's build maps meanwhile waits for it. The copy
// answers one byte on a pipe and ends; its memory goes with it.
struct TEarlyPasswordCheck {
    std::mutex Lock;
    pid_t Child = -1;
    int VerdictFd = -1;
    TLogonTarget Target;
    QByteArray Password; // wiped once taken
    QByteArray Hash;     // the stored hash the verdict is for

    ~TEarlyPasswordCheck()
    {
        if (Child > 0)
            ::kill(Child, SIGKILL);
        Collect();
        Wipe();
    }
    bool Running() const { return Child > 0; }
    // The copy's verdict: 1 accepted, 0 refused, -1 none (it ended without one); the copy waited for.
    int Collect()
    {
        char verdict = 0;
        if (VerdictFd >= 0) {
            while (::read(VerdictFd, &verdict, 1) < 0 && errno == EINTR) {
            }
            ::close(VerdictFd);
            VerdictFd = -1;
        }
        if (Child > 0)
            while (::waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
            }
        Child = -1;
        return verdict == '1' ? 1 : verdict == '0' ? 0 : -1;
    }
    void Wipe()
    {
        if (!Password.isEmpty())
            sodium_memzero(Password.data(), size_t(Password.size()));
        Password.clear();
        Hash.clear();
        Target = TLogonTarget();
    }
};

TEarlyPasswordCheck &EarlyCheck()
{
    static TEarlyPasswordCheck check;
    return check;
}

// The stored hash of a user in a kv file, read on a connection of its own that changes nothing; empty when
// the file has no such user or is busy: the log-on then reads and checks it itself.
QByteArray StoredHash(const QString &usersFile, const QByteArray &user)
{
    QByteArray hash;
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(usersFile).constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(h, 1000);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h, "select password_hash from users where name = ?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, user.constData(), int(user.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
                hash = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(h);
    return hash;
}

bool SamePassword(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// The log-on's check of a stored hash: the early verdict when it was worked out for exactly this target,
// hash and password, else the hash worked out now.
bool CheckLogonPassword(const TLogonTarget &target, const QString &hash, const QString &password)
{
    TEarlyPasswordCheck &c = EarlyCheck();
    {
        std::lock_guard lock(c.Lock);
        if (c.Running() && c.Target == target) {
            const int verdict = c.Collect();
            const bool same = c.Hash == hash.toLatin1() && SamePassword(c.Password, password.toUtf8());
            c.Wipe();
            if (same && verdict >= 0)
                return verdict == 1;
        }
    }
    return VerifyPassword(hash, password);
}

[[noreturn]] void LogonRefused()
{
    throw EDbError(1017, QStringLiteral("Неверное имя пользователя или пароль: вход отклонён"));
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

namespace {

// A new database file is the user's alone (it holds the key of its passwords and the password hashes);
// SQLite gives its journal files the same rights.
void MakePrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

void FreeUserName(void *name)
{
    delete static_cast<QByteArray *>(name);
}

// The functions the program's SQL calls; the role functions know the logged-on user (their own copy of
// the name, freed with the handle).
void AddFunctions(sqlite3 *h, const QByteArray &user)
{
    struct Fn { const char *name; int args; void (*f)(sqlite3_context *, int, sqlite3_value **); };
    const Fn fns[] = {
        {"kv_pkg_utl_admin_users", 0, FnAdminUsers}, {"kv_pkg_utl_modify_users", 0, FnModifyUsers},
        {"kv_pkg_utl_enabled_role", 1, FnEnabledRole}, {"ncon", 2, FnNcon}, {"ndic", 1, FnNdic},
    };
    for (const Fn &f : fns)
        if (sqlite3_create_function_v2(h, f.name, f.args, SQLITE_UTF8, new QByteArray(user), f.f, nullptr,
                                       nullptr, FreeUserName) != SQLITE_OK)
            throw EDbError(sqlite3_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)));
    if (sqlite3_create_function_v2(h, "kv_single_value", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                   FnSingleValueStep, FnSingleValueFinal, nullptr) != SQLITE_OK)
        throw EDbError(sqlite3_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)));
    sqlite3_create_function_v2(h, "to_date", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnToDate, nullptr, nullptr, nullptr);
    static int upperTag = 1;
    sqlite3_create_function_v2(h, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &upperTag, FnCase, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnCase, nullptr, nullptr, nullptr);
}

} // namespace

void LogOnSqlite(TDbSession &session, std::unique_ptr<TDbConnection> &connection, const TLogonTarget &target,
                 const QString &password)
{
    // the file and the kv file the gate checked (their real paths, links resolved then), whatever the
    // session names by now
    const QString database = target.NamedDatabase;
    const QString path = target.Database;
    const QString kvPath = target.UsersFile;
    if (path.isEmpty() || kvPath.isEmpty())
        throw EDbError(12154, QStringLiteral("Unknown database: %1").arg(database));
    const bool existed = QFileInfo::exists(path);
    const QString user = target.NamedUser.toUpper();
    if (!existed && user.isEmpty())
        LogonRefused();
    if (!existed)
        MakePrivateFile(path);
    sqlite3 *h = nullptr;
    // one thread at a time uses a session: SQLite's own locks of the handle are not needed
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &h,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        const QString text = QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(opened));
        sqlite3_close_v2(h);
        throw EDbError(12154, text + QStringLiteral(" Error opening database"), QString());
    }
    sqlite3_extended_result_codes(h, 1);
    connection = TDbConnection::CreateSqlite(h); // waits DbBusyWaitMs for a file another program writes
    connection->Exec(QStringLiteral("pragma foreign_keys = on"));
    {
        // a file of someone else's without a kv file gets none: an empty schema in memory stands in
        auto attach = connection->Prepare(QStringLiteral("attach database ?1 as kv"));
        TDbBind b;
        b.kind = TDbBind::Text;
        b.s = existed && !QFileInfo::exists(kvPath) ? QStringLiteral(":memory:") : kvPath;
        if (b.s == kvPath)
            MakePrivateFile(kvPath);
        attach->Execute({b}, false);
    }
    connection->Exec(QStringLiteral("pragma kv.foreign_keys = on"));
    // the files change (journal mode) only once the log-on is accepted, and only files of ours
    auto accepted = [&connection, h](bool ours) {
        if (ours) {
            connection->Exec(QStringLiteral("pragma journal_mode = wal"));
            connection->Exec(QStringLiteral("pragma kv.journal_mode = wal"));
        }
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_set_authorizer(h, AuthorizeSqlite, nullptr);
    };

    AddFunctions(h, user.toUtf8());

    if (!existed) {
        // a new file: the kv schema, and its creator as administrator
        accepted(true);
        CreateKvSchema(session);
        const QString hash = HashPassword(password);
        session.StartTransaction();
        auto add = connection->Prepare(QStringLiteral("insert into kv.users (name, password_hash) values (?1, ?2)"));
        TDbBind n, p;
        n.kind = p.kind = TDbBind::Text;
        n.s = user;
        p.s = hash;
        add->Execute({n, p}, false);
        auto grant = connection->Prepare(QStringLiteral("insert into kv.user_roles (user_name, role_name) values (?1, ?2)"));
        for (const char *role : {kAdminRole, kModifyRole}) {
            TDbBind r;
            r.kind = TDbBind::Text;
            r.s = QString::fromLatin1(role);
            grant->Execute({n, r}, false);
        }
        add.reset();
        grant.reset();
        session.Commit();
        return;
    }
    // an existing file with users: the password must match
    auto has = connection->Prepare(QStringLiteral("select count(*) from kv.sqlite_master where type = 'table' and name = 'users'"));
    has->Execute({}, false);
    if (has->Value(0).toLongLong() == 0) {
        has.reset();
        accepted(false); // someone else's file keeps its journal
        return; // a plain SQLite file without the kv schema: nothing to check against
    }
    auto find = connection->Prepare(QStringLiteral("select password_hash from kv.users where name = ?1"));
    TDbBind n;
    n.kind = TDbBind::Text;
    n.s = user;
    find->Execute({n}, false);
    if (find->Eof() || !CheckLogonPassword(target, find->Value(0).toString(), password))
        LogonRefused();
    find.reset();
    has.reset();
    accepted(true);
}

void StartSqlitePasswordCheck(const TLogonSecret &secret, const TLogonTarget &target)
{
    if (target.Engine != TDbEngine::SQLite || !target.IsValid() || target.NamedUser.isEmpty())
        return;
    QString password;
    try {
        password = OpenLogonGate(secret, target);
    } catch (const EDbError &) {
        return;
    }
    if (password.isEmpty() || !QFileInfo::exists(target.Database) || !QFileInfo::exists(target.UsersFile))
        return;
    InitSodium();
    TEarlyPasswordCheck &c = EarlyCheck();
    std::lock_guard lock(c.Lock);
    if (c.Running())
        return; // one at a time
    // the hash is read here, so that the verdict is for what the file held when the check started
    c.Hash = StoredHash(target.UsersFile, target.NamedUser.toUpper().toUtf8());
    if (c.Hash.isEmpty())
        return;
    c.Target = target;
    c.Password = password.toUtf8();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        c.Wipe(); // the log-on checks itself
        return;
    }
    const pid_t program = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // the copy: nothing of the program's runs here, and it does not outlive the program
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != program)
            _exit(1);
        const THashMemoryOnHugePages memory;
        const char verdict =
            crypto_pwhash_str_verify(c.Hash.constData(), c.Password.constData(), quint64(c.Password.size())) == 0 ? '1'
                                                                                                               : '0';
        _exit(::write(fds[1], &verdict, 1) == 1 ? 0 : 1);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        c.Wipe();
        return;
    }
    c.Child = pid;
    c.VerdictFd = fds[0];
}

void SetSqlitePassword(TDbSession &session, const QString &newPassword)
{
    auto upd = session.Connection()->Prepare(QStringLiteral("update kv.users set password_hash = ?1 where name = ?2"));
    TDbBind h, n;
    h.kind = n.kind = TDbBind::Text;
    h.s = HashPassword(newPassword);
    n.s = session.LogonUsername().trimmed().toUpper();
    session.Run(*upd, {h, n}, TDbSession::TStatementKind::DataChange);
    if (upd->RowsAffected() == 0)
        throw EDbError(1918, QStringLiteral("user '%1' does not exist").arg(n.s));
}

} // namespace kv
