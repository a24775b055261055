#pragma once
// The designer's database tests: the demo tables (demo/demo_tables.*.sql) on a fresh SQLite file and on a
// database of the PostgreSQL test cluster, the demo task "Заказы" read from the demo domain file with a host
// serving that session, every class registered as the program registers it, and the settings store in a
// folder of the test's own. Frames are made, loaded and shown as the designer group does.
#include "../common/ModalAnswers.h"
#include "../foundation/test_db_env.h"
#include "../inspector/TaskEditorsEnv.h"
#include "../taskmodel/TestTaskHost.h"
#include "DesignerEnv.h"

#include "designer/BaseDesignFrame.h"
#include "designer/DesignFrameRegistry.h"
#include "platform/db/DbScript.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QApplication>
#include <QFile>
#include <memory>

namespace kvtest {

// The demo tables and their rows on the session (committed).
inline void SeedDemoTables(kv::TDbSession *session, bool pg)
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/demo/") +
               (pg ? QStringLiteral("demo_tables.postgresql.sql") : QStringLiteral("demo_tables.sqlite.sql")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    kv::TDbScript script(session);
    script.SetLines(QString::fromUtf8(file.readAll()));
    script.OnError = [](const QString &statement, const QString &message) {
        ADD_FAILURE() << message.toStdString() << "\n" << statement.toStdString();
    };
    script.Execute();
    session->Commit();
}

class DemoTaskDbTest : public DbTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        kv::DefaultSaveType(kv::stRegistry);
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterDesignerClasses();
        m_pictures = std::make_unique<TProgramPictures>();
        SeedDemoTables(Admin.get(), IsPg());
        TaskHost.SessionUsed = Admin.get();
        Task = new kv::TTask(nullptr, &TaskHost);
        Task->LoadFromText(DemoTaskText(QStringLiteral("Заказы")));
        ASSERT_GT(Task->Objects()->Count(), 10);
    }
    void TearDown() override
    {
        TaskHost.SessionUsed = nullptr;
        for (auto it = Frames.rbegin(); it != Frames.rend(); ++it)
            kv::Free(*it);
        Frames.clear();
        delete Task;
        Task = nullptr;
        m_pictures.reset();
        DbTest::TearDown();
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    kv::TTaskCollectionObject *Row(int id) const { return Task->Objects()->FindByID(id); }
    // The frame of the row's type, loaded with the row and shown as the group shows it; freed by TearDown.
    template <class F> F *ShowFrame(int id, QObject **live = nullptr)
    {
        kv::TTaskCollectionObject *row = Row(id);
        EXPECT_NE(row, nullptr) << id;
        if (!row)
            return nullptr;
        auto *frame = dynamic_cast<F *>(kv::CreateDesignFrame(row->Type(), nullptr));
        EXPECT_NE(frame, nullptr) << id;
        if (!frame)
            return nullptr;
        Frames.push_back(frame);
        frame->Task = Task;
        frame->OnModified = [this](kv::TBaseDesignFrame *, bool refresh) { Modified.push_back(refresh); };
        frame->SetBounds(40, 40, 900, 600);
        QObject *object = frame->Load(row);
        if (live)
            *live = object;
        frame->show();
        QApplication::processEvents();
        return frame;
    }

    TTestTaskHost TaskHost; // the host of the task: the test's session
    kv::TTask *Task = nullptr;
    std::vector<kv::TBaseDesignFrame *> Frames;
    std::vector<bool> Modified; // each change the frame reported: whether the inspector must read again

private:
    QTemporaryDir m_config;
    QByteArray m_oldConfig;
    std::unique_ptr<TProgramPictures> m_pictures;
};

} // namespace kvtest
