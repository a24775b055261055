// The domain list: "Domains.xml" text, fetching domain files from local paths and a local HTTPS
// server (".gz" unpacked, errors kept per item; plain http and ftp refused, as is https sent on to
// http), and rows for the navigator.
#include "foundation/Archive.h"
#include "platform/core/Notifier.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Domains.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/VersionCheck.h"
#include "tests/platform/net/LocalServers.h"
#include "tests/taskmodel/NestedExchange.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QProcess>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

using Block = kvtest::TExchangeBlock;

// An exchange text of the given type with the blocks.
QString ExchangeText(TFileInfo::TTaskType type, const std::vector<Block> &blocks, int version = 1)
{
    // Type and version are parameters because a domain list takes only some texts: the tests pass
    // a task type or version 2 to get one that gives no rows. The blocks follow the info part and
    // become the rows.
    TFileInfo info;
    info.SetVersion(version);
    info.SetType(type);
    info.SetName(QStringLiteral("Склад"));
    return QStringLiteral("[INFO]\nXML[") + info.SaveToText() + QStringLiteral("]XML\n") + kvtest::ExchangeBlocksText(blocks, 228);
}

class DomainsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(config.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Replaces the message windows for the time of a test. Each text is recorded in Shown, a
        // question is counted and answered with Answer, which is false unless a test changes it,
        // and other kinds are confirmed.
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
        // The test's notifier holds a pointer to this fixture, so it must be replaced before the
        // fixture is destroyed.
        SetNotifier(m_oldNotifier);
        // Called here as well as inside a test, so that the variable is restored even when a test
        // stops early at an ASSERT.
        ForgetLocalCertificate();
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        SetProxyOptions(0, {});
    }
    QString Write(const QString &name, const QString &text, bool gz = false)
    {
        // Names such as "d/a.dkvn" need their subfolder first, because QFile does not create
        // folders on opening.
        QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path());
        QByteArray data = text.toUtf8();
        if (gz) {
            QByteArray packed;
            EXPECT_TRUE(GzipPack(data, QStringLiteral("x"), packed));
            data = packed;
        }
        QFile f(dir.filePath(name));
        // The function returns a value, and ASSERT_TRUE can be used only in functions returning
        // void; hence EXPECT_TRUE.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return dir.filePath(name);
    }
    // Hands back the item so that a caller can fill its Text directly and test the parsing without
    // a fetch.
    static TDomainItem *Add(TDomains &d, const QString &url, bool enabled = true)
    {
        TDomainItem *item = d.Items()->Add();
        item->SetURL(url);
        item->SetEnabled(enabled);
        return item;
    }

    // The test's own certificate authority trusted for the test's fetches.
    void TrustLocalCertificate(const QString &cert)
    {
        // The old value is saved on each call, so a second call without ForgetLocalCertificate
        // between would save the test's own path as the old one.
        m_oldCa = qgetenv("SSL_CERT_FILE");
        m_caSet = true;
        qputenv("SSL_CERT_FILE", cert.toUtf8());
    }
    void ForgetLocalCertificate()
    {
        // TearDown also runs after tests that trusted nothing or have already forgotten the
        // certificate. The flag makes the call do nothing then.
        if (!m_caSet)
            return;
        m_caSet = false;
        // qgetenv gives an empty array for a variable that is not set, so an empty old value means
        // removing the variable and not setting it to an empty path.
        if (m_oldCa.isEmpty())
            qunsetenv("SSL_CERT_FILE");
        else
            qputenv("SSL_CERT_FILE", m_oldCa);
    }
    QString Cert() const { return dir.filePath(QStringLiteral("cert.pem")); }
    QString Key() const { return dir.filePath(QStringLiteral("key.pem")); }

    QTemporaryDir dir, config;
    QStringList Shown;
    int Questions = 0;
    bool Answer = false;

private:
    QByteArray m_oldConfig, m_oldCa;
    bool m_caSet = false;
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
    // The exact text fixes the file format. The ampersand is written as "&amp;", but the angle
    // brackets as "%lt;" and "%gt;". Values equal to the defaults are left out: Enabled appears
    // only when false, and the item without an address has no URL element.
    EXPECT_EQ(text, QStringLiteral("<TDomains>\n\t<Items>\n\t\t<TDomainItem>\n\t\t\t<URL>http://h/a&amp;b%lt;c%gt;.dkvn</URL>\n"
                                   "\t\t</TDomainItem>\n\t\t<TDomainItem>\n\t\t\t<URL>/srv/x.dkvn.gz</URL>\n"
                                   "\t\t\t<Enabled>false</Enabled>\n\t\t</TDomainItem>\n\t\t<TDomainItem>\n"
                                   "\t\t</TDomainItem>\n\t</Items>\n</TDomains>"));
    TDomains back;
    // This entry must go: loading replaces the list, so the count below is 3 and not 4.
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

// Paths and https addresses are fetched; plain http and ftp, whose bytes anyone on the way may
// change, are refused with a message and nothing is taken from them.
TEST_F(DomainsTest, FetchesFromPathsAndHttpsOnly)
{
    // The text holds a single block, so a file that was fetched and parsed gives exactly one row,
    // the number compared at the end of each case.
    const QString domain = ExchangeText(TFileInfo::ctDomain, {{5, 0, 1, QStringLiteral("Склад"), 10001}});
    Write(QStringLiteral("d/a.dkvn"), domain);
    Write(QStringLiteral("d/b.dkvn.gz"), domain, true);
    // The name promises a packed file but the content is plain text, so the error comes from
    // unpacking and not from reading.
    Write(QStringLiteral("d/broken.dkvn.gz"), QStringLiteral("not packed"));
    Write(QStringLiteral("d/empty.dkvn"), QString());
    const QString made = kvtest::MakeLocalCertificate(Cert(), Key());
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    // The last argument is where this server sends "to-http/" requests. It contains the port of
    // the plain server, which therefore has to be started first.
    KV_START_SERVER(https, QStringLiteral("https"), dir.path(), Cert(), Key(), QStringLiteral("http://127.0.0.1:%1").arg(http.Port()));
    KV_START_SERVER(ftp, QStringLiteral("ftp"), dir.path(), QStringLiteral("fu"), QStringLiteral("fp"));
    const QString ftpBase = QStringLiteral("ftp://fu:fp@127.0.0.1:%1/").arg(ftp.Port());
    // Must be in place before the first https fetch, since the certificate was made by the test
    // and no system store knows it.
    TrustLocalCertificate(Cert());

    const QString refusedPlain = QStringLiteral("не загружается: нужен адрес https:// или путь к файлу");
    struct Case {
        QString url;
        bool loaded;     // text is the domain text
        QString error;   // a part of Error ("*": any); empty: none
    };
    // An empty file is a case of its own: nothing is loaded, yet there is no error. The "to-http"
    // address starts as https and is given up at the redirect, with a message other than the one
    // for plain addresses.
    const std::vector<Case> cases = {
        {dir.filePath(QStringLiteral("d/a.dkvn")), true, {}},
        {dir.filePath(QStringLiteral("d/b.dkvn.gz")), true, {}},
        {dir.filePath(QStringLiteral("d/missing.dkvn")), false, QStringLiteral("не найден")},
        {dir.filePath(QStringLiteral("d/broken.dkvn.gz")), false, QStringLiteral("*")},
        {https.Https(QStringLiteral("d/a.dkvn")), true, {}},
        {https.Https(QStringLiteral("d/b.dkvn.gz")), true, {}},
        {https.Https(QStringLiteral("d/missing.dkvn")), false, QStringLiteral("*")},
        {https.Https(QStringLiteral("d/empty.dkvn")), false, {}},
        {https.Https(QStringLiteral("to-http/d/a.dkvn")), false, QStringLiteral("переадресовал запрос на незащищённый адрес")},
        {http.Http(QStringLiteral("d/a.dkvn")), false, refusedPlain},
        {http.Http(QStringLiteral("redirect/d/b.dkvn.gz")), false, refusedPlain},
        {ftpBase + QStringLiteral("d/a.dkvn"), false, refusedPlain},
        {QStringLiteral("gopher://127.0.0.1/a.dkvn"), false, refusedPlain},
    };
    for (const Case &c : cases) {
        TDomains d;
        TDomainItem *item = Add(d, c.url);
        // A text from an earlier fetch must not survive a failed one, or old rows would pass for
        // the current content of the file.
        item->Text = QStringLiteral("left from before");
        d.FetchItems();
        EXPECT_EQ(item->Text == domain, c.loaded) << c.url.toStdString() << " " << item->Error.toStdString();
        if (!c.loaded) {
            EXPECT_TRUE(item->Text.isEmpty()) << c.url.toStdString();
        }
        EXPECT_EQ(item->Error.isEmpty(), c.error.isEmpty()) << c.url.toStdString() << " " << item->Error.toStdString();
        // "*" stands for some error whose wording is not fixed. For cases without an error the
        // part looked for is empty, which any text contains, so the line above does the real
        // comparison.
        if (c.error != QLatin1String("*")) {
            EXPECT_TRUE(item->Error.contains(c.error)) << c.url.toStdString() << " " << item->Error.toStdString();
        }
        // True for an address refused by its scheme. The https address that was redirected to http
        // has an error too but does not count as refused in this sense.
        EXPECT_EQ(item->IsRefusedAddress(), c.error == refusedPlain) << c.url.toStdString();
        // Judged by the absence of an error and not by the text: the empty file counts as loaded
        // although it gives no rows.
        EXPECT_EQ(d.HasLoadedItems(), c.error.isEmpty()) << c.url.toStdString();
        TTreeTaskMap rows;
        int counter = 1;
        d.ParseItems(rows, counter);
        EXPECT_EQ(rows.size(), c.loaded ? 1u : 0u) << c.url.toStdString();
    }
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('\n')).toStdString(); // fetch errors are only kept
    ForgetLocalCertificate();
    // a server the program does not trust gives nothing
    TDomains d;
    TDomainItem *item = Add(d, https.Https(QStringLiteral("d/a.dkvn")));
    // The call above may have restored a certificate file from the surrounding environment.
    // Removing the variable altogether leaves the test's authority untrusted either way.
    qunsetenv("SSL_CERT_FILE");
    d.FetchItems();
    EXPECT_TRUE(item->Text.isEmpty());
    EXPECT_FALSE(item->Error.isEmpty());
}

// A domain file past the text limit, plain or a small ".gz" that unpacks past it, is not taken, from a path or a server.
TEST_F(DomainsTest, ADomainFilePastTheTextLimitIsRefused)
{
    const QString domain = ExchangeText(TFileInfo::ctDomain, {{5, 0, 1, QStringLiteral("Склад"), 10001}});
    Write(QStringLiteral("ok.dkvn.gz"), domain, true);
    // One megabyte of spaces on top of the domain text exceeds the limit by the length of that
    // text.
    Write(QStringLiteral("plain.dkvn"), domain + QString(1 << 20, QLatin1Char(' ')));
    // 32 MB of spaces pack into very little. The check below makes sure that the packed file is
    // under 1 MB, so its size on disk cannot be what gets it refused; the limit must hold while or
    // after unpacking.
    Write(QStringLiteral("bomb.dkvn.gz"), domain + QString(32 << 20, QLatin1Char(' ')), true);
    ASSERT_LT(QFileInfo(dir.filePath(QStringLiteral("bomb.dkvn.gz"))).size(), 1 << 20);
    const QString made = kvtest::MakeLocalCertificate(Cert(), Key());
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    // The redirect target is a mere filler here, as no "to-http/" address is requested.
    KV_START_SERVER(https, QStringLiteral("https"), dir.path(), Cert(), Key(), QStringLiteral("http://127.0.0.1:1"));
    TrustLocalCertificate(Cert());
    // 1 << 20 bytes are 1048576, the "1 МБ" of the expected message.
    SetMaxTextSize(1 << 20);
    struct Case {
        QString name;
        bool loaded;
    };
    for (const Case &c : std::vector<Case>{{QStringLiteral("ok.dkvn.gz"), true},
                                           {QStringLiteral("plain.dkvn"), false},
                                           {QStringLiteral("bomb.dkvn.gz"), false}}) {
        // Each file is taken by path and by https, six fetches in all, and both ways must give the
        // same result and the same message with the bare file name.
        for (const QString &url : {dir.filePath(c.name), https.Https(c.name)}) {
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
    // The limit belongs to the process and not to a list, so it is reset for the tests that
    // follow.
    SetMaxTextSize(0);
}

TEST_F(DomainsTest, SharedListLoadsAndSkipsDisabledItems)
{
    const QString domain = ExchangeText(TFileInfo::ctDomain, {{5, 0, 1, QStringLiteral("Склад"), 10001}});
    const QString a = Write(QStringLiteral("a.dkvn"), domain);
    TDomains list;
    Add(list, a);
    Add(list, Write(QStringLiteral("b.dkvn"), domain), false);
    // Takes the text of the list and not the list itself: the shared list reads its items from it
    // and then fetches those that are enabled.
    LoadDomainFiles(list.SaveToText());
    TDomains *shared = GetDomains();
    // GetDomains hands out the same object on each call, so items loaded once are seen by later
    // callers.
    EXPECT_EQ(shared, GetDomains());
    ASSERT_EQ(shared->Items()->Count(), 2);
    EXPECT_EQ(shared->Items()->GetItem(0)->Text, domain);
    EXPECT_TRUE(shared->Items()->GetItem(1)->Text.isEmpty()); // switched off: not fetched

    // an empty text changes nothing
    LoadDomainFiles(QString());
    EXPECT_EQ(shared->Items()->Count(), 2);
    // The shared list outlives this test, so its items are removed for the next user.
    shared->Items()->Clear();
}

TEST_F(DomainsTest, ParseItemsGivesRowsOfEveryDomainFile)
{
    // The texts are set by hand and nothing is fetched, so the addresses need not exist. Of the
    // six items two give rows: the others are switched off, of task type, of version 2 or
    // malformed.
    TDomains d;
    Add(d, QStringLiteral("https://example.invalid/a.dkvn"))->Text =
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
    // The counter numbers the rows across files and is passed by reference: four rows take the
    // keys 1 to 4, and 5 is left as the next free number.
    int counter = 1;
    d.ParseItems(rows, counter);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(counter, 5);
    // The ID is the item's position in the list, an underscore and the LIST_ID. The position keeps
    // equal LIST_IDs of different files apart, as 0_5 and 1_5 below. A parent of 0 gives an empty
    // FK_ID, others get the same prefix: 5 becomes 0_5.
    EXPECT_EQ(rows[1].ID, QStringLiteral("0_5"));
    EXPECT_TRUE(rows[1].FK_ID.isEmpty());
    EXPECT_EQ(rows[1].Source, 2);
    EXPECT_EQ(rows[1].Name, QStringLiteral("Склад"));
    EXPECT_EQ(rows[2].ID, QStringLiteral("0_7"));
    EXPECT_EQ(rows[2].FK_ID, QStringLiteral("0_5"));
    EXPECT_EQ(rows[3].FK_ID, QStringLiteral("0_7"));
    EXPECT_EQ(rows[3].Name, QStringLiteral("Задача"));
    EXPECT_EQ(rows[4].ID, QStringLiteral("1_5")); // same LIST_ID, other file
    EXPECT_EQ(rows[4].Name, QStringLiteral("Касса"));
    EXPECT_EQ(rows[4].TagID, 10002);
    // The task file and the malformed one are reported. The switched-off item and the version 2
    // file are passed over without a message.
    ASSERT_EQ(Shown.size(), 2);
    EXPECT_EQ(Shown[0], QStringLiteral("Попытка загрузить файл <task.tkvn> не содержащий данные области"));
    EXPECT_TRUE(Shown[1].startsWith(QStringLiteral("Файл <bad.dkvn>"))) << Shown[1].toStdString();

    // The way back from a row to its file uses the number before the underscore: 1_5 belongs to
    // the item at position 1. An ID without that form, such as 42, gives null.
    EXPECT_EQ(d.ItemOfRow(QStringLiteral("1_5")), d.Items()->GetItem(1));
    EXPECT_EQ(d.ItemOfRow(QStringLiteral("42")), nullptr);

    // nothing loaded without error: nothing parsed
    for (int i = 0; i < d.Items()->Count(); ++i)
        d.Items()->GetItem(i)->Error = QStringLiteral("failed");
    TTreeTaskMap none;
    d.ParseItems(none, counter);
    EXPECT_TRUE(none.empty());
}

