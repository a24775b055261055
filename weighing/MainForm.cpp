/*
 * Runs the main window of the weighing program: it shows the live weight, lists the weighings and
 * starts weighing, zeroing, editing and deletion. RunBolvanta reads the command line, stores
 * station values given there and opens the window. FormShow then loads the settings, starts the
 * polling thread and logs on to the database, in that order, as the later steps read what the
 * first has loaded. Weights arrive from the thread as queued signals and go through ShowWeight,
 * which also switches the F7 and F2 commands. The list lives in the data module's Rows, which
 * OpenList rereads.
 */
#include "weighing/MainForm.h"

#include <algorithm>

#include "components/LogonDialog.h"
#include "foundation/Versions.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbSession.h"
#include "platform/ui/Forms.h"
#include "weighing/Dialogs.h"
#include "weighing/LogOnForm.h"
#include "weighing/Poller.h"
#include "weighing/SerialPort.h"
#include "weighing/Slip.h"

#include <QCloseEvent>
#include <QCommandLineParser>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cstdio>

namespace wgt {

static const QString kQuestion = QStringLiteral("Подтверждение");
static const QString kNotice = QStringLiteral("Внимание!");

static void Style(QLabel *l, const QColor &bg, const QColor &fg, int size)
{
    l->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; font-size: %3pt; }")
                         .arg(bg.isValid() ? bg.name() : QStringLiteral("transparent"), fg.name())
                         .arg(size));
}

// The data module exists before the body runs, as the grid's model and the dialogs are built on
// it. BuildLayout has to precede BuildMenus, which connects to DBGrid1.
TmainF::TmainF(const TStartOptions &options) : m_opt(options), m_dm(std::make_unique<Tdm>(options.SettingsPath, options.LogPath))
{
    setObjectName(QStringLiteral("mainF"));
    setWindowTitle(QStringLiteral("Bolvanta"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    BuildLayout();
    BuildMenus();
    QuestionF = new TQuestionF(*m_dm, *this);
    SetupF = new TSetupF(*m_dm, *this);
    SelectPeriodF = new TSelectPeriodF(*m_dm, *this);
    EditProveskaF = new TEditProveskaF(*m_dm, *this);
    ShowSlip = [this](const TWeighingRow &row) { PreviewSlip(this, row, m_dm->Settings.NameVesy); };
}

// The thread was given a raw pointer to the port, so it must have ended before the port is
// destroyed.
TmainF::~TmainF()
{
    StopPolling();
    m_port.reset();
}

void TmainF::BuildLayout()
{
    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(185);
    auto *top = new QHBoxLayout(Panel1);

    auto *weightBox = new QVBoxLayout;
    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(2, 2, 2, 2);
    tabl_ves = new TWeightLabel(Panel3);
    tabl_ves->setObjectName(QStringLiteral("tabl_ves"));
    // the label takes the panel's room, whatever its text; the text's size follows the room
    tabl_ves->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    tabl_ves->Show(QString(), GreenColor(), 45);
    p3->addWidget(tabl_ves);
    weightBox->addWidget(Panel3, 1);
    auto *stab = new QHBoxLayout;
    auto *unit = new QLabel(QStringLiteral("Вес, т"), Panel1);
    lab_stabl = new QLabel(QStringLiteral("Стабильно"), Panel1);
    lab_stabl->setObjectName(QStringLiteral("lab_stabl"));
    Style(lab_stabl, QColor(), GreenColor(), 12);
    stab->addWidget(unit);
    stab->addStretch();
    stab->addWidget(lab_stabl);
    weightBox->addLayout(stab);
    top->addLayout(weightBox, 3);

    auto *truck = new QVBoxLayout;
    truck->addWidget(new QLabel(QStringLiteral("Номер автомашины"), Panel1));
    auto *numbers = new TDropDownCombo(Panel1);
    numbers->OnDropDown = [this] { Combo_NomerAutoDropDown(); };
    Combo_NomerAuto = numbers;
    Combo_NomerAuto->setObjectName(QStringLiteral("Combo_NomerAuto"));
    Combo_NomerAuto->setEditable(true);
    Combo_NomerAuto->setInsertPolicy(QComboBox::NoInsert);
    truck->addWidget(Combo_NomerAuto);
    truck->addWidget(new QLabel(QStringLiteral("Марка автомашины"), Panel1));
    Combo_TypeAuto = new QComboBox(Panel1);
    Combo_TypeAuto->setObjectName(QStringLiteral("Combo_TypeAuto"));
    Combo_TypeAuto->setEditable(true);
    Combo_TypeAuto->setInsertPolicy(QComboBox::NoInsert);
    Combo_TypeAuto->setEnabled(false);
    truck->addWidget(Combo_TypeAuto);
    auto *buttons = new QHBoxLayout;
    Button_Null = new QPushButton(QStringLiteral("F2 - Ноль"), Panel1);
    Button_Null->setObjectName(QStringLiteral("Button_Null"));
    Button_Brutto = new QPushButton(QStringLiteral("F7 - Вес"), Panel1);
    Button_Brutto->setObjectName(QStringLiteral("Button_Brutto"));
    buttons->addWidget(Button_Null);
    buttons->addWidget(Button_Brutto);
    truck->addLayout(buttons);
    CheckBox1 = new QCheckBox(QStringLiteral("Брутто/Тара"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Only StartTransducer shows the box, for type 0; its state reaches the polling thread through
    // TestSwitch.
    CheckBox1->hide();
    truck->addWidget(CheckBox1);
    truck->addStretch();
    top->addLayout(truck, 2);

    RadioGroup1 = new QGroupBox(QStringLiteral("Период отображения"), Panel1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *rg = new QVBoxLayout(RadioGroup1);
    RadioButtons = new QButtonGroup(RadioGroup1);
    const char *items[] = {"Текущие сутки", "Последние 3 дня", "Последняя неделя", "Выбранный период"};
    // The ids 0 to 3 are the values of PeriodChoice and the argument of RadioGroup1Click, where 3
    // opens the period dialog.
    for (int i = 0; i < 4; ++i) {
        auto *rb = new QRadioButton(QString::fromUtf8(items[i]), RadioGroup1);
        rg->addWidget(rb);
        RadioButtons->addButton(rb, i);
    }
    RadioButtons->button(0)->setChecked(true);
    top->addWidget(RadioGroup1, 2);
    v->addWidget(Panel1);

    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = new QTableView(Panel2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    Model = new TWeighingModel(*m_dm, DBGrid1);
    DBGrid1->setModel(Model);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    DBGrid1->verticalHeader()->hide();
    // the stored widths suit the old 8-point font: a column is at least as wide as its title, and a
    // date column as a full "dd.MM.yyyy HH:mm:ss", in the font the grid really has
    const int dateWidth = DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 12;
    for (int c = 0; c < 7; ++c) {
        int w = std::max(TWeighingModel::WidthOf(c), DBGrid1->horizontalHeader()->sectionSizeHint(c));
        if (c == 4 || c == 6)
            w = std::max(w, dateWidth);
        DBGrid1->setColumnWidth(c, w);
    }
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    p2->addWidget(DBGrid1);
    v->addWidget(Panel2, 1);
    setCentralWidget(central);

    StatusPanel0 = new QLabel(this);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFixedWidth(400);
    StatusPanel1 = new QLabel(this);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(StatusPanel0);
    statusBar()->addWidget(StatusPanel1, 1);
    resize(676, 537 + 50);

    Ves_act = new QAction(QStringLiteral("F7 - Вес"), this);
    Ves_act->setObjectName(QStringLiteral("Ves_act"));
    Ves_act->setShortcut(Qt::Key_F7);
    Set_Null = new QAction(QStringLiteral("F2 - Ноль"), this);
    Set_Null->setObjectName(QStringLiteral("Set_Null"));
    Set_Null->setShortcut(Qt::Key_F2);
    // The actions are in no menu, so they are added to the window itself; without that the F7 and
    // F2 shortcuts would not work.
    addAction(Ves_act);
    addAction(Set_Null);
    Ves_act->setEnabled(false);
    Set_Null->setEnabled(false);
    // Ties a button to its action: a click triggers the action, and the button takes over the
    // action's enabled state. The other methods therefore switch only the actions. The state is
    // copied once by hand because the changed signal reports later changes only.
    const auto follow = [](QAction *a, QPushButton *b) {
        QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
        QObject::connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        b->setEnabled(a->isEnabled());
    };
    follow(Ves_act, Button_Brutto);
    follow(Set_Null, Button_Null);
    connect(Ves_act, &QAction::triggered, this, [this] { Ves_actExecute(); });
    connect(Set_Null, &QAction::triggered, this, [this] { Set_NullExecute(); });
    connect(RadioButtons, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup1Click(id); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { m_dm->TestSwitch = on; });
    UpperCaseInput(Combo_NomerAuto->lineEdit());
    UpperCaseInput(Combo_TypeAuto->lineEdit());
    // Text with lower-case letters is passed over, so only the upper-case form is looked up:
    // "a123" is ignored, "A123" goes on to the database.
    connect(Combo_NomerAuto, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (t == t.toUpper())
            Combo_NomerAutoChange(t);
    });
    Combo_TypeAuto->installEventFilter(this);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { DBGrid1DblClick(); });
}

void TmainF::BuildMenus()
{
    N1 = menuBar()->addMenu(QStringLiteral("Настройка"));
    N1->setObjectName(QStringLiteral("N1"));
    N3 = N1->addAction(QStringLiteral("Настройка весов"), this, [this] { N3Click(); });
    N3->setObjectName(QStringLiteral("N3"));
    N9 = N1->addAction(QStringLiteral("Включить логирование"), this, [this] { N9Click(); });
    N9->setObjectName(QStringLiteral("N9"));
    N5 = menuBar()->addAction(QStringLiteral("Выход"), this, [this] { close(); });
    N5->setObjectName(QStringLiteral("N5"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N2 = PopupMenu1->addAction(QStringLiteral("Отвесная"), this, [this] { N2Click(); });
    N10 = PopupMenu1->addAction(QStringLiteral("Редактировать"), this, [this] { N10Click(); });
    N4 = PopupMenu1->addMenu(QStringLiteral("Перевесить"));
    N7 = N4->addAction(QStringLiteral("Брутто"), this, [this] { N7Click(); });
    N8 = N4->addAction(QStringLiteral("Тару"), this, [this] { N8Click(); });
    N6 = PopupMenu1->addAction(QStringLiteral("Удалить"), this, [this] { N6Click(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    // A scroll area reports this position in the coordinates of its viewport, so the mapping goes
    // through viewport(); mapping from the grid itself would shift the menu by the header's
    // height. Without a current row no menu opens.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (CurrentRow())
            PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(pos));
    });
}

bool TmainF::eventFilter(QObject *o, QEvent *e)
{
    if (o == Combo_TypeAuto && e->type() == QEvent::FocusIn)
        Combo_TypeAutoEnter();
    return QMainWindow::eventFilter(o, e);
}

// FormShow is queued so that it runs from the event loop with the window already shown, as it can
// open message boxes and the log-on dialog. A second show event may come before the queued call,
// which is why FormShow tests m_started once more.
void TmainF::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!m_started)
        QMetaObject::invokeMethod(this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void TmainF::NoData()
{
    tabl_ves->Show(QStringLiteral("Нет данных"), RedColor(), 20);
    Ves_act->setEnabled(false);
    Set_Null->setEnabled(false);
}

// The settings come first because the transducer and the log-on both read them. If they cannot be
// loaded, the window stays open with the list and the settings menu disabled, and neither polling
// nor log-on begins. A failed log-on, in contrast, leaves the weight display running.
void TmainF::FormShow()
{
    if (m_started)
        return;
    m_started = true;
    kv::TMVersions ver;
    m_dm->Version = ver.Load() ? ver.FileVersion : QStringLiteral("1.0.0.0");
    StatusPanel1->setText(QStringLiteral("Версия ") + m_dm->Version + QStringLiteral("(G)"));
    // Both are reset before the thread starts: no old zero request is carried out, and the log
    // state matches the caption N9 was given in BuildMenus.
    m_dm->ZeroRequested = false;
    m_dm->Log.SetEnabled(false);

    const QString error = m_dm->LoadSettings();
    if (!error.isEmpty()) {
        kv::Notify(kv::NotifyKind::Error, QStringLiteral("Не удалось считать файл настроек! \n") + error, kError);
        StatusPanel0->setText(QStringLiteral("Вход не выполнен"));
        NoData();
        Panel2->setEnabled(false);
        N1->setEnabled(false);
        return;
    }
    setWindowTitle(m_dm->Settings.NameVesy);
    Combo_TypeAuto->setEnabled(true);
    StartTransducer();
    LogOnAtStart();
    RadioGroup1Click(m_dm->PeriodChoice);
}

// Builds the chain from transducer to display: port, polling thread, queued signals. Type 0 gets
// no port, and the thread a null pointer instead. For an unknown type nothing is created and
// m_poll stays empty, which Polling and StopPolling allow for.
void TmainF::StartTransducer()
{
    const int type = m_dm->Settings.TypePribor;
    switch (type) {
    case 0:
        CheckBox1->show();
        break;
    case 1:
        lab_stabl->show();
        Ves_act->setEnabled(true);
        Set_Null->setEnabled(true);
        break;
    case 2:
        Ves_act->setEnabled(true);
        Set_Null->setEnabled(true);
        break;
    case 11:
        lab_stabl->hide();
        break;
    default:
        if (!IsKnownType(type)) {
            kv::Notify(kv::NotifyKind::Warning, QStringLiteral("Для указанного прибора нет модуля обмена данными! Проверьте настройки!"),
                       QString());
            NoData();
            return;
        }
        break;
    }
    const TProtocolSettings ps = m_dm->Protocol();
    TExchangeLog *log = &m_dm->Log;
    if (type != 0)
        m_port = std::make_unique<TTransducerPort>(ps, m_dm->Results, [log](int code, const QByteArray &d) { log->Write(code, d); });
    // The thread gets the addresses of ZeroRequested and TestSwitch, which this window writes
    // while it runs. Both belong to m_dm, which must therefore outlast the thread; the destructor
    // stops the thread first.
    m_poll = std::make_unique<TPollThread>(ps, m_dm->Settings.Device(), m_dm->Results, m_port.get(), &m_dm->ZeroRequested,
                                           &m_dm->TestSwitch);
    // The signals are queued so that the handlers, which touch widgets, run in this window's
    // thread. They are connected before start(), so no early signal is lost.
    connect(m_poll.get(), &TPollThread::WeightReady, this, [this](double w, bool s) {
        if (!m_lineLost) // weights queued before the line hung up are out of date
            ShowWeight(w, s);
    }, Qt::QueuedConnection);
    connect(m_poll.get(), &TPollThread::PortFailed, this, [this](const QString &m) { PortFailed(m); }, Qt::QueuedConnection);
    if (m_port)
        connect(m_port.get(), &TTransducerPort::PortLost, this, [this](const QString &m) { PortLost(m); }, Qt::QueuedConnection);
    m_poll->start();
}

void TmainF::PortFailed(const QString &message)
{
    kv::Notify(kv::NotifyKind::Error, message, kError);
}

void TmainF::PortLost(const QString &message)
{
    // the line stays closed until the program is started again: nothing is left to poll
    m_lineLost = true;
    StopPolling();
    // Called directly, since the WeightReady handler drops everything once m_lineLost is set.
    ShowWeight(kNoConnection, true);
    statusBar()->showMessage(message);
}

bool TmainF::Polling() const { return m_poll && m_poll->isRunning(); }

// Waits without a time limit until the thread has ended, so the window does not respond meanwhile.
// Repeated calls, as from closeEvent and then the destructor, do no harm: m_poll is kept, and
// waiting for a finished thread returns at once.
void TmainF::StopPolling()
{
    if (!m_poll)
        return;
    m_poll->Stop();
    m_poll->wait();
}

// Reading and storing must build the key the same way, or a remembered password would not be found
// at the next start.
static QString KeyringKey(const QString &user, const QString &database)
{
    return QStringLiteral("Bolvanta/") + kv::LogonKeyringKey(user, database);
}

// Tries the log-on without asking first and falls back to the dialog if AskPassword is set. The
// password comes from the file named on the command line or, when that gives nothing, from the
// keyring. Each way out without a session ends in the one error message at the bottom.
void TmainF::LogOnAtStart()
{
    TScaleSettings &s = m_dm->Settings;
    // Has to precede the keyring look-up, whose key contains the user.
    if (!m_opt.User.isEmpty())
        s.NameUser = m_opt.User;
    QString password;
    if (!m_opt.PasswordFile.isEmpty()) {
        QFile f(m_opt.PasswordFile);
        if (f.open(QIODevice::ReadOnly))
            password = QString::fromUtf8(f.readAll()).trimmed();
    }
    if (password.isEmpty() && !s.NameUser.isEmpty())
        password = kv::Keyring::Read(KeyringKey(s.NameUser, s.LogonDatabase));
    QString error;
    if (!s.LogonDatabase.isEmpty() && !s.NameUser.isEmpty() && !password.isEmpty()) {
        try {
            m_dm->LogOn(s.NameUser, password, s.LogonDatabase);
            return;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (m_opt.AskPassword) {
        TLogOnForm::TResult r;
        if (LogonDialog(*m_dm, s.NameUser, s.LogonDatabase, 2, &r)) {
            // The session is already open here. If the settings cannot be written, the log-on
            // still stands and the values are kept in memory below.
            try {
                m_dm->SettingsDb.Connect();
                m_dm->SettingsDb.SaveServer(r.Database, r.User);
                m_dm->SettingsDb.Disconnect();
            } catch (const std::exception &) {
                m_dm->SettingsDb.Disconnect();
            }
            m_dm->Settings.LogonDatabase = r.Database;
            m_dm->Settings.NameUser = r.User;
            if (r.Remember)
                kv::Keyring::Store(KeyringKey(r.User, r.Database), r.Password);
            return;
        }
        if (error.isEmpty())
            error = QStringLiteral("Вход не выполнен");
    } else if (error.isEmpty()) {
        error = QStringLiteral("Пароль базы данных не задан");
    }
    kv::Notify(kv::NotifyKind::Error, QStringLiteral("Не удается установить соединение с Oracle! Проверьте параметры связи \n") + error,
               kError);
}

// A close() from the menu or from N3Click comes through here too and is confirmed. Polling stops
// only after a yes, so a refused close leaves the weight running.
void TmainF::closeEvent(QCloseEvent *e)
{
    if (!kv::Notify(kv::NotifyKind::Question, QStringLiteral("Вы действительно хотите выйти из программы?"), kQuestion)) {
        e->ignore();
        return;
    }
    StopPolling();
    e->accept();
}

// ---- weight display ------------------------------------------------------------------------------

void TmainF::ShowStatusMain(const QString &message)
{
    tabl_ves->Show(message, RedColor(), 18);
    Ves_act->setEnabled(false);
    Set_Null->setEnabled(false);
}

// What to show is decided in ComputeWeightView; this method carries the result over to the
// widgets. Besides readings it takes kNoConnection from PortLost. Whether a truck number is
// entered is part of the input, so a number typed now counts from the next weight on.
void TmainF::ShowWeight(double weight, bool stable)
{
    const TScaleSettings &s = m_dm->Settings;
    const TWeightView v = ComputeWeightView(weight, stable, s.MaxVes, s.Count0Point, !Combo_NomerAuto->currentText().trimmed().isEmpty());
    // Read back from the displayed text, so it equals what the operator sees: "12.34" gives 12.34.
    // Without v.F2 it is 0.
    m_shownWeight = v.F2 ? v.MainText.toDouble() : 0;
    tabl_ves->Show(v.MainText, v.MainColor, v.MainSize);
    Ves_act->setEnabled(v.F7);
    Set_Null->setEnabled(v.F2);
    if (v.ChangeDialog) {
        QuestionF->tabl_ves->Show(v.DialogText, v.DialogColor, v.DialogSize);
        QuestionF->Button2->setEnabled(v.AxleEnabled);
    }
    if (v.ChangeStable) {
        lab_stabl->setText(v.StableText);
        Style(lab_stabl, QColor(), v.StableColor, 12);
    }
    if (v.Beep)
        QApplication::beep();
}

// ---- commands ------------------------------------------------------------------------------------

void TmainF::N3Click()
{
    SetupF->Execute();
    // The port and the thread took their settings once, in StartTransducer, so changed connection
    // values need a restart. The close() still asks in closeEvent, and the operator may go on with
    // the old connection.
    if (m_dm->ConnectChanged) {
        kv::Notify(kv::NotifyKind::Information, QStringLiteral("Для вступления изменений в силу необходим перезапуск программы!"), kNotice);
        close();
    }
}

// The caption names what the next click does, not the present state, so it must change together
// with the log's flag.
void TmainF::N9Click()
{
    if (m_dm->Log.Enabled()) {
        m_dm->Log.SetEnabled(false);
        N9->setText(QStringLiteral("Включить логирование"));
    } else {
        m_dm->Log.SetEnabled(true);
        N9->setText(QStringLiteral("Выключить логирование"));
    }
}

// Mode 0 is an ordinary weighing. It has to be set each time because N7Click and N8Click leave 1
// (gross) or 2 (tare) behind in the data module.
void TmainF::Ves_actExecute()
{
    m_dm->ReweighMode = 0;
    QuestionF->Execute();
}

void TmainF::Set_NullExecute()
{
    // the polling thread sends the zero command of the type in its next cycle
    m_dm->ZeroRequested = true;
}

// Serves clicks as well as FormShow, which passes the stored choice; that is why the button is
// checked here. The setChecked call does not emit idClicked, so the method is not entered a second
// time.
void TmainF::RadioGroup1Click(int item)
{
    m_dm->PeriodChoice = item;
    if (QAbstractButton *b = RadioButtons->button(item))
        b->setChecked(true);
    if (item == 3) {
        SelectPeriodF->Execute();
    } else {
        StatusPanel0->setText(m_dm->OpenWeighings());
    }
    if (m_dm->Connected())
        m_dm->Log.Write(5, m_dm->Db().ListSql().toUtf8());
    OpenList();
}

// Selects the last row after reading: with 5 rows, row 4. If reading fails, the list is emptied
// and the grid reloaded before the message appears, so rows of an earlier period are not taken for
// the current one. Rows and Model have to change together.
void TmainF::OpenList()
{
    try {
        m_dm->ReadList();
    } catch (const std::exception &e) {
        m_dm->Rows.clear();
        Model->Reload();
        kv::Notify(kv::NotifyKind::Error, QString::fromUtf8(e.what()), kError);
        return;
    }
    Model->Reload();
    if (!m_dm->Rows.empty())
        DBGrid1->selectRow(int(m_dm->Rows.size()) - 1);
}

// Row numbers may shift when the list is reread, so the weighing is found again by its StrId. If
// it is no longer there, the last row is selected; in an empty list "at" stays -1 and nothing is
// selected.
void TmainF::ReopenAt(const QString &strId)
{
    OpenList();
    int at = int(m_dm->Rows.size()) - 1;
    for (int i = 0; i < int(m_dm->Rows.size()); ++i)
        if (m_dm->Rows[size_t(i)].StrId == strId) {
            at = i;
            break;
        }
    if (at >= 0)
        DBGrid1->selectRow(at);
}

// Gives -1 when there is no current cell or its row lies beyond Rows, so that CurrentRow does not
// index outside the list.
int TmainF::CurrentRowIndex() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() && i.row() < int(m_dm->Rows.size()) ? i.row() : -1;
}

// The pointer leads into Rows and is good only until the list is read again; use it before
// OpenList, not after.
const TWeighingRow *TmainF::CurrentRow() const
{
    const int i = CurrentRowIndex();
    return i >= 0 ? &m_dm->Rows[size_t(i)] : nullptr;
}

void TmainF::Combo_NomerAutoDropDown()
{
    if (!m_dm->Connected())
        return;
    try {
        const QStringList numbers = m_dm->Db().OpenTruckNumbers(m_dm->Settings.CountDaySeach);
        const QString text = Combo_NomerAuto->currentText();
        // Without the blocker, clearing and refilling would emit editTextChanged and start
        // look-ups through Combo_NomerAutoChange. The typed text is put back because clear() wipes
        // it.
        QSignalBlocker b(Combo_NomerAuto);
        Combo_NomerAuto->clear();
        Combo_NomerAuto->addItems(numbers);
        Combo_NomerAuto->setEditText(text);
    } catch (const std::exception &) {
        // the box keeps what it had
    }
}

// Fills in the make the database finds for the typed number. An empty answer leaves the make field
// as it is, and a failed query is passed over without a message, since this runs while the
// operator types.
void TmainF::Combo_NomerAutoChange(const QString &text)
{
    if (!m_dm->Connected() || text.trimmed().isEmpty())
        return;
    try {
        const QString make = m_dm->Db().OpenTruckMake(text.trimmed(), m_dm->Settings.CountDaySeach);
        if (!make.isEmpty())
            Combo_TypeAuto->setEditText(make);
    } catch (const std::exception &) {
    }
}

void TmainF::Combo_TypeAutoEnter()
{
    try {
        const QString text = Combo_TypeAuto->currentText();
        QSignalBlocker b(Combo_TypeAuto);
        Combo_TypeAuto->clear();
        Combo_TypeAuto->addItems(m_dm->LoadTruckMakes());
        Combo_TypeAuto->setEditText(text);
    } catch (const std::exception &) {
    }
}

void TmainF::DBGrid1DblClick()
{
    const TWeighingRow *r = CurrentRow();
    if (!r)
        return;
    // The number has to go first: setting it can start Combo_NomerAutoChange, which may fill in a
    // make of its own. The row's make, set second, then prevails.
    Combo_NomerAuto->setEditText(r->Truck.trimmed());
    Combo_TypeAuto->setEditText(r->Make.trimmed());
}

// A closed weighing offers only its slip. Reweighing needs a weight to replace: an open row with
// gross 24.5 and tare 0 enables N7 and disables N8. Without a row, open is false and r is not
// followed.
void TmainF::PopupMenu1Popup()
{
    const TWeighingRow *r = CurrentRow();
    const bool open = r && !r->Closed;
    N10->setEnabled(open);
    N4->setEnabled(open);
    N6->setEnabled(open);
    N7->setEnabled(open && r->Gross > 0);
    N8->setEnabled(open && r->Tare > 0);
    N2->setEnabled(true);
}

void TmainF::N2Click()
{
    if (const TWeighingRow *r = CurrentRow())
        ShowSlip(*r);
}

void TmainF::N10Click()
{
    if (CurrentRow())
        EditProveskaF->Execute();
}

void TmainF::N7Click()
{
    if (!CurrentRow())
        return;
    m_dm->ReweighMode = 1;
    QuestionF->Execute();
}

void TmainF::N8Click()
{
    if (!CurrentRow())
        return;
    m_dm->ReweighMode = 2;
    QuestionF->Execute();
}

// True only if the weighing was deleted; a refusal, no current row and a database error give
// false. Here r is read for the last time before OpenList, which replaces the rows it points into.
bool TmainF::N6Click()
{
    const TWeighingRow *r = CurrentRow();
    if (!r || !kv::Notify(kv::NotifyKind::Question, QStringLiteral("Вы действительно хотите удалить провеску?"), kQuestion))
        return false;
    try {
        m_dm->SaveWeighing(wkDelete, r->Site, r->Id, 0, QString(), QString());
    } catch (const std::exception &e) {
        kv::Notify(kv::NotifyKind::Error, QString::fromUtf8(e.what()), kError);
        return false;
    }
    OpenList();
    return true;
}

// ---- the program ---------------------------------------------------------------------------------

void AddBolvantaOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Bolvanta: весовая. Аргумент UserId=ИМЯ: вход под этим пользователем."));
    parser.addHelpOption();
    // RunBolvanta repeats these names as strings, and the two must agree. UserId=NAME is not an
    // option but a positional argument, read by UserIdArgument.
    parser.addOptions({
        {QStringLiteral("settings"), QStringLiteral("Файл настроек"), QStringLiteral("file")},
        {QStringLiteral("log"), QStringLiteral("Файл журнала обмена"), QStringLiteral("file")},
        {QStringLiteral("password-file"), QStringLiteral("Файл с паролем базы данных (0600)"), QStringLiteral("file")},
        {QStringLiteral("database"), QStringLiteral("Записать в настройки базу данных"), QStringLiteral("db")},
        {QStringLiteral("user"), QStringLiteral("Записать в настройки пользователя"), QStringLiteral("name")},
        {QStringLiteral("port-device"), QStringLiteral("Записать в настройки устройство порта"), QStringLiteral("path")},
        {QStringLiteral("device-type"), QStringLiteral("Записать в настройки тип преобразователя"), QStringLiteral("code")},
    });
}

// Returns the event loop's exit code, or 2 if the station values from the command line could not
// be stored; no window opens then.
int RunBolvanta(QApplication &app)
{
    app.setApplicationName(QStringLiteral("Bolvanta"));
    QCommandLineParser parser;
    AddBolvantaOptions(parser);
    const QString settings = QStringLiteral("settings"), logFile = QStringLiteral("log"), passFile = QStringLiteral("password-file"),
                  database = QStringLiteral("database"), user = QStringLiteral("user"), device = QStringLiteral("port-device"),
                  type = QStringLiteral("device-type");
    parser.process(app);
    kv::InstallMessageBoxNotifier();
    TStartOptions opt;
    opt.SettingsPath = parser.value(settings);
    opt.LogPath = parser.value(logFile);
    opt.PasswordFile = parser.value(passFile);
    opt.User = UserIdArgument(parser.positionalArguments());
    if (parser.isSet(database) || parser.isSet(user) || parser.isSet(device) || parser.isSet(type)) {
        // a station set up from the command line: the values go into its settings file
        TSettingsDb s(opt.SettingsPath);
        TScaleSettings cur;
        // The stored values are loaded first because SaveServer and SaveConnect take full sets:
        // what the command line does not give is passed on as it was. With only "user" given,
        // LogonDatabase keeps its value.
        QString error = s.Load(cur);
        try {
            if (!error.isEmpty())
                throw kv::Exception(error);
            s.Connect();
            if (parser.isSet(database) || parser.isSet(user))
                s.SaveServer(parser.isSet(database) ? parser.value(database) : cur.LogonDatabase,
                             parser.isSet(user) ? parser.value(user) : cur.NameUser);
            if (parser.isSet(device) || parser.isSet(type)) {
                // Stays true when no type is given; a text such as "12x" makes toInt clear it and
                // ends in the error. The stored type is checked as well.
                bool ok = true;
                const int code = parser.isSet(type) ? parser.value(type).toInt(&ok) : cur.TypePribor;
                if (!ok || !IsKnownType(code))
                    throw kv::Exception(QStringLiteral("Неизвестный тип преобразователя: %1").arg(parser.value(type)));
                s.SaveConnect(cur.NomerComPort, code, cur.AdressPribor, parser.isSet(device) ? parser.value(device) : cur.PortDevice);
            }
            s.Disconnect();
        } catch (const std::exception &e) {
            s.Disconnect();
            fprintf(stderr, "bolvanta: %s\n", e.what());
            return 2;
        }
    }
    TmainF w(opt);
    w.setFixedSize(w.size());
    // The centre of the free area minus the centre of the window gives its top left corner: 1920
    // by 1040 free and a window of 676 by 587 give 959 - 337 = 622 and 519 - 293 = 226.
    if (QScreen *s = app.primaryScreen())
        w.move(s->availableGeometry().center() - w.rect().center());
    w.show();
    return app.exec();
}

} // namespace wgt
