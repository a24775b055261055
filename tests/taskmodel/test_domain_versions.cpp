// Version checks against a local HTTP server: error texts by answer, the next address after an
// error, numeric version comparison, size texts, the proxy of the options, and the result handed
// to a domain on the main thread (dropped when the domain is gone).
#include "foundation/Serializer.h"
#include "platform/core/SysUtils.h"
#include "taskmodel/Domain.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/VersionCheck.h"
#include "tests/platform/net/LocalServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

class VersionCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each version file leads the check down one path: v10 and v9 name an update that exists,
        // nofile names none, gone names one that is not served, and empty has no content at all.
        Write(QStringLiteral("v10.xml"), VersionText(QStringLiteral("10"), QStringLiteral("new.dkvn.gz")));
        Write(QStringLiteral("v9.xml"), VersionText(QStringLiteral("9"), QStringLiteral("new.dkvn.gz")));
        Write(QStringLiteral("nofile.xml"), VersionText(QStringLiteral("10"), QString()));
        Write(QStringLiteral("gone.xml"), VersionText(QStringLiteral("10"), QStringLiteral("gone.gz")));
        // 1536 bytes are 1.5 * 1024, which gives a size text with a decimal separator in the
        // messages.
        Write(QStringLiteral("new.dkvn.gz"), QByteArray(1536, 'n'));
        Write(QStringLiteral("empty.xml"), QByteArray());
    }
    // The proxy options are shared by the whole process, so a proxy set by one test would
    // otherwise reach the next.
    void TearDown() override { SetProxyOptions(0, {}); }
    // The file is written with the program's own serializer, so the tests do not depend on a
    // hand-made XML layout.
    static QByteArray VersionText(const QString &version, const QString &file)
    {
        TVersionInfo info;
        info.SetVersion(version);
        info.SetFileUpdate(file);
        info.SetFileComment(QStringLiteral("changes.txt"));
        info.SetFileFolder(QStringLiteral("domains"));
        return ObjectToText(&info).toUtf8();
    }
    void Write(const QString &name, const QByteArray &data)
    {
        QFile f(dir.filePath(name));
        // A failed ASSERT leaves only this helper, but a fatal failure during SetUp keeps the test
        // body from running.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QTemporaryDir dir;
};

// One check run on the calling thread.
TCheckVersionInfo Check(const QString &current, const std::vector<TUpdateAddress> &addresses,
                        const QString &ownHost = QString(), const QString &ownFile = QString())
{
    // The thread is not started: Check is called directly, so Result is complete when it returns
    // and no event loop is needed.
    TBaseVersionThread t;
    t.Name = QStringLiteral("Склад");
    t.CurrentVersion = current;
    // Carries its own leading space because the messages put it straight after the name, as in
    // "Склад [Версия: 10]".
    t.VersionDisplay = QStringLiteral(" [Версия: %1]").arg(current);
    t.Addresses = addresses;
    t.OwnHost = ownHost;
    t.OwnFile = ownFile;
    t.Check();
    return t.Result;
}

} // namespace

TEST(VersionTexts, SizeTextAndNumericComparison)
{
    const QChar sep = DecimalSeparator();
    // 1536 / 1024 = 1.5, written with the separator of the current locale. 999 and -1 stay in
    // bytes, and a whole number such as 3 Mb gets no fraction.
    EXPECT_EQ(SizeText(1536), QStringLiteral("1%1").arg(sep) + QStringLiteral("5 Kb"));
    EXPECT_EQ(SizeText(999), QStringLiteral("999 bite"));
    EXPECT_EQ(SizeText(-1), QStringLiteral("-1 bite"));
    EXPECT_EQ(SizeText(3 * 1024 * 1024), QStringLiteral("3 Mb"));
    // As plain text "10" would sort before "9"; compared as numbers it is greater. In 1.10.0
    // against 1.9.5 the second part decides, 10 over 9, whatever follows. A part that is absent
    // counts as 0, so 2.0 equals 2.
    EXPECT_GT(CompareVersionTexts(QStringLiteral("10"), QStringLiteral("9")), 0);
    EXPECT_LT(CompareVersionTexts(QStringLiteral("9"), QStringLiteral("10")), 0);
    EXPECT_GT(CompareVersionTexts(QStringLiteral("1.10.0"), QStringLiteral("1.9.5")), 0);
    EXPECT_EQ(CompareVersionTexts(QStringLiteral("2.0"), QStringLiteral("2")), 0);
}

TEST_F(VersionCheckTest, AddressesInTurn)
{
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    const QString host = http.Http(QString());
    // The server's address ends with a slash. The first case uses the form without it and the
    // others the form with it, so both must lead to the same file.
    const QString noSlash = host.left(host.size() - 1);
    const QString size = QStringLiteral("1%1").arg(DecimalSeparator()) + QStringLiteral("5 Kb");
    struct Case {
        const char *what;
        QString current;
        std::vector<TUpdateAddress> addresses;
        int status;
        QString message;
    };
    // Status 2 means an update was found, 3 that the installed version is the latest, 1 an error,
    // and 0 that the result was left as it began. An error moves the check on to the next address:
    // missing.xml followed by v10.xml ends with 2. A 3 already reached is not overwritten by a
    // later 404. Without an installed version there is nothing to compare, so the status stays 0.
    const std::vector<Case> cases = {
        {"update found, numeric order", QStringLiteral("9"), {{noSlash, QStringLiteral("v10.xml")}}, 2,
         QStringLiteral("Найдено обновление: Склад [Версия: 10] - размер: ") + size},
        {"installed is newer", QStringLiteral("10"), {{host, QStringLiteral("v9.xml")}}, 3,
         QStringLiteral("Установлена последняя версия: Склад [Версия: 10]")},
        {"404, then the next address", QStringLiteral("9"),
         {{host, QStringLiteral("missing.xml")}, {host, QStringLiteral("v10.xml")}}, 2,
         QStringLiteral("Найдено обновление: Склад [Версия: 10] - размер: ") + size},
        {"404 alone", QStringLiteral("9"), {{host, QStringLiteral("missing.xml")}}, 1, QStringLiteral("Страница не найдена")},
        {"400", QStringLiteral("9"), {{host, QStringLiteral("status/400")}}, 1,
         QStringLiteral("Cервер обнаружил в запросе клиента синтаксическую ошибку")},
        {"401", QStringLiteral("9"), {{host, QStringLiteral("status/401")}}, 1,
         QStringLiteral("Запрос требует идентификации пользователя.")},
        {"redirected version file", QStringLiteral("9"), {{host, QStringLiteral("redirect/v10.xml")}}, 2,
         QStringLiteral("Найдено обновление: Склад [Версия: 10] - размер: ") + size},
        {"no update file named", QStringLiteral("9"), {{host, QStringLiteral("nofile.xml")}}, 1,
         QStringLiteral("В файле <nofile.xml> отсутствует имя файла обновления")},
        {"update file missing", QStringLiteral("9"), {{host, QStringLiteral("gone.xml")}}, 1,
         QStringLiteral("Ошибка при проверке файла <gone.gz>: \"HTTP/1.1 404\"")},
        {"up to date is kept over a later error", QStringLiteral("10"),
         {{host, QStringLiteral("v9.xml")}, {host, QStringLiteral("missing.xml")}}, 3,
         QStringLiteral("Установлена последняя версия: Склад [Версия: 10]")},
        {"empty version file: result unchanged", QStringLiteral("9"), {{host, QStringLiteral("empty.xml")}}, 0, QString()},
        {"no installed version: nothing asked", QString(), {{host, QStringLiteral("v10.xml")}}, 0, QString()},
    };
    for (const Case &c : cases) {
        const TCheckVersionInfo r = Check(c.current, c.addresses);
        EXPECT_EQ(r.Status, c.status) << c.what;
        EXPECT_EQ(r.Message, c.message) << c.what;
        // The details are compared for found updates alone. Version comes without the leading
        // space that the display text has.
        if (c.status == 2) {
            EXPECT_EQ(r.Version, QStringLiteral("[Версия: 10]"));
            EXPECT_EQ(r.FileUpdate, QStringLiteral("new.dkvn.gz"));
            EXPECT_EQ(r.FileComment, QStringLiteral("changes.txt"));
            EXPECT_EQ(r.FileFolder, QStringLiteral("domains"));
        }
    }
    // a task asks its own address first; an update found there ends the check
    const TCheckVersionInfo own = Check(QStringLiteral("9"), {{host, QStringLiteral("missing.xml")}}, host,
                                        QStringLiteral("v10.xml"));
    // The listed address leads to a missing file and would give 1, so the 2 must come from the
    // task's own address.
    EXPECT_EQ(own.Status, 2);
}

TEST_F(VersionCheckTest, ProxyOfTheOptions)
{
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    KV_START_SERVER(proxy, QStringLiteral("proxy"), QStringLiteral("pu"), QStringLiteral("pp"));
    const std::vector<TUpdateAddress> addresses = {{http.Http(QString()), QStringLiteral("v10.xml")}};
    // Type 1 switches the proxy on, and the user and password are those the proxy was started
    // with.
    SetProxyOptions(1, {QStringLiteral("127.0.0.1"), proxy.Port(), QStringLiteral("pu"), QStringLiteral("pp")});
    EXPECT_EQ(Check(QStringLiteral("9"), addresses).Status, 2);
    // The wrong password shows that the proxy is really used: a direct request would still find
    // the update, but here the proxy's 407 becomes the error text.
    SetProxyOptions(1, {QStringLiteral("127.0.0.1"), proxy.Port(), QStringLiteral("pu"), QStringLiteral("bad")});
    const TCheckVersionInfo refused = Check(QStringLiteral("9"), addresses);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Message, QStringLiteral("EIdHTTPProtocolException: \"HTTP/1.1 407\""));
    // proxy type other than 1: straight to the server
    SetProxyOptions(0, {QStringLiteral("127.0.0.1"), proxy.Port(), QStringLiteral("pu"), QStringLiteral("bad")});
    // The password is still the wrong one, so 2 is possible only when the proxy is not asked.
    EXPECT_EQ(Check(QStringLiteral("9"), addresses).Status, 2);
}

TEST_F(VersionCheckTest, DomainGetsItsResultOnTheMainThread)
{
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    auto addAddress = [&](TDomain &d) {
        TUpdateURLItem *item = d.Options()->UpdateOptions()->URLItems()->Add();
        item->SetHost(http.Http(QString()));
        item->SetFileName(QStringLiteral("slow/3000000")); // answers slowly: the domain can go meanwhile
    };
    {
        TDomain domain;
        domain.TreeRow.Name = QStringLiteral("Склад");
        // An installed version is needed: with an empty one the check asks nothing and the status
        // would stay 0.
        domain.VersionText = QStringLiteral("9");
        TUpdateURLItem *item = domain.Options()->UpdateOptions()->URLItems()->Add();
        item->SetHost(http.Http(QString()));
        item->SetFileName(QStringLiteral("v10.xml"));
        int calls = 0;
        bool mainThread = false;
        domain.OnVersion = [&](TDomain *) {
            ++calls;
            mainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        // Checking is set before the call returns, which is what makes the second call below do
        // nothing. It is cleared on the main thread, so the loop has to process events to see it
        // change.
        domain.CheckVersion();
        EXPECT_TRUE(domain.Checking);
        domain.CheckVersion(); // a second check starts nothing
        QElapsedTimer t;
        t.start();
        // The limit of 30 seconds turns a lost result into a failed expectation and not into an
        // endless loop.
        while (domain.Checking && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(domain.Checking);
        // One more round of events gives a surplus result the chance to arrive, so that calls
        // would then show 2.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(mainThread);
        EXPECT_EQ(domain.VersionInfo.Status, 2);
        // The first 27 characters end with the opening bracket. The version and size after it are
        // covered by the test of the addresses.
        EXPECT_EQ(domain.VersionInfo.Message.left(27), QStringLiteral("Найдено обновление: Склад ["));
    }
    {
        // the domain goes while its check runs: the result is dropped
        auto domain = std::make_unique<TDomain>();
        domain->VersionText = QStringLiteral("9");
        addAddress(*domain);
        domain->CheckVersion();
        // Deleted before any events are processed, so no result can have been handed over yet.
        domain.reset();
        QElapsedTimer t;
        t.start();
        // Nothing is compared here. Events run for half a second, in which a result that still
        // reached for the deleted domain could bring the test down.
        while (t.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}
