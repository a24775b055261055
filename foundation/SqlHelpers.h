#pragma once
// SQL text helpers: filters added at the author's marker or in front of the grouping, "in" lists in
// runs that Oracle-style limits accept, typed texts as SQL literals, lookup descriptions as
// queries, names as dictionary codes, a query tested by opening it without rows, and small text
// and data-set tests. The statement scans know literals, comments and parenthesis depth.
//
// Type arguments are the ordinals of the task model's TCreateFieldType (cftNone 0, cftString 1,
// cftFloat 2, cftDate 3, cftInteger 4, cftBlob 5, cftCurrency 6, cftObject 7) and TLookupType
// (ltNone 0, ltCon 1, ltDic 2, ltCustom 3); they convert to int where the enumerations are known.
#include "platform/core/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbTypes.h"

#include <QDateTime>
#include <memory>

namespace kv {

class TDbDataSet;
class TDbSession;
class TLookupDataSet;

inline const QString kAddFilterMarker = QStringLiteral("/*ADD_FILTER*/");

// ---- query texts ------------------------------------------------------------------------------
void AddFilterToSQL(QString &sql, const QString &filter, TDbEngine engine);
void AddFilterToSQLStrings(TStrings *sql, const QString &filter, TDbEngine engine);
// Gives the first selected row id an alias ROWID_<ddmmyyyyhhnnss> unless it has one; the rest of
// the text stays as it is.
QString AddRowIdToSQL(const QString &sql, TDbEngine engine);
QString AddRowIdToSQL(const QString &sql, TDbEngine engine, const QDateTime &now);
// Opens "select * from (sql) where 1 = 2" in the data set (on its own session); on failure asks
// "...Продолжить?" (ask) or shows the error.
bool TestSQL(const QString &sql, TDbDataSet *dataSet, bool ask);
// A lookup source as a query: a select gets the name column under the alias; "code - name" lines
// become one-row selects joined by "union all" (codes must be numbers, names are quoted).
QString LookupSourceToSQL(const QString &source, const QString &alias);
TLookupDataSet *CreateLookupDataSet(TComponent *owner, const QString &sql, const QString &alias, TDbSession *session,
                                    bool open);

// ---- conditions and literals ------------------------------------------------------------------
QString SQLIsNull(const QString &column);
QString SQLEquals(const QString &a, const QString &b);
QString SQLOr(const QString &a, const QString &b);
void AddOrCondition(TStrings *conditions, const QString &condition);
// Raises EConvertError for a value that is not an SQL literal (IsSqlLiteral).
void BuildInConditions(TStrings *out, const QStringList &values, const QString &column);
// A literal as ValueToSQL writes it: a number, a quoted text, a TO_DATE of a date.
bool IsSqlLiteral(const QString &value);
// The literal of a typed text; a number that does not parse raises EConvertError.
QString ValueToSQL(int createFieldType, const QString &text);
int GetCreateFieldType(TFieldType type);
// The codes of a lookup's rows named name, read on the session. A name without a code is reported and stands
// as "null"; unreported, it gives no code at all.
std::unique_ptr<TStringList> NamesToCodes(TDbSession *session, int lookupType, const QString &name, int number,
                                          const QString &lookupSQL, const QString &nameColumn, bool reportMissing = true);
QString JoinEqualityConditions(const QString &first, const QString &second);
std::unique_ptr<TStringList> SplitText(const QString &text, QChar separator);
QString StripPunctuation(const QString &text);
bool HasNamePrefix(const QString &text, const QString &prefix);
int PosText(const QString &text, const QString &part);
QString ActionMarker(const QString &name);
QString ActionFromMarker(const QString &text);
bool HasActionMarker(const QString &text);

// ---- data-set tests ---------------------------------------------------------------------------
bool IsEmptyDataSet(TDataSet *dataSet);
bool IsNullField(TField *field);
bool LocateValue(TDataSet *dataSet, const QString &fieldName, const QVariant &value);
int FieldImageIndex(bool disabled, int createFieldType, int lookupType, int lookupNumber);

} // namespace kv
