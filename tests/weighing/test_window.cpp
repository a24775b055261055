// The real main window of Bolvanta: start-up, the weight display, the recording dialog's decision
// table, the settings, period and edit dialogs, the slip as PDF, and a screenshot.
#include "WeighingEnv.h"

#include "weighing/LogOnForm.h"
#include "weighing/MainForm.h"
#include "weighing/Slip.h"
#include "tests/common/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <functional>

using namespace wgt;
using wgttest::WaitFor;

namespace {

// A station: settings file, weighing database and password file in a temporary folder.
class Station : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::Keyring::SetDisabled(true);
        ASSERT_TRUE(Dir.isValid());
        SettingsPath = Dir.filePath(QStringLiteral("Bolvanta.sqlite"));
        Db = Dir.filePath(QStringLiteral("weigh.sqlite"));
        PassFile = Dir.filePath(QStringLiteral("pass"));
        QFile f(PassFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("station-test-pass\n");
    }
    void TearDown() override { Main.reset(); }
    // The settings of the station; then the main window started as the program starts it.
    void Configure(int type, const QString &device = QString(), std::function<void(TScaleSettings &)> more = {})
    {
        wgttest::ConfigureStation(SettingsPath, Db, type, device, [&](TScaleSettings &cur) {
            cur.NameVesy = QStringLiteral("Весы № 1 (тест)");
            if (more)
                more(cur);
        });
    }
    void Start()
    {
        TStartOptions o;
        o.SettingsPath = SettingsPath;
        o.LogPath = Dir.filePath(QStringLiteral("ErrorConnectPribor.log"));
        o.PasswordFile = PassFile;
        o.AskPassword = false;
        Main = std::make_unique<TmainF>(o);
        Main->FormShow();
    }
    void WaitWeight(const QString &text)
    {
        ASSERT_TRUE(WaitFor([&] { return Main->tabl_ves->text() == text; }, 30000)) << Main->tabl_ves->text().toStdString();
    }
    QTemporaryDir Dir;
    QString SettingsPath, Db, PassFile;
    std::unique_ptr<TmainF> Main;
};

} // namespace

TEST_F(Station, StartUpShowsTheTestWeightAndRecordsIt)
{
    kvtest::Answering msg;
    Configure(0);
    Start();
    EXPECT_TRUE(msg.Messages.isEmpty()) << msg.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Main->windowTitle(), QStringLiteral("Весы № 1 (тест)"));
    EXPECT_TRUE(Main->dm().Connected());
    EXPECT_EQ(Main->StatusPanel0->text(), QStringLiteral("Период отображения: Текущие сутки"));
    EXPECT_TRUE(Main->StatusPanel1->text().startsWith(QStringLiteral("Версия ")));
    EXPECT_TRUE(Main->CheckBox1->isVisibleTo(Main.get()));
    WaitWeight(QStringLiteral("60.02"));
    EXPECT_FALSE(Main->Ves_act->isEnabled()); // no truck number yet
    EXPECT_TRUE(Main->Set_Null->isEnabled());
    Main->CheckBox1->setChecked(true);
    WaitWeight(QStringLiteral("10.01"));
    Main->Combo_NomerAuto->setEditText(QStringLiteral("а123вс"));
    EXPECT_EQ(Main->Combo_NomerAuto->currentText(), QStringLiteral("А123ВС"));
    ASSERT_TRUE(WaitFor([&] { return Main->Ves_act->isEnabled(); }));

    // recording: a new truck may go to gross or tare
    Main->dm().ReweighMode = 0;
    Main->QuestionF->Prepare();
    EXPECT_TRUE(Main->QuestionF->brutto_but->isEnabled());
    EXPECT_TRUE(Main->QuestionF->tara_but->isEnabled());
    EXPECT_FALSE(Main->QuestionF->brutto_tara_but->isEnabled());
    Main->QuestionF->tara_butClick();
    ASSERT_EQ(Main->dm().Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(Main->dm().Rows[0].Tare, 10.01);
    EXPECT_TRUE(Main->Combo_NomerAuto->currentText().isEmpty());
    // the unfinished weighing is drawn on yellow with red text
    EXPECT_EQ(Main->Model->data(Main->Model->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(Main->Model->data(Main->Model->index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    // the loaded truck comes back: the gross completes the open weighing
    Main->CheckBox1->setChecked(false);
    WaitWeight(QStringLiteral("60.02"));
    Main->Combo_NomerAuto->setEditText(QStringLiteral("А123ВС"));
    Main->QuestionF->Prepare();
    EXPECT_TRUE(Main->QuestionF->brutto_but->isEnabled());
    EXPECT_FALSE(Main->QuestionF->tara_but->isEnabled());
    EXPECT_TRUE(Main->QuestionF->brutto_tara_but->isEnabled());
    EXPECT_EQ(Main->QuestionF->brutto_tara_but->text(), QStringLiteral("Брутто + Тара"));
    EXPECT_TRUE(Main->QuestionF->Label_Proveska->text().startsWith(QStringLiteral("Машина провешивалась ")));
    Main->QuestionF->brutto_butClick();
    ASSERT_EQ(Main->dm().Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(Main->dm().Rows[0].Gross, 60.02);
    EXPECT_FALSE(Main->Model->data(Main->Model->index(0, 1), Qt::BackgroundRole).isValid());

    // the screenshot of the real window with a settled weight and the recorded weighing
    Main->show();
    WaitWeight(QStringLiteral("60.02"));
    QCoreApplication::processEvents();
    const QImage shot = Main->grab().toImage();
    // the settled weight is drawn in green digits on the cream panel
    int green = 0, cream = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const QColor c = shot.pixelColor(x, y);
            green += c.green() > 100 && c.red() < 60 && c.blue() < 60;
            cream += c == InfoBkColor();
        }
    EXPECT_GT(green, 200);
    EXPECT_GT(cream, 2000);
    EXPECT_TRUE(shot.save(kvtest::ScreenshotPath(QStringLiteral("bolvanta_main.png"))));

    // closing asks; No leaves the thread running
    msg.Answer = false;
    Main->close();
    EXPECT_TRUE(Main->Polling());
    msg.Answer = true;
    Main->close();
    EXPECT_FALSE(Main->Polling());
}

TEST_F(Station, RecordingDecisionTable)
{
    kvtest::Answering msg;
    Configure(0);
    Start();
    WaitWeight(QStringLiteral("60.02"));
    TQuestionF &q = *Main->QuestionF;
    Tdm &dm = Main->dm();
    const auto truck = [&](const QString &n) { Main->Combo_NomerAuto->setEditText(n); };

    // gross first, then "Тара + Брутто": the tare completes it and a new document starts with the same weight
    truck(QStringLiteral("В1"));
    q.Prepare();
    q.brutto_butClick();
    truck(QStringLiteral("В1"));
    q.Prepare();
    EXPECT_FALSE(q.brutto_but->isEnabled());
    EXPECT_TRUE(q.tara_but->isEnabled());
    EXPECT_EQ(q.brutto_tara_but->text(), QStringLiteral("Тара + Брутто"));
    q.brutto_tara_butClick();
    ASSERT_EQ(dm.Rows.size(), 2u);
    EXPECT_DOUBLE_EQ(dm.Rows[0].Tare, 60.02);
    EXPECT_DOUBLE_EQ(dm.Rows[1].Gross, 60.02);
    EXPECT_FALSE(dm.Rows[1].HasTare());
    EXPECT_EQ(Main->CurrentRowIndex(), 1); // the list ends on the new document

    // re-weighing the gross of the first row
    Main->DBGrid1->selectRow(0);
    Main->PopupMenu1Popup();
    EXPECT_TRUE(Main->N7->isEnabled());
    EXPECT_TRUE(Main->N8->isEnabled());
    dm.ReweighMode = 1;
    q.Prepare();
    EXPECT_TRUE(q.brutto_but->isEnabled());
    EXPECT_FALSE(q.tara_but->isEnabled());
    EXPECT_TRUE(q.Label_Proveska->text().startsWith(QStringLiteral("Производится перепровеска брутто автомашины от ")));
    dm.ReweighMode = 2;
    q.Prepare();
    EXPECT_FALSE(q.brutto_but->isEnabled());
    EXPECT_TRUE(q.tara_but->isEnabled());
    EXPECT_TRUE(q.Label_Proveska->text().startsWith(QStringLiteral("Производится перепровеска тары автомашины от ")));
    dm.ReweighMode = 0;

    // axle scale: three axles summed; a sum of 0 is refused
    dm.Settings.TypeVesy = 1;
    truck(QStringLiteral("С2"));
    q.Prepare();
    EXPECT_TRUE(q.Panel2->isVisibleTo(&q));
    msg.Messages.clear();
    q.brutto_butClick();
    EXPECT_EQ(msg.Messages, QStringList{QStringLiteral("Нельзя фиксировать нулевой вес")});
    for (double w : {5.0, 6.5, 7.25}) {
        Main->ShowWeight(w, true);
        q.Button2Click();
    }
    EXPECT_EQ(q.Label_sumtablves->text(), QStringLiteral("18.75"));
    EXPECT_EQ(q.Label_CountOs->text(), QStringLiteral("3"));
    q.brutto_butClick();
    EXPECT_DOUBLE_EQ(dm.Rows.back().Gross, 18.75);
    dm.Settings.TypeVesy = 0;

    // a failing search: the message, no recording possible
    dm.Session().LogOff();
    msg.Messages.clear();
    truck(QStringLiteral("Д3"));
    q.Prepare();
    ASSERT_EQ(msg.Messages.size(), 1);
    EXPECT_TRUE(msg.Messages[0].startsWith(QStringLiteral("Ошибка связи с сервером! Провеску произвести не удается! \n")));
    EXPECT_FALSE(q.brutto_but->isEnabled());
    EXPECT_FALSE(q.tara_but->isEnabled());
}

TEST_F(Station, ListCommandsAndDialogs)
{
    kvtest::Answering msg;
    Configure(0);
    Start();
    WaitWeight(QStringLiteral("60.02"));
    Tdm &dm = Main->dm();
    TWeighingDb::AddTruckMake(dm.Session(), QStringLiteral("КАМАЗ"), QDate(2000, 1, 1));
    Main->Combo_NomerAuto->setEditText(QStringLiteral("Е5"));
    Main->QuestionF->Prepare();
    Main->QuestionF->brutto_butClick();
    ASSERT_EQ(dm.Rows.size(), 1u);

    // the number box offers open weighings; a known number brings its make
    Main->Combo_NomerAutoDropDown();
    EXPECT_EQ(Main->Combo_NomerAuto->findText(QStringLiteral("Е5")), 0);
    Main->Combo_TypeAutoEnter();
    EXPECT_EQ(Main->Combo_TypeAuto->findText(QStringLiteral("КАМАЗ")), 0);

    // edit: a make not in the list is stored as typed, upper case
    Main->DBGrid1->selectRow(0);
    Main->EditProveskaF->Prepare();
    EXPECT_EQ(Main->EditProveskaF->Edit1->text(), QStringLiteral("Е5"));
    Main->EditProveskaF->ComboBox1->setEditText(QStringLiteral("вольво"));
    ASSERT_TRUE(Main->EditProveskaF->Button1Click());
    EXPECT_EQ(dm.Rows[0].Make, QStringLiteral("ВОЛЬВО"));
    Main->DBGrid1DblClick();
    EXPECT_EQ(Main->Combo_TypeAuto->currentText(), QStringLiteral("ВОЛЬВО"));

    // the period dialog: chosen dates in the status bar, kept for the next showing
    Main->SelectPeriodF->Prepare();
    Main->SelectPeriodF->DateTimePicker1->setDate(QDate(2013, 3, 1));
    Main->SelectPeriodF->DateTimePicker2->setDate(QDate(2013, 3, 5));
    dm.PeriodChoice = 3;
    Main->SelectPeriodF->Button1Click();
    EXPECT_EQ(Main->StatusPanel0->text(), QStringLiteral("Период отображения: С 01.03.2013 по 05.03.2013"));
    Main->OpenList();
    EXPECT_EQ(dm.Rows.size(), 1u); // the open weighing is listed whatever the period
    Main->SelectPeriodF->Prepare();
    EXPECT_EQ(Main->SelectPeriodF->DateTimePicker1->date(), QDate(2013, 3, 1));

    // closed weighings: no edit, re-weigh or delete; drawn in the colour of closed weighings
    wgttest::Exec(dm.Session(), QStringLiteral("update weighbox set link_doc = 1"));
    Main->RadioGroup1Click(0);
    Main->DBGrid1->selectRow(0);
    Main->PopupMenu1Popup();
    EXPECT_FALSE(Main->N10->isEnabled());
    EXPECT_FALSE(Main->N6->isEnabled());
    EXPECT_TRUE(Main->N2->isEnabled());
    EXPECT_FALSE(Main->Model->data(Main->Model->index(0, 0), Qt::BackgroundRole).isValid()); // clWhite: as any row
    dm.Settings.ColorClose = QStringLiteral("clSilver");
    EXPECT_EQ(Main->Model->data(Main->Model->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xC0, 0xC0, 0xC0));
    wgttest::Exec(dm.Session(), QStringLiteral("update weighbox set link_doc = null"));
    Main->OpenList();

    // delete asks first; No keeps the row
    Main->DBGrid1->selectRow(0);
    msg.Answer = false;
    EXPECT_FALSE(Main->N6Click());
    EXPECT_EQ(dm.Rows.size(), 1u);
    msg.Answer = true;
    EXPECT_TRUE(Main->N6Click());
    EXPECT_TRUE(dm.Rows.empty());

    // logging switch
    Main->N9Click();
    EXPECT_TRUE(dm.Log.Enabled());
    EXPECT_EQ(Main->N9->text(), QStringLiteral("Выключить логирование"));
    Main->N9Click();
    EXPECT_FALSE(dm.Log.Enabled());
}

TEST_F(Station, SettingsDialogValidationAndRestart)
{
    kvtest::Answering msg;
    Configure(0);
    Start();
    TSetupF &f = *Main->SetupF;
    Tdm &dm = Main->dm();
    ASSERT_TRUE(f.Prepare());
    EXPECT_EQ(f.Combo_TypePribor->currentText(), dm.Settings.TypePriborName);
    f.Edit_NomerVesy->setText(QStringLiteral("x1"));
    EXPECT_FALSE(f.Button1Click());
    EXPECT_EQ(msg.Messages.last(), QStringLiteral("Номер весов должен быть целым числом"));
    f.Edit_NomerVesy->setText(QStringLiteral("2"));
    f.Edit_NameVesy->setText(QString(51, QLatin1Char('N')));
    EXPECT_FALSE(f.Button1Click());
    EXPECT_EQ(msg.Messages.last(), QStringLiteral("Наименование весов не более 50 символов"));
    // colour only: saved at once, no restart
    f.Edit_NameVesy->setText(QStringLiteral("  ") + QString(50, QLatin1Char('N')));
    f.PickedColor = QColor(0xC0, 0xC0, 0xC0);
    ASSERT_TRUE(f.Button1Click());
    EXPECT_FALSE(dm.ConnectChanged);
    EXPECT_EQ(dm.Settings.ColorClose, QStringLiteral("clSilver"));
    EXPECT_EQ(dm.Settings.NameVesy, QString(50, QLatin1Char('N')));
    EXPECT_EQ(Main->windowTitle(), QString(50, QLatin1Char('N')));
    EXPECT_EQ(dm.Settings.NomerVesy, 2);
    // the port: saved, the running program keeps its own until the restart
    ASSERT_TRUE(f.Prepare());
    f.NomerCom_UpDown->setValue(3);
    f.PortDevice_Edit->setText(QStringLiteral("/dev/ttyUSB0"));
    ASSERT_TRUE(f.Button1Click());
    EXPECT_TRUE(dm.ConnectChanged);
    EXPECT_EQ(dm.Settings.NomerComPort, 1);
    TSettingsDb again(SettingsPath);
    TScaleSettings s;
    ASSERT_EQ(again.Load(s), QString());
    EXPECT_EQ(s.NomerComPort, 3);
    EXPECT_EQ(s.Device(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(s.ColorClose, QStringLiteral("clSilver"));
}

TEST_F(Station, UnsupportedTypeAndMissingPort)
{
    {
        kvtest::Answering msg;
        Configure(8);
        Start();
        EXPECT_TRUE(msg.Messages.contains(QStringLiteral("Для указанного прибора нет модуля обмена данными! Проверьте настройки!")));
        EXPECT_EQ(Main->tabl_ves->text(), QStringLiteral("Нет данных"));
        EXPECT_FALSE(Main->Polling());
        EXPECT_TRUE(Main->dm().Connected()); // the rest of the start-up goes on
        Main.reset();
    }
    {
        kvtest::Answering msg;
        Configure(2, Dir.filePath(QStringLiteral("no-such-tty")));
        Start();
        ASSERT_TRUE(WaitFor([&] { return !msg.Messages.isEmpty(); }));
        EXPECT_TRUE(msg.Messages[0].startsWith(QStringLiteral("Не удалось открыть "))) << msg.Messages[0].toStdString();
        WaitWeight(QStringLiteral("Нет связи с преобразователем"));
        EXPECT_FALSE(Main->Ves_act->isEnabled());
    }
}

TEST_F(Station, BrokenSettingsFile)
{
    kvtest::Answering msg;
    QFile f(SettingsPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    Start();
    ASSERT_EQ(msg.Messages.size(), 1);
    EXPECT_TRUE(msg.Messages[0].startsWith(QStringLiteral("Не удалось считать файл настроек! \n")));
    EXPECT_EQ(Main->StatusPanel0->text(), QStringLiteral("Вход не выполнен"));
    EXPECT_EQ(Main->tabl_ves->text(), QStringLiteral("Нет данных"));
    EXPECT_FALSE(Main->N1->isEnabled());
}

TEST(WeighingSlip, VariablesAndPdf)
{
    TWeighingRow r;
    r.NumDoc = 17;
    r.Truck = QStringLiteral("А123ВС");
    r.Make = QStringLiteral("КАМАЗ");
    r.Gross = 24.5;
    r.GrossAt = QDateTime(QDate(2013, 3, 5), QTime(10, 15, 0));
    r.Tare = 10.25;
    r.TareAt = QDateTime(QDate(2013, 3, 5), QTime(11, 0, 0));
    QString v;
    struct Case {
        const char *name;
        QString want;
    };
    const Case full[] = {{"брутто", QStringLiteral("24.5")},
                         {"тара", QStringLiteral("10.25")},
                         {"нетто", QStringLiteral("14.25")},
                         {"дата отвесной", QStringLiteral("05.03.2013 10:15:00")},
                         {"наименование весов", QStringLiteral("Весы")}};
    for (const Case &c : full) {
        ASSERT_TRUE(SlipValue(QString::fromUtf8(c.name), r, QStringLiteral(" Весы "), &v)) << c.name;
        EXPECT_EQ(v, c.want) << c.name;
    }
    v = QStringLiteral("kept");
    EXPECT_FALSE(SlipValue(QStringLiteral("другое"), r, QString(), &v));
    EXPECT_EQ(v, QStringLiteral("kept"));
    TWeighingRow onlyTare = r;
    onlyTare.Gross = 0;
    onlyTare.GrossAt = QDateTime();
    SlipValue(QStringLiteral("дата отвесной"), onlyTare, QString(), &v);
    EXPECT_EQ(v, QStringLiteral("05.03.2013 11:00:00"));
    SlipValue(QStringLiteral("нетто"), onlyTare, QString(), &v);
    EXPECT_TRUE(v.isEmpty());

    // the PDF read back as text
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("slip.pdf"));
    ASSERT_TRUE(SlipToPdf(pdf, r, QStringLiteral("Весы № 1")));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char *want : {"Отвесная № 17", "Весы № 1", "14.25", "24.5", "10.25", "КАМАЗ", "А123ВС", "Вид лома", "Итого:",
                             "Подпись (весы)", "(мастер ОТК)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
}

TEST(WeighingLogOn, GroupsAndHistory)
{
    EXPECT_EQ(GetServerTypeIndex(QStringLiteral("TEST_VESY1.sqlite")), 1);
    EXPECT_EQ(GetServerTypeIndex(QStringLiteral("vesy1.sqlite")), 0);
    EXPECT_EQ(GetServerTypeIndex(QStringLiteral("/srv/other.sqlite")), 2);
    EXPECT_EQ(GetServerGroup(QStringLiteral("VESY1.sqlite")), QStringLiteral("Доступный"));
    EXPECT_EQ(GetServerGroup(QStringLiteral("TEST_VESY1")), QStringLiteral("Тестовый"));
    EXPECT_EQ(GetServerGroup(QStringLiteral("postgresql://h/db")), QStringLiteral("Все"));
    EXPECT_EQ(GetServerName(QStringLiteral("postgresql://h/vesy2")), QStringLiteral("Весы № 2"));
    EXPECT_EQ(GetServerName(QStringLiteral("x")), QStringLiteral("Неизвестная"));

    TLogOnForm f({QStringLiteral("SCALE@TEST_VESY1.sqlite")});
    f.AliasList->setEditText(QStringLiteral("TEST_VESY1.sqlite"));
    EXPECT_EQ(f.ServerTypeCBox->currentIndex(), 1);
    f.ServerTypeCBox->setCurrentIndex(0);
    f.ServerTypeCBoxChange();
    EXPECT_EQ(f.AliasList->currentText(), QStringLiteral("VESY1.sqlite"));
    f.ServerTypeCBox->setCurrentIndex(1);
    f.ServerTypeCBoxChange();
    EXPECT_EQ(f.AliasList->currentText(), QStringLiteral("TEST_VESY1.sqlite"));
    f.PasswordEdit->setText(QStringLiteral("typed"));
    f.HistoryClick(0);
    EXPECT_EQ(f.UserNameEdit->text(), QStringLiteral("SCALE"));
    EXPECT_TRUE(f.PasswordEdit->text().isEmpty()); // never from the history

    EXPECT_EQ(UserIdArgument({QStringLiteral("x"), QStringLiteral("USERID=SCALE")}), QStringLiteral("SCALE"));
    EXPECT_EQ(UserIdArgument({QStringLiteral("userid=scale")}), QStringLiteral("scale"));
    EXPECT_TRUE(UserIdArgument({QStringLiteral("--user")}).isEmpty());

    QStringList h = AddHistoryEntry({QStringLiteral("a@x"), QStringLiteral("b@y")}, QStringLiteral("B"), QStringLiteral("Y"), 2);
    EXPECT_EQ(h, (QStringList{QStringLiteral("B@Y"), QStringLiteral("a@x")}));
}

TEST(LogOnHistory, MenuEntriesOpenAndCloseSubmenus)
{
    // ">" opens a submenu, a bare ">" closes it, a leading "-" is skipped
    TLogOnForm f({QStringLiteral("-"), QStringLiteral("A@x"), QStringLiteral(">Склад"), QStringLiteral("B@y"),
                  QStringLiteral("C@z"), QStringLiteral(">"), QStringLiteral("D@w")});
    f.HistoryBtn->click();
    const QList<QAction *> top = f.HistoryPopup->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), QStringLiteral("A@x"));
    ASSERT_NE(top[1]->menu(), nullptr);
    EXPECT_EQ(top[1]->text(), QStringLiteral("Склад"));
    EXPECT_EQ(top[2]->text(), QStringLiteral("D@w"));
    const QList<QAction *> sub = top[1]->menu()->actions();
    ASSERT_EQ(sub.size(), 2);
    EXPECT_EQ(sub[1]->text(), QStringLiteral("C@z"));
    sub[1]->trigger();
    EXPECT_EQ(f.UserNameEdit->text(), QStringLiteral("C"));
    EXPECT_EQ(f.AliasList->currentText(), QStringLiteral("z"));
    f.HistoryPopup->close();
}

TEST_F(Station, LogOnDialogAtStartWithoutPassword)
{
    kvtest::Answering msg;
    Configure(0);
    PassFile.clear();
    TStartOptions o;
    o.SettingsPath = SettingsPath;
    o.LogPath = Dir.filePath(QStringLiteral("x.log"));
    o.AskPassword = true;
    Main = std::make_unique<TmainF>(o);
    // the dialog comes: a wrong password first (a new file takes any), then Ctrl+Enter-free OK
    int rounds = 0;
    std::function<void()> answer = [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TLogOnForm *>(w); f && f->isVisible()) {
                ++rounds;
                EXPECT_EQ(f->UserNameEdit->text(), QStringLiteral("scale"));
                f->PasswordEdit->setText(QStringLiteral("first-pass"));
                f->OKBtn->click();
                return;
            }
        QTimer::singleShot(20, answer);
    };
    QTimer::singleShot(0, answer);
    Main->FormShow();
    EXPECT_EQ(rounds, 1);
    EXPECT_TRUE(Main->dm().Connected());
    TSettingsDb s(SettingsPath);
    s.Connect();
    EXPECT_EQ(s.History(), QStringList{QStringLiteral("scale@") + Db});
    s.Disconnect();
}

// The status texts are read whole in the weight label at its font, however small or large the
// window: the label fills its panel and no more, a text too wide for one line wraps at blanks and,
// when still too big, is drawn smaller.
TEST_F(Station, StatusTextsFitTheWeightLabel)
{
    kvtest::Answering msg;
    Configure(0);
    Start();
    Main->StopPolling(); // the weights below are the only ones shown
    QCoreApplication::processEvents(); // the test weights already on their way
    Main->show();
    struct Shown {
        double weight;
        QString text;
        int size;
    };
    const std::vector<Shown> shown = {
        {kNoConnection, QStringLiteral("Нет связи с преобразователем"), 18},
        {kWaitStable, QStringLiteral("Ожидание стабильного веса МИДЛ"), 18},
        {500, QStringLiteral("Превышение допустимого веса"), 18},
        {-5, QStringLiteral("Вес ниже допустимого"), 18},
        {24.5, QStringLiteral("24.50"), 45},
    };
    // the smallest window that shows the weight, the first size, a large one; the window keeps its
    // size whatever it shows (a status does not push it wider)
    Main->ShowWeight(24.5, true);
    Main->resize(1, 1);
    QCoreApplication::processEvents();
    const std::vector<QSize> windows = {Main->size(), QSize(676, 587), QSize(1600, 1000)};
    for (const QSize &size : windows) {
        Main->setFixedSize(size);
        for (const Shown &s : shown) {
            Main->ShowWeight(s.weight, true);
            QCoreApplication::processEvents();
            TWeightLabel *l = Main->tabl_ves;
            ASSERT_EQ(l->text(), s.text);
            // the label lies inside its lowered panel and in its middle, so the text is centred on the panel
            const QRect panel = Main->Panel3->contentsRect();
            const QRect label = l->geometry();
            EXPECT_TRUE(panel.contains(label)) << "label " << label.width() << " wide in a panel of " << panel.width()
                                               << " in " << Main->width() << "x" << Main->height();
            EXPECT_LE(std::abs(label.center().x() - panel.center().x()), 1);
            const QRect room = l->contentsRect();
            const QFont font = l->font();
            // measured as the label draws it
            const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
            const QRect need = QFontMetrics(font).boundingRect(room, flags, s.text);
            EXPECT_LE(need.width(), room.width()) << s.text.toStdString() << " in " << Main->width() << "x" << Main->height();
            EXPECT_LE(need.height(), room.height()) << s.text.toStdString() << " in " << Main->width() << "x" << Main->height();
            EXPECT_LE(font.pointSize(), s.size) << s.text.toStdString();
            EXPECT_EQ(l->PointSize(), s.size);
            // no word is cut: every word fits the label's width by itself
            for (const QString &word : s.text.split(QLatin1Char(' '))) {
                EXPECT_LE(QFontMetrics(font).horizontalAdvance(word), room.width()) << word.toStdString();
            }
        }
    }
    // the weight itself keeps its size where there is room for it
    Main->setFixedSize(676, 587);
    Main->ShowWeight(24.5, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(Main->tabl_ves->font().pointSize(), 45);
}

// The settings dialog shows the colour of closed weighings as a colour, not as its stored name.
TEST_F(Station, SettingsShowTheColourItself)
{
    kvtest::Answering msg;
    Configure(0);
    Start();
    struct Case {
        QString stored;
        QColor colour;
    };
    const std::vector<Case> cases = {{QStringLiteral("clWhite"), QColor(0xFF, 0xFF, 0xFF)},
                                     {QStringLiteral("clSilver"), QColor(0xC0, 0xC0, 0xC0)},
                                     {QStringLiteral("$000080FF"), QColor(0xFF, 0x80, 0x00)}};
    TSetupF &f = *Main->SetupF;
    for (const Case &c : cases) {
        Main->dm().Settings.ColorClose = c.stored;
        ASSERT_TRUE(f.Prepare());
        EXPECT_FALSE(f.ColorBox1->text().contains(QStringLiteral("cl"))) << f.ColorBox1->text().toStdString();
        EXPECT_FALSE(f.ColorBox1->text().contains(QLatin1Char('$'))) << f.ColorBox1->text().toStdString();
        const QImage swatch = f.ColorBox1->icon().pixmap(f.ColorBox1->iconSize()).toImage();
        ASSERT_FALSE(swatch.isNull()) << c.stored.toStdString();
        EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2), c.colour) << c.stored.toStdString();
    }
}

// The recording dialog asks in plain Russian.
TEST_F(Station, RecordingDialogSpellsItsQuestion)
{
    kvtest::Answering msg;
    Configure(0);
    Start();
    bool asked = false;
    for (const QLabel *l : Main->QuestionF->findChildren<QLabel *>()) {
        EXPECT_FALSE(l->text().contains(QStringLiteral("Выберете"))) << l->text().toStdString();
        asked = asked || l->text().trimmed().startsWith(QStringLiteral("Выберите, куда записать провеску"));
    }
    EXPECT_TRUE(asked);
}
