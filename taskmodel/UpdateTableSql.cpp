/*
 * Turns the semicolon-separated key and detail lists into pairs by position and composes three SQL
 * texts from one shared condition. Names pass checkName before the texts are composed, and each
 * refusal leaves as an exception, so the caller receives the complete set of statements or none.
 */
#include "taskmodel/UpdateTableSql.h"

#include "foundation/SqlHelpers.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "foundation/Host.h"

#include <QRegularExpression>

namespace kv {

namespace {

QStringList splitTrimmed(const QString &text)
{
    return SplitText(text, QLatin1Char(';'))->ToStringList();
}

void checkName(const QString &name)
{
    if (!IsSafeSqlName(name))
        throw Exception(QStringLiteral("Недопустимое имя в настройках атрибута: \"%1\"").arg(name));
}

} // namespace

bool IsSafeSqlName(const QString &name)
{
    // One dot at most: "s.t" matches, while "a.b.c", "1a", an empty text and Cyrillic letters do
    // not.
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*)?$"));
    return re.match(name).hasMatch();
}

TUpdateTableStatements BuildUpdateTableStatements(THost *host, const QString &tableName, const QString &masterField,
                                                  const QString &detailField, const QString &fieldName,
                                                  bool deleteRecIsEmpty)
{
    TUpdateTableStatements st;
    const QStringList keys = splitTrimmed(masterField);
    const QStringList details = splitTrimmed(detailField);
    for (const QString &key : keys) {
        const QString bind = QStringLiteral("f_") + StripPunctuation(key);
        // The bind name becomes part of the SQL text too, so it has to pass the same check as a
        // column name.
        checkName(bind);
        st.KeyBinds << bind;
    }
    // Unequal lists would pair a key with the wrong column and write a foreign row: stop, write nothing.
    if (keys.size() != details.size()) {
        HostMessageBox(
            host, QStringLiteral("Ошибка в функции TUpdateTable::UpdateValue\nРазное кол-во полей в MasterField и DetailField"),
            QStringLiteral("Внимание"), TBoxIcon::Error, TBoxButtons::Ok);
        throw EAbort();
    }
    checkName(tableName);
    checkName(fieldName);

    QStringList conditions, columns, values;
    for (int i = 0; i < details.size(); ++i) {
        checkName(details[i]);
        // For field V, details A;B and binds f_X and f_Y the condition is "A = :f_X and B = :f_Y",
        // and the insert lists (V,A,B) against (:VALUE,:f_X,:f_Y).
        conditions << details[i] + QStringLiteral(" = :") + st.KeyBinds[i];
        columns << details[i];
        values << QStringLiteral(":") + st.KeyBinds[i];
    }
    const QString condition = conditions.join(QStringLiteral(" and "));
    st.Update = QStringLiteral("update %1 set %2 = :VALUE where %3").arg(tableName, fieldName, condition);
    st.Insert = QStringLiteral("insert into %1 (%2,%3) values(:VALUE,%4)")
                    .arg(tableName, fieldName, columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
    st.Clear = deleteRecIsEmpty ? QStringLiteral("delete from %1 where %2").arg(tableName, condition)
                                : QStringLiteral("update %1 set %2 = null where %3").arg(tableName, fieldName, condition);
    return st;
}

} // namespace kv
