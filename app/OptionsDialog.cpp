/*
 * Builds the options dialog in code and fits it to the font in use. The constructor creates the
 * controls at design coordinates, then FitToFont measures them, picks one common box width and
 * places everything from top to bottom; a font change runs that step again. The helpers at the top
 * describe a layout as rows of cells and break a row that is too long. The getters and setters
 * translate between the state of the controls and plain values, so the dialog itself stores no
 * settings.
 */
#include "app/OptionsDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

namespace kv {

// Rows of controls laid out in the font in use: captions as wide as their text, inputs at least as
// wide as they need, a cell (a caption with its input) moving to a new line when the row is full.
namespace {
using OptionsCell = QList<QWidget *>;
using OptionsRow = QList<OptionsCell>;

// A widget that belongs to a TControl is moved through SetBounds; the spin boxes and the combo box
// are created as plain Qt widgets, so setGeometry serves where FromWidget finds no control.
void SetOptionsGeometry(QWidget *w, const QRect &r)
{
    if (TControl *c = TControl::FromWidget(w))
        c->SetBounds(r.left(), r.top(), r.width(), r.height());
    else
        w->setGeometry(r);
}

bool IsOptionsCaption(const QWidget *w)
{
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w);
}

// For inputs the current width is a floor, so a designed width survives. Captions use their
// minimum width instead, which lets them shrink again with a smaller font and still obey
// OptionsSameWidth.
QSize OptionsWidgetSize(QWidget *w)
{
    const QSize hint = w->sizeHint(), minHint = w->minimumSizeHint();
    // a list or a spin box shows its longest entry; an edit keeps its designed width
    const int width = IsOptionsCaption(w) ? std::max(hint.width(), w->minimumWidth())
                      : qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
                          ? std::max(w->width(), hint.width())
                          : std::max(w->width(), minHint.width());
    return QSize(width, std::max(w->height(), hint.height()));
}

constexpr int kOptionsGap = 6, kOptionsCellGap = 14, kOptionsLineGap = 4;

// The gap goes only between widgets: a caption of 90 and an input of 250 give 90 + 6 + 250 = 346.
int OptionsCellWidth(const OptionsCell &cell)
{
    int width = 0;
    for (QWidget *w : cell)
        width += (width ? kOptionsGap : 0) + OptionsWidgetSize(w).width();
    return width;
}

// Lays the rows out from (left, top) within width; returns the bottom and the widest line's right edge.
std::pair<int, int> FlowOptionsRows(const QList<OptionsRow> &rows, int left, int top, int width)
{
    int y = top, right = left;
    for (const OptionsRow &row : rows) {
        // Starts with one empty line, because lines.last() needs an element to work on.
        QList<QList<const OptionsCell *>> lines{{}};
        int x = left;
        for (const OptionsCell &cell : row) {
            const int w = OptionsCellWidth(cell);
            // A cell wider than the whole width stays on the line it starts, so no empty line
            // appears before it. With left 10 and width 724 the limit is 734: a cell of 240 at x =
            // 500 would end at 740 and wraps.
            if (!lines.last().isEmpty() && x + w > left + width) {
                lines.append(QList<const OptionsCell *>());
                x = left;
            }
            // Points into rows, which stays unchanged until the placing below is done.
            lines.last().append(&cell);
            x += w + kOptionsCellGap;
        }
        for (const auto &line : lines) {
            // The line's height must be known before its first widget is placed, since lower
            // widgets are centred on it: in a line of 28 a label of 18 is moved down by 5.
            int height = 0;
            for (const OptionsCell *cell : line)
                for (QWidget *w : *cell)
                    height = std::max(height, OptionsWidgetSize(w).height());
            x = left;
            for (const OptionsCell *cell : line) {
                for (QWidget *w : *cell) {
                    const QSize size = OptionsWidgetSize(w);
                    SetOptionsGeometry(w, QRect(QPoint(x, y + (height - size.height()) / 2), size));
                    x += size.width() + kOptionsGap;
                }
                // x already includes the gap after the last widget, so it is taken off here and
                // exchanged for the cell gap below. A cell of 346 from 10 leaves x at 362, its
                // right edge is 356 and the next cell starts at 370, the same position the
                // wrapping loop assumed.
                right = std::max(right, x - kOptionsGap);
                x += kOptionsCellGap - kOptionsGap;
            }
            y += height + kOptionsLineGap;
        }
    }
    return {y - kOptionsLineGap, right};
}

// The first line of a group box goes under its title.
int OptionsBoxTop(TControl *box)
{
    // The box may not have been shown yet, and its style has to be applied before its contents
    // rectangle is read.
    box->Widget()->ensurePolished();
    return std::max(15, box->Widget()->contentsRect().top() + 4);
}

// Captions of one column take the widest one's width, so the inputs after them line up.
void OptionsSameWidth(const QList<QWidget *> &captions)
{
    // Reads the size hints and not the minimum widths left by an earlier pass, so the column can
    // become narrower again. Hints of 50 and 95 give both captions 95.
    int width = 0;
    for (QWidget *w : captions)
        width = std::max(width, w->sizeHint().width());
    for (QWidget *w : captions)
        w->setMinimumWidth(width);
}
} // namespace

// A negative width keeps the control's own width, and the height is always its own. Returning the
// control lets creation, placing and assignment stand in one statement.
template <class T> static T *Place(T *c, const char *name, TWinControl *parent, int left, int top, int width = -1)
{
    SetupControl(c, QString::fromLatin1(name), parent, alNone);
    c->SetBounds(left, top, width < 0 ? c->Width() : width, c->Height());
    return c;
}

// The coordinates here are starting values: FitToFont replaces the positions, while the widths of
// the edits and the heights of the controls inside the boxes remain as lower limits.
TOptionsDialog::TOptionsDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("OptionsDialog"));
    SetCaption(QStringLiteral("Настройки"));
    SetWidth(770);
    SetHeight(400);
    SetBorderIcons(TBorderIcons());
    OKButton->SetCaption(QStringLiteral("Сохранить"));

    InetParamsBox = Place(new TGroupBox(this), "InetParamsBox", this, 10, 10, Width() - 26);
    InetParamsBox->SetHeight(144);
    InetParamsBox->SetCaption(QStringLiteral("Настройки подключения к Интернету"));
    RadioButton1 = Place(new TRadioButton(this), "RadioButton1", InetParamsBox, 10, 15, 350);
    RadioButton1->SetCaption(QStringLiteral("Без прокси"));
    RadioButton2 = Place(new TRadioButton(this), "RadioButton2", InetParamsBox, 10, 35, 350);
    RadioButton2->SetCaption(QStringLiteral("Ручная настройка сервиса прокси:"));
    ProxyHTTP = Place(new TProxyGroupBox(this), "ProxyHTTP", InetParamsBox, 30, 57);
    ProxyHTTP->SetCaption(QStringLiteral("HTTP прокси:"));
    AutoCheckVersion = Place(new TCheckBox(this), "AutoCheckVersion", InetParamsBox, 10, 110, 350);
    AutoCheckVersion->SetCaption(QStringLiteral("Проверять наличие обновлений"));
    AutoSendMessage = Place(new TCheckBox(this), "AutoSendMessage", InetParamsBox, 250, 110, 350);
    AutoSendMessage->SetCaption(QStringLiteral("Автоматически отправлять сообщения об ошибках"));
    RadioButton1->OnClick = [this](QObject *) { ProxyChoice(RadioButton1); };
    RadioButton2->OnClick = [this](QObject *) { ProxyChoice(RadioButton2); };

    ListParamsBox = Place(new TGroupBox(this), "ListParamsBox", this, 10, 160, Width() - 26);
    ListParamsBox->SetHeight(45);
    ListParamsBox->SetCaption(QStringLiteral("Настройки отображения задач"));
    TreeButton = Place(new TRadioButton(this), "TreeButton", ListParamsBox, 10, 17, 120);
    TreeButton->SetCaption(QStringLiteral("В виде дерева"));
    ListButton = Place(new TRadioButton(this), "ListButton", ListParamsBox, 130, 17, 120);
    ListButton->SetCaption(QStringLiteral("Списком"));
    CountActive = Place(new TLabel(this), "CountActive", ListParamsBox, 220, 19, 150);
    CountActive->SetCaption(QStringLiteral("Количество активных задач"));
    CountActiveTaskEdit = new QSpinBox(ListParamsBox);
    CountActiveTaskEdit->setObjectName(QStringLiteral("CountActiveTaskEdit"));
    CountActiveTaskEdit->setGeometry(370, 17, 40, 21);
    CountActiveTaskEdit->setFrame(false);
    CountActiveTaskEdit->setRange(1, 999);
    CountActiveTaskEdit->setValue(5);
    // changed through the up-down buttons only
    CountActiveTaskEdit->findChild<QLineEdit *>()->installEventFilter(this);
    CheckRefreshActiveTask = Place(new TCheckBox(this), "CheckRefreshActiveTask", ListParamsBox, 440, 17, 250);
    CheckRefreshActiveTask->SetCaption(QStringLiteral("Обновление задачи при повторной активации"));
    CheckRefreshActiveTask->SetHint(QStringLiteral(
        "Будут обновляться те задачи, у которых в главной форме прописано событие etRefresh для обновления данных"));
    CheckRefreshActiveTask->SetShowHint(true);

    CheckBigButton = Place(new TCheckBox(this), "CheckBigButton", this, 10, 215, 180);
    CheckBigButton->SetCaption(QStringLiteral("Большие кнопки управления"));

    // the server of mail sent without the mail program's window; its password goes to the keyring
    MailBox = Place(new TGroupBox(this), "MailBox", this, 10, 240, Width() - 26);
    MailBox->SetHeight(75);
    MailBox->SetCaption(QStringLiteral("Почтовый сервер (SMTP)"));
    // These labels get no member. FitToFont looks them up by the names given here, so a name
    // changed here has to be changed there too.
    auto label = [this](const char *name, const QString &text, int left, int top) {
        Place(new TLabel(this), name, MailBox, left, top, 90)->SetCaption(text);
    };
    label("MailServerLabel", QStringLiteral("Сервер:"), 10, 20);
    MailServer = Place(new TEdit(this), "MailServer", MailBox, 100, 17, 250);
    label("MailPortLabel", QStringLiteral("Порт:"), 370, 20);
    MailPort = new QSpinBox(MailBox);
    MailPort->setObjectName(QStringLiteral("MailPort"));
    MailPort->setGeometry(420, 17, 70, 21);
    MailPort->setRange(1, 65535);
    MailPort->setValue(25);
    label("MailSecurityLabel", QStringLiteral("Защита:"), 510, 20);
    MailSecurity = new QComboBox(MailBox);
    MailSecurity->setObjectName(QStringLiteral("MailSecurity"));
    MailSecurity->setGeometry(570, 17, 170, 21);
    // The item index is converted straight to and from TMailSecurity, so the order of the items
    // must match the enumeration.
    MailSecurity->addItems({QStringLiteral("STARTTLS, если есть"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")});
    label("MailUserLabel", QStringLiteral("Пользователь:"), 10, 47);
    MailUser = Place(new TEdit(this), "MailUser", MailBox, 100, 44, 250);
    label("MailPasswordLabel", QStringLiteral("Пароль:"), 370, 47);
    MailPassword = Place(new TEdit(this), "MailPassword", MailBox, 420, 44, 250);
    MailPassword->SetPasswordChar(QLatin1Char('*'));
    for (TEdit *e : {MailServer, MailUser, MailPassword})
        e->SetText(QString());
    // sized here, before the dialog first shows, so it is placed with its final size
    m_built = true;
    FitToFont();
    SetActiveControl(InetParamsBox);
}

// Works in three stages: describe the rows, measure them to choose the box width, then place them
// with y carrying the bottom of one box to the next. It dereferences the controls without checks,
// so they must all exist.
void TOptionsDialog::FitToFont()
{
    Widget()->ensurePolished();
    const auto widget = [](TControl *c) { return c->Widget(); };
    const auto mailChild = [this](const char *name) {
        return MailBox->Widget()->findChild<QWidget *>(QLatin1String(name));
    };
    const QList<OptionsRow> proxyRows{
        {{widget(ProxyHTTP->ServerLabel), widget(ProxyHTTP->ProxyServer)},
         {widget(ProxyHTTP->PortLabel), widget(ProxyHTTP->ProxyPort)},
         {widget(ProxyHTTP->UsernameLabel), widget(ProxyHTTP->ProxyUser)},
         {widget(ProxyHTTP->PassLabel), widget(ProxyHTTP->ProxyPass)}}};
    // Must come before the measuring, because OptionsWidgetSize takes these minimum widths into
    // account.
    OptionsSameWidth({mailChild("MailServerLabel"), mailChild("MailUserLabel")});
    OptionsSameWidth({mailChild("MailPortLabel"), mailChild("MailPasswordLabel")});
    const QList<OptionsRow> inetRows{{{widget(RadioButton1)}}, {{widget(RadioButton2)}}, {{widget(ProxyHTTP)}},
                                     {{widget(AutoCheckVersion)}, {widget(AutoSendMessage)}}};
    const QList<OptionsRow> listRows{{{widget(TreeButton)}, {widget(ListButton)},
                                      {widget(CountActive), CountActiveTaskEdit},
                                      {widget(CheckRefreshActiveTask)}}};
    const QList<OptionsRow> mailRows{
        {{mailChild("MailServerLabel"), widget(MailServer)}, {mailChild("MailPortLabel"), MailPort},
         {mailChild("MailSecurityLabel"), MailSecurity}},
        {{mailChild("MailUserLabel"), widget(MailUser)}, {mailChild("MailPasswordLabel"), widget(MailPassword)}}};

    // The boxes are as wide as designed, or as their longest row when that is wider, but not wider than
    // the screen: there a full row goes on in a new line. The proxy's rows stand indented in their box.
    constexpr int designedBox = 744, proxyIndent = 30 + 20;
    int rowsWidth = 0, widestCell = 0;
    // Finds the width of the longest unwrapped row and of the widest single cell, which cannot be
    // split. The width starts at minus one gap to cancel the surplus one: cells of 100 and 200
    // give -14 + 114 + 214 = 314.
    const auto measure = [&](const QList<OptionsRow> &rows, int indent) {
        for (const OptionsRow &row : rows) {
            int width = -kOptionsCellGap;
            for (const OptionsCell &cell : row) {
                // The proxy box gets its width from the box width chosen below, so counting it
                // here would feed an old result back in. Its contents are counted through
                // proxyRows.
                const int w = cell.size() == 1 && cell[0] == widget(ProxyHTTP) ? 0 : OptionsCellWidth(cell);
                width += w + kOptionsCellGap;
                widestCell = std::max(widestCell, w + indent);
            }
            rowsWidth = std::max(rowsWidth, width + indent);
        }
    };
    measure(proxyRows, proxyIndent);
    measure(inetRows, 0);
    measure(listRows, 0);
    measure(mailRows, 0);
    measure({{{widget(CheckBigButton)}}}, 0);
    QScreen *screen = Widget()->screen() ? Widget()->screen() : QGuiApplication::primaryScreen();
    const int screenBox = screen ? screen->availableGeometry().width() - 20 - 26 : designedBox;
    // The widest cell outranks the screen limit, as wrapping cannot make it narrower. With
    // rowsWidth 900 and widestCell 400, a screen 1366 wide gives a box of 920; one 800 wide gives
    // 754, and the long rows wrap.
    const int boxWidth = std::max(widestCell + 20, std::min(std::max(designedBox, rowsWidth + 20), screenBox));
    const int inner = boxWidth - 20;

    // The proxy box is filled first, because the Internet box needs its final height. For a box of
    // 744, inner is 724 and the proxy box 704 wide, which from 30 ends at 734 and leaves a margin
    // of 10.
    const int proxyBottom = FlowOptionsRows(proxyRows, 10, OptionsBoxTop(ProxyHTTP), inner - proxyIndent).first;
    ProxyHTTP->SetBounds(ProxyHTTP->Left(), ProxyHTTP->Top(), inner - 20, proxyBottom + 6);
    int y = 10;
    // Sets the width, flows the rows, then derives the height from their bottom. It advances y, so
    // the order of the calls is the order on the screen.
    const auto box = [&](TGroupBox *b, const QList<OptionsRow> &rows) {
        b->SetBounds(10, y, boxWidth, b->Height());
        const int bottom = FlowOptionsRows(rows, 10, OptionsBoxTop(b), inner).first;
        b->SetHeight(bottom + 8);
        y += b->Height() + 6;
    };
    box(InetParamsBox, inetRows);
    // Must follow the flow, which has just put this box at 10 like the start of any other row.
    ProxyHTTP->SetLeft(30); // under its radio button
    box(ListParamsBox, listRows);
    y = FlowOptionsRows({{{widget(CheckBigButton)}}}, 10, y + 4, inner).first + 6;
    box(MailBox, mailRows);

    // OK and Cancel as wide as their captions, the panel as high as they are
    int buttonWidth = 80, buttonHeight = 24;
    for (TButton *b : {OKButton, CancelButton}) {
        buttonWidth = std::max(buttonWidth, b->Widget()->sizeHint().width());
        buttonHeight = std::max(buttonHeight, b->Widget()->sizeHint().height());
    }
    // Both buttons get the same size, that of the larger need, so they stay a matching pair.
    for (TButton *b : {OKButton, CancelButton})
        b->SetBounds(b->Left(), b->Top(), buttonWidth, buttonHeight);
    BPanel->SetHeight(std::max(36, buttonHeight + 12));
    SetClientWidth(boxWidth + 26);
    SetClientHeight(y + 4 + BPanel->Height());
    // Runs last, when the button sizes, the panel height and the client size are final.
    AlignButtons();
}

void TOptionsDialog::FontChanged()
{
    TMDialog::FontChanged();
    // Before the constructor has set m_built, control pointers may still be null and FitToFont
    // would dereference them.
    if (!m_built)
        return;
    FitToFont();
    // a dialog on the screen already is placed again with its new size
    if (Widget()->isVisible())
        PlaceOnScreen();
}

// Swallows key presses that carry printable text, digits included; keys without such text, like
// the arrows or Tab, go on to the base class. obj is not tested, so this holds for whatever object
// the filter is installed on.
bool TOptionsDialog::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(ev);
        if (!ke->text().isEmpty() && ke->text().at(0).isPrint())
            return true;
    }
    return TMDialog::eventFilter(obj, ev);
}

void TOptionsDialog::ProxyChoice(TRadioButton *clicked)
{
    ProxyHTTP->SetEnabled(clicked == RadioButton2);
}

int TOptionsDialog::GetProxyType() const { return RadioButton2->Checked() ? 1 : 0; }

// A type other than 0 or 1 leaves the present choice as it is. ProxyChoice is called directly, so
// the proxy fields follow the choice without relying on a click.
void TOptionsDialog::SetProxyType(int type)
{
    TRadioButton *b = type == 0 ? RadioButton1 : type == 1 ? RadioButton2 : nullptr;
    if (!b)
        return;
    b->SetChecked(true);
    ProxyChoice(b);
}

// Host and user lose surrounding spaces, but the password is taken exactly as typed, since spaces
// can belong to it.
TMailServer TOptionsDialog::GetMailServer() const
{
    TMailServer m;
    m.Host = MailServer->Text().trimmed();
    m.Port = MailPort->value();
    // With no item selected the index is -1, which becomes 0, the first entry.
    m.Security = TMailSecurity(std::clamp(MailSecurity->currentIndex(), 0, 2));
    m.User = MailUser->Text().trimmed();
    m.Password = MailPassword->Text();
    // the log-on name is the sender when it is an address
    if (m.User.contains(QLatin1Char('@')))
        m.Sender = m.User;
    return m;
}

// The spin box forces the port into 1 to 65535, so a stored 0 shows as 1 and is read back as 1.
// Sender has no field here; GetMailServer derives it from the user name.
void TOptionsDialog::SetMailServer(const TMailServer &m)
{
    MailServer->SetText(m.Host);
    MailPort->setValue(m.Port);
    MailSecurity->setCurrentIndex(int(m.Security));
    MailUser->SetText(m.User);
    MailPassword->SetText(m.Password);
}

int TOptionsDialog::GetListShowType() const { return ListButton->Checked() ? 1 : 0; }

// Other values change nothing. GetListShowType reports 0 unless ListButton is checked.
void TOptionsDialog::SetListShowType(int type)
{
    if (type == 0)
        TreeButton->SetChecked(true);
    else if (type == 1)
        ListButton->SetChecked(true);
}

} // namespace kv
