#pragma once
// Statements that write one attribute value back to its attribute table. Names come from the stored task,
// so every table and column name is checked before it is put into SQL text; the values are always bound.
#include <QString>
#include <QStringList>
#include "foundation/Host.h"

namespace kv {

struct TUpdateTableStatements {
    QStringList KeyBinds;  // "f_<key>" per key column of the data set's query, in MasterField order
    QString Update;        // sets the value column of the rows that match the keys
    QString Insert;        // adds the row when the update found none
    QString Clear;         // deletes the row, or nulls its value column, for an emptied value
};

// True for a plain or schema-qualified SQL name: letters, digits, "_", "$" and "#", not starting with a digit.
bool IsSafeSqlName(const QString &name);

// Builds the statements. A key/detail count mismatch is shown in the host's box ("Ошибка в функции
// TUpdateTable::UpdateValue\nРазное кол-во полей в MasterField и DetailField") and ends the build with the silent
// EAbort, so nothing is written. A name that fails IsSafeSqlName raises kv::Exception.
TUpdateTableStatements BuildUpdateTableStatements(THost *host, const QString &tableName, const QString &masterField,
                                                  const QString &detailField, const QString &fieldName,
                                                  bool deleteRecIsEmpty);

} // namespace kv
