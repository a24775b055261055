/*
 * Gives a test a throwaway database. The constructor logs a session on to a file in a temporary
 * folder, runs the caller's DDL, then ties a data set and its source to the caller's select. Exec
 * changes rows and Value reads one cell back through the same session, so a test can compare what
 * a control posted with what the table holds.
 */
#pragma once
// A fresh SQLite file with one table, and a data set over it for the data-aware controls.
#include "platform/db/DataSource.h"
#include "platform/db/DbDataSet.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"

#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

namespace kv::test {

class SqliteTable {
public:
    SqliteTable(const QString &ddl, const QString &select)
    {
        EXPECT_TRUE(m_dir.isValid());
        Session = std::make_unique<TDbSession>();
        Session->SetLogonDatabase(m_dir.filePath(QStringLiteral("rows.sqlite")));
        Session->SetLogonUsername(QStringLiteral("tester"));
        Session->SetLogonPassword(QStringLiteral("tester"));
        Session->LogOn();
        Exec(ddl);
        DataSet = std::make_unique<TDbDataSet>();
        DataSet->SetSession(Session.get());
        DataSet->SetSQL(select);
        DataSet->SetCommitOnPost(true);
        Source.SetDataSet(DataSet.get());
    }
    ~SqliteTable()
    {
        // The source lets go of the data set before that is destroyed, and the data set goes
        // before the session it was given as a raw pointer.
        Source.SetDataSet(nullptr);
        DataSet.reset();
        Session.reset();
    }
    void Exec(const QString &sql, const QVariantList &values = {})
    {
        TDbQuery q(Session.get(), sql);
        for (int i = 0; i < values.size(); ++i) {
            // Values bind by position, the first to V1 and the second to V2, so the statement must
            // use those names.
            const QString name = QStringLiteral("V%1").arg(i + 1);
            const int type = values[i].typeId() == QMetaType::QByteArray ? otBLOB
                             : values[i].typeId() == QMetaType::Int    ? otInteger
                                                                       : otString;
            q.DeclareVariable(name, type);
            q.SetVariable(name, values[i]);
        }
        q.Execute();
        Session->Commit();
    }
    QVariant Value(const QString &sql)
    {
        TDbQuery q(Session.get(), sql);
        q.Execute();
        return q.Eof() ? QVariant() : q.Field(0);
    }

    std::unique_ptr<TDbSession> Session;
    std::unique_ptr<TDbDataSet> DataSet;
    TDataSource Source;

private:
    QTemporaryDir m_dir;
};

} // namespace kv::test
