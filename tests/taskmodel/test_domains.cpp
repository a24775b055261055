// The domain list: "Domains.xml" text, fetching domain files from local paths, a local HTTP server
// and a local FTP server (".gz" unpacked, errors kept per item), rows for the navigator, and the
// confirmation asked before connect scripts of a file fetched over plain http or ftp.
#include "foundation/Archive.h"
#include "platform/core/Notifier.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Domains.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/VersionCheck.h"
#include "tests/platform/net/LocalServers.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QProcess>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

struct Block {
    int id, fk, ftype;
    QString name;
    int tag;
};

// An exchange text of the given type with the blocks.
QString ExchangeText(TFileInfo::TTaskType type, const std::vector<Block> &blocks, int version = 1)
{
    TFileInfo info;
    info.SetVersion(version);
    info.SetType(type);
    info.SetName(QStringLiteral("Склад"));
    QString text = QStringLiteral("[INFO]\nXML[") + info.SaveToText() + QStringLiteral("]XML\n");
    for (const Block &b : blocks)
        text += QStringLiteral("[LIST]\nLIST_ID[%1]ID_LIST\nLIST_FK_ID[%2]FK_ID_LIST\nLIST_FTYPE[%3]FTYPE_LIST\n"
                               "LIST_NAME[%4]NAME_LIST\nLIST_TAG_ID[%5]TAG_ID_LIST\nLIST_SORT[1]SORT_LIST\n"
                               "LIST_ICON[228]ICON_LIST\nLIST_HIDE[0]HIDE_LIST\nLIST_XML[]XML_LIST\n")
                    .arg(b.id)
                    .arg(b.fk)
                    .arg(b.ftype)
                    .arg(b.name)
                    .arg(b.tag);
    return text;
}

class DomainsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(config.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        m_oldNotifier = SetNotifier([this](NotifyKind kind, const QString &, const QString &text) {
            Shown.append(text);
            if (kind == NotifyKind::Question) {
                ++Questions;
                return Answer;
            }
            return true;
        });
    }
    void TearDown() override
    {
        SetNotifier(m_oldNotifier);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        SetProxyOptions(0, {});
    }
    QString Write(const QString &name, const QString &text, bool gz = false)
    {
        QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path());
        QByteArray data = text.toUtf8();
        if (gz) {
            QByteArray packed;
            EXPECT_TRUE(GzipPack(data, QStringLiteral("x"), packed));
            data = packed;
        }
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return dir.filePath(name);
    }
    static TDomainItem *Add(TDomains &d, const QString &url, bool enabled = true)
    {
        TDomainItem *item = d.Items()->Add();
        item->SetURL(url);
        item->SetEnabled(enabled);
        return item;
    }

    QTemporaryDir dir, config;
    QStringList Shown;
    int Questions = 0;
    bool Answer = false;

private:
    QByteArray m_oldConfig;
    NotifierFn m_oldNotifier;
};

} // namespace

TEST_F(DomainsTest, ListTextRoundTrip)
{
    TDomains d;
    Add(d, QStringLiteral("http://h/a&b<c>.dkvn"));
    Add(d, QStringLiteral("/srv/x.dkvn.gz"), false);
    Add(d, QString());
    const QString text = d.SaveToText();
    EXPECT_EQ(text, QStringLiteral("<TDomains>\n\t<Items>\n\t\t<TDomainItem>\n\t\t\t<URL>http://h/a&amp;b%lt;c%gt;.dkvn</URL>\n"
                                   "\t\t</TDomainItem>\n\t\t<TDomainItem>\n\t\t\t<URL>/srv/x.dkvn.gz</URL>\n"
                                   "\t\t\t<Enabled>false</Enabled>\n\t\t</TDomainItem>\n\t\t<TDomainItem>\n"
                                   "\t\t</TDomainItem>\n\t</Items>\n</TDomains>"));
    TDomains back;
    Add(back, QStringLiteral("old.dkvn"));
    back.LoadFromText(text);
    ASSERT_EQ(back.Items()->Count(), 3);
    EXPECT_EQ(back.Items()->GetItem(0)->URL(), QStringLiteral("http://h/a&b<c>.dkvn"));
    EXPECT_TRUE(back.Items()->GetItem(0)->Enabled());
    EXPECT_FALSE(back.Items()->GetItem(1)->Enabled());

    TDomains copy;
    copy.AssignItems(back);
    EXPECT_EQ(copy.SaveToText(), text);
}

TEST_F(DomainsTest, FetchFromLocalHttpAndFtp)
{
    const QString domain = ExchangeText(TFileInfo::ctDomain, {{5, 0, 1, QStringLiteral("Склад"), 10001}});
    Write(QStringLiteral("d/a.dkvn"), domain);
    Write(QStringLiteral("d/b.dkvn.gz"), domain, true);
    Write(QStringLiteral("d/broken.dkvn.gz"), QStringLiteral("not packed"));
    Write(QStringLiteral("d/empty.dkvn"), QString());
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    KV_START_SERVER(ftp, QStringLiteral("ftp"), dir.path(), QStringLiteral("fu"), QStringLiteral("fp"));
    const QString ftpBase = QStringLiteral("ftp://fu:fp@127.0.0.1:%1/").arg(ftp.Port());

    struct Case {
        QString url;
        bool loaded;     // text is the domain text
        bool error;      // Error set
    };
    const std::vector<Case> cases = {
        {dir.filePath(QStringLiteral("d/a.dkvn")), true, false},
        {dir.filePath(QStringLiteral("d/b.dkvn.gz")), true, false},
        {dir.filePath(QStringLiteral("d/missing.dkvn")), false, true},
        {dir.filePath(QStringLiteral("d/broken.dkvn.gz")), false, true},
        {http.Http(QStringLiteral("d/a.dkvn")), true, false},
        {http.Http(QStringLiteral("d/b.dkvn.gz")), true, false},
        {http.Http(QStringLiteral("redirect/d/b.dkvn.gz")), true, false},
        {http.Http(QStringLiteral("d/missing.dkvn")), false, true},
        {http.Http(QStringLiteral("d/empty.dkvn")), false, false},
        {ftpBase + QStringLiteral("d/a.dkvn"), true, false},
        {ftpBase + QStringLiteral("d/b.dkvn.gz"), true, false},
        {ftpBase + QStringLiteral("d/missing.dkvn"), false, true},
        {QStringLiteral("gopher://127.0.0.1/a.dkvn"), false, true},
    };
    for (const Case &c : cases) {
        TDomains d;
        TDomainItem *item = Add(d, c.url);
        item->Text = QStringLiteral("left from before");
        d.FetchItems();
        EXPECT_EQ(item->Text == domain, c.loaded) << c.url.toStdString() << " " << item->Error.toStdString();
        if (!c.loaded)
            EXPECT_TRUE(item->Text.isEmpty()) << c.url.toStdString();
        EXPECT_EQ(!item->Error.isEmpty(), c.error) << c.url.toStdString() << " " << item->Error.toStdString();
        EXPECT_EQ(d.HasLoadedItems(), !c.error) << c.url.toStdString();
    }
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('\n')).toStdString(); // fetch errors are only kept

    // the options' proxy carries the http fetch; a wrong password fails it
    KV_START_SERVER(proxy, QStringLiteral("proxy"), QStringLiteral("pu"), QStringLiteral("pp"));
    for (const QString &password : {QStringLiteral("pp"), QStringLiteral("bad")}) {
        SetProxyOptions(1, {QStringLiteral("127.0.0.1"), proxy.Port(), QStringLiteral("pu"), password});
        TDomains d;
        TDomainItem *item = Add(d, http.Http(QStringLiteral("d/a.dkvn")));
        d.FetchItems();
        EXPECT_EQ(item->Text == domain, password == QStringLiteral("pp")) << item->Error.toStdString();
    }
}

// A domain file past the text limit, plain or a small ".gz" that unpacks past it, is not taken, from a path or a server.
TEST_F(DomainsTest, ADomainFilePastTheTextLimitIsRefused)
{
    const QString domain = ExchangeText(TFileInfo::ctDomain, {{5, 0, 1, QStringLiteral("Склад"), 10001}});
    Write(QStringLiteral("ok.dkvn.gz"), domain, true);
    Write(QStringLiteral("plain.dkvn"), domain + QString(1 << 20, QLatin1Char(' ')));
    Write(QStringLiteral("bomb.dkvn.gz"), domain + QString(32 << 20, QLatin1Char(' ')), true);
    ASSERT_LT(QFileInfo(dir.filePath(QStringLiteral("bomb.dkvn.gz"))).size(), 1 << 20);
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    SetMaxTextSize(1 << 20);
    struct Case {
        QString name;
        bool loaded;
    };
    for (const Case &c : std::vector<Case>{{QStringLiteral("ok.dkvn.gz"), true},
                                           {QStringLiteral("plain.dkvn"), false},
                                           {QStringLiteral("bomb.dkvn.gz"), false}}) {
        for (const QString &url : {dir.filePath(c.name), http.Http(c.name)}) {
            TDomains d;
            TDomainItem *item = Add(d, url);
            d.FetchItems();
            EXPECT_EQ(item->Text == domain, c.loaded) << url.toStdString() << " " << item->Error.toStdString();
            if (!c.loaded) {
                EXPECT_TRUE(item->Text.isEmpty());
                EXPECT_EQ(item->Error, QStringLiteral("Текст <%1> больше 1 МБ (настройка \"MaxTextMB\"): он не загружен")
                                           .arg(c.name));
                TTreeTaskMap rows;
                int counter = 1;
                d.ParseItems(rows, counter);
                EXPECT_TRUE(rows.empty());
            }
        }
    }
    SetMaxTextSize(0);
}

// An https address that the server sends on to http arrives in the clear: it counts as plain.
TEST_F(DomainsTest, HttpsRedirectedToHttpCountsAsPlain)
{
    const QString domain = ExchangeText(TFileInfo::ctDomain, {{5, 0, 1, QStringLiteral("Склад"), 10001}});
    Write(QStringLiteral("d/a.dkvn"), domain);
    const QString cert = dir.filePath(QStringLiteral("cert.pem")), key = dir.filePath(QStringLiteral("key.pem"));
    const QString made = kvtest::MakeLocalCertificate(cert, key);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    KV_START_SERVER(https, QStringLiteral("https"), dir.path(), cert, key, QStringLiteral("http://127.0.0.1:%1").arg(http.Port()));

    const QByteArray oldCa = qgetenv("SSL_CERT_FILE");
    struct Case {
        QString url;
        bool trusted;   // the test CA is named
        bool loaded;
        QString transport;
    };
    const std::vector<Case> cases = {
        {https.Https(QStringLiteral("d/a.dkvn")), true, true, QStringLiteral("https")},
        {https.Https(QStringLiteral("to-http/d/a.dkvn")), true, true, QStringLiteral("http")},
        {https.Https(QStringLiteral("d/a.dkvn")), false, false, QStringLiteral("https")}, // unknown CA: refused
    };
    for (const Case &c : cases) {
        if (c.trusted)
            qputenv("SSL_CERT_FILE", cert.toUtf8());
        else
            qunsetenv("SSL_CERT_FILE");
        TDomains d;
        TDomainItem *item = Add(d, c.url);
        d.FetchItems();
        EXPECT_EQ(item->Text == domain, c.loaded) << c.url.toStdString() << " " << item->Error.toStdString();
        EXPECT_EQ(item->Transport(), c.transport) << c.url.toStdString();
        EXPECT_EQ(item->IsPlainTransport(), c.transport == QStringLiteral("http")) << c.url.toStdString();
    }
    if (oldCa.isEmpty())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", oldCa);
}

TEST_F(DomainsTest, SharedListLoadsAndSkipsDisabledItems)
{
    const QString domain = ExchangeText(TFileInfo::ctDomain, {{5, 0, 1, QStringLiteral("Склад"), 10001}});
    const QString a = Write(QStringLiteral("a.dkvn"), domain);
    TDomains list;
    Add(list, a);
    Add(list, Write(QStringLiteral("b.dkvn"), domain), false);
    LoadDomainFiles(list.SaveToText());
    TDomains *shared = GetDomains();
    EXPECT_EQ(shared, GetDomains());
    ASSERT_EQ(shared->Items()->Count(), 2);
    EXPECT_EQ(shared->Items()->GetItem(0)->Text, domain);
    EXPECT_TRUE(shared->Items()->GetItem(1)->Text.isEmpty()); // switched off: not fetched

    // an empty text changes nothing
    LoadDomainFiles(QString());
    EXPECT_EQ(shared->Items()->Count(), 2);
    shared->Items()->Clear();
}

TEST_F(DomainsTest, ParseItemsGivesRowsOfEveryDomainFile)
{
    TDomains d;
    Add(d, QStringLiteral("http://example.invalid/a.dkvn"))->Text =
        ExchangeText(TFileInfo::ctDomain, {{5, 0, 1, QStringLiteral("Склад"), 10001},
                                           {7, 5, 2, QStringLiteral("Папка"), 1},
                                           {9, 7, 3, QStringLiteral("Задача"), 2}});
    Add(d, QStringLiteral("/srv/b.dkvn"))->Text = ExchangeText(TFileInfo::ctDomain, {{5, 0, 1, QStringLiteral("Касса"), 10002}});
    Add(d, QStringLiteral("/srv/off.dkvn"), false)->Text =
        ExchangeText(TFileInfo::ctDomain, {{1, 0, 1, QStringLiteral("Выключена"), 10003}});
    Add(d, QStringLiteral("/srv/task.tkvn"))->Text = ExchangeText(TFileInfo::ctTask, {{1, 0, 3, QStringLiteral("Т"), 1}});
    Add(d, QStringLiteral("/srv/v2.dkvn"))->Text = ExchangeText(TFileInfo::ctDomain, {{1, 0, 1, QStringLiteral("Н"), 1}}, 2);
    Add(d, QStringLiteral("/srv/bad.dkvn"))->Text = QStringLiteral("[INFO]XML[]XML[LIST]LIST_ID[x]ID_LIST");

    TTreeTaskMap rows;
    int counter = 1;
    d.ParseItems(rows, counter);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(rows[1].ID, QStringLiteral("0_5"));
    EXPECT_TRUE(rows[1].FK_ID.isEmpty());
    EXPECT_EQ(rows[1].Source, 2);
    EXPECT_EQ(rows[1].Name, QStringLiteral("Склад (незащищённый протокол HTTP)"));
    EXPECT_EQ(rows[2].ID, QStringLiteral("0_7"));
    EXPECT_EQ(rows[2].FK_ID, QStringLiteral("0_5"));
    EXPECT_EQ(rows[3].FK_ID, QStringLiteral("0_7"));
    EXPECT_EQ(rows[3].Name, QStringLiteral("Задача"));
    EXPECT_EQ(rows[4].ID, QStringLiteral("1_5")); // same LIST_ID, other file
    EXPECT_EQ(rows[4].Name, QStringLiteral("Касса"));
    EXPECT_EQ(rows[4].TagID, 10002);
    ASSERT_EQ(Shown.size(), 2);
    EXPECT_EQ(Shown[0], QStringLiteral("Попытка загрузить файл <task.tkvn> не содержащий данные области"));
    EXPECT_TRUE(Shown[1].startsWith(QStringLiteral("Файл <bad.dkvn>"))) << Shown[1].toStdString();

    EXPECT_EQ(d.ItemOfRow(QStringLiteral("1_5")), d.Items()->GetItem(1));
    EXPECT_EQ(d.ItemOfRow(QStringLiteral("42")), nullptr);
    EXPECT_FALSE(d.TransportNote(QStringLiteral("0_9")).isEmpty());
    EXPECT_TRUE(d.TransportNote(QStringLiteral("1_5")).isEmpty());

    // nothing loaded without error: nothing parsed
    for (int i = 0; i < d.Items()->Count(); ++i)
        d.Items()->GetItem(i)->Error = QStringLiteral("failed");
    TTreeTaskMap none;
    d.ParseItems(none, counter);
    EXPECT_TRUE(none.empty());
}

TEST_F(DomainsTest, ConnectScriptsOfPlainTransportFilesNeedConfirmationOnce)
{
    TDomains d;
    Add(d, QStringLiteral("http://example.invalid/a.dkvn"));
    Add(d, QStringLiteral("https://example.invalid/b.dkvn"));
    Add(d, QStringLiteral("ftp://u:p@example.invalid/c.dkvn"));
    TSQLScriptsOptions scripts;
    TSQLScriptsOptions none;
    scripts.Connect()->Add();
    static_cast<TSQLScriptItem *>(scripts.Connect()->Items(0))->SetScript(QStringLiteral("select 1"));

    struct Step {
        QString row;
        const TSQLScriptsOptions *options;
        bool answer;
        bool allowed;
        int questions; // asked so far
    };
    const std::vector<Step> steps = {
        {QStringLiteral("0_1"), &scripts, false, false, 1}, // no: not run, not remembered
        {QStringLiteral("0_1"), &scripts, true, true, 2},   // yes: remembered
        {QStringLiteral("0_1"), &scripts, false, true, 2},  // not asked again
        {QStringLiteral("2_1"), &scripts, true, true, 3},   // ftp: asked for its own address
        {QStringLiteral("1_1"), &scripts, false, true, 3},  // https: no question
        {QStringLiteral("0_1"), &none, false, true, 3},     // nothing to run: no question
        {QStringLiteral("7"), &scripts, false, true, 3},    // a database row
    };
    for (const Step &s : steps) {
        Answer = s.answer;
        EXPECT_EQ(d.ConfirmConnectScripts(s.row, *s.options), s.allowed) << s.row.toStdString();
        EXPECT_EQ(Questions, s.questions) << s.row.toStdString();
    }
    // a changed script is asked for again
    static_cast<TSQLScriptItem *>(scripts.Connect()->Items(0))->SetScript(QStringLiteral("select 2"));
    Answer = false;
    EXPECT_FALSE(d.ConfirmConnectScripts(QStringLiteral("0_1"), scripts));
    EXPECT_EQ(Questions, 4);

    // a domain opened from a row of the shared list asks before its connect scripts
    GetDomains()->AssignItems(d);
    kvtest::TTestTaskHost tab; // a tab without a session: the scripts find no database to run on
    TDomain domain(nullptr, &tab);
    domain.TreeRow.Source = 2;
    domain.TreeRow.ID = QStringLiteral("0_5");
    domain.Options()->ScriptsOptions()->Connect()->Add()->SetScript(QStringLiteral("select 3"));
    EXPECT_TRUE(domain.RunConnectScripts().isEmpty());
    EXPECT_EQ(Questions, 5);
    domain.TreeRow.Source = 1; // a database row: never asked
    domain.RunConnectScripts();
    EXPECT_EQ(Questions, 5);
    GetDomains()->Items()->Clear();
}
