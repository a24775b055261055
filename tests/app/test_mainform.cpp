// The real main window, offscreen: start-up from command-line lists on SQLite and PostgreSQL,
// tabs, remembered sessions, options, the domain list and the close question.
#include "MainWinTestEnv.h"

#include "runner/SendMessages.h"
#include "app/DomainListDialog.h"
#include "app/DomainsLink.h"
#include "app/MainForm.h"
#include "app/OptionsDialog.h"
#include "app/Workspace.h"
#include "app/WorkspaceHost.h"
#include "platform/db/DbDataSet.h"
#include "platform/db/DbQuery.h"
#include "platform/db/Fields.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Domains.h"
#include "tests/common/Screenshots.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>

using namespace kv;
using kvtest::MainWinTest;
using kvtest::NonBlank;

namespace {

class MainFormTest : public MainWinTest {
protected:
    void TearDown() override
    {
        SetWorkspaceFactory({});
        MainWinTest::TearDown();
    }
    TMainForm *Start(const QStringList &args)
    {
        // the workspaces the program's start installs
        InstallSessionWorkspaces();
        SetProgramArguments(QStringList{QStringLiteral("kolvaren")} + args);
        if (!Dm)
            CreateModules();
        TMainForm *f = kv::Create<TMainForm>(nullptr);
        f->Show();
        QApplication::processEvents();
        return f;
    }
    // Quits as the program does: the window first, then the data modules.
    void Quit(TMainForm *f)
    {
        kv::Free(f);
        FreeModules();
    }
    // The demo file with its user, made by a first log-on.
    QString MakeSqlite(const QString &name, const QString &user, const QString &password)
    {
        const QString file = SqliteFile(name);
        TDbSession s;
        s.SetLogonUsername(user);
        s.SetLogonPassword(password);
        s.SetLogonDatabase(file);
        s.LogOn();
        return file;
    }
    // The user knows the passwords: the log-on form gets the one of the user it shows
    // (remembered sessions come back without one).
    void KnowPasswords(QMap<QString, QString> passwords)
    {
        AnswerLogon([passwords](TLogOnForm *form) {
            form->PasswordEdit->SetText(passwords.value(form->UserNameEdit->Text().toUpper()));
            return true;
        });
    }
};

} // namespace

TEST_F(MainFormTest, TwoTabsFromCommandListsSwitchDeleteRelogonAndRestart)
{
    const QString file = MakeSqlite(QStringLiteral("demo.sqlite"), QStringLiteral("demo"), QStringLiteral("pw1"));
    const QString file2 = MakeSqlite(QStringLiteral("second.sqlite"), QStringLiteral("ivan"), QStringLiteral("pw2"));
    QString secondUser = QStringLiteral("ivan"), secondPass = QStringLiteral("pw2"), secondDb = file2;
    if (kvtest::PgConfigured()) {
        secondUser = qEnvironmentVariable("KV_TEST_PG_USER");
        secondPass = qEnvironmentVariable("KV_TEST_PG_PASSWORD");
        secondDb = kvtest::PgDatabaseUrl();
    }
    TMainForm *f = Start({QStringLiteral("USER:demo,%1").arg(secondUser), QStringLiteral("PASS:pw1,%1").arg(secondPass),
                          QStringLiteral("HOST:%1,%2").arg(file, secondDb)});
    TTaskLoadToolBar *strip = f->SessionStrip;
    ASSERT_EQ(strip->TabCount(), 2);
    // the passwords were read once: the program's copy of its arguments keeps none
    EXPECT_FALSE(ProgramArguments().join(u' ').contains(QStringLiteral("pw1"))) << ProgramArguments().join(u' ').toStdString();
    EXPECT_TRUE(ProgramArguments().contains(QStringLiteral("PASS:")));
    EXPECT_EQ(strip->TabCaption(0), QStringLiteral("Подключение : DEMO@") + file);
    EXPECT_EQ(strip->TabHint(1), QStringLiteral("Подключение: %1@%2").arg(secondUser.toUpper(), secondDb));
    EXPECT_EQ(strip->TabSessionControl->currentIndex(), 0);
    EXPECT_EQ(Odm->CurrentIndex(), 0);
    EXPECT_EQ(Odm->GetSession()->LogonDatabase(), file);
    EXPECT_TRUE(Odm->GetSessionByIndex(1)->Connected());
    ASSERT_NE(strip->Workspace(0), nullptr);
    EXPECT_TRUE(strip->Workspace(0)->Visible());
    EXPECT_FALSE(strip->Workspace(1)->Visible());

    // switch
    strip->TabSessionControl->setCurrentIndex(1);
    EXPECT_EQ(Odm->CurrentIndex(), 1);
    EXPECT_EQ(strip->CurrentIndex(), 1);
    EXPECT_EQ(Odm->GetSession()->LogonDatabase(), secondDb);
    EXPECT_TRUE(strip->Workspace(1)->Visible());
    EXPECT_FALSE(strip->Workspace(0)->Visible());
    auto *host = qobject_cast<TWorkspaceHost *>(strip->Workspace(0));
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->Frame(), nullptr);
    EXPECT_NE(host->Frame()->TreeFrame, nullptr);
    EXPECT_EQ(host->Offline(), nullptr);
    EXPECT_TRUE(host->Administrator);

    // a screenshot of the window with two tabs
    f->resize(900, 500);
    QApplication::processEvents();
    const QPixmap shot = f->grab();
    const QString png = kvtest::ScreenshotPath(QStringLiteral("main-window-two-tabs.png"));
    ASSERT_TRUE(shot.save(png));
    QImage back(png);
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(NonBlank(back));

    // quit and start again without lists: both sessions come back, the second tab active
    KnowPasswords({{QStringLiteral("DEMO"), QStringLiteral("pw1")}, {secondUser.toUpper(), secondPass}});
    Quit(f);
    f = Start({});
    strip = f->SessionStrip;
    ASSERT_EQ(strip->TabCount(), 2);
    EXPECT_EQ(strip->TabSessionControl->currentIndex(), 1);
    EXPECT_EQ(Odm->GetSession()->LogonDatabase(), secondDb);
    EXPECT_EQ(strip->History()->Items()->Count(), 2);

    // delete the active (second) tab: the one before it becomes active
    Boxes.clear();
    strip->DelSessionAction->Execute();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QStringLiteral("Удалить подключение <Подключение : %1@%2>").arg(secondUser.toUpper(), secondDb));
    EXPECT_EQ(strip->TabCount(), 1);
    EXPECT_EQ(Odm->CurrentIndex(), 0);
    EXPECT_EQ(Odm->SessionCount(), 1);
    EXPECT_EQ(Odm->GetSession()->LogonDatabase(), file);

    // "No" keeps the tab
    Answer = [](const QString &) { return IDNO; };
    strip->DelSessionAction->Execute();
    EXPECT_EQ(strip->TabCount(), 1);
    Answer = nullptr;

    // log on again as another user
    AnswerLogon([&](TLogOnForm *form) {
        form->AliasList->SetText(file2);
        form->UserNameEdit->SetText(QStringLiteral("ivan"));
        form->PasswordEdit->SetText(QStringLiteral("pw2"));
        return true;
    });
    strip->ReLogonAction->Execute();
    EXPECT_EQ(strip->TabCaption(0), QStringLiteral("Подключение : IVAN@") + file2);
    EXPECT_EQ(Odm->GetSchema(), QStringLiteral("IVAN"));
    // ivan on the second file is in the history already unless the second tab was PostgreSQL
    EXPECT_EQ(strip->History()->Items()->Count(), kvtest::PgConfigured() ? 3 : 2);

    // the last tab deleted: no current session
    strip->DelSessionAction->Execute();
    EXPECT_EQ(strip->TabCount(), 0);
    EXPECT_EQ(strip->CurrentIndex(), -1);
    EXPECT_EQ(Odm->GetSession(), nullptr);
    Quit(f);

    // nothing was connected at the end: the remembered sessions are the ones saved before
    KnowPasswords({{QStringLiteral("DEMO"), QStringLiteral("pw1")}, {secondUser.toUpper(), secondPass}});
    f = Start({});
    EXPECT_EQ(f->SessionStrip->TabCount(), 2);
    Quit(f);
}

TEST_F(MainFormTest, FailedStartupLogonShowsErrorAndLeavesTabToLogOnAgain)
{
    const QString file = MakeSqlite(QStringLiteral("demo.sqlite"), QStringLiteral("demo"), QStringLiteral("pw1"));
    // the real dialog: its automatic first round fails with the error, the form is then cancelled
    int forms = 0;
    OnModal([&](QWidget *w) {
        ++forms;
        qobject_cast<TLogOnForm *>(w)->SetModalResult(mrCancel);
    });
    TMainForm *f = Start({QStringLiteral("USER:demo"), QStringLiteral("PASS:bad"), QStringLiteral("HOST:%1").arg(file)});
    TTaskLoadToolBar *strip = f->SessionStrip;
    EXPECT_EQ(forms, 1);
    ASSERT_FALSE(Boxes.empty());
    EXPECT_FALSE(Boxes[0].text.isEmpty());
    EXPECT_EQ(Boxes[0].flags & MB_ICONERROR, MB_ICONERROR);
    ASSERT_EQ(strip->TabCount(), 1);
    EXPECT_TRUE(strip->TabCaption(0).startsWith(QStringLiteral("Нет подключения : DEMO@")));
    EXPECT_FALSE(Odm->GetSession()->Connected());
    auto *host = qobject_cast<TWorkspaceHost *>(strip->Workspace(Odm->CurrentIndex()));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Frame(), nullptr);
    TSessionInfoFrame *info = host->Offline();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->Visible());
    EXPECT_EQ(info->RoleLabel->Caption(), QStringLiteral("Нет подключения"));
    EXPECT_FALSE(info->StateLabel->Caption().isEmpty());
    EXPECT_TRUE(info->LogonButton->Visible());
    EXPECT_TRUE(strip->ReLogonAction->Enabled());

    // the tab's own re-log-on command: the navigator takes the page's place
    KnowPasswords({{QStringLiteral("DEMO"), QStringLiteral("pw1")}});
    info->LogonButton->Click();
    EXPECT_TRUE(Odm->GetSession()->Connected());
    EXPECT_EQ(strip->TabCaption(0), QStringLiteral("Подключение : DEMO@") + file);
    ASSERT_NE(host->Frame(), nullptr);
    EXPECT_EQ(host->Offline(), nullptr);

    // a new connection that is cancelled leaves nothing behind and keeps the current session
    AnswerLogon([](TLogOnForm *) { return false; });
    strip->NewSessionAction->Execute();
    EXPECT_EQ(strip->TabCount(), 1);
    EXPECT_EQ(Odm->SessionCount(), 1);
    EXPECT_TRUE(Odm->GetSession()->Connected());
    Quit(f);
}

TEST_F(MainFormTest, DeadServerDoesNotHang)
{
    // nothing listens on this port: the refusal comes at once and the tab waits for a new log-on
    OnModal([](QWidget *w) { qobject_cast<TLogOnForm *>(w)->SetModalResult(mrCancel); });
    TMainForm *f = Start({QStringLiteral("USER:u"), QStringLiteral("PASS:p"), QStringLiteral("HOST:postgresql://127.0.0.1:1/none")});
    ASSERT_EQ(f->SessionStrip->TabCount(), 1);
    EXPECT_TRUE(f->SessionStrip->TabCaption(0).startsWith(QStringLiteral("Нет подключения")));
    ASSERT_FALSE(Boxes.empty());
    Quit(f);
}

TEST_F(MainFormTest, OptionsWrittenAndReadBack)
{
    const QString file = MakeSqlite(QStringLiteral("demo.sqlite"), QStringLiteral("demo"), QStringLiteral("pw1"));
    TMainForm *f = Start({QStringLiteral("USER:demo"), QStringLiteral("PASS:pw1"), QStringLiteral("HOST:%1").arg(file)});
    OnModal([](QWidget *w) {
        auto *d = qobject_cast<TOptionsDialog *>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->CountActiveTaskEdit->value(), 5);
        EXPECT_EQ(d->GetProxyType(), 0);
        EXPECT_FALSE(d->ProxyHTTP->Enabled());
        EXPECT_FALSE(d->ProxyHTTP->ProxyServer->Enabled());
        EXPECT_FALSE(d->ProxyHTTP->PassLabel->Enabled());
        d->CountActiveTaskEdit->setValue(7);
        d->CheckRefreshActiveTask->SetChecked(false);
        d->SetListShowType(1);
        d->CheckBigButton->SetChecked(true);
        d->SetProxyType(1);
        EXPECT_TRUE(d->ProxyHTTP->Enabled());
        EXPECT_TRUE(d->ProxyHTTP->ProxyServer->Enabled());
        EXPECT_TRUE(d->ProxyHTTP->PassLabel->Enabled());
        d->SetProxyType(5); // not a type: nothing changes
        EXPECT_EQ(d->GetProxyType(), 1);
        TProxyOptions p;
        p.Server = QStringLiteral("proxy.local");
        p.Port = 3128;
        p.User = QStringLiteral("pu");
        p.Password = QStringLiteral("Zq9-proxy-secret");
        d->SetProxy(p);
        d->AutoCheckVersion->SetChecked(false);
        // off until the user switches it on; then every task's log sends by itself
        EXPECT_FALSE(d->AutoSendMessage->Checked());
        EXPECT_FALSE(AutoSendMessage());
        d->AutoSendMessage->SetChecked(true);
        d->SetModalResult(mrOk);
    });
    f->OptionsAction->Execute();
    EXPECT_TRUE(AutoSendMessage());
    EXPECT_EQ(f->SessionStrip->CountActiveTask(), 7);
    EXPECT_EQ(f->SessionStrip->ImageSize(), 32);
    EXPECT_EQ(f->SessionStrip->Height(), 39);
    EXPECT_EQ(Dm->ProxyType, 1);
    EXPECT_EQ(Dm->Proxy.Port, 3128);
    EXPECT_FALSE(Dm->AutoCheckVersion);
    const QString key = GetSaveKey(f);
    TSave s(nullptr, stRegistry, key);
    EXPECT_EQ(s.ReadInteger(QStringLiteral("CountActiveTask"), 0), 7);
    EXPECT_FALSE(s.ReadBool(QStringLiteral("RefreshActiveTask"), true));
    EXPECT_EQ(s.ReadInteger(QStringLiteral("ListShowType"), 0), 1);
    EXPECT_EQ(s.ReadInteger(QStringLiteral("ToolBarImageSize"), 0), 32);
    TSave proxy(nullptr, stRegistry, key + QStringLiteral("\\HTTPProxy"));
    EXPECT_EQ(proxy.ReadString(QStringLiteral("ProxyServer"), QString()), QStringLiteral("proxy.local"));
    EXPECT_EQ(proxy.ReadString(QStringLiteral("ProxyUser"), QString()), QStringLiteral("pu"));
    QFile reg(TMReg::DefaultFileName());
    ASSERT_TRUE(reg.open(QIODevice::ReadOnly));
    EXPECT_FALSE(reg.readAll().contains("Zq9-proxy-secret")); // the proxy password never goes to the settings file

    // tool tips off survive a restart
    f->ShowHintAction->Execute();
    EXPECT_FALSE(Application()->ShowHint());

    // a non-numeric port stops the taking-back with the conversion error
    OnModal([](QWidget *w) {
        auto *d = qobject_cast<TOptionsDialog *>(w);
        d->ProxyHTTP->ProxyPort->SetText(QString());
        d->CountActiveTaskEdit->setValue(9);
        d->SetModalResult(mrOk);
    });
    EXPECT_THROW(f->OptionsAction->Execute(), EConvertError);
    KnowPasswords({{QStringLiteral("DEMO"), QStringLiteral("pw1")}});
    Quit(f);

    f = Start({});
    EXPECT_EQ(f->SessionStrip->CountActiveTask(), 7);
    EXPECT_FALSE(f->SessionStrip->RefreshActiveTask());
    EXPECT_EQ(f->SessionStrip->ListShowType(), 1);
    EXPECT_EQ(f->SessionStrip->ImageSize(), 32);
    EXPECT_EQ(Dm->ProxyType, 1);
    EXPECT_EQ(Dm->Proxy.Server, QStringLiteral("proxy.local"));
    EXPECT_EQ(Dm->Proxy.User, QStringLiteral("pu"));
    EXPECT_TRUE(Dm->Proxy.Password.isEmpty()); // no keyring here: not remembered
    EXPECT_FALSE(Dm->AutoCheckVersion);
    EXPECT_TRUE(Dm->AutoSendMessage);
    EXPECT_TRUE(AutoSendMessage());
    EXPECT_FALSE(f->ShowHintAction->Checked());
    Quit(f);
    SetAutoSendMessage(false);
}

// Every caption of "Настройки" is as wide and high as its text in the dialog's font, no control overlaps
// another or leaves its parent, and the dialog stays whole and centred on the screen: at the usual font
// and after the font grows while the dialog is shown.
TEST_F(MainFormTest, OptionsCaptionsFitTheirTextAtAnyFontSize)
{
    const QString file = MakeSqlite(QStringLiteral("demo.sqlite"), QStringLiteral("demo"), QStringLiteral("pw1"));
    TMainForm *f = Start({QStringLiteral("USER:demo"), QStringLiteral("PASS:pw1"), QStringLiteral("HOST:%1").arg(file)});
    struct Case {
        double scale;
        const char *shot;
    };
    for (const Case &c : {Case{1.0, "options.png"}, Case{1.7, "options-large-font.png"}}) {
        SCOPED_TRACE(c.scale);
        bool seen = false;
        OnModal([&](QWidget *w) {
            auto *d = qobject_cast<TOptionsDialog *>(w);
            ASSERT_NE(d, nullptr);
            seen = true;
            QWidget *dw = d->Widget();
            const QSize usual = dw->size();
            d->Font()->SetHeight(int(d->Font()->Height() * c.scale));
            QApplication::processEvents();
            if (c.scale > 1) {
                EXPECT_GT(dw->height(), usual.height());
            }
            int captions = 0;
            for (QWidget *c : dw->findChildren<QWidget *>()) {
                if (!c->isVisibleTo(dw) || c->isWindow())
                    continue;
                const std::string name = c->objectName().toStdString();
                auto *label = qobject_cast<QLabel *>(c);
                auto *button = qobject_cast<QAbstractButton *>(c);
                if ((label && !label->text().isEmpty()) || (button && !button->text().isEmpty())) {
                    ++captions;
                    EXPECT_LE(c->sizeHint().width(), c->width()) << name;
                    EXPECT_LE(c->sizeHint().height(), c->height()) << name;
                }
                if (c->parentWidget() != dw && !c->parentWidget()->inherits("QGroupBox") &&
                    !c->parentWidget()->inherits("QFrame"))
                    continue; // the inner parts of a spin box or combo box
                EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry())) << name << " leaves its parent";
                for (QWidget *other : c->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    if (other != c && other->isVisibleTo(dw) && !other->isWindow()) {
                        EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                            << name << " overlaps " << other->objectName().toStdString();
                    }
            }
            // the proxy, list and mail captions, the check boxes and radio buttons, OK and Cancel
            EXPECT_EQ(captions, 20);
            const QRect area = dw->screen()->availableGeometry();
            const int title = dw->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dw);
            const QRect frame = dw->frameGeometry().adjusted(0, 0, 0, dw->frameGeometry().height() > dw->height() ? 0 : title);
            EXPECT_TRUE(area.contains(frame)) << "the dialog leaves the screen";
            EXPECT_NEAR(frame.center().x(), area.center().x(), std::max(2, title));
            EXPECT_NEAR(frame.center().y(), area.center().y(), std::max(2, title));
            EXPECT_TRUE(dw->grab().save(kvtest::ScreenshotPath(QString::fromLatin1(c.shot))));
            d->SetModalResult(mrCancel);
        });
        f->OptionsAction->Execute();
        EXPECT_TRUE(seen);
    }
    Quit(f);
}

TEST_F(MainFormTest, DomainsFileWrittenAsLaidOutAndDeletedWhenEmpty)
{
    CreateModules();
    std::unique_ptr<TDomainsDialog> d(kv::Create<TDomainsDialog>(nullptr));
    kvtest::TShownWatcher<TEditDomainDialog> edit([](TEditDomainDialog *e) {
        e->EditURL->SetText(QStringLiteral("http://h/a&b<c>.dkvn"));
        e->OKButton->Click();
    });
    d->Domains->Items()->Clear();
    d->AddItem();
    edit.Fn = [](TEditDomainDialog *e) {
        e->EditURL->SetText(QStringLiteral("/srv/x.dkvn.gz"));
        e->CheckBox->SetChecked(false);
        e->OKButton->Click();
    };
    d->AddItem();
    ASSERT_EQ(d->Domains->Items()->Count(), 2);
    EXPECT_EQ(d->ListView->Items(1)->ImageIndex(), 26);
    EXPECT_EQ(d->SelectedIndex(), 1);
    d->SetModalResult(mrOk);
    ASSERT_TRUE(d->CloseQuery());
    QFile file(DomainsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("<TDomains>\n\t<Items>\n\t\t<TDomainItem>\n\t\t\t<URL>http://h/a&amp;b%lt;c%gt;.dkvn</URL>\n"
                             "\t\t</TDomainItem>\n\t\t<TDomainItem>\n\t\t\t<URL>/srv/x.dkvn.gz</URL>\n"
                             "\t\t\t<Enabled>false</Enabled>\n\t\t</TDomainItem>\n\t</Items>\n</TDomains>"));
    file.close();

    // read back through the start-up's loader; the files come on a worker thread
    LoadDomainsFile();
    QElapsedTimer waited;
    waited.start();
    while (GetDomains()->Fetching() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(GetDomains()->Fetching());
    TDomainItems *shared = GetDomains()->Items();
    ASSERT_EQ(shared->Count(), 2);
    EXPECT_EQ(shared->GetItem(0)->URL(), QStringLiteral("http://h/a&b<c>.dkvn"));
    EXPECT_FALSE(shared->GetItem(0)->Error.isEmpty()); // no such host: kept on the item
    EXPECT_FALSE(shared->GetItem(1)->Enabled());
    // the working copy of a new dialog starts from the shared list; a plain http location says it is not fetched
    std::unique_ptr<TDomainsDialog> again(kv::Create<TDomainsDialog>(nullptr));
    again->Domains->AssignItems(*GetDomains());
    again->FillList(0);
    EXPECT_TRUE(again->ListView->Items(0)->toolTip(0).contains(QStringLiteral("https://")));
    EXPECT_TRUE(again->ListView->Items(1)->toolTip(0).isEmpty());

    // Cancel leaves the file as it was; an empty list deletes it
    d->ListView->SetSelected(d->ListView->Items(0));
    d->DeleteItem();
    d->SetModalResult(mrCancel);
    ASSERT_TRUE(d->CloseQuery());
    EXPECT_TRUE(QFile::exists(DomainsFilePath()));
    d->DeleteItem();
    EXPECT_EQ(d->Domains->Items()->Count(), 0);
    d->SetModalResult(mrOk);
    ASSERT_TRUE(d->CloseQuery());
    EXPECT_FALSE(QFile::exists(DomainsFilePath()));
    LoadDomainsFile(); // the reload after OK: no file, no locations
    EXPECT_EQ(GetDomains()->Items()->Count(), 0);
}

TEST_F(MainFormTest, LocationChecks)
{
    struct Case {
        QString url;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {QString(), false},
        {QStringLiteral("http://h/dir/a.dkvn"), true},
        {QStringLiteral("ftp://u:p@h:21/d/a.tar.gz"), true},
        {QStringLiteral("a.DKVN"), false},
        {QStringLiteral("/srv/a.zip"), false},
        {QStringLiteral("a.dkvn"), true},
    };
    // the location's hint gives examples only of what is fetched: https addresses and paths
    {
        std::unique_ptr<TEditDomainDialog> e(kv::Create<TEditDomainDialog>(nullptr));
        const QString hint = e->EditURL->Hint();
        EXPECT_TRUE(hint.contains(QStringLiteral("https://"))) << hint.toStdString();
        for (const QString &line : hint.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("  "))) {
                EXPECT_FALSE(line.contains(QStringLiteral("http://")) || line.contains(QStringLiteral("ftp://")))
                    << "an example that is not fetched: " << line.toStdString();
            }
        }
    }
    for (const Case &c : cases) {
        std::unique_ptr<TEditDomainDialog> e(kv::Create<TEditDomainDialog>(nullptr));
        e->EditURL->SetText(c.url);
        e->SetModalResult(mrOk);
        Boxes.clear();
        EXPECT_EQ(e->CloseQuery(), c.accepted) << c.url.toStdString();
        EXPECT_EQ(Boxes.empty(), c.accepted) << c.url.toStdString();
    }
}

TEST_F(MainFormTest, CloseAsksAboutEditsOfEverySession)
{
    const QString file = MakeSqlite(QStringLiteral("demo.sqlite"), QStringLiteral("demo"), QStringLiteral("pw1"));
    {
        TDbSession s;
        s.SetLogonUsername(QStringLiteral("demo"));
        s.SetLogonPassword(QStringLiteral("pw1"));
        s.SetLogonDatabase(file);
        s.LogOn();
        TDbQuery q(&s, QStringLiteral("create table t (id integer primary key, name varchar(20))"));
        q.Execute();
        TDbQuery ins(&s, QStringLiteral("insert into t (id, name) values (1, 'a')"));
        ins.Execute();
        s.Commit();
    }
    TMainForm *f = Start({QStringLiteral("USER:demo,demo"), QStringLiteral("PASS:pw1,pw1"), QStringLiteral("HOST:%1,%1").arg(file)});
    ASSERT_EQ(f->SessionStrip->TabCount(), 2);
    // an edit on the first tab's session while the second tab is active
    TDbDataSet ds(nullptr);
    ds.SetSession(Odm->GetSessionByIndex(0));
    ds.SetSQL(QStringLiteral("select id, name from t"));
    ds.Open();
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("b"));
    f->SessionStrip->TabSessionControl->setCurrentIndex(1);
    EXPECT_EQ(Odm->CurrentIndex(), 1);

    Answer = [](const QString &) { return IDCANCEL; };
    EXPECT_FALSE(f->CloseQuery());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(ds.State(), dsEdit);
    Answer = [](const QString &) { return IDYES; };
    EXPECT_TRUE(f->CloseQuery());
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Odm->CurrentIndex(), 1);
    TDbQuery check(Odm->GetSessionByIndex(0), QStringLiteral("select name from t"));
    check.Execute();
    EXPECT_EQ(check.FieldAsString(0), QStringLiteral("b"));
    ds.Close();
    Quit(f);
}

TEST_F(MainFormTest, TheDomainListNeverComesFromTheCurrentFolder)
{
    // a folder someone else controls: its list (and the connect scripts of its domains) is not read
    const QString planted = QStringLiteral("<TDomains>\n\t<Items>\n\t\t<TDomainItem>\n\t\t\t<URL>/nowhere/planted.dkvn</URL>\n"
                                           "\t\t</TDomainItem>\n\t</Items>\n</TDomains>");
    QFile here(QDir::current().filePath(QStringLiteral("Domains.xml")));
    ASSERT_TRUE(here.open(QIODevice::WriteOnly));
    here.write(planted.toUtf8());
    here.close();
    ASSERT_NE(DomainsFilePath(), QFileInfo(here).absoluteFilePath());
    LoadDomainsFile();
    EXPECT_EQ(GetDomains()->Items()->Count(), 0);
    // the configuration folder's list is the one read
    QFile own(DomainsFilePath());
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(planted.toUtf8());
    own.close();
    EXPECT_EQ(DomainsReadPath(), DomainsFilePath());
    LoadDomainsFile();
    EXPECT_EQ(GetDomains()->Items()->Count(), 1);
    QFile::remove(DomainsFilePath());
    LoadDomainsFile();
}
