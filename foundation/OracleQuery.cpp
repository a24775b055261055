/*
 * Sets up statement and package objects that own their query, and picks SQL text apart without
 * running it. Both wrappers follow one pattern: session if given, wait cursor, then text or
 * package name if not empty. The scanning helpers share a TTextScanner, so each leaves its cursor
 * where the next should go on, or puts it back when nothing fits. A caller can find the "order by"
 * first and then read its items one by one. The display helper builds on the variable scan and
 * fills in the values the query holds.
 */
#include "foundation/OracleQuery.h"

#include "platform/core/Notifier.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlTokens.h"

namespace kv {
namespace {

bool IsIdentChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// The word must be given in lower case, since only the text is lowered. The null test stops the
// scan at the end of a text shorter than the word.
bool StartsWithIC(const QChar *at, const char *word)
{
    for (; *word; ++word, ++at) {
        if (at->isNull() || at->toLower().unicode() != char16_t(*word))
            return false;
    }
    return true;
}

// A terminator of an order-by item that follows the blanks at p.
bool IsItemEnd(const QChar *p)
{
    while (p->unicode() == ' ' || p->unicode() == '\t' || p->unicode() == '\r' || p->unicode() == '\n')
        ++p;
    // The end of the text is not reported as an item end; the caller's own loop stops there.
    if (p->isNull())
        return false;
    if (*p == u'.' || *p == u',' || *p == u')')
        return true;
    for (const char *word : {"asc", "desc", "nulls"}) {
        if (StartsWithIC(p, word)) {
            // a whole word only: "ascii(x)" is part of the item
            const QChar after = p[qstrlen(word)];
            if (after.isNull() || !IsIdentChar(after))
                return true;
        }
    }
    return false;
}

// Empty for a null value and for an empty text alike; GetSQLWithValues turns both into "null".
QString ValueText(const TDbQuery &query, int index)
{
    const QVariant v = query.GetVariable(index);
    if (IsNullOrUnassigned(v))
        return QString();
    const int type = query.VariableType(index);
    QString text;
    switch (v.typeId()) {
    case QMetaType::QDateTime: text = DateTimeToStr(QDateTimeToDateTime(v.toDateTime())); break;
    case QMetaType::QDate: text = DateTimeToStr(QDateToDateTime(v.toDate())); break;
    case QMetaType::Double: case QMetaType::Float: text = FloatToStr(v.toDouble()); break;
    case QMetaType::QByteArray: text = TStrings::DecodeSystemText(v.toByteArray()); break;
    default: text = v.toString(); break;
    }
    if (text.isEmpty())
        return text;
    // The declared type picks the wrapping, not the type of the value held: a plain string in an
    // otDate variable also gets to_date.
    if (type == otDate)
        return QStringLiteral("to_date('%1','DD.MM.YYYY HH24:MI:SS')").arg(text);
    if (type == otString)
        return QStringLiteral("'%1'").arg(text);
    return text;
}

} // namespace

// ---- owning wrappers ------------------------------------------------------------------------------

TBaseOracleQuery::TBaseOracleQuery(const QString &sql, TDbSession *session) : Query(std::make_unique<TDbQuery>())
{
    Init(sql, session);
}

TBaseOracleQuery::TBaseOracleQuery(const TStrings &sql, TDbSession *session) : Query(std::make_unique<TDbQuery>())
{
    Init(sql.Text(), session);
}

TBaseOracleQuery::~TBaseOracleQuery() = default;

void TBaseOracleQuery::Init(const QString &sql, TDbSession *session)
{
    // Without a session the query is still built; SetSession can supply one later.
    if (session)
        Query->SetSession(session);
    Query->SetCursor(crSQLWait);
    if (!sql.isEmpty())
        Query->SetSQL(sql);
}

void TBaseOracleQuery::SetSession(TDbSession *session)
{
    if (session)
        Query->SetSession(session);
}

void TBaseOracleQuery::DeclareAndSet(const QString &name, int type, const QVariant &value)
{
    Query->DeclareVariable(name, type);
    Query->SetVariable(name, value);
}

TMOraclePackage::TMOraclePackage(const QString &packageName, TDbSession *session)
    : Package(std::make_unique<TDbPackage>())
{
    if (session)
        Package->SetSession(session);
    Package->SetCursor(crSQLWait);
    if (!packageName.isEmpty())
        Package->SetPackageName(packageName);
}

TMOraclePackage::~TMOraclePackage() = default;

// ---- text helpers ---------------------------------------------------------------------------------

QString ReadIdentifier(TTextScanner &s)
{
    // Remembered before the blanks are skipped, so a refused word such as "1abc" gives the blanks
    // back too.
    const QChar *start = s.Pos;
    s.SkipBlanks();
    const QChar *from = s.Pos;
    const QChar *p = from;
    while (!p->isNull() && IsIdentChar(*p))
        ++p;
    if (p == from || IsDigit(*from)) {
        s.Pos = start;
        return QString();
    }
    s.Pos = p;
    return QString(from, int(p - from));
}

std::unique_ptr<TStringList> GetSQLVariables(const QString &sql, TDbEngine engine, bool reportUnclosed)
{
    auto list = std::make_unique<TStringList>();
    list->SetCaseSensitive(true);
    for (const TSqlToken &t : TokenizeSql(sql, engine)) {
        if (t.Kind == TSqlTokenKind::Comment && t.Unclosed && reportUnclosed)
            Notify(NotifyKind::Error, QStringLiteral("Ожидается '*/'"));
        if (t.Kind != TSqlTokenKind::Parameter && t.Kind != TSqlTokenKind::Substitution)
            continue;
        const QString name = t.Name(sql);
        // The first appearance fixes the tag: "&X" followed by ":X" gives one entry, tagged 1.
        if (list->IndexOf(name) < 0)
            list->AddObjectInt(name, t.Kind == TSqlTokenKind::Substitution ? 1 : 0);
    }
    return list;
}

bool FindOrderBy(TTextScanner &s)
{
    const QChar *start = s.Pos;
    bool found = false;
    // Runs on to the last "order", so those of earlier subqueries are passed over. A later lone
    // "order" does not reset found.
    while (s.FindKeyword(QStringLiteral("order"))) {
        if (s.IsKeyword(QStringLiteral("by")))
            found = true;
    }
    if (!found)
        s.Pos = start; // a lone "order" (in a name or a literal) is no reason to move
    return found;
}

QString ReadOrderByItem(TTextScanner &s)
{
    const QChar *remembered = s.Pos;
    s.SkipBlanks();
    const QChar *start = s.Pos;
    const QChar *p = start;
    while (!p->isNull() && IsIdentChar(*p))
        ++p;
    while (!p->isNull()) {
        // A parenthesised part is taken whole, so its commas do not end the item: "nvl(a, b) desc"
        // gives "nvl(a, b)". An unclosed one runs to the end of the text.
        if (*p == u'(') {
            int depth = 0;
            do {
                if (*p == u'(')
                    ++depth;
                else if (*p == u')')
                    --depth;
                ++p;
            } while (!p->isNull() && depth > 0);
            continue;
        }
        if ((p[0] == u'/' && p[1] == u'*') || (p[0] == u'-' && p[1] == u'-') || IsItemEnd(p))
            break;
        ++p;
    }
    if (p == start || IsDigit(*start)) {
        s.Pos = remembered;
        return QString();
    }
    s.Pos = p;
    QString item(start, int(p - start));
    // Blanks get in only before a comment or the end of the text, where IsItemEnd does not stop at
    // them.
    while (!item.isEmpty() && item.back().isSpace())
        item.chop(1);
    return item;
}

QString GetSQLWithValues(const TDbQuery &query)
{
    QString text = query.SQL();
    const std::unique_ptr<TStringList> vars = GetSQLVariables(text, SqlEngineOf(query.Session()), true);
    static const char *const separators[] = {" ", "\r\n", "\n", ")", ",", "=", "<", ">", "||", "\t"};
    for (int i = 0; i < vars->Count(); ++i) {
        const QString prefix = (vars->ObjectInt(i) == 1 ? QStringLiteral("&") : QStringLiteral(":")) + vars->Get(i);
        const int index = query.VariableIndex(vars->Get(i));
        QString value = index < 0 ? QStringLiteral("v_name") : ValueText(query, index);
        if (value.isEmpty())
            value = QStringLiteral("null");
        for (const char *sep : separators) {
            const QString separator = QString::fromLatin1(sep);
            text.replace(prefix + separator, QStringLiteral("/*%1*/ %2%3").arg(prefix, value, separator),
                         Qt::CaseSensitive);
        }
    }
    return text;
}

} // namespace kv
