/*
 * Turns the argument list into a TCommandLine and keeps one parsed copy for the process.
 * ParseCommandLine depends only on its input; ProgramCommandLine parses the application's
 * arguments at first use unless SetProgramArguments has supplied a list. CommandLineLogons then
 * splits the log-on values into lists.
 */
#include "foundation/CommandLine.h"

#include "platform/core/Strings.h"

#include <QCoreApplication>
#include <optional>

namespace kv {

namespace {

std::optional<TCommandLine> &programLine()
{
    static std::optional<TCommandLine> line;
    return line;
}

} // namespace

// The key comes back in upper case however the argument was typed, so callers can compare it
// directly.
QString BatchStepKey(const QString &arg)
{
    // a key counts only at the start of an argument: a path that contains "run_script:" names no step
    for (const char *k : {"RUN_SCRIPT:", "LOAD_FILE:", "SAVE_ID:"})
        if (arg.startsWith(QLatin1String(k), Qt::CaseInsensitive))
            return QLatin1String(k);
    return QString();
}

TCommandLine ParseCommandLine(const QStringList &args)
{
    TCommandLine c;
    c.Arguments = args;
    // Index 0 is the program itself. The switches in this loop count at any position, unlike the
    // log-on arguments below.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString up = a.toUpper();
        if (a == QLatin1String("/?"))
            c.Help = true;
        // a step anywhere: log-on arguments out of place then end with a message, never in a window
        if (!BatchStepKey(a).isEmpty())
            c.Batch = true;
        if (up == QLatin1String("IS_DESIGN"))
            c.DesignMode = true;
        if (up == QLatin1String("NOT_UPDATE"))
            c.NotUpdate = true;
        // The first match wins, and the value starts after the first "=": "userid=ann=b" gives
        // "ann=b". Without a "=" the argument is ignored and a later one may still match.
        if (!c.HasUserId && up.startsWith(QLatin1String("USERID")) && a.contains(QLatin1Char('='))) {
            c.HasUserId = true;
            c.UserId = a.mid(a.indexOf(QLatin1Char('=')) + 1).left(255);
        }
    }
    // Prefixes are compared in upper case, but values are cut from the original argument, so a
    // password keeps its case. Each prefix has five characters, hence mid(5).
    if (args.size() > 3 && args[1].toUpper().startsWith(QLatin1String("USER:")) &&
        args[2].toUpper().startsWith(QLatin1String("PASS:")) && args[3].toUpper().startsWith(QLatin1String("HOST:"))) {
        c.HasLogon = true;
        c.User = args[1].mid(5);
        c.Password = args[2].mid(5);
        c.Host = args[3].mid(5);
    } else if (args.size() > 2 && args[1].toUpper().startsWith(QLatin1String("USER:")) &&
               args[2].toUpper().startsWith(QLatin1String("HOST:"))) {
        c.HasLogon = true;
        c.User = args[1].mid(5);
        c.Host = args[2].mid(5);
    }
    return c;
}

// The lists are split independently and may differ in length: "USER:a,b HOST:f.sqlite" gives two
// users and one database.
TCommandLineLogons CommandLineLogons(const TCommandLine &line)
{
    auto commaList = [](const QString &text) {
        TStringList l;
        l.SetCommaText(text);
        QStringList r;
        for (int i = 0; i < l.Count(); ++i)
            r << l.Strings(i);
        return r;
    };
    TCommandLineLogons logons;
    if (line.HasLogon) {
        logons.Databases = commaList(line.Host);
        logons.Users = commaList(line.User.toUpper());
        logons.Passwords = commaList(line.Password);
    }
    return logons;
}

const TCommandLine &ProgramCommandLine()
{
    std::optional<TCommandLine> &line = programLine();
    // QCoreApplication::arguments() needs the application object, so without SetProgramArguments
    // the first call must come after its creation.
    if (!line)
        line = ParseCommandLine(QCoreApplication::arguments());
    return *line;
}

QStringList ProgramArguments() { return ProgramCommandLine().Arguments; }

void SetProgramArguments(const QStringList &args) { programLine() = ParseCommandLine(args); }

} // namespace kv
