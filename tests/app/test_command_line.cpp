// The command line is read once into one record that the batch, the session tabs and the log-on use.
#include "app/Batch.h"
#include "foundation/CommandLine.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(CommandLine, OneParseServesHelpBatchTabsAndLogon)
{
    struct Case {
        QStringList args;
        bool help, batch, design, logon, userId;
        QString user, pass, host, id;
    };
    const QString p = QStringLiteral("kolvaren");
    const std::vector<Case> cases = {
        {{p}, false, false, false, false, false, {}, {}, {}, {}},
        {{p, "/?"}, true, false, false, false, false, {}, {}, {}, {}},
        {{p, "user:a,b", "PASS:x,y", "Host:f.sqlite,postgresql://h/db"}, false, false, false, true, false,
         "a,b", "x,y", "f.sqlite,postgresql://h/db", {}},
        {{p, "USER:a", "PASS:x", "HOST:f.sqlite", "run_script:a.sql"}, false, true, false, true, false, "a", "x", "f.sqlite", {}},
        // a step anywhere is a batch run (which then ends with exit code 2: the triple must stand
        // first), never a window; a key inside an argument names no step
        {{p, "save_id:1", "USER:a", "PASS:x"}, false, true, false, false, false, {}, {}, {}, {}},
        {{p, "/tmp/load_file:x/a.sqlite"}, false, false, false, false, false, {}, {}, {}, {}},
        // the restart after an update: users and databases, never a password
        {{p, "user:BOB,\"Пётр Ильич\"", "host:f.sqlite,postgresql://h/db"}, false, false, false, true, false,
         "BOB,\"Пётр Ильич\"", {}, "f.sqlite,postgresql://h/db", {}},
        {{p, "is_design", "userid=Иванов"}, false, false, true, false, true, {}, {}, {}, "Иванов"},
        {{p, "USERID=a=b", "UserId=second"}, false, false, false, false, true, {}, {}, {}, "a=b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TCommandLine l = ParseCommandLine(c.args);
        EXPECT_EQ(l.Arguments, c.args);
        EXPECT_EQ(l.Help, c.help);
        EXPECT_EQ(l.Batch, c.batch);
        EXPECT_EQ(l.DesignMode, c.design);
        EXPECT_EQ(l.HasLogon, c.logon);
        EXPECT_EQ(l.User, c.user);
        EXPECT_EQ(l.Password, c.pass);
        EXPECT_EQ(l.Host, c.host);
        EXPECT_EQ(l.HasUserId, c.userId);
        EXPECT_EQ(l.UserId, c.id);
        EXPECT_EQ(IsHelpRequest(c.args), c.help);
        EXPECT_EQ(IsBatchRequest(c.args), c.batch);
    }
    EXPECT_TRUE(ParseCommandLine({p, "user:a", "host:f", "not_update"}).NotUpdate);
    EXPECT_FALSE(ParseCommandLine({p, "user:a", "host:f"}).NotUpdate);
    SetProgramArguments({p, "IS_DESIGN"});
    EXPECT_TRUE(ProgramCommandLine().DesignMode);
    EXPECT_EQ(ProgramArguments(), (QStringList{p, "IS_DESIGN"}));
    SetProgramArguments({p});
    EXPECT_FALSE(ProgramCommandLine().DesignMode);
}
