/*
 * Runs one SQL text with named variables on a session's engine and reads the rows it returns.
 * Execute closes the previous result, has Prepare turn the source text into the engine's text and
 * a cursor, fills one bind per position from the variables, runs the cursor through the session
 * and copies columns of the first row into variables the statement does not bind. The field
 * readers then work on that cursor until Close or the next Execute. A cursor is used again only
 * while it is attached and its session and the session's generation are the same. Engine texts are
 * also shared between the query objects of a thread, while errors from the engine are raised again
 * with the source text.
 */
#include "platform/db/DbQuery.h"

#include "platform/db/DbDriver.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlText.h"

#include <QLoggingCategory>
#include <algorithm>
#include <QRegularExpression>

namespace kv {

Q_DECLARE_LOGGING_CATEGORY(lcSql)

namespace {

// The one hook of the process. As a static inside a function it exists from the first use on,
// whatever order other statics are set up in.
std::function<void(int, bool)> &BusyHook()
{
    static std::function<void(int, bool)> hook;
    return hook;
}

// Reports the start and the end of a run to the hook. The end comes from the destructor, so it is
// reported also when the run throws; code 0 reports nothing.
struct BusyScope {
    int code;
    explicit BusyScope(int c) : code(c)
    {
        if (code && BusyHook())
            BusyHook()(code, true);
    }
    ~BusyScope()
    {
        if (code && BusyHook())
            BusyHook()(code, false);
    }
};

// The type a NULL carries for each declared type, so that a null value still tells what it is a
// null of. Types not listed count as text.
QMetaType MetaOfType(int type)
{
    switch (type) {
    case otInteger: return QMetaType::fromType<qlonglong>();
    case otFloat: return QMetaType::fromType<double>();
    case otDate: return QMetaType::fromType<QDateTime>();
    case otBLOB: case otLongRaw: return QMetaType::fromType<QByteArray>();
    case otObject: return QMetaType::fromType<QVariantList>();
    default: return QMetaType::fromType<QString>();
    }
}

// Days since 30.12.1899 (the class library's date numbers) to a date-time.
QDateTime DateOfNumber(double days)
{
    static const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    // Rounding to whole milliseconds removes the binary error of the fraction. 1.5 days are
    // 129600000 ms, which gives noon of 31.12.1899.
    return base.addMSecs(qint64(qRound64(days * 86400000.0)));
}

bool ParseNumber(QString text, double *out)
{
    // A decimal comma is accepted beside the point: " 3,5 " gives 3.5. With both, as in "1,234.5",
    // two points result and the parse fails.
    text = text.trimmed().replace(u',', u'.');
    bool ok = false;
    *out = text.toDouble(&ok);
    return ok;
}

[[noreturn]] void ConvertFail(const QVariant &v, const char *what)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(v.toString(), QLatin1String(what)));
}

// Converts the value to its declared type first and takes the bind kind from the result, not from
// the value passed in: the text "12,6" declared otInteger is bound as the integer 13. A null
// becomes a NULL of the declared type.
TDbBind MakeBind(const QVariant &v, int type)
{
    TDbBind b;
    const QVariant c = TDbQuery::ConvertToType(v, type);
    if (IsNullOrUnassigned(c))
        return NullBindOf(type);
    switch (c.typeId()) {
    case QMetaType::LongLong: b.kind = TDbBind::Integer; b.i = c.toLongLong(); break;
    case QMetaType::Double: b.kind = TDbBind::Float; b.f = c.toDouble(); break;
    case QMetaType::QDateTime: b.kind = TDbBind::DateTime; b.dt = c.toDateTime(); break;
    case QMetaType::QByteArray: b.kind = TDbBind::Bytes; b.b = c.toByteArray(); break;
    case QMetaType::QVariantList: b.kind = TDbBind::List; b.list = c.toList(); break;
    default: b.kind = TDbBind::Text; b.s = c.toString(); break;
    }
    return b;
}

// A value bound again in place: an integer or a text already of its declared type (the common case of a
// statement run row after row) is taken as it stands, anything else goes through MakeBind.
void FillBind(TDbBind &b, const QVariant &v, int type)
{
    const int id = v.typeId();
    const bool integer = type == otInteger && (id == QMetaType::LongLong || id == QMetaType::Int);
    const bool text = type == otString && id == QMetaType::QString;
    if ((!integer && !text) || v.isNull()) {
        b = MakeBind(v, type);
        return;
    }
    // The shortcut has to keep the rule of ConvertToType here, or the same empty text would be
    // NULL on one path and an empty string on the other.
    if (text && static_cast<const QString *>(v.constData())->isEmpty()) { // an empty text is NULL
        b = NullBindOf(type);
        return;
    }
    const TDbBind::Kind kind = integer ? TDbBind::Integer : TDbBind::Text;
    // A slot that held another kind, a value marked as text or a typed NULL in the last run is
    // started afresh, so that none of these marks stays with the new value.
    if (b.kind != kind || b.asText || b.nullOf != TDbBind::Null)
        b = TDbBind();
    b.kind = kind;
    // The value is read straight from the variant's storage, so the pointer type must match the
    // stored type: an Int read as qlonglong would take bytes beyond it.
    if (integer)
        b.i = id == QMetaType::LongLong ? *static_cast<const qlonglong *>(v.constData()) : *static_cast<const int *>(v.constData());
    else
        b.s = *static_cast<const QString *>(v.constData());
}

// Gives the literal that replaces &NAME in the statement. The value becomes part of the SQL text,
// so a new value means a new text for the engine.
QString SubstText(const QVariant &v)
{
    if (IsNullOrUnassigned(v))
        return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double: case QMetaType::Float:
        // 17 significant digits are enough to read back exactly the same double.
        return QString::number(v.toDouble(), 'g', 17);
    default: {
        // written into the text only as a quoted literal
        QString s = v.toString();
        // Each apostrophe is doubled so that it does not end the literal: O'Neil becomes
        // 'O''Neil'.
        return u'\'' + s.replace(u'\'', QLatin1String("''")) + u'\'';
    }
    }
}

// "... returning a, b into :X, :Y" -> "... returning a as X, b as Y"
QString RewriteReturningInto(const QString &sql)
{
    // A cheap search that spares most statements the regular expression.
    if (!sql.contains(QLatin1String("returning"), Qt::CaseInsensitive))
        return sql;
    // Matches only at the end of the text, with an optional semicolon that the rewritten text no
    // longer has.
    static const QRegularExpression re(
        QStringLiteral("\\breturning\\s+(.+?)\\s+into\\s+(:[A-Za-z_]\\w*(?:\\s*,\\s*:[A-Za-z_]\\w*)*)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return sql;
    const QStringList exprs = m.captured(1).split(u',');
    const QStringList vars = m.captured(2).split(u',');
    // The lists are split at every comma, also inside parentheses. When the counts differ, as in
    // "returning coalesce(a, 0) into :X" with two pieces for one variable, the text goes on
    // unchanged.
    if (exprs.size() != vars.size())
        return sql;
    QStringList items;
    // The alias is the variable's name without the colon and in upper case, the form in which
    // variables are kept. Execute finds the column by it: "returning id into :new_id" becomes
    // "returning id as NEW_ID", which fills NEW_ID.
    for (int i = 0; i < exprs.size(); ++i)
        items << exprs[i].trimmed() + QStringLiteral(" as ") + vars[i].trimmed().mid(1).toUpper();
    return sql.left(m.capturedStart()) + QStringLiteral("returning ") + items.join(QStringLiteral(", "));
}

// What Prepare makes of a source text without substitutions on one engine: the engine's text, the bind
// names by position and the statement's kind. Kept per thread, as many as a task's statements: a
// statement made anew for every row of a long run (an import inserts one row per statement object)
// is scanned and rewritten once.
struct TEngineText {
    QString Sql;
    QStringList Params;
    int Kind = 0;
};

class TEngineTexts {
public:
    // The pointer leads into the table, so it must be used before the next Keep on this thread,
    // which may clear or rearrange it.
    const TEngineText *Find(TDbEngine engine, const QString &sql) const
    {
        const auto it = m_byText[Slot(engine)].constFind(sql);
        return it == m_byText[Slot(engine)].constEnd() ? nullptr : &it.value();
    }
    void Keep(TDbEngine engine, const QString &sql, TEngineText text)
    {
        // Texts longer than 16384 characters are not kept, which bounds the memory the table can
        // take; they are scanned again when needed.
        if (sql.size() > kLongest)
            return;
        QHash<QString, TEngineText> &texts = m_byText[Slot(engine)];
        if (texts.size() >= kMost)
            texts.clear(); // a run of ever new texts (built with their values in) starts over
        texts.insert(sql, std::move(text));
    }

private:
    static constexpr qsizetype kMost = 512;
    static constexpr qsizetype kLongest = 16384;
    // The same source text gives different engine texts, so PostgreSQL has a table of its own; any
    // other engine value uses the first.
    static int Slot(TDbEngine engine) { return engine == TDbEngine::PostgreSQL ? 1 : 0; }
    QHash<QString, TEngineText> m_byText[2];
};

TEngineTexts &EngineTexts()
{
    // One table per thread, so looking up and keeping need no lock.
    thread_local TEngineTexts texts;
    return texts;
}

// Tells the session what it is about to run. Transaction control is tested before data change, and
// whatever is neither counts as a query.
int StatementKindOf(const QString &sql, TDbEngine engine)
{
    return IsTransactionControl(sql, engine)        ? int(TDbSession::TStatementKind::TransactionControl)
           : IsDataChangingStatement(sql, engine) ? int(TDbSession::TStatementKind::DataChange)
                                                  : int(TDbSession::TStatementKind::Query);
}

// Shows a number with a decimal comma. 15 digits hide the binary remainder: 0.1 + 0.2 gives "0,3"
// and not 0,30000000000000004.
QString RussianFloat(double v)
{
    QString s = QString::number(v, 'g', 15);
    return s.replace(u'.', u',');
}

} // namespace

// An empty function switches the reports off, since BusyScope tests the hook before each call.
void SetDbBusyHook(std::function<void(int, bool)> hook) { BusyHook() = std::move(hook); }

TDbQuery::TDbQuery(QObject *owner) : QObject(owner) {}

TDbQuery::TDbQuery(TDbSession *session, const QString &sql, QObject *owner) : QObject(owner), m_session(session), m_sql(sql) {}

TDbQuery::~TDbQuery() = default;

TDbSession *TDbQuery::Session() const { return m_session; }

void TDbQuery::SetSession(TDbSession *session)
{
    if (session == m_session)
        return;
    // The open result is closed and the cursor dropped while the old session is still the current
    // one; a cursor belongs to the session that prepared it.
    Close();
    m_cursor.reset();
    m_session = session;
}

// Ends the current result but keeps the declared variables and their values. Whether a cursor
// still fits the new text is decided in Prepare at the next Execute.
void TDbQuery::SetSQL(const QString &sql)
{
    Close();
    m_sql = sql;
}

// Brings the spellings of a variable to one form: " :id", "&Id" and "ID" all give "ID". Only one
// leading mark is removed.
QString TDbQuery::NormalizeName(const QString &name)
{
    QString n = name.trimmed();
    if (n.startsWith(u':') || n.startsWith(u'&'))
        n.remove(0, 1);
    return n.toUpper();
}

// Turns a value into the form its declared type is bound in, and serves the field readers the same
// way. A null or unassigned value gives a NULL of that type; a value that cannot be read as an
// integer, float or date raises EConvertError.
QVariant TDbQuery::ConvertToType(const QVariant &v, int type)
{
    if (IsNullOrUnassigned(v))
        return DbNull(MetaOfType(type));
    const int id = v.typeId();
    const bool isText = id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
    switch (type) {
    case otInteger: {
        if (isText) {
            if (v.toString().trimmed().isEmpty())
                return DbNull(MetaOfType(type));
            double d;
            if (!ParseNumber(v.toString(), &d))
                ConvertFail(v, "integer");
            // A text is read as a floating point number and rounded, so "12,5" is accepted for an
            // integer and gives 13.
            return QVariant(qlonglong(qRound64(d)));
        }
        if (id == QMetaType::Double || id == QMetaType::Float)
            return QVariant(qlonglong(qRound64(v.toDouble())));
        bool ok = false;
        // Other types, such as the smaller integers and Bool (true gives 1), use the variant's own
        // conversion.
        const qlonglong n = v.toLongLong(&ok);
        if (!ok)
            ConvertFail(v, "integer");
        return QVariant(n);
    }
    case otFloat: {
        if (isText) {
            if (v.toString().trimmed().isEmpty())
                return DbNull(MetaOfType(type));
            double d;
            if (!ParseNumber(v.toString(), &d))
                ConvertFail(v, "floating point value");
            return QVariant(d);
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            ConvertFail(v, "floating point value");
        return QVariant(d);
    }
    case otDate: {
        // An invalid date-time counts as NULL and raises no error.
        if (id == QMetaType::QDateTime)
            return v.toDateTime().isValid() ? v : DbNull(MetaOfType(type));
        if (id == QMetaType::QDate)
            return v.toDate().isValid() ? QVariant(v.toDate().startOfDay()) : DbNull(MetaOfType(type));
        if (isText) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return DbNull(MetaOfType(type));
            // The day-first forms are tried before the database's own form. "31.12.2024 9:05:00"
            // fails the first pattern, which wants two digits for the hour, and matches the
            // second.
            for (const char *f : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy H:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy"}) {
                const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
                if (dt.isValid())
                    return QVariant(dt);
            }
            QDateTime dt;
            const QByteArray u = s.toUtf8();
            if (ParseDbDateTime(u.constData(), int(u.size()), &dt))
                return QVariant(dt);
            ConvertFail(v, "date");
        }
        bool ok = false;
        // Any other value is taken as a number of days: 1 is 31.12.1899.
        const double days = v.toDouble(&ok);
        if (!ok)
            ConvertFail(v, "date");
        if (days == 0) // the date 0 binds NULL
            return DbNull(MetaOfType(type));
        return QVariant(DateOfNumber(days));
    }
    case otBLOB:
    case otLongRaw:
        if (id == QMetaType::QByteArray)
            return v;
        // A value that is not bytes is stored as the UTF-8 bytes of its text.
        return QVariant(v.toString().toUtf8());
    case otObject: {
        if (id == QMetaType::QVariantList)
            return v;
        if (id == QMetaType::QStringList) {
            QVariantList l;
            for (const QString &s : v.toStringList())
                l << s;
            return QVariant(l);
        }
        // A single value becomes a list of one element, so a collection variable can be set
        // without building a list.
        return QVariant(QVariantList{v});
    }
    default: {
        // texts: an empty text is NULL, as on the Oracle server
        QString s;
        // The text made here is for the engine and keeps the decimal point: 0.5 gives "0.5", where
        // FieldAsString shows "0,5".
        if (id == QMetaType::QByteArray)
            s = QString::fromUtf8(v.toByteArray());
        else if (id == QMetaType::QDateTime)
            s = v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        else if (id == QMetaType::Double)
            s = QString::number(v.toDouble(), 'g', 15);
        else
            s = v.toString();
        if (s.isEmpty())
            return DbNull(MetaOfType(type));
        return QVariant(s);
    }
    }
}

// ---- variables ----------------------------------------------------------------------------------

int TDbQuery::VariableIndex(const QString &name) const
{
    // the names a statement binds are kept normalized: found without making a new text
    for (size_t i = 0; i < m_vars.size(); ++i)
        if (m_vars[i].name == name)
            return int(i);
    // Only a name not found as given is normalized and searched again: ":id" misses in the first
    // pass and finds ID in the second.
    const QString n = NormalizeName(name);
    for (size_t i = 0; i < m_vars.size(); ++i)
        if (m_vars[i].name == n)
            return int(i);
    return -1;
}

// For callers that need the variable to exist: error 1036 names it in its normalized form and
// carries the statement.
int TDbQuery::RequireVariable(const QString &name) const
{
    const int i = VariableIndex(name);
    if (i < 0)
        throw EDbError(1036, QStringLiteral("Variable %1 does not exist").arg(NormalizeName(name)), m_sql);
    return i;
}

void TDbQuery::DeclareVariable(const QString &name, int type)
{
    const QString n = NormalizeName(name);
    if (n.isEmpty())
        throw EDbError(1036, QStringLiteral("Empty variable name"), m_sql);
    const int i = VariableIndex(n);
    // Declaring a known variable again changes only its type. It keeps its place and its value,
    // which is converted to the new type at the next Execute.
    if (i >= 0) {
        m_vars[i].type = type;
        return;
    }
    m_vars.push_back({n, type, DbNull(MetaOfType(type))});
    // m_paramVars holds the place of each bound variable in m_vars, or -1 for one not declared.
    // Emptying it makes the next Execute look again, so a variable declared after a failed run is
    // found.
    m_paramVars.clear();
}

void TDbQuery::DeleteVariable(const QString &name)
{
    const int i = VariableIndex(name);
    if (i >= 0)
        m_vars.erase(m_vars.begin() + i);
    // Removing a variable moves the later ones down by one, so the places remembered for the binds
    // no longer hold. An unknown name is ignored.
    m_paramVars.clear();
}

void TDbQuery::DeleteVariables()
{
    m_vars.clear();
    m_paramVars.clear();
}

void TDbQuery::SetVariable(const QString &name, const QVariant &value) { SetVariable(RequireVariable(name), value); }

void TDbQuery::SetVariable(int index, const QVariant &value)
{
    if (index < 0 || index >= int(m_vars.size()))
        throw EListError(QStringLiteral("Variable index out of bounds (%1)").arg(index));
    m_vars[index].value = value; // Unassigned stays Unassigned (both bind NULL)
}

void TDbQuery::SetComplexVariable(const QString &name, const QVariantList &elements)
{
    // The list is stored as it is; it becomes a list bind when the variable is declared otObject.
    SetVariable(RequireVariable(name), QVariant(elements));
}

QVariant TDbQuery::GetVariable(const QString &name) const { return GetVariable(RequireVariable(name)); }

QVariant TDbQuery::GetVariable(int index) const
{
    if (index < 0 || index >= int(m_vars.size()))
        throw EListError(QStringLiteral("Variable index out of bounds (%1)").arg(index));
    return m_vars[index].value;
}

qint64 TDbQuery::GetVariableAsInteger(const QString &name) const
{
    const QVariant v = GetVariable(name);
    // Unlike FieldAsInteger, which gives 0, a null raises here, so the caller never takes a
    // missing value for a real zero.
    if (IsNullOrUnassigned(v))
        throw EConvertError(QStringLiteral("Variable %1 is null").arg(NormalizeName(name)));
    return ConvertToType(v, otInteger).toLongLong();
}

int TDbQuery::VariableType(int index) const
{
    if (index < 0 || index >= int(m_vars.size()))
        throw EListError(QStringLiteral("Variable index out of bounds (%1)").arg(index));
    return m_vars[index].type;
}

QString TDbQuery::VariableName(int index) const
{
    if (index < 0 || index >= int(m_vars.size()))
        throw EListError(QStringLiteral("Variable index out of bounds (%1)").arg(index));
    return m_vars[index].name;
}

// ---- running ------------------------------------------------------------------------------------

void TDbQuery::Prepare()
{
    // the same text without substitutions: the same engine text, nothing to scan again
    const bool substitutes = std::any_of(m_vars.begin(), m_vars.end(), [](const Variable &v) { return v.type == otSubst; });
    // m_preparedSql is set only for a text without substitutions. The session and its generation
    // are compared as well, because a cursor made under another one must not be run.
    if (!substitutes && !m_preparedSql.isNull() && m_preparedSql == m_sql && m_cursor && m_cursor->Attached() &&
        m_cursorSession == m_session && m_cursorGeneration == m_session->Generation())
        return;
    // Forgotten before the work starts, so a failure further on does not leave the text marked as
    // prepared.
    m_preparedSql = QString();
    const TDbEngine engine = m_session->Engine();
    // A text with substitutions is neither looked up nor kept, because the values are written into
    // it and the source alone does not determine the result.
    if (!substitutes)
        if (const TEngineText *kept = EngineTexts().Find(engine, m_sql)) {
            // The kind comes with the kept text, so Execute does not have to classify the
            // statement again.
            m_kindSql = m_sql;
            m_kindEngine = engine;
            m_kind = kept->Kind;
            UseEngineText(kept->Sql, kept->Params, false);
            return;
        }
    // the text the engine gets: returning-into as returning-as, :NAME as positional parameters,
    // &NAME as literals, package names of the dialect
    QString text = RewriteReturningInto(m_sql);
    if (m_session->Engine() == TDbEngine::SQLite)
        text = MapAnyOfCollection(text);
    // The token positions count in this text, so the rewrites above must come before the scan, and
    // the dialect's own rewrite waits until every token is replaced.
    const std::vector<TSqlVarToken> tokens = ScanSqlVariables(text, m_session->Engine());
    const TDbDialect &dialect = m_session->Dialect();
    QString out;
    QStringList params;
    int last = 0;
    for (const TSqlVarToken &t : tokens) {
        const QString name = t.Name.toUpper();
        if (t.Subst) {
            const int vi = VariableIndex(name);
            // Since last does not move, the skipped token is copied along with the next piece of
            // plain text.
            if (vi < 0 || m_vars[vi].type != otSubst)
                continue; // not a declared substitution: the text stays
            out += QStringView(text).mid(last, t.Start - last);
            out += SubstText(m_vars[vi].value);
            last = t.Start + t.Length;
            continue;
        }
        // A name used again shares its position: ":A, :B, :A" gives the names A and B and the
        // placeholders 1, 2 and 1, so each variable is bound once.
        int pi = int(params.indexOf(name));
        if (pi < 0) {
            params << name;
            pi = int(params.size()) - 1;
        }
        out += QStringView(text).mid(last, t.Start - last);
        out += dialect.Placeholder(pi + 1);
        last = t.Start + t.Length;
    }
    out += QStringView(text).mid(last);
    out = dialect.RewriteStatement(out);
    if (!substitutes) {
        m_kindSql = m_sql;
        m_kindEngine = engine;
        // The kind is judged by the source text, the same text by which Execute checks whether the
        // kind still holds.
        m_kind = StatementKindOf(m_sql, engine);
        EngineTexts().Keep(engine, m_sql, {out, params, m_kind});
    }
    UseEngineText(out, params, substitutes);
}

void TDbQuery::UseEngineText(const QString &engineSql, const QStringList &params, bool substitutes)
{
    const bool reuse = m_cursor && m_cursor->Attached() && m_cursorSession == m_session &&
                       m_cursorGeneration == m_session->Generation() && engineSql == m_engineSql;
    if (reuse) {
        m_preparedSql = substitutes ? QString() : m_sql;
        return;
    }
    m_cursor.reset();
    m_engineSql = engineSql;
    m_params = params;
    // The places belonged to the previous statement's names; Execute works them out anew for
    // these.
    m_paramVars.clear();
    try {
        m_cursor = m_session->Connection()->Prepare(engineSql);
    } catch (const EDbError &e) {
        m_engineSql.clear();
        // The error is raised again with the source text, so the reader sees the statement as it
        // was written and not the rewritten one.
        throw EDbError(e.ErrorCode(), e.Message(), m_sql, e.SqlState());
    }
    m_cursorSession = m_session;
    m_cursorGeneration = m_session->Generation();
    // Left null while there are substitutions, so that the next Execute builds the text again with
    // the values of that time.
    m_preparedSql = substitutes ? QString() : m_sql;
}

void TDbQuery::Execute()
{
    // Comes before the connection check, so an Execute that fails leaves no earlier result open
    // for reading.
    Close();
    if (!m_session || !m_session->Connected())
        throw EDbError(3114, QStringLiteral("Not connected to the database"), m_sql);
    // Needs the connected session checked above, as it asks the session for its engine and its
    // connection.
    Prepare();
    // the variable of each bind position found once per prepared text, the binds kept between runs
    if (m_paramVars.size() != size_t(m_params.size())) {
        m_paramVars.clear();
        for (const QString &p : m_params)
            m_paramVars.push_back(VariableIndex(p));
    }
    std::vector<TDbBind> &binds = m_binds;
    binds.resize(m_params.size());
    for (size_t k = 0; k < m_paramVars.size(); ++k) {
        const int vi = m_paramVars[k];
        // Raised before anything is run: the name was never declared, or it is declared as a
        // substitution but written with a colon.
        if (vi < 0 || m_vars[vi].type == otSubst)
            throw EDbError(1008, QStringLiteral("not all variables bound: %1").arg(m_params[qsizetype(k)]), m_sql);
        // A value that does not convert to its declared type raises EConvertError here, also
        // before the statement runs.
        FillBind(binds[k], m_vars[vi].value, m_vars[vi].type);
    }
    qCDebug(lcSql).noquote() << m_sql;
    {
        BusyScope busy(m_cursorCode);
        try {
            // Prepare does not classify a text with substitutions, so its kind is worked out here,
            // once for as long as the text and the engine stay the same.
            if (m_kindSql.isNull() || m_kindSql != m_sql || m_kindEngine != m_session->Engine()) {
                m_kindEngine = m_session->Engine();
                m_kind = StatementKindOf(m_sql, m_kindEngine);
                m_kindSql = m_sql;
            }
            m_session->Run(*m_cursor, binds, TDbSession::TStatementKind(m_kind));
        } catch (const EDbError &e) {
            throw EDbError(e.ErrorCode(), e.Message(), m_sql, e.SqlState());
        }
    }
    // Set only after a successful run; after a failure the query stays closed and reading a field
    // raises.
    m_open = true;
    m_fieldIndex.clear();
    // A statement that returns no rows leaves all variables as they were.
    if (!m_cursor->ReturnsRows())
        return;
    for (Variable &v : m_vars) {
        // A variable the statement binds keeps its input value, even when a column has the same
        // name.
        if (v.type == otSubst || m_params.contains(v.name))
            continue;
        const int col = FieldIndex(v.name);
        if (col < 0)
            continue;
        // Without a row the variable becomes a NULL of its type, so no value from an earlier run
        // remains.
        const QVariant value = m_cursor->Eof() ? QVariant() : m_cursor->Value(col);
        v.value = value.isValid() ? value : DbNull(MetaOfType(v.type));
    }
}

void TDbQuery::Close()
{
    m_open = false;
    m_fieldIndex.clear();
    // Only a result with rows still pending has to be ended here. A cursor read to its end, or one
    // that returned no rows, stays for the next Execute.
    if (m_cursor && m_cursor->Attached() && m_cursor->ReturnsRows() && !m_cursor->Eof() && m_cursor->Pending()) {
        // end the statement on the engine; the prepared form is kept for the next Execute
        m_cursor->Release();
        m_cursor.reset();
    }
}

void TDbQuery::CheckOpen() const
{
    if (!m_open || !m_cursor)
        throw EDbError(1002, QStringLiteral("The query is not executed"), m_sql);
}

// A query that is not open counts as at its end, so a loop over its rows does nothing and Next
// returns at once.
bool TDbQuery::Eof() const { return !m_open || !m_cursor || m_cursor->Eof(); }

void TDbQuery::Next()
{
    if (Eof())
        return;
    try {
        m_cursor->Next();
    } catch (const EDbError &e) {
        throw EDbError(e.ErrorCode(), e.Message(), m_sql, e.SqlState());
    }
}

// The count can be read only while the query is open; after Close it is 0.
qint64 TDbQuery::RowsProcessed() const { return m_open && m_cursor ? m_cursor->RowsAffected() : 0; }

int TDbQuery::FieldCount() const { return m_open && m_cursor ? m_cursor->ColumnCount() : 0; }

QString TDbQuery::FieldName(int index) const
{
    CheckOpen();
    return m_cursor->ColumnName(index);
}

int TDbQuery::FieldType(int index) const
{
    CheckOpen();
    return m_cursor->ColumnType(index);
}

bool TDbQuery::FieldTypeKnown(int index) const
{
    CheckOpen();
    return m_cursor->ColumnTypeKnown(index);
}

int TDbQuery::FieldIndex(const QString &name) const
{
    if (!m_open || !m_cursor)
        return -1;
    // Built at the first lookup by name and emptied by Execute and Close, so reading by number
    // alone never pays for it.
    if (m_fieldIndex.isEmpty()) {
        const int n = m_cursor->ColumnCount();
        // Going backwards, a later insert replaces an earlier one: for the columns ID, NAME, ID
        // the entry of ID is first 2 and ends as 0.
        for (int i = n - 1; i >= 0; --i) // the first of equal names wins
            m_fieldIndex.insert(m_cursor->ColumnName(i), i);
    }
    const auto it = m_fieldIndex.constFind(name);
    if (it != m_fieldIndex.constEnd())
        return it.value();
    // A name that does not match as given is tried trimmed and in upper case, so " id " finds ID.
    return m_fieldIndex.value(name.trimmed().toUpper(), -1);
}

int TDbQuery::RequireField(const QString &name) const
{
    // A query that is not open has no field names, so reading by name then raises 904, where
    // reading by number raises 1002.
    const int i = FieldIndex(name);
    if (i < 0)
        throw EDbError(904, QStringLiteral("Field %1 does not exist").arg(name), m_sql);
    return i;
}

QVariant TDbQuery::Field(int index) const
{
    CheckOpen();
    return m_cursor->Value(index);
}

QVariant TDbQuery::Field(const QString &name) const { return Field(RequireField(name)); }

bool TDbQuery::FieldIsNull(int index) const
{
    CheckOpen();
    return m_cursor->IsNull(index);
}

bool TDbQuery::FieldIsNull(const QString &name) const { return FieldIsNull(RequireField(name)); }

// Gives the text to show: a null is empty, a float has a decimal comma and bytes are read as
// UTF-8. The cursor is first asked for the text directly, which avoids making a variant.
QString TDbQuery::FieldAsString(int index) const
{
    QString s;
    if (m_open && m_cursor && m_cursor->StringAt(index, &s))
        return s;
    const QVariant v = Field(index);
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::UnknownType: return QString();
    case QMetaType::Double: return RussianFloat(v.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Midnight is taken as a date without a time: "05.03.2024", while seven minutes past nine
        // gives "05.03.2024 9:07:00".
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    }
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}

QString TDbQuery::FieldAsString(const QString &name) const { return FieldAsString(RequireField(name)); }

qint64 TDbQuery::FieldAsInteger(int index) const
{
    qint64 n;
    if (m_open && m_cursor && m_cursor->IntegerAt(index, &n))
        return n;
    const QVariant v = Field(index);
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    // A null reads as 0; a caller that must tell the two apart asks FieldIsNull.
    if (!v.isValid())
        return 0;
    return ConvertToType(v, otInteger).toLongLong();
}

qint64 TDbQuery::FieldAsInteger(const QString &name) const { return FieldAsInteger(RequireField(name)); }

double TDbQuery::FieldAsFloat(int index) const
{
    double d;
    if (m_open && m_cursor && m_cursor->FloatAt(index, &d))
        return d;
    const QVariant v = Field(index);
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    if (!v.isValid())
        return 0;
    // A text column is converted too, so "3,5" reads as 3.5, and a text that is no number raises
    // EConvertError.
    return ConvertToType(v, otFloat).toDouble();
}

double TDbQuery::FieldAsFloat(const QString &name) const { return FieldAsFloat(RequireField(name)); }

QDateTime TDbQuery::FieldAsDate(int index) const
{
    const QVariant v = Field(index);
    // A null gives an invalid date-time. A number is read as days since 30.12.1899, with 0 again
    // giving an invalid one.
    if (!v.isValid())
        return {};
    return ConvertToType(v, otDate).toDateTime();
}

QDateTime TDbQuery::FieldAsDate(const QString &name) const { return FieldAsDate(RequireField(name)); }

QByteArray TDbQuery::FieldAsBytes(int index) const
{
    const QVariant v = Field(index);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    // A value of another type gives the UTF-8 bytes of its text, and a null gives an empty array.
    return v.isValid() ? v.toString().toUtf8() : QByteArray();
}

QByteArray TDbQuery::FieldAsBytes(const QString &name) const { return FieldAsBytes(RequireField(name)); }

void TDbQuery::RowCells(TDbCell *out, int count) const
{
    if (m_open && m_cursor) {
        m_cursor->RowCells(out, count);
        return;
    }
    // Without an open result every cell is still given a kind, so the caller does not read what a
    // previous row left in its buffer.
    for (int c = 0; c < count; ++c)
        out[c].kind = TDbCell::Other;
}

} // namespace kv
