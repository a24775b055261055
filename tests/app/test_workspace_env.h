#pragma once
// A database seeded with the demo files of the repository (demo/) by the program's batch mode, as
// scripts/run.sh does, the three users of the rights tests, and the settings store in a folder of
// the test's own.
#include "app/Batch.h"
#include "app/Startup.h"
#include "app/Navigator.h"
#include "app/Workspace.h"
#include "foundation/Save.h"
#include "tests/foundation/test_db_env.h"

#include <QTemporaryDir>
#include <set>

namespace kvtest {

// TAG_ID of the demo domain, as its exchange file carries it.
constexpr int DemoDomainTagID = 10001;

inline QString DemoFile(const QString &name) { return QStringLiteral(KV_SOURCE_DIR "/demo/") + name; }

class WorkspaceTest : public DbTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        kv::DefaultSaveType(kv::stRegistry);
        DbTest::SetUp();
        kv::RegisterProgramClasses(); // as the program does at its start
        if (IsSkipped())
            return;
        SeedDemo();
        if (HasFatalFailure())
            return;
        kv::TTreeTaskMap rows;
        int key = 1;
        kv::LoadTaskTree(Host, rows, key, QString(), false, QString(), false, false);
        for (const auto &[k, row] : rows)
            Ids[row.Name] = row;
        DomainID = Ids[QStringLiteral("Демонстрация")].ID;
        ASSERT_FALSE(DomainID.isEmpty());
        ASSERT_EQ(Ids[QStringLiteral("Демонстрация")].TagID, DemoDomainTagID);
        CreateUser(QStringLiteral("modify"), {QStringLiteral("KV_MODIFY_ROLE")});
        CreateUser(QStringLiteral("plain"), {});
        Grant(2, RoleName(QStringLiteral("KV_MODIFY_ROLE")), DemoDomainTagID);
        Grant(1, UserName(QStringLiteral("plain")), Ids[QStringLiteral("Справочники")].TagID);
        // one hidden task: absent from the workspace, silver in design mode
        Exec(*Admin, QStringLiteral("update kv.list set hide = 1 where id = ") + Ids[QStringLiteral("Строки заказов")].ID);
        Admin->Commit();
    }
    void TearDown() override
    {
        Close();
        DbTest::TearDown();
    }
    // The demo tables and the demo domain, through the batch mode of the program.
    void SeedDemo()
    {
        const QString script = DemoFile(IsPg() ? QStringLiteral("demo_tables.postgresql.sql") : QStringLiteral("demo_tables.sqlite.sql"));
        const QStringList args = {QStringLiteral("kolvaren"),
                                  QStringLiteral("USER:") + Admin->LogonUsername(),
                                  QStringLiteral("PASS:") + Admin->LogonPassword(),
                                  QStringLiteral("HOST:") + Admin->LogonDatabase(),
                                  QStringLiteral("RUN_SCRIPT:") + script,
                                  QStringLiteral("LOAD_FILE:") + DemoFile(QStringLiteral("demo.dkvn"))};
        ASSERT_EQ(kv::RunBatch(args), kv::ExitOk);
    }
    // The feature domain loaded after the demo domain, as scripts/run.sh loads it; the task of that
    // name in it (an empty ID when the load failed or no task has the name).
    kv::TTreeTask LoadFeatureTask(const QString &name)
    {
        if (kv::RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:") + Admin->LogonUsername(),
                          QStringLiteral("PASS:") + Admin->LogonPassword(),
                          QStringLiteral("HOST:") + Admin->LogonDatabase(),
                          QStringLiteral("LOAD_FILE:") + DemoFile(QStringLiteral("features.dkvn"))}) != kv::ExitOk)
            return {};
        kv::TTreeTaskMap rows;
        int key = 1;
        kv::LoadTaskTree(Host, rows, key, QString(), false, QString(), false, false);
        for (const auto &[k, row] : rows)
            if (row.Name == name)
                return row;
        return {};
    }
    void Close()
    {
        if (Workspace)
            kv::Free(Workspace);
        Workspace = nullptr;
    }
    void Grant(int ptype, const QString &name, int tag)
    {
        kv::TDbQuery q(Admin.get(),
                       QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) values (:T, :N, :P, :D)"));
        const std::pair<const char *, QVariant> values[] = {
            {"T", tag}, {"N", name}, {"P", ptype}, {"D", DemoDomainTagID}};
        for (const auto &[var, value] : values) {
            q.DeclareVariable(QLatin1String(var), value.typeId() == QMetaType::QString ? kv::otString : kv::otInteger);
            q.SetVariable(QLatin1String(var), value);
        }
        q.Execute();
    }
    // A workspace on the session, made current as the session tabs do.
    kv::TTaskSessionFrame *Open(kv::TDbSession *s, int countActiveTask = 5)
    {
        Close();
        UseAsCurrent(s);
        Workspace = new kv::TTaskSessionFrame(nullptr, s);
        Workspace->SetName(QStringLiteral("SessionFrame_0"));
        Workspace->SetCountActiveTask(countActiveTask);
        Workspace->resize(900, 600);
        Workspace->Init(0);
        return Workspace;
    }
    static std::set<QString> Names(const kv::TTreeTaskMap &rows)
    {
        std::set<QString> out;
        for (const auto &[k, row] : rows)
            out.insert(row.Name);
        return out;
    }
    QString DomainID;
    std::map<QString, kv::TTreeTask> Ids;
    kv::TTaskSessionFrame *Workspace = nullptr;

private:
    QTemporaryDir m_config;
};

} // namespace kvtest
