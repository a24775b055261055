#pragma once
// Owning wrappers of a statement and of a package call, on the session given, with the SQL-wait
// cursor; and the text helpers of SQL statements:
// the scan for bind and substitution variables, the last "order by" and its items, and the SQL
// with the current variable values put in for display.
#include "foundation/TextScanner.h"
#include "platform/core/Cursors.h"
#include "platform/core/Strings.h"
#include "platform/db/DbPackage.h"
#include "platform/db/DbQuery.h"

#include <memory>

namespace kv {

class TBaseOracleQuery {
public:
    TBaseOracleQuery(const QString &sql, TDbSession *session);
    TBaseOracleQuery(const TStrings &sql, TDbSession *session);
    virtual ~TBaseOracleQuery();
    TBaseOracleQuery(const TBaseOracleQuery &) = delete;
    TBaseOracleQuery &operator=(const TBaseOracleQuery &) = delete;

    void SetSession(TDbSession *session); // ignored when null
    TDbSession *GetSession() const { return Query->Session(); }
    TDbQuery *GetQuery() const { return Query.get(); }
    void DeclareAndSet(const QString &name, int type, const QVariant &value);

    const std::unique_ptr<TDbQuery> Query;

private:
    void Init(const QString &sql, TDbSession *session);
};

class TOQuery : public TBaseOracleQuery {
public:
    using TBaseOracleQuery::TBaseOracleQuery;
};

class TMOraclePackage {
public:
    TMOraclePackage(const QString &packageName, TDbSession *session);
    virtual ~TMOraclePackage();
    TMOraclePackage(const TMOraclePackage &) = delete;
    TMOraclePackage &operator=(const TMOraclePackage &) = delete;

    const std::unique_ptr<TDbPackage> Package;
};

// Variable names in order of first appearance, with the object tag 0 for a bind variable (":NAME")
// and 1 for a substitution variable ("&NAME"): the parameters and substitutions of the engine's
// tokens, so exactly the names the driver binds. Names compare with regard to case. An unclosed
// block comment is reported only when asked.
std::unique_ptr<TStringList> GetSQLVariables(const QString &sql, TDbEngine engine, bool reportUnclosed);

// Identifier at the cursor (after blanks and comments): a run of Latin letters, digits and "_" not
// starting with a digit; otherwise empty and the cursor is left where it was.
QString ReadIdentifier(TTextScanner &scanner);
// True when an "order by" is met; the cursor then stands after the last "order" found (after its
// "by" when it had one). Without one the cursor stays where it was.
bool FindOrderBy(TTextScanner &scanner);
// The next item of an "order by" up to ".", ",", ")", asc, desc, nulls or a comment, with whole
// parenthesised parts; empty (cursor unmoved) when nothing is there or it starts with a digit.
QString ReadOrderByItem(TTextScanner &scanner);

// The query's SQL with each variable followed by a separator replaced by "/*:NAME*/ value": for
// display only, never to be executed.
QString GetSQLWithValues(const TDbQuery &query);

} // namespace kv
