/*
 * Carries what the operator enters in the main window's modal dialogs into Tdm and the two
 * databases behind it. Execute runs Prepare, which loads the controls from Tdm and the current
 * list row, and then blocks in exec(). For recording, Prepare also decides which buttons are
 * enabled and keeps the key of an unfinished weighing; the button handlers turn that key into
 * calls for Record, which saves them in order and reopens the list. A save that throws shows its
 * message and leaves the dialog open, so the operator can try again or cancel.
 */
#include "weighing/Dialogs.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"
#include "weighing/DataModule.h"
#include "weighing/MainForm.h"

#include <QColorDialog>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wgt {


// Works on textChanged, so text set by the program is converted as well as typed text. The edit is
// also the context object of the connection, which therefore ends when the edit is destroyed.
void UpperCaseInput(QLineEdit *e)
{
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString &t) {
        // setText below emits textChanged again and re-enters this lambda; the second pass finds
        // the text already upper case and stops the recursion.
        if (t != t.toUpper()) {
            const int pos = e->cursorPosition();
            e->setText(t.toUpper());
            // setText moves the cursor to the end, so without this a letter typed in the middle of
            // "A123" would throw the operator out of his place.
            e->setCursorPosition(pos);
        }
    });
}

// ---- recording -----------------------------------------------------------------------------------

TQuestionF::TQuestionF(Tdm &dm, TmainF &main) : QDialog(&main), m_dm(dm), m_main(main)
{
    setObjectName(QStringLiteral("QuestionF"));
    setWindowTitle(QStringLiteral("Занесение провески в базу"));
    // CustomizeWindowHint with only the title hint leaves out the close button of the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *v = new QVBoxLayout(this);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *axle = new QFormLayout(Panel2);
    tabl_ves = new TWeightLabel(Panel2);
    tabl_ves->setObjectName(QStringLiteral("tabl_ves"));
    axle->addRow(QStringLiteral("Текущее значение, т"), tabl_ves);
    Label_sumtablves = new QLabel(QStringLiteral("0.00"), Panel2);
    Label_sumtablves->setObjectName(QStringLiteral("Label_sumtablves"));
    axle->addRow(QStringLiteral("Суммарное значение, т"), Label_sumtablves);
    Label_CountOs = new QLabel(QStringLiteral("0"), Panel2);
    Label_CountOs->setObjectName(QStringLiteral("Label_CountOs"));
    axle->addRow(QStringLiteral("Количество осей "), Label_CountOs);
    Button2 = new QPushButton(QStringLiteral("Измерить вес оси"), Panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    axle->addRow(QString(), Button2);
    v->addWidget(Panel2);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *low = new QVBoxLayout(Panel1);
    low->addWidget(new QLabel(QStringLiteral("      Выберите, куда записать провеску,\nа в случае необходимости нажмите \"Отмена\""), Panel1));
    Label_Proveska = new QLabel(Panel1);
    Label_Proveska->setObjectName(QStringLiteral("Label_Proveska"));
    Label_Proveska->hide();
    low->addWidget(Label_Proveska);
    auto *buttons = new QHBoxLayout;
    brutto_but = new QPushButton(QStringLiteral("Брутто"), Panel1);
    brutto_but->setObjectName(QStringLiteral("brutto_but"));
    tara_but = new QPushButton(QStringLiteral("Тара"), Panel1);
    tara_but->setObjectName(QStringLiteral("tara_but"));
    brutto_tara_but = new QPushButton(QStringLiteral("Брутто + Тара"), Panel1);
    brutto_tara_but->setObjectName(QStringLiteral("brutto_tara_but"));
    Button_Cancel = new QPushButton(QStringLiteral("Отмена"), Panel1);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    // The row layout is created without a parent; adding it to the panel's layout below hands over
    // its ownership.
    for (QPushButton *b : {brutto_but, tara_but, brutto_tara_but, Button_Cancel})
        buttons->addWidget(b);
    low->addLayout(buttons);
    v->addWidget(Panel1);

    connect(brutto_but, &QPushButton::clicked, this, [this] { brutto_butClick(); });
    connect(tara_but, &QPushButton::clicked, this, [this] { tara_butClick(); });
    connect(brutto_tara_but, &QPushButton::clicked, this, [this] { brutto_tara_butClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Puts the dialog into its starting state and must run before each showing, since this is the only
// place where the axle sum, the axle count and the key of the open weighing are reset. Re-weighing
// is decided first; otherwise the database is asked whether the truck has an unfinished weighing.
void TQuestionF::Prepare()
{
    m_sum = 0;
    m_count = 0;
    if (m_dm.Settings.TypeVesy == 0) {
        Panel2->hide();
        setFixedHeight(166);
    } else {
        // A stored height below 1 counts as not set and gives 366; a stored 400 is used as it is.
        setFixedHeight(m_dm.Settings.HeightFormVoprWrite < 1 ? 366 : m_dm.Settings.HeightFormVoprWrite);
        Panel2->show();
        Label_sumtablves->setText(QStringLiteral("0.00"));
        Label_CountOs->setText(QStringLiteral("0"));
    }
    // All three recording buttons start disabled and the key null, so each early return below
    // leaves enabled just what its own branch has allowed.
    m_lacksGross = m_lacksTare = false;
    m_id = m_site = QVariant();
    brutto_but->setEnabled(false);
    tara_but->setEnabled(false);
    brutto_tara_but->setEnabled(false);
    brutto_tara_but->setText(QStringLiteral("Брутто + Тара"));
    Label_Proveska->hide();
    const auto stamp = [](const QDateTime &t) { return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); };
    const TWeighingRow *row = m_main.CurrentRow();
    // Re-weighing needs a selected row. With none selected, both mode checks fail and the search
    // by truck number below decides instead.
    if (m_dm.ReweighMode == 1 && row) {
        brutto_but->setEnabled(true);
        Label_Proveska->setText(QStringLiteral("Производится перепровеска брутто автомашины от ") + stamp(row->GrossAt));
        Label_Proveska->show();
        return;
    }
    if (m_dm.ReweighMode == 2 && row) {
        tara_but->setEnabled(true);
        Label_Proveska->setText(QStringLiteral("Производится перепровеска тары автомашины от ") + stamp(row->TareAt));
        Label_Proveska->show();
        return;
    }
    TOpenWeighing open;
    try {
        if (!m_dm.Connected())
            throw kv::Exception(QStringLiteral("Нет соединения с базой данных"));
        // The truck number is taken from the main window without outer spaces, and CountDaySeach
        // is passed as the limit in days for the search.
        open = m_dm.Db().FindOpen(m_main.Combo_NomerAuto->currentText().trimmed(), m_dm.Settings.CountDaySeach);
    } catch (const std::exception &e) {
        kv::Notify(kv::NotifyKind::Error, QStringLiteral("Ошибка связи с сервером! Провеску произвести не удается! \n") +
                                              QString::fromUtf8(e.what()), kError);
        // After a failed search nothing can be recorded: the three recording buttons stay disabled
        // and the operator can only cancel.
        return;
    }
    // With no unfinished weighing either half may come first. The key stays null, so the chosen
    // button starts a new document; the combined button stays disabled because there is nothing to
    // complete.
    if (!open.Found) {
        brutto_but->setEnabled(true);
        tara_but->setEnabled(true);
        return;
    }
    m_id = open.Id;
    m_site = open.Site;
    // The missing half is told from the tare time alone: when it is not valid the tare is lacking,
    // otherwise the gross is taken as lacking. Just one of the two flags is set, and the button of
    // the half already weighed stays disabled.
    if (!open.TareAt.isValid()) {
        m_lacksTare = true;
        tara_but->setEnabled(true);
        brutto_tara_but->setEnabled(true);
        // The caption names the halves in the order brutto_tara_butClick saves them: the one that
        // completes the open document first.
        brutto_tara_but->setText(QStringLiteral("Тара + Брутто"));
        tara_but->setFocus();
        Label_Proveska->setText(QStringLiteral("Машина провешивалась ") + stamp(open.GrossAt));
    } else {
        m_lacksGross = true;
        brutto_but->setEnabled(true);
        brutto_tara_but->setEnabled(true);
        brutto_tara_but->setText(QStringLiteral("Брутто + Тара"));
        brutto_but->setFocus();
        Label_Proveska->setText(QStringLiteral("Машина провешивалась ") + stamp(open.TareAt));
    }
    Label_Proveska->show();
}

int TQuestionF::Execute()
{
    Prepare();
    return exec();
}

double TQuestionF::CurrentWeight() const
{
    return m_dm.Settings.TypeVesy != 0 ? Label_sumtablves->text().toDouble() : m_main.ShownWeight();
}

// Saves the calls in the given order; each holds the kind and then the key as site and id, where a
// null key asks for a new document. The dialog is accepted only when the last call has returned a
// text; after an exception or an empty result it stays open.
void TQuestionF::Record(const std::vector<std::pair<int, std::pair<QVariant, QVariant>>> &calls)
{
    QString result;
    const TWeighingRow *row = m_main.CurrentRow();
    for (const auto &[kind, key] : calls) {
        QString truck = m_main.Combo_NomerAuto->currentText(), make = m_main.Combo_TypeAuto->currentText();
        // A re-weighing belongs to the truck of the selected row, whatever is typed in the main
        // window at that moment.
        if (m_dm.ReweighMode != 0 && row) {
            truck = row->Truck;
            make = row->Make;
        }
        try {
            result = m_dm.SaveWeighing(kind, key.first, key.second, CurrentWeight(), truck, make);
        } catch (const std::exception &e) {
            kv::Notify(kv::NotifyKind::Error, QString::fromUtf8(e.what()), kError);
            return;
        }
        // An empty text means that a zero weight was refused, so the remaining calls are dropped
        // and the message below is shown.
        if (result.isEmpty())
            break;
    }
    if (result.isEmpty()) {
        kv::Notify(kv::NotifyKind::Error, QStringLiteral("Нельзя фиксировать нулевой вес"), kError);
        return;
    }
    // With two calls the list is reopened at the result of the second, which is the newly started
    // document. The slip then takes the current row afresh, and is skipped when there is none.
    m_main.ReopenAt(result);
    if (m_dm.Settings.VisibleDoc == 1)
        if (const TWeighingRow *r = m_main.CurrentRow())
            m_main.ShowSlip(*r);
    // The truck fields are emptied only after a successful save, so a failed attempt keeps what
    // the operator has typed.
    m_main.Combo_NomerAuto->setEditText(QString());
    m_main.Combo_TypeAuto->setEditText(QString());
    accept();
}

// Site comes before id, the order in which Record passes them on to SaveWeighing. No row gives two
// nulls, the key of a new document.
static std::pair<QVariant, QVariant> RowKey(const TWeighingRow *r)
{
    return r ? std::make_pair(QVariant(r->Site), QVariant(r->Id)) : std::make_pair(QVariant(), QVariant());
}

// A re-weighing writes to the selected row. Otherwise the gross completes the open document that
// Prepare found lacking it, or starts a new one when the flag is not set.
void TQuestionF::brutto_butClick()
{
    if (m_dm.ReweighMode == 1)
        Record({{wkGross, RowKey(m_main.CurrentRow())}});
    else
        Record({{wkGross, m_lacksGross ? std::make_pair(m_site, m_id) : std::make_pair(QVariant(), QVariant())}});
}

// Mirror of brutto_butClick for the tare: mode 2 writes to the selected row, and m_lacksTare
// decides between the open document and a new one.
void TQuestionF::tara_butClick()
{
    if (m_dm.ReweighMode == 2)
        Record({{wkTare, RowKey(m_main.CurrentRow())}});
    else
        Record({{wkTare, m_lacksTare ? std::make_pair(m_site, m_id) : std::make_pair(QVariant(), QVariant())}});
}

// One stop on the scales serves two documents. If the open document has only a tare, the gross
// completes it and a tare starts the next; if it has only a gross, the halves change places.
// Prepare enables this button only after finding an open document, so one of the flags is set.
void TQuestionF::brutto_tara_butClick()
{
    const std::pair<QVariant, QVariant> open{m_site, m_id}, none{QVariant(), QVariant()};
    if (m_lacksGross)
        Record({{wkGross, open}, {wkTare, none}});
    else
        Record({{wkTare, open}, {wkGross, none}});
}

// Adds the weight now shown as one more axle. m_sum keeps the full value and only the label is
// rounded, so rounding does not build up from axle to axle. A single axle can't be taken back; the
// sum starts again from 0 with the next Prepare.
void TQuestionF::Button2Click()
{
    m_sum += m_main.ShownWeight();
    ++m_count;
    Label_sumtablves->setText(WeightNumberText(m_sum, m_dm.Settings.Count0Point));
    Label_CountOs->setText(QString::number(m_count));
}

// ---- settings ------------------------------------------------------------------------------------

static QSpinBox *Spin(QWidget *parent, const char *name, int lo, int hi)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The range also limits values set by the program: with a range of 0 to 31, a stored 40 would
    // appear as 31 and be saved as 31 on "Применить".
    s->setRange(lo, hi);
    return s;
}

TSetupF::TSetupF(Tdm &dm, TmainF &main) : QDialog(&main), m_dm(dm), m_main(main)
{
    setObjectName(QStringLiteral("SetupF"));
    setWindowTitle(QStringLiteral("Настройка параметров весов"));
    auto *v = new QVBoxLayout(this);
    auto *scale = new QGroupBox(QStringLiteral("Параметры весов"), this);
    auto *f = new QFormLayout(scale);
    Edit_NomerVesy = new QLineEdit(scale);
    Edit_NomerVesy->setObjectName(QStringLiteral("Edit_NomerVesy"));
    f->addRow(QStringLiteral("Номер весов"), Edit_NomerVesy);
    Combo_TypeVesy = new QComboBox(scale);
    Combo_TypeVesy->setObjectName(QStringLiteral("Combo_TypeVesy"));
    // The position of an item is the stored value: Button1Click saves currentIndex as TypeVesy,
    // and 0 hides the axle panel of the recording dialog. The order of the items must not change;
    // the same holds for Combo_EdIzm and Combo_VisibleDoc.
    Combo_TypeVesy->addItems({QStringLiteral("Платформенные"), QStringLiteral("Поосные")});
    f->addRow(QStringLiteral("Тип весов"), Combo_TypeVesy);
    Edit_NameVesy = new QLineEdit(scale);
    Edit_NameVesy->setObjectName(QStringLiteral("Edit_NameVesy"));
    f->addRow(QStringLiteral("Наименование весов"), Edit_NameVesy);
    PredelUpDown = Spin(scale, "PredelUpDown", 0, 200);
    f->addRow(QStringLiteral("Максимальный предел взвешивания"), PredelUpDown);
    Combo_EdIzm = new QComboBox(scale);
    Combo_EdIzm->setObjectName(QStringLiteral("Combo_EdIzm"));
    Combo_EdIzm->addItems({QStringLiteral("т"), QStringLiteral("кг")});
    f->addRow(QStringLiteral("Единицы измерения прибора"), Combo_EdIzm);
    CountDaySeach_UpDown = Spin(scale, "CountDaySeach_UpDown", 0, 30);
    f->addRow(QStringLiteral("Кол-во дней обработки незавершенных измерений"), CountDaySeach_UpDown);
    Count_0_Point_UpDown = Spin(scale, "Count_0_Point_UpDown", 0, 3);
    f->addRow(QStringLiteral("Кол-во знаков после точки (на приборе)"), Count_0_Point_UpDown);
    Combo_VisibleDoc = new QComboBox(scale);
    Combo_VisibleDoc->setObjectName(QStringLiteral("Combo_VisibleDoc"));
    Combo_VisibleDoc->addItems({QStringLiteral("Нет"), QStringLiteral("Отвесная")});
    f->addRow(QStringLiteral("Отображать документ"), Combo_VisibleDoc);
    ColorBox1 = new QPushButton(scale);
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    ColorBox1->setToolTip(QStringLiteral("Выбрать цвет"));
    f->addRow(QStringLiteral("Цвет оформленных провесок"), ColorBox1);
    v->addWidget(scale);

    auto *link = new QGroupBox(QStringLiteral("Связь с преобразователем"), this);
    auto *g = new QFormLayout(link);
    NomerCom_UpDown = Spin(link, "NomerCom_UpDown", 0, 9);
    g->addRow(QStringLiteral("Укажите номер COM-порта"), NomerCom_UpDown);
    PortDevice_Edit = new QLineEdit(link);
    PortDevice_Edit->setObjectName(QStringLiteral("PortDevice_Edit"));
    PortDevice_Edit->setPlaceholderText(QStringLiteral("/dev/ttyS0, /dev/ttyUSB0 (пусто: по номеру порта)"));
    g->addRow(QStringLiteral("Устройство порта"), PortDevice_Edit);
    Combo_TypePribor = new QComboBox(link);
    Combo_TypePribor->setObjectName(QStringLiteral("Combo_TypePribor"));
    g->addRow(QStringLiteral("Укажите тип преобразователя"), Combo_TypePribor);
    AdrPribor_UpDown = Spin(link, "AdrPribor_UpDown", 0, 31);
    g->addRow(QStringLiteral("Укажите адрес преобразователя"), AdrPribor_UpDown);
    v->addWidget(link);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("Применить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    v->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ColorBox1, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(PickedColor, this, QStringLiteral("Цвет оформленных провесок"));
        // A cancelled colour dialog returns an invalid colour, and the former choice stays. A new
        // colour reaches the settings only through "Применить".
        if (c.isValid()) {
            PickedColor = c;
            ShowColor();
        }
    });
}

// Draws from PickedColor, so callers set that first.
void TSetupF::ShowColor()
{
    // the operator sees the colour itself; its stored name ("clWhite") means nothing to him
    QPixmap swatch(ColorBox1->iconSize().width() * 4, ColorBox1->iconSize().height());
    swatch.fill(PickedColor);
    QPainter p(&swatch);
    p.setPen(palette().color(QPalette::WindowText));
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, so it is
    // reduced by 1 to keep the whole frame inside the pixmap.
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    ColorBox1->setText(QString());
    ColorBox1->setIconSize(swatch.size());
    ColorBox1->setIcon(QIcon(swatch));
}

// Fills the form from the settings in memory; the settings database is asked only for the
// transducer types. The connection opened here stays open while the dialog is shown and is closed
// in done().
bool TSetupF::Prepare()
{
    const TScaleSettings &s = m_dm.Settings;
    try {
        m_dm.SettingsDb.Connect();
        Edit_NomerVesy->setFocus();
        Edit_NomerVesy->setText(QString::number(s.NomerVesy));
        Edit_NameVesy->setText(s.NameVesy);
        PredelUpDown->setValue(int(s.MaxVes));
        // Any value other than 0 is shown as the second unit, and "Применить" then stores it as 1.
        Combo_EdIzm->setCurrentIndex(s.EdIzm != 0 ? 1 : 0);
        CountDaySeach_UpDown->setValue(s.CountDaySeach);
        Count_0_Point_UpDown->setValue(s.Count0Point);
        Combo_VisibleDoc->setCurrentIndex(s.VisibleDoc == 1 ? 1 : 0);
        PickedColor = ColorFromName(s.ColorClose);
        ShowColor();
        Combo_TypeVesy->setCurrentIndex(s.TypeVesy != 0 ? 1 : 0);
        NomerCom_UpDown->setValue(s.NomerComPort);
        PortDevice_Edit->setText(s.PortDevice);
        // Prepare can run more than once on the same dialog; without clearing, the types would be
        // listed twice.
        Combo_TypePribor->clear();
        for (const auto &[code, name] : m_dm.SettingsDb.Types())
            Combo_TypePribor->addItem(name, code);
        // A type name missing from the list gives -1 and leaves nothing selected, so the field
        // reads as empty text in Button1Click.
        Combo_TypePribor->setCurrentIndex(Combo_TypePribor->findText(s.TypePriborName));
        AdrPribor_UpDown->setValue(s.AdressPribor);
    } catch (const std::exception &e) {
        kv::Notify(kv::NotifyKind::Error, QStringLiteral("Не удалось получить список доступных баз данных\n") + QString::fromUtf8(e.what()),
                   kError);
        return false;
    }
    return true;
}

int TSetupF::Execute()
{
    Prepare();
    return exec();
}

// Both accept and reject end here, which makes it the one place to close the settings database,
// whichever way the dialog is left.
void TSetupF::done(int r)
{
    m_dm.SettingsDb.Disconnect();
    QDialog::done(r);
}

// Checks the texts before anything is written, then stores the link and the scale values, and only
// then changes the settings in memory. Returns false with the dialog still open when a check or a
// write fails.
bool TSetupF::Button1Click()
{
    TScaleSettings &s = m_dm.Settings;
    m_dm.ConnectChanged = false;
    const QString number = Edit_NomerVesy->text().trimmed();
    bool isInt = false;
    const int n = number.toInt(&isInt);
    // toInt also fails on empty text, so a cleared field is refused just like "12a".
    if (number != QString::number(s.NomerVesy) && !isInt) {
        kv::Notify(kv::NotifyKind::Error, QStringLiteral("Номер весов должен быть целым числом"), kError);
        return false;
    }
    const QString name = Edit_NameVesy->text().trimmed();
    if (name.size() > 50) {
        kv::Notify(kv::NotifyKind::Error, QStringLiteral("Наименование весов не более 50 символов"), kError);
        return false;
    }
    try {
        m_dm.SettingsDb.Connect();
        const QString typeName = Combo_TypePribor->currentText().trimmed();
        // The link is written only when one of its four values differs from the running ones.
        // Changing the address from 3 to 5 is enough: ConnectChanged is raised and all four values
        // are saved.
        if (NomerCom_UpDown->value() != s.NomerComPort || typeName != s.TypePriborName ||
            AdrPribor_UpDown->value() != s.AdressPribor || PortDevice_Edit->text().trimmed() != s.PortDevice) {
            m_dm.ConnectChanged = true;
            const int code = m_dm.SettingsDb.TypeCode(typeName);
            // A negative code means the name is not among the known types; throwing here keeps
            // SaveConnect from storing it.
            if (code < 0)
                throw kv::Exception(QStringLiteral("Неизвестный тип преобразователя: %1").arg(typeName));
            m_dm.SettingsDb.SaveConnect(NomerCom_UpDown->value(), code, AdrPribor_UpDown->value(), PortDevice_Edit->text());
        }
        // The changes are made on a copy that starts from the current settings, so fields without
        // a control keep their values, and an exception from SaveScale leaves the running settings
        // as they were.
        TScaleSettings next = s;
        next.NomerVesy = isInt ? n : s.NomerVesy;
        next.NameVesy = name;
        next.MaxVes = PredelUpDown->value();
        next.VisibleDoc = Combo_VisibleDoc->currentIndex();
        next.ColorClose = ColorToName(PickedColor);
        next.EdIzm = Combo_EdIzm->currentIndex();
        next.CountDaySeach = CountDaySeach_UpDown->value();
        next.Count0Point = Count_0_Point_UpDown->value();
        next.TypeVesy = Combo_TypeVesy->currentIndex();
        m_dm.SettingsDb.SaveScale(next);
        // the port, type and address of the running program stay until the restart
        next.NomerComPort = s.NomerComPort;
        next.TypePribor = s.TypePribor;
        next.TypePriborName = s.TypePriborName;
        next.AdressPribor = s.AdressPribor;
        next.PortDevice = s.PortDevice;
        s = next;
    } catch (const std::exception &e) {
        kv::Notify(kv::NotifyKind::Error, QString::fromUtf8(e.what()), kError);
        return false;
    }
    // s refers to m_dm.Settings, so the title already gets the new name.
    m_main.setWindowTitle(s.NameVesy);
    m_main.Model->Reload();
    accept();
    return true;
}

// ---- period --------------------------------------------------------------------------------------

TSelectPeriodF::TSelectPeriodF(Tdm &dm, TmainF &main) : QDialog(&main), m_dm(dm), m_main(main)
{
    setObjectName(QStringLiteral("SelectPeriodF"));
    setWindowTitle(QStringLiteral("Выбор периода отображения"));
    // The title bar has no close button, in keeping with the empty reject(): Esc does nothing
    // either, and the operator always confirms a period.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *h = new QHBoxLayout(this);
    h->addWidget(new QLabel(QStringLiteral("С"), this));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    h->addWidget(DateTimePicker1);
    h->addWidget(new QLabel(QStringLiteral("по"), this));
    DateTimePicker2 = new QDateEdit(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setCalendarPopup(true);
    h->addWidget(DateTimePicker2);
    Button1 = new QPushButton(QStringLiteral("Применить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->hide();
    h->addWidget(Button1);
    h->addWidget(Button2);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TSelectPeriodF::Prepare()
{
    DateTimePicker1->setDate(m_dm.PeriodFrom);
    DateTimePicker2->setDate(m_dm.PeriodTo);
}

int TSelectPeriodF::Execute()
{
    Prepare();
    return exec();
}

// The dates must be in m_dm before OpenWeighings is called, as it works from them. They are kept
// only for period choice 3, which this dialog does not set itself, so it has to be in force
// already.
void TSelectPeriodF::Button1Click()
{
    m_dm.PeriodFrom = DateTimePicker1->date();
    m_dm.PeriodTo = DateTimePicker2->date();
    m_main.StatusPanel0->setText(m_dm.OpenWeighings());
    accept();
}

// ---- truck data ----------------------------------------------------------------------------------

TEditProveskaF::TEditProveskaF(Tdm &dm, TmainF &main) : QDialog(&main), m_dm(dm), m_main(main)
{
    setObjectName(QStringLiteral("EditProveskaF"));
    setWindowTitle(QStringLiteral("Изменение данных автомашины"));
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    UpperCaseInput(Edit1);
    f->addRow(QStringLiteral("Номер автомашины"), Edit1);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // A combo box has a line edit only once it is editable, so this must come before
    // UpperCaseInput is given lineEdit().
    ComboBox1->setEditable(true);
    // Without NoInsert, pressing Enter would add the typed make to the drop-down list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    UpperCaseInput(ComboBox1->lineEdit());
    f->addRow(QStringLiteral("Марка автомашины"), ComboBox1);
    v->addLayout(f);
    auto *h = new QHBoxLayout;
    h->addStretch();
    Button1 = new QPushButton(QStringLiteral("Применить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    h->addWidget(Button1);
    h->addWidget(Button2);
    v->addLayout(h);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Loads the makes before the row's values, because adding items to an empty combo box selects the
// first one and would overwrite the make of the truck. A failure to load them only costs the
// suggestions; the fields are still filled and can be edited.
void TEditProveskaF::Prepare()
{
    ComboBox1->clear();
    try {
        ComboBox1->addItems(m_dm.LoadTruckMakes());
    } catch (const std::exception &e) {
        kv::Notify(kv::NotifyKind::Error, QString::fromUtf8(e.what()), kError);
    }
    const TWeighingRow *r = m_main.CurrentRow();
    // Without a current row both fields are empty, and Button1Click then refuses to save.
    Edit1->setText(r ? r->Truck : QString());
    ComboBox1->setEditText(r ? r->Make : QString());
}

int TEditProveskaF::Execute()
{
    Prepare();
    return exec();
}

// Saves to the document of the current row and returns true only when the dialog has closed. After
// an error the typed values stay in the fields for another try.
bool TEditProveskaF::Button1Click()
{
    const TWeighingRow *r = m_main.CurrentRow();
    if (!r)
        return false;
    QString result;
    try {
        result = m_dm.SaveWeighing(wkEdit, r->Site, r->Id, 0, Edit1->text().toUpper(), ComboBox1->currentText().toUpper());
    } catch (const std::exception &e) {
        kv::Notify(kv::NotifyKind::Error, QString::fromUtf8(e.what()), kError);
        return false;
    }
    // The list is reopened at the returned text before closing, so the main window already shows
    // the changed row.
    m_main.ReopenAt(result);
    accept();
    return true;
}

} // namespace wgt
