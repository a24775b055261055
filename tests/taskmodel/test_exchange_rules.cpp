// Who may export and import exchange files, and the loading scripts of an imported file shown
// before they run (SQLite and PostgreSQL, with users of the test's own).
#include "foundation/TaskScripts.h"
#include "platform/db/DbQuery.h"
#include "foundation/TaskTree.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/OptionRecords.h"
#include "tests/taskmodel/NestedExchange.h"
#include "tests/foundation/test_db_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kv;

namespace {

class ExchangeRules : public kvtest::DbTest {
protected:
    // A domain whose loading script would create a table; returns the exported text.
    QString DomainWithLoadingScript()
    {
        const QString dom = InsertTreeNode(QStringLiteral("Склад"), 1, QString(), Admin.get(), 20001, 0, false);
        TDomain domain;
        TSQLScriptItem *item = domain.Options()->LoadingOptions()->SQLScripts()->Add();
        item->SetScript(QStringLiteral("create table kv_loaded_here (x integer)"));
        item->SetEnabled(true);
        SaveTaskScript(dom, domain.SaveToText(false), false, Admin.get());
        Admin->Commit();
        const QString file = m_dir.filePath(QStringLiteral("d.dkvn"));
        EXPECT_FALSE(ExportTreeItem(dom.toInt(), file, Admin.get()).isEmpty());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        kvtest::Exec(*Admin, QStringLiteral("delete from kv.list"));
        Admin->Commit();
        return text;
    }
    QTemporaryDir m_dir;
};

TEST_P(ExchangeRules, ExportingTakesTheModifyRight)
{
    const QString dom = InsertTreeNode(QStringLiteral("Касса"), 1, QString(), Admin.get(), 20002, 0, false);
    Admin->Commit();
    CreateUser(QStringLiteral("viewer"), {});
    CreateUser(QStringLiteral("editor"), {QStringLiteral("KV_MODIFY_ROLE")});
    const QString file = m_dir.filePath(QStringLiteral("x.dkvn"));
    EXPECT_THROW(ExportTreeItem(dom.toInt(), file, LogOn(QStringLiteral("viewer"))), Exception);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(ExportTreeItem(dom.toInt(), file, LogOn(QStringLiteral("editor"))), file);
}

TEST_P(ExchangeRules, LoadingScriptsRunOnlyWhenConfirmed)
{
    const QString text = DomainWithLoadingScript();
    kvtest::Answering notes;
    QString shown;
    TImportQuestions questions;
    questions.ConfirmScripts = [&shown](const QString &scripts) {
        shown = scripts;
        return false;
    };
    TImportReport report;
    EXPECT_NE(ImportTreeItem(text, false, Admin.get(), 0, &report, questions), 0);
    EXPECT_TRUE(shown.contains(QStringLiteral("create table kv_loaded_here"))) << shown.toStdString();
    EXPECT_EQ(report.FailedScripts, 0) << "declined scripts are not even tried";
    EXPECT_TRUE(report.Messages.join('\n').contains(QStringLiteral("не выполнены")));
}

TEST_P(ExchangeRules, OnSqliteOnlyAdministratorsImport)
{
    const QString text = DomainWithLoadingScript();
    CreateUser(QStringLiteral("editor"), {QStringLiteral("KV_MODIFY_ROLE")});
    kvtest::Answering notes;
    TImportQuestions questions;
    questions.ConfirmScripts = [](const QString &) { return false; };
    const int id = ImportTreeItem(text, false, LogOn(QStringLiteral("editor")), 0, nullptr, questions);
    EXPECT_EQ(id != 0, IsPg()) << notes.Messages.join('\n').toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list")), IsPg() ? 1 : 0);
}

TEST_P(ExchangeRules, ACycleInTheTreeEndsTheExport)
{
    const QString dom = InsertTreeNode(QStringLiteral("Кольцо"), 1, QString(), Admin.get(), 30001, 0, false);
    const QString a = InsertTreeNode(QStringLiteral("А"), 2, dom, Admin.get(), 1, 30001, false);
    const QString b = InsertTreeNode(QStringLiteral("Б"), 2, a, Admin.get(), 2, 30001, false);
    const QString t = InsertTreeNode(QStringLiteral("Задача"), 3, b, Admin.get(), 3, 30001, false);
    // a hostile or damaged database: the domain hangs below its own folder
    kvtest::Exec(*Admin, QStringLiteral("update kv.list set fk_id = %1 where id = %2").arg(b, dom));
    Admin->Commit();
    for (const QString &start : {dom, t}) {
        SCOPED_TRACE(start.toStdString());
        const QString file = m_dir.filePath(QStringLiteral("ring_%1.tkvn").arg(start));
        ASSERT_EQ(ExportTreeItem(start.toInt(), file, Admin.get()), file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().count("[LIST]"), 4) << "each row once";
    }
}

// Ten thousand rows in chains of 99 folders import; a tree deeper than a hundred levels (which every
// later log-on would walk row by ancestor) or a parent cycle is refused whole.
TEST_P(ExchangeRules, TenThousandNestedRowsImportAndTooDeepATreeIsRefused)
{
    if (IsPg())
        GTEST_SKIP() << "the same code on both engines; its time per row is in bench_import";
    const int rows = 10000;
    ASSERT_NE(ImportTreeItem(kvtest::NestedExchangeText(rows), false, Admin.get()), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list")), rows);
    // each folder below the one before it, or the first of its chain under the domain
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list c join kv.list p on p.id = c.fk_id "
                                   "where p.tag_id = c.tag_id - 1 or p.ftype = 1")),
              rows - 1);

    QString cycle = kvtest::NestedExchangeText(3);
    cycle.replace(QStringLiteral("LIST_ID[2]ID_LIST\nLIST_FK_ID[1]FK_ID_LIST"), QStringLiteral("LIST_ID[2]ID_LIST\nLIST_FK_ID[3]FK_ID_LIST"));
    for (const QString &text : {kvtest::NestedExchangeText(102, false, 101), cycle}) {
        TFileInfo info;
        std::vector<TTreeTask> parsed;
        try {
            ParseExchangeText(text, info, parsed);
            ADD_FAILURE() << "read";
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("вложенность строк больше 100"))) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list")), rows);
    TFileInfo info;
    std::vector<TTreeTask> parsed;
    EXPECT_TRUE(ParseExchangeText(kvtest::NestedExchangeText(100, false, 99), info, parsed)) << "a hundred levels";
}

// A row hangs under the row its file names as parent, as imported so far: the last of two rows with one ID
// (a child between them under the first), none for a parent the file lists only after it, and the ID of a
// found row as of a new one.
TEST_P(ExchangeRules, EachRowHangsUnderTheLastRowItsParentIdNamedBeforeIt)
{
    using Row = kvtest::TExchangeBlock;
    const auto text = [](const std::vector<Row> &rows) {
        TFileInfo info;
        info.SetVersion(1);
        info.SetType(TFileInfo::ctDomain);
        info.SetName(QStringLiteral("Д"));
        info.SetTagID(50001);
        return QStringLiteral("[INFO]\nXML[") + info.SaveToText() + QStringLiteral("]XML\nROWS[%1]ROWS\n").arg(rows.size()) +
               kvtest::ExchangeBlocksText(rows, -1);
    };
    const Row domain{1, 0, 1, "Д", 50001};
    struct Case {
        const char *Name;
        std::vector<Row> Rows;
        QStringList Parents; // "child<parent", "-" for none, in the rows' order after the domain
        bool Twice;          // imported again: every row found, nothing inserted
    };
    const Case cases[] = {
        {"parent before", {domain, {2, 1, 2, "А", 2}, {3, 2, 2, "Б", 3}}, {"А<Д", "Б<А"}, false},
        {"parent after", {domain, {3, 2, 2, "Б", 3}, {2, 1, 2, "А", 2}}, {"Б<-", "А<Д"}, false},
        {"one ID twice",
         {domain, {2, 1, 2, "А", 2}, {3, 2, 2, "Б", 3}, {2, 1, 2, "А2", 4}, {5, 2, 2, "В", 5}},
         {"А<Д", "Б<А", "А2<Д", "В<А2"},
         false},
        {"large IDs", {domain, {2000000000, 1, 2, "А", 2}, {7, 2000000000, 3, "Т", 7}}, {"А<Д", "Т<А"}, false},
        {"found again", {domain, {2, 1, 2, "А", 2}, {3, 2, 3, "Т", 3}}, {"А<Д", "Т<А"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        kvtest::Exec(*Admin, QStringLiteral("delete from kv.list"));
        Admin->Commit();
        const QString file = text(c.Rows);
        ASSERT_NE(ImportTreeItem(file, false, Admin.get()), 0);
        if (c.Twice) {
            ASSERT_NE(ImportTreeItem(file, false, Admin.get()), 0);
        }
        EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list")), qint64(c.Rows.size()));
        QStringList parents;
        TDbQuery q(Admin.get(), QStringLiteral("select c.name, coalesce(p.name, '-') from kv.list c "
                                               "left join kv.list p on p.id = c.fk_id where c.ftype <> 1 order by c.id"));
        for (q.Execute(); !q.Eof(); q.Next())
            parents << q.FieldAsString(0) + QLatin1Char('<') + q.FieldAsString(1);
        EXPECT_EQ(parents.join(u' ').toStdString(), c.Parents.join(u' ').toStdString());
    }
}

// Folders side by side keep the file's sort numbers; one a sibling holds already gets the next free
// one after them all; the file's numbers, not the sort number function, stay for the rest. Once
// imported, FixSortNumbers gives a row a number only where no sibling holds it.
TEST_P(ExchangeRules, SideBySideRowsKeepTheFilesSortNumbers)
{
    const struct {
        const char *name;
        QList<QPair<int, int>> changes; // row of the file -> its sort number there
        QList<int> expected;            // sort numbers of rows 2.. in file order
    } cases[] = {
        {"as in the file", {}, {1, 2, 3}},
        {"a number taken before", {{4, 1}}, {1, 2, 3}},
        {"numbers out of order", {{2, 5}}, {5, 2, 3}},
        {"all the same", {{3, 1}, {4, 1}}, {1, 2, 3}},
    };
    for (const auto &c : cases) {
        kvtest::Exec(*Admin, QStringLiteral("delete from kv.list"));
        Admin->Commit();
        QString text = kvtest::NestedExchangeText(4, true);
        for (const auto &[row, sort] : c.changes) {
            const int at = text.indexOf(QStringLiteral("LIST_ID[%1]").arg(row));
            const int from = text.indexOf(QStringLiteral("LIST_SORT["), at);
            text.replace(from, text.indexOf(QLatin1Char(']'), from) - from + 1, QStringLiteral("LIST_SORT[%1]").arg(sort));
        }
        ASSERT_NE(ImportTreeItem(text, false, Admin.get()), 0) << c.name;
        QList<int> sorts;
        TDbQuery q(Admin.get(), QStringLiteral("select sort_num from kv.list where ftype = 2 order by tag_id"));
        for (q.Execute(); !q.Eof(); q.Next())
            sorts << int(q.FieldAsInteger(0));
        EXPECT_EQ(sorts, c.expected) << c.name;
    }
    // the rows of the last case: 1, 2, 3; the third may take 7, not 2
    TDbQuery ids(Admin.get(), QStringLiteral("select id, fk_id from kv.list where ftype = 2 order by tag_id"));
    ids.Execute();
    const QString first = ids.FieldAsString(0), parent = ids.FieldAsString(1);
    ids.Next();
    ids.Next();
    const QString third = ids.FieldAsString(0);
    ids.Close();
    FixSortNumbers(third, parent, 2, Admin.get());
    FixSortNumbers(first, parent, 7, Admin.get());
    EXPECT_EQ(Count(QStringLiteral("select sort_num from kv.list where id = %1").arg(third)), 3);
    EXPECT_EQ(Count(QStringLiteral("select sort_num from kv.list where id = %1").arg(first)), 7);
    Admin->Rollback();

    // a new row takes the file's icon and hidden flag with its insert
    kvtest::Exec(*Admin, QStringLiteral("delete from kv.list"));
    Admin->Commit();
    QString text = kvtest::NestedExchangeText(3, true);
    const int at = text.indexOf(QStringLiteral("LIST_ID[3]"));
    text.replace(text.indexOf(QStringLiteral("LIST_ICON[-1]"), at), 13, QStringLiteral("LIST_ICON[19]"));
    text.replace(text.indexOf(QStringLiteral("LIST_HIDE[0]"), at), 12, QStringLiteral("LIST_HIDE[1]"));
    ASSERT_NE(ImportTreeItem(text, false, Admin.get()), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list where tag_id = 3 and icon_index = 19 and hide = 1")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list where tag_id = 2 and icon_index = -1 and hide = 0")), 1);
}

KV_DB_TEST_ENGINES(ExchangeRules);

} // namespace
