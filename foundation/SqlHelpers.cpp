/*
 * Edits and builds SQL as plain text, with a few small text and data-set tests beside it. Edits
 * that depend on the structure of a statement go through SqlWords, whose entries carry their
 * offset and parenthesis depth, so keywords inside literals or sub-queries do not mislead them.
 * Typed values become literals through NumberLiteral, SQLQuote or SQLDateLiteral, and names that
 * go in unquoted must first pass IsPlainIdent. ValueToSQL and NamesToCodes give texts that can
 * stand in a condition, and BuildInConditions turns a list of literals into one bracketed
 * condition. Nothing is kept between calls except constant patterns and lists.
 */
#include "foundation/SqlHelpers.h"

#include "foundation/LookupDataSets.h"
#include "foundation/Values.h"
#include "platform/core/Notifier.h"
#include "platform/core/Variants.h"
#include "platform/db/DbDataSet.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlText.h"
#include "platform/db/SqlTokens.h"

#include <QRegularExpression>
#include <cmath>

namespace kv {

namespace {

// The order fixes the ordinals listed in SqlHelpers.h. Callers pass them as plain ints, so moving
// or inserting a member here would silently change what a passed number means.
enum { cftNone, cftString, cftFloat, cftDate, cftInteger, cftBlob, cftCurrency, cftObject };
enum { ltNone, ltCon, ltDic, ltCustom };

struct Word {
    QString text; // as written
    // Offset into the scanned text itself, so it can be used directly with insert and mid as long
    // as that text has not been changed.
    int start = 0;
    int depth = 0;
};

// Words (and numbers) of a statement outside literals, quoted names and comments, with their depth.
std::vector<Word> SqlWords(const QString &sql, TDbEngine engine)
{
    std::vector<Word> out;
    for (const TSqlToken &t : TokenizeSql(sql, engine))
        if (t.Kind == TSqlTokenKind::Word || t.Kind == TSqlTokenKind::Number)
            out.push_back({t.Text(sql).toString(), t.Start, t.Depth});
    return out;
}

bool Is(const Word &w, const char *word)
{
    return w.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Guards names that are placed in a statement without quotes: one ASCII identifier that does not
// begin with a digit, so no blank, dot or bracket. An empty name fails.
bool IsPlainIdent(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
    return re.match(s).hasMatch();
}

// A number typed by a user, printed again with "." (never text of its own into SQL).
QString NumberLiteral(const QString &text)
{
    const double d = StrToFloat(text.trimmed());
    // Infinity and NaN would be printed as words rather than digits, so they are refused like text
    // that is no number.
    if (!std::isfinite(d))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    // Whole values below 1e15 fit qint64 exactly and are printed without fraction or exponent:
    // 12.0 becomes 12.
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return FloatToStr(d, u'.');
}

} // namespace

// ---- query texts ------------------------------------------------------------------------------

void AddFilterToSQL(QString &sql, const QString &filter, TDbEngine engine)
{
    // With a marker present the statement is not scanned at all, and each marker gets the filter.
    // The marker itself is written back in front of " and ...", so a later call finds it again and
    // puts its filter ahead of the earlier one.
    if (sql.contains(kAddFilterMarker, Qt::CaseInsensitive)) {
        const QString with = QStringLiteral("%1 and %2\n").arg(kAddFilterMarker, filter);
        QString out;
        int from = 0;
        for (;;) {
            const int at = sql.indexOf(kAddFilterMarker, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            out += sql.mid(from, at - from) + with;
            // The search goes on behind the old marker in the source text, so a marker contained
            // in the filter is not expanded again.
            from = at + int(kAddFilterMarker.size());
        }
        out += sql.mid(from);
        sql = out;
        return;
    }
    // only words of the statement itself count: not those of sub-queries, literals or comments
    std::vector<Word> top;
    for (const Word &w : SqlWords(sql, engine))
        if (w.depth == 0)
            top.push_back(w);
    int pos = -1;
    bool groupBy = false;
    int lastGroup = -1;
    for (size_t i = 0; i < top.size(); ++i)
        if (Is(top[i], "group")) {
            lastGroup = top[i].start;
            if (i + 1 < top.size() && Is(top[i + 1], "by"))
                groupBy = true;
        }
    // Grouping comes before ordering in a statement, so "order by" is looked for only when there
    // is no "group by" at depth 0.
    if (groupBy)
        pos = lastGroup;
    if (pos < 0) {
        bool orderBy = false;
        int lastOrder = -1;
        for (size_t i = 0; i < top.size(); ++i)
            if (Is(top[i], "order")) {
                const bool by = i + 1 < top.size() && Is(top[i + 1], "by");
                if (!by && !orderBy)
                    break;
                lastOrder = top[i].start;
                orderBy = orderBy || by;
            }
        if (orderBy)
            pos = lastOrder;
    }
    bool hasWhere = false;
    for (const Word &w : top)
        if (Is(w, "where"))
            hasWhere = true;
    // A "where" at depth 0 means the filter continues that clause; one inside a sub-query was
    // already dropped from top and does not count.
    const QString word = hasWhere ? QStringLiteral("and") : QStringLiteral("where");
    // The text goes in before the character that precedes the keyword, which then still separates
    // the two. In "select a from t group by a" the keyword starts at 16, so the insert at 15 gives
    // "select a from t", the where line, then " group by a". Without a keyword the filter is
    // appended.
    if (pos > 0)
        sql.insert(pos - 1, QStringLiteral("\n%1 %2\n").arg(word, filter));
    else
        sql += QStringLiteral("\n%1 %2").arg(word, filter);
}

void AddFilterToSQLStrings(TStrings *sql, const QString &filter, TDbEngine engine)
{
    QString text = sql->Text();
    AddFilterToSQL(text, filter, engine);
    sql->SetText(text);
}

QString AddRowIdToSQL(const QString &sql, TDbEngine engine)
{
    return AddRowIdToSQL(sql, engine, QDateTime::currentDateTime());
}

// Takes the time as an argument, so the same statement and time give the same alias. The text
// comes back unchanged when there is no row id, when the first one has an alias, or when no
// neighbour pair below fits.
QString AddRowIdToSQL(const QString &sql, TDbEngine engine, const QDateTime &now)
{
    const std::vector<Word> words = SqlWords(sql, engine);
    std::vector<size_t> rowids;
    for (size_t i = 0; i < words.size(); ++i)
        if (Is(words[i], "rowid"))
            rowids.push_back(i);
    if (rowids.empty())
        return sql;
    // the first row id already has an alias
    const size_t first = rowids.front();
    const int after = words[first].start + int(words[first].text.size());
    int k = after;
    while (k < sql.size() && sql[k].isSpace())
        ++k;
    // "rowid alias" or "rowid as alias" ("from" is no alias)
    if (first + 1 < words.size() && words[first + 1].start == k && words[first + 1].text[0].isLetter() &&
        !Is(words[first + 1], "from"))
        return sql;
    // only row ids of the same select list count: a "where rowid = ..." is no item to rename
    {
        // The select list ends at the first "from" on the same depth as the first row id; a "from"
        // inside a nested sub-query does not end it.
        int limit = int(sql.size());
        for (size_t i = first + 1; i < words.size(); ++i)
            if (words[i].depth == words[first].depth && Is(words[i], "from")) {
                limit = words[i].start;
                break;
            }
        std::vector<size_t> items;
        for (size_t i : rowids)
            if (words[i].depth == words[first].depth && words[i].start < limit)
                items.push_back(i);
        rowids = std::move(items);
    }
    static const QStringList prefixes = {QStringLiteral("."), QStringLiteral(" "), QStringLiteral("\r\n"),
                                         QStringLiteral("\n"), QStringLiteral("\t")};
    static const QStringList suffixes = {QStringLiteral(" "), QStringLiteral("\r\n"), QStringLiteral("\n"),
                                         QStringLiteral(")"), QStringLiteral(","), QStringLiteral("="),
                                         QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("||"),
                                         QStringLiteral("\t")};
    const QString alias = QStringLiteral(" as ROWID_") + now.toString(QStringLiteral("ddMMyyyyHHmmss"));
    // The first prefix and suffix pair that fits any row id decides, and the function returns
    // there. In "select rowid, a from t" that pair is a blank and a comma, giving "select rowid as
    // ROWID_ plus 14 digits, a from t". A row id at the very end of the text has no suffix and
    // stays unchanged.
    for (const QString &p : prefixes)
        for (const QString &s : suffixes) {
            std::vector<int> ends;
            for (size_t i : rowids) {
                const int st = words[i].start;
                const int en = st + int(words[i].text.size());
                if (st >= p.size() && sql.mid(st - p.size(), p.size()) == p && sql.mid(en, s.size()) == s)
                    ends.push_back(en);
            }
            if (ends.empty())
                continue;
            QString out = sql;
            // Inserting from the last offset to the first keeps the remaining offsets valid.
            for (auto it = ends.rbegin(); it != ends.rend(); ++it)
                out.insert(*it, alias);
            return out;
        }
    return sql;
}

// Leaves the data set changed: it holds the wrapped statement afterwards, and after success it is
// open on it, without rows. A caller that wants its own query must set it again.
bool TestSQL(const QString &sql, TDbDataSet *dataSet, bool ask)
{
    if (sql.trimmed().isEmpty())
        return false;
    try {
        dataSet->Close();
        // The line breaks around the statement keep a trailing "--" comment from swallowing the
        // closing bracket.
        dataSet->SetSQL(QStringLiteral("select * from (\n%1\n) kv_t where 1 = 2").arg(sql));
        dataSet->Open();
        return true;
    } catch (const EAbort &) {
        // An abort is passed on instead of being shown to the user as an SQL error.
        throw;
    } catch (const Exception &e) {
        // With ask set, the answer is the result, so true may also mean that the user chose to
        // continue despite the error.
        if (ask)
            return AskQuestion(QStringLiteral("%1\nПродолжить?").arg(e.Message()));
        NotifyError(e.Message());
        return false;
    }
}

QString LookupSourceToSQL(const QString &source, const QString &alias)
{
    // The alias is written into the query unquoted, hence the check. An empty one passes here,
    // because a select source is then returned as it is.
    if (!alias.isEmpty() && !IsPlainIdent(alias))
        throw EConvertError(QStringLiteral("Недопустимое имя поля <%1>").arg(alias));
    if (source.toUpper().contains(QStringLiteral("SELECT"))) {
        // the name column under its own name is already there: a second one would be ambiguous
        if (alias.isEmpty() || alias.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            return source;
        return QStringLiteral("select t.*, t.name as %1 from (%2) t").arg(alias, source);
    }
    QStringList parts;
    for (const QString &line : TStrings::SplitLines(source)) {
        if (line.trimmed().isEmpty())
            continue;
        // Only the first dash separates, so a name may contain more of them. "10-Open" with alias
        // name becomes "select 10 as id, 'Open' as name from kv.dual". The name is not trimmed, so
        // a blank after the dash belongs to it.
        const int dash = line.indexOf(u'-');
        QString code = dash < 0 ? QString() : line.left(dash);
        code.remove(u' ');
        const QString name = dash < 0 ? line : line.mid(dash + 1);
        // A single arg call with all three values fills the places in one pass, so a "%1" inside a
        // name is left alone.
        parts << QStringLiteral("select %1 as id, %2 as %3 from kv.dual").arg(NumberLiteral(code), SQLQuote(name), alias);
    }
    return parts.join(QStringLiteral("\n\runion all\n\r"));
}

TLookupDataSet *CreateLookupDataSet(TComponent *owner, const QString &sql, const QString &alias, TDbSession *session,
                                    bool open)
{
    auto *ds = new TLookupDataSet(owner, session, alias);
    ds->SetSQL(sql);
    if (open) {
        try {
            ds->Open();
        } catch (...) {
            // The caller never receives the pointer when opening fails. With an owner the data set
            // stays in the owner's hands; without one it has to be freed here.
            if (!owner)
                delete ds;
            throw;
        }
    }
    return ds;
}

// ---- conditions and literals ------------------------------------------------------------------

QString SQLIsNull(const QString &column)
{
    return QStringLiteral("%1 is null").arg(column);
}

QString SQLEquals(const QString &a, const QString &b)
{
    return a + QStringLiteral(" = ") + b;
}

QString SQLOr(const QString &a, const QString &b)
{
    return QStringLiteral("(%1 or %2)").arg(a, b);
}

// Keeps the list readable as one expression when its lines are joined: the first condition stands
// bare and each later one brings its own "or". Empty conditions are skipped, so they leave no
// dangling "or".
void AddOrCondition(TStrings *conditions, const QString &condition)
{
    if (condition.isEmpty())
        return;
    if (conditions->Count() == 0)
        conditions->Add(condition);
    else
        conditions->Add(QStringLiteral("or ") + condition);
}

// The whole value must be a single literal: 'it''s' passes, while 'a' or 'b' fails because a lone
// quote ends the text.
bool IsSqlLiteral(const QString &value)
{
    // what ValueToSQL writes: a number, a quoted text with its quotes doubled, a date literal
    static const QRegularExpression literal(QStringLiteral(
        "^(?:-?\\d+(?:\\.\\d+)?(?:[eE][-+]?\\d+)?|'(?:[^']|'')*'|"
        "TO_DATE\\('\\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2}','DD\\.MM\\.YYYY HH24:MI:SS'\\))$"));
    return literal.match(value).hasMatch();
}

void BuildInConditions(TStrings *out, const QStringList &values, const QString &column)
{
    // the values go into the text as they are: only literals, never a piece of SQL
    for (const QString &v : values)
        if (!v.isEmpty() && !IsSqlLiteral(v))
            throw EConvertError(QStringLiteral("Значение <%1> не является литералом SQL").arg(v));
    // Cleared only after all values have been checked, so a refused value leaves the caller's list
    // as it was.
    out->Clear();
    bool nullSeen = false;
    QStringList run;
    for (int i = 0; i < values.size(); ++i) {
        const QString &v = values[i];
        // Oracle treats an empty string as null, and "in" never matches null, so these values are
        // collected into one "is null" test at the end.
        if (v.isEmpty() || v == u"''")
            nullSeen = true;
        else
            run << v;
        // Oracle accepts at most 1000 entries in an "in" list. Runs are cut by position, counting
        // skipped empties too, so none exceeds 999: 2000 non-empty values give 999, 999 and 2.
        if ((i + 1) % 999 == 0 || i + 1 == values.size()) {
            if (!run.isEmpty())
                AddOrCondition(out, QStringLiteral("%1 in(%2)").arg(column, run.join(u',')));
            run.clear();
        }
    }
    if (nullSeen)
        AddOrCondition(out, SQLIsNull(column));
    // The brackets let the "or" chain be combined with other conditions by "and". Values 1, empty
    // and 2 on column id give "(id in(1,2)" and "or id is null)". A single condition gets both
    // brackets, and an empty value list leaves no condition at all.
    if (out->Count() > 0) {
        out->SetString(0, QStringLiteral("(") + out->Strings(0));
        out->SetString(out->Count() - 1, out->Strings(out->Count() - 1) + QStringLiteral(")"));
    }
}

// Numbers and dates are parsed and printed anew, so the typed text itself never reaches the SQL;
// strings and currency are quoted. Empty text and types without a literal form give an empty
// result, which BuildInConditions reads as null.
QString ValueToSQL(int createFieldType, const QString &text)
{
    if (text.isEmpty())
        return {};
    switch (createFieldType) {
    case cftString:
    case cftCurrency: return SQLQuote(text);
    case cftFloat: return NumberLiteral(text);
    case cftDate: return SQLDateLiteral(StrToDateTime(text));
    case cftInteger: return IntToStr(StrToInt64(text.trimmed()));
    default: return {};
    }
}

// Types not listed become cftNone, for which ValueToSQL gives no literal. A time-only field is
// handled as a date.
int GetCreateFieldType(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftWideString: return cftString;
    case ftSmallint:
    case ftInteger: return cftInteger;
    case ftFloat: return cftFloat;
    case ftCurrency: return cftCurrency;
    case ftDate:
    case ftTime:
    case ftDateTime: return cftDate;
    case ftBlob:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo: return cftBlob;
    default: return cftNone;
    }
}

std::unique_ptr<TStringList> NamesToCodes(TDbSession *session, int lookupType, const QString &name, int number,
                                          const QString &lookupSQL, const QString &nameColumn, bool reportMissing)
{
    auto out = std::make_unique<TStringList>();
    // These three types use the session below; any other type needs none, since the quoted name
    // then serves as its own code.
    if (!session && (lookupType == ltDic || lookupType == ltCon || lookupType == ltCustom))
        throw EDatabaseError(QStringLiteral("Нет сессии для справочника"));
    switch (lookupType) {
    case ltDic:
    case ltCon: {
        TLookupDataSetCache *cache = TLookupDataSetCache::Of(session);
        out->SetCommaText(lookupType == ltDic ? cache->FindDicsIDs(name, number) : cache->FindConsIDs(name, number));
        break;
    }
    case ltCustom: {
        // The column name stands in the query unquoted, unlike the name searched for, which goes
        // in as a quoted literal.
        if (!IsPlainIdent(nameColumn))
            throw EConvertError(QStringLiteral("Недопустимое имя поля <%1>").arg(nameColumn));
        TDbQuery q(session, QStringLiteral("select id from (%1) kv_n where %2 = %3").arg(lookupSQL, nameColumn, SQLQuote(name)));
        // Bind names found in the lookup's own query are declared as strings, and no value is set
        // for them here.
        for (const QString &v : SqlBindNames(lookupSQL, session->Engine()))
            q.DeclareVariable(v, otString);
        q.Execute();
        for (; !q.Eof(); q.Next()) {
            // The column's type selects the literal form, so that a code can be pasted into a
            // condition; other types are added as plain text.
            switch (q.FieldType(0)) {
            case otFloat: out->Add(FloatToStr(q.FieldAsFloat(0), u'.')); break;
            case otString: out->Add(SQLQuote(q.FieldAsString(0))); break;
            case otDate: out->Add(SQLDateLiteral(QDateTimeToDateTime(q.FieldAsDate(0)))); break;
            default: out->Add(q.FieldAsString(0)); break;
            }
        }
        break;
    }
    default: out->Add(SQLQuote(name)); break;
    }
    // The entry added is the SQL word null, not a quoted text, and IsSqlLiteral does not accept
    // it. With reportMissing off the caller has to expect an empty list.
    if (out->Count() == 0 && reportMissing) {
        NotifyError(QStringLiteral("Для наименования <%1> в справочнике № %2 отсутствует код ").arg(name).arg(number));
        out->Add(QStringLiteral("null"));
    }
    return out;
}

// Pairs the names by position: "a;b" and "x;y" give "a = x and b = y". The second list sets the
// number of pairs.
QString JoinEqualityConditions(const QString &first, const QString &second)
{
    const QStringList a = first.split(u';');
    const QStringList b = second.split(u';');
    QStringList parts;
    for (int i = 0; i < b.size(); ++i)
        parts << QStringLiteral("%1 = %2").arg(a.value(i), b[i]);
    return parts.join(QStringLiteral(" and "));
}

std::unique_ptr<TStringList> SplitText(const QString &text, QChar separator)
{
    auto out = std::make_unique<TStringList>();
    // Splitting an empty text would yield one empty piece; here it yields no entries. Empty pieces
    // within a text are kept.
    if (text.isEmpty())
        return out;
    for (const QString &p : text.split(separator))
        out->Add(p.trimmed());
    return out;
}

QString StripPunctuation(const QString &text)
{
    QString out = text;
    out.remove(QRegularExpression(QStringLiteral("[.,()]")));
    return out;
}

// The prefix counts only with a "_" or "-" right behind it, in any letter case: for "ab", "AB_1"
// matches and "ABC" does not.
bool HasNamePrefix(const QString &text, const QString &prefix)
{
    const QString t = text.toUpper();
    const QString p = prefix.toUpper();
    return t.startsWith(p + u'_') || t.startsWith(p + u'-');
}

// Positions count from 1, and 0 means not found.
int PosText(const QString &text, const QString &part)
{
    return int(text.toUpper().indexOf(part.toUpper())) + 1;
}

QString ActionMarker(const QString &name)
{
    return QStringLiteral("[ACTION_%1]").arg(name);
}

QString ActionFromMarker(const QString &text)
{
    const int at = text.indexOf(QStringLiteral("[ACTION_"));
    if (at < 0)
        return {};
    // 8 is the length of "[ACTION_". In "x[ACTION_Save]y" the marker is at 1, the name runs from 9
    // up to the bracket at 13, and "Save" is returned. Without a closing bracket the rest of the
    // text is the name.
    const int from = at + 8;
    const int end = text.indexOf(u']', from);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

bool HasActionMarker(const QString &text)
{
    return text.contains(QStringLiteral("[ACTION_"));
}

// ---- data-set tests ---------------------------------------------------------------------------

bool IsEmptyDataSet(TDataSet *dataSet)
{
    // No data set counts as not empty, so false does not prove that there are rows.
    return dataSet && dataSet->IsEmpty();
}

bool IsNullField(TField *field)
{
    return field && field->IsNull();
}

bool LocateValue(TDataSet *dataSet, const QString &fieldName, const QVariant &value)
{
    if (!dataSet || !dataSet->Active() || VarIsMissing(value) || (VarIsStr(value) && value.toString().isEmpty()))
        return false;
    TField *f = dataSet->FindField(fieldName);
    if (!f)
        return false;
    try {
        // When the current row already holds the value, the cursor stays there, even if an earlier
        // row matches as well.
        if (!f->IsNull() && VarSameValue(f->Value(), value))
            return true;
    } catch (const EConvertError &) {
        // not comparable: search the rows
    }
    return dataSet->Locate(f->FieldName(), value, {});
}

int FieldImageIndex(bool disabled, int createFieldType, int lookupType, int lookupNumber)
{
    // The order of the tests is the priority: disabled wins over everything, and date and blob win
    // over a lookup, which wins over float and string. A float field with ltDic and number 5 gives
    // 111, with number 0 it gives 179; ltCustom needs no number.
    if (disabled)
        return 1;
    if (createFieldType == cftDate)
        return 110;
    if (createFieldType == cftBlob)
        return 103;
    if ((lookupType != ltNone && lookupNumber != 0) || lookupType == ltCustom)
        return 111;
    if (createFieldType == cftFloat)
        return 179;
    if (createFieldType == cftString)
        return 177;
    return 178;
}

} // namespace kv
