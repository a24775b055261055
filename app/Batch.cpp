/*
 * Turns the command line into one run: the help, a batch against one database, or a message that
 * there is no step to run. RunBatch checks every argument first, then logs on one session, then
 * hands the arguments to TBatchSteps, which works through them from index 4 in the order typed and
 * commits after each. Checks and steps return an optional Fail, which Report turns into a message
 * and an exit code. The password functions stand apart: they work on the argument list and on
 * argv, and nothing in the batch path calls them.
 */
#include "app/Batch.h"

#include "app/Rights.h"

#include "foundation/Archive.h"
#include "foundation/FileStorage.h"
#include "foundation/Versions.h"
#include "platform/core/Notifier.h"
#include "platform/core/Strings.h"
#include "platform/db/DbSession.h"
#include "platform/db/KvSchema.h"
#include "platform/db/TOCommit.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/ScriptRunners.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace kv {

namespace {

// The order is fixed: CommandLineHelp pairs key i with description i and picks the keys of its
// examples by number (5 is load_file:, 6 is save_id:). A key put in the middle shifts both, so a
// new one goes at the end, together with its description.
const QStringList kKeys = {QStringLiteral("USER:"),      QStringLiteral("PASS:"),     QStringLiteral("HOST:"),
                           QStringLiteral("CONNECT_AS:"), QStringLiteral("RUN_SCRIPT:"), QStringLiteral("LOAD_FILE:"),
                           QStringLiteral("SAVE_ID:"),    QStringLiteral("SAVE_NAME:"), QStringLiteral("SAVE_COMPRESS:"),
                           QStringLiteral("MAXTEXTMB:")};

// The most a batch may raise the text limit to, in megabytes.
constexpr int kMaxTextMBCeiling = 4096;

// Text goes out as UTF-8 whatever the locale, and is flushed at once, so no message waits in the
// buffer if a later step ends the process.
void Print(FILE *f, const QString &text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fflush(f);
}

// A key counts only at the start of an argument: a path that contains "run_script:" names no step.
bool Carries(const QString &arg, const QString &key) { return arg.startsWith(key, Qt::CaseInsensitive); }

// An argument as messages show it: a password never.
QString Shown(const QString &arg)
{
    return Carries(arg, QStringLiteral("PASS:")) ? arg.left(5) + QStringLiteral("***") : arg;
}

// A call that raises counts as "no right": the user is then treated as an ordinary one and the
// batch goes on.
bool HasRight(TDbSession &session, const char *function)
{
    try {
        return CallPkgUtlInteger(&session, QLatin1String(function)) != 0;
    } catch (const Exception &) {
        return false;
    }
}
// The value after as many characters as the key has, in the case it was typed.
QString ValueOf(const QString &arg, const QString &key) { return arg.mid(key.size()); }

// The first argument from the fourth on carrying the key; null when none.
const QString *FirstWith(const QStringList &args, const QString &key)
{
    // Indexes 1 to 3 belong to the log-on arguments, whose places CheckLogOnArguments enforces, so
    // optional keys start at 4. If a key is repeated, the first one wins. The pointer leads into
    // args and is valid only while that list is unchanged.
    for (int i = 4; i < args.size(); ++i)
        if (Carries(args[i], key))
            return &args[i];
    return nullptr;
}


QStringList ScriptFiles(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char(';'), QLatin1Char(','));
    return TStrings::FromCommaText(v);
}

// Splits by hand at either separator, so a blank inside a name does not end it: "my area.dkvn";
// b.dkvn gives my area.dkvn and b.dkvn. Blanks around a piece go first, then one pair of quotes; a
// piece that is empty after that, as after a trailing separator, is dropped.
QStringList LoadFiles(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char(','), QLatin1Char(';'));
    QStringList out;
    for (const QString &item : v.split(QLatin1Char(';'))) {
        QString t = item.trimmed();
        if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
            t = t.mid(1, t.size() - 2);
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// A build of the program: the ".exe" extension, or an executable of ours carrying our version block.
bool IsProgramBuild(const QString &path)
{
    // The extension alone decides here, in lower case only; the file is not opened.
    if (QFileInfo(path).suffix() == QLatin1String("exe"))
        return true;
    QFile f(path);
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one. These four bytes turn away exchange files before Load looks for a
    // version block; a file shorter than that fails the comparison too.
    if (!f.open(QIODevice::ReadOnly) || f.read(4) != QByteArray("\x7f" "ELF", 4))
        return false;
    f.close();
    TMVersions v;
    return v.Load(path) && v.ProductName == QLatin1String("Kolvaren");
}

// Exit code and text of a failure. Functions return it in an optional, where an empty one means
// success.
struct Fail {
    int Code;
    QString Message;
};

} // namespace

// Only what follows the five characters of the key is replaced, so the key keeps its typed case.
// Each "PASS:-" takes the next line of the input; at the end of the input the password becomes
// empty. KV_PASSWORD is wiped even when no argument used it, so a second call cannot find it and
// the returned list has to be kept.
QStringList ResolvePasswords(const QStringList &args, FILE *in)
{
    QStringList out = args;
    for (int i = 1; i < out.size(); ++i) {
        if (!Carries(out[i], QStringLiteral("PASS:")))
            continue;
        const QString v = ValueOf(out[i], QStringLiteral("PASS:"));
        if (v == QLatin1String("-")) {
            QByteArray line;
            for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in))
                line += char(c);
            // Input with CRLF line ends would otherwise add a carriage return to the password.
            if (line.endsWith('\r'))
                line.chop(1);
            out[i] = out[i].left(5) + QString::fromUtf8(line);
        } else if (v.isEmpty() && qEnvironmentVariableIsSet("KV_PASSWORD")) {
            out[i] = out[i].left(5) + qEnvironmentVariable("KV_PASSWORD");
        }
    }
    // read once: the value goes from the process's environment block (/proc/<pid>/environ shows that
    // block, not the variables as they are now), and children of the program do not inherit it
    if (char *value = std::getenv("KV_PASSWORD"))
        std::memset(value, 0, std::strlen(value));
    // Comes after the wipe, because getenv would no longer find the bytes to overwrite once the
    // variable is removed.
    qunsetenv("KV_PASSWORD");
    return out;
}

QStringList WithoutPasswords(const QStringList &args)
{
    QStringList out = args;
    for (int i = 1; i < out.size(); ++i)
        if (Carries(out[i], QStringLiteral("PASS:")))
            out[i] = out[i].left(5);
    return out;
}

// Works in three passes: see whether there is a value to hide, copy the arguments with "PASS:" cut
// to its key, then overwrite the original strings. argc keeps its value. Code that needs the
// password must have read argv before this call, since afterwards it is in neither the old strings
// nor the new ones.
void HidePasswordsInArgv(int &argc, char **&argv)
{
    bool any = false;
    for (int i = 1; i < argc; ++i)
        any = any || (argv[i] && qstrnicmp(argv[i], "PASS:", 5) == 0 && argv[i][5] != '\0');
    if (!any)
        return;
    // the copy argv points at from now on: lives as long as the process
    static std::vector<QByteArray> kept;
    static std::vector<char *> pointers;
    kept.clear();
    for (int i = 0; i < argc; ++i) {
        QByteArray a(argv[i] ? argv[i] : "");
        if (i > 0 && qstrnicmp(a.constData(), "PASS:", 5) == 0)
            a.truncate(5);
        kept.push_back(a);
    }
    // the kernel's argument area: the strings one after another, each ended by a NUL
    bool contiguous = argv[0] != nullptr;
    // Writing over everything from argv[0] to the end of the last string is right only if nothing
    // else lies between, so each string must begin one byte after the NUL of the one before.
    // Otherwise only the "PASS:" values are blanked, in place.
    for (int i = 0; contiguous && i + 1 < argc; ++i)
        contiguous = argv[i + 1] == argv[i] + std::strlen(argv[i]) + 1;
    if (contiguous) {
        char *area = argv[0];
        // The closing NUL is counted. For the arguments kv and PASS:abc that is 3 + 9 = 12 bytes,
        // while the title "kv PASS:" needs 8.
        const size_t size = size_t(argv[argc - 1] + std::strlen(argv[argc - 1]) + 1 - area);
        QByteArray title;
        for (const QByteArray &a : kept)
            title += (title.isEmpty() ? QByteArray() : QByteArray(" ")) + a;
        std::memset(area, 0, size);
        // Stops two bytes short so that a NUL remains between the title and the last byte, which
        // is set next. The title is not cut by this: at least one value of one or more characters
        // was dropped, so it is that much shorter than the area.
        std::memcpy(area, title.constData(), std::min(size_t(title.size()), size - 2));
        // a last byte that is no NUL makes the kernel read the area as a title, up to its first NUL
        area[size - 1] = ' ';
    } else {
        for (int i = 1; i < argc; ++i)
            if (argv[i] && qstrnicmp(argv[i], "PASS:", 5) == 0)
                std::memset(argv[i] + 5, 0, std::strlen(argv[i] + 5));
    }
    // The pointers are taken only when kept is complete, since a growing vector may move its
    // elements. The null added at the end keeps C's rule that argv[argc] is null.
    pointers.clear();
    for (QByteArray &a : kept)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    argv = pointers.data();
}

QString CommandLineHelp()
{
    // the keys as the README writes them: lower case, the value right after the colon
    QStringList keys;
    for (const QString &k : kKeys)
        keys << k.toLower();
    const QStringList what = {
        QStringLiteral("пользователь"),
        QStringLiteral("пароль (пустой - из переменной окружения KV_PASSWORD, \"-\" - со стандартного ввода)"),
        QStringLiteral("база данных: файл SQLite или postgresql://сервер:порт/база"),
        QStringLiteral("тип подключения: принимается для совместимости, на работу не влияет"),
        QStringLiteral("выполнить файлы SQL-скриптов (ошибки - в файл <скрипт>.log), несколько файлов через ',' или ';'"),
        QStringLiteral("загрузить файлы областей (.dkvn, .dkvn.gz) или новую версию программы; имя с пробелами "
                       "берётся в двойные кавычки, несколько файлов через ',' или ';'"),
        QStringLiteral("сохранить область или задачу с этим ID в файл"),
        QStringLiteral("имя файла без расширения (расширение добавляется само)"),
        QStringLiteral("1 - упаковать файл в архив .gz"),
        QStringLiteral("наибольший размер текста одной задачи или области в МБ (по умолчанию 8), для этого запуска"),
    };
    QStringList out{QStringLiteral("Параметры командной строки:")};
    // The shorter list ends the loop, so a key without a description is left out of the help and
    // nothing is read past the end.
    for (int i = 0; i < keys.size() && i < what.size(); ++i)
        out << keys[i] + QStringLiteral(" - ") + what[i];
    const QString logon = QStringLiteral("kolvaren %1ivanov %2secret ").arg(keys[0], keys[1]);
    out << QString() << QStringLiteral("Пример:")
        << logon + keys[2] + QStringLiteral("/srv/kv/main.sqlite ") + keys[5] + QStringLiteral("\"область автоматизации.dkvn\"")
        << logon + keys[2] + QStringLiteral("postgresql://db:5432/kv ") + keys[6] + QStringLiteral("123 ") + keys[8] + QStringLiteral("1")
        << logon + keys[2] + QStringLiteral("/srv/kv/main.sqlite ") + keys[6] + QStringLiteral("123 ") + keys[7] +
               QStringLiteral("\"тестовая задача\" ") + keys[8] + QStringLiteral("1");
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool IsHelpRequest(const QStringList &args) { return ParseCommandLine(args).Help; }

bool IsBatchRequest(const QStringList &args) { return ParseCommandLine(args).Batch; }

namespace {

int Report(FILE *err, const Fail &f)
{
    Print(err, QStringLiteral("kolvaren: %1\n").arg(f.Message));
    return f.Code;
}

// While a run lasts, errors of its steps reach standard error, never a window.
class TNotesToStream {
public:
    // SetNotifier hands back the notifier it replaces, and the destructor puts that one back. The
    // lambda keeps the stream pointer, so err must stay open as long as this object lives.
    explicit TNotesToStream(FILE *err)
        : m_previous(SetNotifier([err](NotifyKind kind, const QString &, const QString &text) {
              Print(err, text + QLatin1Char('\n'));
              return kind != NotifyKind::Question; // a batch answers no question with yes
          }))
    {
    }
    ~TNotesToStream() { SetNotifier(m_previous); }
    TNotesToStream(const TNotesToStream &) = delete;
    TNotesToStream &operator=(const TNotesToStream &) = delete;

private:
    NotifierFn m_previous;
};

// The text limit of this run: a domain of large tasks is loaded by raising it here.
class TRunTextLimit {
public:
    // m_was takes the old limit before this body runs, as member initialisers come first. The
    // shift turns megabytes into bytes, 16 giving 16777216; the cast comes before it because 4096
    // << 20 is 4294967296, too large for an int. The number is not tested here: RunBatch creates
    // this object only after CheckStepArguments has accepted it.
    explicit TRunTextLimit(const QStringList &args)
    {
        if (const QString *limit = FirstWith(args, QStringLiteral("MAXTEXTMB:")))
            SetMaxTextSize(qint64(ValueOf(*limit, QStringLiteral("MAXTEXTMB:")).trimmed().toInt()) << 20);
    }
    ~TRunTextLimit() { SetMaxTextSize(m_was); }
    TRunTextLimit(const TRunTextLimit &) = delete;
    TRunTextLimit &operator=(const TRunTextLimit &) = delete;

private:
    qint64 m_was = MaxTextSize();
};

// The log-on arguments are taken by position: USER:, PASS: and HOST: must be arguments 1, 2 and 3,
// in any letter case. Whatever stands in place 2 is shown as ***, because it may be a password
// typed without its key; a "PASS:" that slipped into place 1 or 3 is masked by Shown.
std::optional<Fail> CheckLogOnArguments(const QStringList &args)
{
    static const char *logonKeys[] = {"USER:", "PASS:", "HOST:"};
    for (int i = 1; i <= 3; ++i) {
        const QString key = QLatin1String(logonKeys[i - 1]);
        if (i >= args.size() || !args[i].toUpper().startsWith(key))
            return Fail{ExitBadArgs, QStringLiteral("аргумент %1 должен начинаться с \"%2\": %3")
                                         .arg(i)
                                         .arg(key.toLower(), i < args.size() ? (i == 2 ? QStringLiteral("***") : Shown(args[i]))
                                                                             : QStringLiteral("(нет)"))};
    }
    return std::nullopt;
}

// Numbers and files are tested here so that a mistyped second step is found before the first has
// changed the database. SAVE_ID: needs a whole number in the range of int: 12 passes, 12a and
// 3000000000 do not. The values of CONNECT_AS:, SAVE_NAME: and SAVE_COMPRESS: are accepted as they
// are, while an argument with no known key is refused.
std::optional<Fail> CheckStepArgument(const QString &a)
{
    const QString step = BatchStepKey(a);
    if (step == QLatin1String("SAVE_ID:")) {
        const QString v = ValueOf(a, step).trimmed();
        if (v.isEmpty())
            return Fail{ExitBadArgs, QStringLiteral("не указан ID в аргументе \"%1\"").arg(Shown(a))};
        bool ok = false;
        v.toInt(&ok);
        if (!ok)
            return Fail{ExitBadArgs, QStringLiteral("ID \"%1\" не является целым числом (аргумент \"%2\")").arg(v, a)};
    } else if (step == QLatin1String("RUN_SCRIPT:") || step == QLatin1String("LOAD_FILE:")) {
        const QStringList files = step == QLatin1String("RUN_SCRIPT:") ? ScriptFiles(ValueOf(a, step))
                                                                      : LoadFiles(ValueOf(a, step));
        if (files.isEmpty())
            return Fail{ExitBadArgs, QStringLiteral("не указан файл в аргументе \"%1\"").arg(a)};
        for (const QString &f : files) {
            QFileInfo fi(f);
            if (!fi.isFile() || !fi.isReadable())
                return Fail{ExitBadArgs, QStringLiteral("файл \"%1\" не найден или не читается (аргумент \"%2\")").arg(f, a)};
        }
    } else if (Carries(a, QStringLiteral("MAXTEXTMB:"))) {
        bool ok = false;
        const int mb = ValueOf(a, QStringLiteral("MAXTEXTMB:")).trimmed().toInt(&ok);
        if (!ok || mb < 1 || mb > kMaxTextMBCeiling)
            return Fail{ExitBadArgs, QStringLiteral("размер текста в аргументе \"%1\" должен быть целым числом "
                                                    "мегабайт от 1 до %2").arg(a).arg(kMaxTextMBCeiling)};
    } else if (!Carries(a, QStringLiteral("CONNECT_AS:")) && !Carries(a, QStringLiteral("SAVE_NAME:")) &&
               !Carries(a, QStringLiteral("SAVE_COMPRESS:"))) {
        return Fail{ExitBadArgs, QStringLiteral("неизвестный аргумент \"%1\"").arg(Shown(a))};
    }
    return std::nullopt;
}

// Every step argument is checked before anything runs.
std::optional<Fail> CheckStepArguments(const QStringList &args)
{
    for (int i = 4; i < args.size(); ++i)
        if (auto f = CheckStepArgument(args[i]))
            return f;
    return std::nullopt;
}

// The name is set in upper case first and again as typed for PostgreSQL, since the engine is told
// from the database text. Only SYSDBA and SYSOPER are passed on from CONNECT_AS:, other values are
// skipped without a message. The schema test needs an open connection and so comes last.
std::optional<Fail> LogOnBatchSession(TDbSession &session, const QStringList &args)
{
    session.SetLogonUsername(ValueOf(args[1], QStringLiteral("USER:")).toUpper());
    session.SetLogonPassword(ValueOf(args[2], QStringLiteral("PASS:")));
    session.SetLogonDatabase(ValueOf(args[3], QStringLiteral("HOST:")));
    if (TDbSession::EngineOf(session.LogonDatabase()) == TDbEngine::PostgreSQL)
        session.SetLogonUsername(ValueOf(args[1], QStringLiteral("USER:"))); // server roles keep their case
    for (int i = 4; i < args.size(); ++i) {
        if (!Carries(args[i], QStringLiteral("CONNECT_AS:")))
            continue;
        const QString mode = ValueOf(args[i], QStringLiteral("CONNECT_AS:")).toUpper();
        if (mode == QLatin1String("SYSDBA") || mode == QLatin1String("SYSOPER"))
            session.SetConnectAs(mode);
    }
    try {
        session.LogOn();
    } catch (const Exception &e) {
        return Fail{ExitFailed, QStringLiteral("не удалось подключиться к \"%1\" пользователем %2: %3")
                                    .arg(session.LogonDatabase(), session.LogonUsername(), e.Message())};
    }
    if (!KvSchemaExists(session))
        return Fail{ExitFailed, QStringLiteral("в базе данных \"%1\" нет схемы kv").arg(session.LogonDatabase())};
    return std::nullopt;
}

// The steps, in order; an error ends the run. The run ends as a clean log-off does: what succeeded is
// committed (after each step, so that a later failure cannot undo it), a failed statement changed nothing.
class TBatchSteps {
public:
    // The administrator right is asked once, on the session already logged on, and holds for the
    // whole run. args is kept by reference and must outlive the object.
    TBatchSteps(TDbSession &session, const QStringList &args, FILE *err)
        : m_session(session), m_args(args), m_err(err), m_admin(HasRight(session, "admin_users"))
    {
    }

    int Run()
    {
        // Arguments such as MAXTEXTMB: or SAVE_NAME: pass through here too; they match no step in
        // RunStep and add only a commit. A returned failure ends the run at once, whereas errors
        // that merely set m_code let the next steps run and show in the final exit code.
        for (int i = 4; i < m_args.size(); ++i) {
            const QString &a = m_args[i];
            if (auto f = RunStep(a))
                return Report(m_err, *f);
            if (!CommitStep(a))
                return ExitFailed;
        }
        return m_code;
    }

private:
    // A step that fails says so; one that raises has what it did committed first.
    std::optional<Fail> RunStep(const QString &a)
    {
        const QString step = BatchStepKey(a);
        // a SQLite file keeps its users in plain tables: only its administrators change it by batch
        if (m_session.Engine() == TDbEngine::SQLite && !m_admin &&
            (step == QLatin1String("RUN_SCRIPT:") || step == QLatin1String("LOAD_FILE:")))
            return Fail{ExitFailed, QStringLiteral("аргумент \"%1\": скрипты и загрузку файлов в базу SQLite "
                                                   "выполняет только администратор").arg(Shown(a))};
        try {
            if (step == QLatin1String("RUN_SCRIPT:"))
                RunScripts(ValueOf(a, step));
            else if (step == QLatin1String("LOAD_FILE:"))
                return LoadListedFiles(ValueOf(a, step));
            else if (step == QLatin1String("SAVE_ID:"))
                return SaveTreeItem(ValueOf(a, step).trimmed().toInt());
        } catch (const Exception &e) {
            // If this commit fails as well, CommitStep prints its own message and the error of the
            // step is still returned, so both reach err.
            CommitStep(a);
            return Fail{ExitFailed, QStringLiteral("аргумент \"%1\": %2").arg(Shown(a), e.Message())};
        } catch (const std::exception &e) {
            CommitStep(a);
            return Fail{ExitFailed, QStringLiteral("аргумент \"%1\": %2").arg(Shown(a), QString::fromUtf8(e.what()))};
        }
        return std::nullopt;
    }

    // The message is printed here, so Run adds none when it gets false.
    bool CommitStep(const QString &a)
    {
        try {
            m_session.Commit();
        } catch (const Exception &e) {
            Report(m_err, {ExitFailed, QStringLiteral("аргумент \"%1\": изменения не сохранены: %2").arg(Shown(a), e.Message())});
            return false;
        }
        return true;
    }

    // A script with errors fails the run but not the steps after it; its errors go to its log.
    void RunScripts(const QString &value)
    {
        // A fresh script object for each file keeps the error texts apart. With a.sql;b.sql,
        // errors in a.sql are reported for a.sql alone, b.sql still runs, and the exit code is 1.
        for (const QString &f : ScriptFiles(value)) {
            TLogOracleScript script;
            script.SetSession(&m_session);
            script.RunFile(f);
            if (!script.ErrorText().isEmpty()) {
                Print(m_err, QStringLiteral("kolvaren: в скрипте \"%1\" есть ошибки, см. \"%2\"\n")
                                 .arg(f, TLogOracleScript::LogPath(f)));
                m_code = ExitFailed;
            }
        }
    }

    // Stops at the first file that fails, unlike RunScripts: with three names and a bad second
    // one, the third is not tried. Each file is judged by itself, so program builds and exchange
    // files may be mixed in one argument.
    std::optional<Fail> LoadListedFiles(const QString &value)
    {
        for (const QString &f : LoadFiles(value))
            if (auto fail = IsProgramBuild(f) ? StoreProgramBuild(f) : ImportFile(f))
                return fail;
        return std::nullopt;
    }

    std::optional<Fail> StoreProgramBuild(const QString &f)
    {
        // RunStep turns ordinary users away only on SQLite, so on PostgreSQL this is the check
        // that applies.
        if (!m_admin)
            return Fail{ExitFailed, QStringLiteral("файл \"%1\": сборку программы сохраняет в базе данных только "
                                                   "администратор").arg(f)};
        TOCommit guard(&m_session);
        TOracleFileStorage storage(&m_session, 1, 500000);
        if (storage.UploadFile(f) != 1)
            return Fail{ExitFailed, QStringLiteral("файл \"%1\" не сохранён в базе данных").arg(f)};
        // Reached only when UploadFile returned exactly 1; on any other result the guard goes out
        // of scope uncommitted.
        guard.Commit();
        return std::nullopt;
    }

    // Unpacks the file within the exchange size limit, decodes it and imports the text; an ID of 0
    // means that nothing was loaded and is returned as a failure. With any other ID the later
    // files still get their turn: a missing row count only warns, while failed load scripts or
    // skipped rights make the exit code 1.
    std::optional<Fail> ImportFile(const QString &f)
    {
        const auto stream = LoadArchiveFile(f, MaxExchangeFileSize());
        if (!stream)
            return Fail{ExitFailed, QStringLiteral("файл \"%1\" не распакован").arg(f)};
        const QString text = TStrings::DecodeFileText(stream->data(), f);
        TImportReport rep;
        TImportQuestions questions;
        // A batch has nobody to ask, so the passphrase comes from the environment; with the
        // variable unset the answer is an empty string.
        questions.AskPassphrase = [] { return qEnvironmentVariable("KV_EXCHANGE_PASSPHRASE"); };
        const int id = ImportTreeItem(text, false, &m_session, 0, &rep, questions);
        if (id == 0)
            return Fail{ExitFailed, QStringLiteral("файл \"%1\" не загружен%2")
                                        .arg(f, rep.Messages.isEmpty() ? QStringLiteral(": это не файл обмена") : QString())};
        if (rep.Uncounted)
            Print(m_err, QStringLiteral("kolvaren: файл \"%1\" загружен (ID = %2) без числа строк (нет строки "
                                        "ROWS[n]ROWS): он записан прежней версией или другой программой, "
                                        "обрыв между строками в нём не виден\n")
                             .arg(f)
                             .arg(id));
        if (!rep.Succeeded()) {
            Print(m_err, QStringLiteral("kolvaren: файл \"%1\" загружен (ID = %2), но скрипты загрузки "
                                        "выполнены с ошибками: %3\n")
                             .arg(f)
                             .arg(id)
                             .arg(rep.FailedScripts));
            m_code = ExitFailed;
        }
        if (rep.SkippedRights > 0)
            m_code = ExitFailed;
        return std::nullopt;
    }

    // Name and packing are looked up in the whole command line, so one SAVE_NAME: serves each
    // SAVE_ID: of the run and may stand before or after it. Only the exact value 1 packs the file.
    // An empty result of ExportTreeItem is reported as a missing record.
    std::optional<Fail> SaveTreeItem(int id)
    {
        const QString *nameArg = FirstWith(m_args, QStringLiteral("SAVE_NAME:"));
        const QString *packArg = FirstWith(m_args, QStringLiteral("SAVE_COMPRESS:"));
        const QString name = nameArg ? ValueOf(*nameArg, QStringLiteral("SAVE_NAME:")) : QString();
        const bool pack = packArg && ValueOf(*packArg, QStringLiteral("SAVE_COMPRESS:")) == QLatin1String("1");
        TExportSecrets secrets;
        secrets.AskPassphrase = [] { return qEnvironmentVariable("KV_EXCHANGE_PASSPHRASE"); };
        const QString written = ExportTreeItem(id, name, &m_session, pack ? 1 : 0, &secrets);
        if (written.isEmpty())
            return Fail{ExitFailed, QStringLiteral("нет записи kv.list с ID = %1").arg(id)};
        // A file written without some passwords still counts as saved: the entries concerned are
        // listed and the exit code stays as it was.
        if (!secrets.Passwords.Without.isEmpty())
            Print(m_err, QStringLiteral("kolvaren: файл \"%1\" записан без паролей входов (задайте "
                                        "KV_EXCHANGE_PASSPHRASE):\n%2\n")
                             .arg(written, secrets.Passwords.Without.join(QLatin1Char('\n'))));
        return std::nullopt;
    }

    TDbSession &m_session;
    const QStringList &m_args;
    FILE *m_err;
    const bool m_admin;
    // Becomes ExitFailed once a script or an import had errors, and no later step sets it back.
    int m_code = ExitOk;
};

} // namespace

// The notifier is replaced before the checks, and the text limit is set only after its argument
// was accepted. At the end the objects go in reverse order, the session before the limit and the
// notifier, so anything the session reports while closing still reaches err.
int RunBatch(const QStringList &args, FILE *err)
{
    const TNotesToStream notes(err);
    if (auto f = CheckLogOnArguments(args))
        return Report(err, *f);
    if (auto f = CheckStepArguments(args))
        return Report(err, *f);
    const TRunTextLimit textLimit(args);
    TDbSession session;
    if (auto f = LogOnBatchSession(session, args))
        return Report(err, *f);
    return TBatchSteps(session, args, err).Run();
}

int RunCommandLine(const QStringList &args, FILE *out, FILE *err) { return RunCommandLine(ParseCommandLine(args), out, err); }

// Help is looked at before batch, so a line with both a help request and a step only prints the
// help. The program name alone gives the help too, with exit code 0. Arguments without a step are
// an error, code 2, and are repeated with the password masked.
int RunCommandLine(const TCommandLine &line, FILE *out, FILE *err)
{
    const QStringList &args = line.Arguments;
    if (line.Help || args.size() <= 1) {
        Print(out, CommandLineHelp());
        return ExitOk;
    }
    if (line.Batch)
        return RunBatch(args, err);
    QStringList masked;
    for (int i = 1; i < args.size(); ++i)
        masked << Shown(args[i]);
    Print(err, QStringLiteral("kolvaren: нет шага пакетного режима (run_script:, load_file:, save_id:) в аргументах "
                              "\"%1\"; окно программы в этой сборке не открывается\n")
                   .arg(masked.join(QLatin1Char(' '))));
    return ExitBadArgs;
}

} // namespace kv
