/*
 * Asks for user, password and database, logs the session on and remembers what was used.
 * TDbLogon::Execute loads the shared history, runs LogonDialog and saves the history again.
 * LogonDialog repeats a cycle of filling the form, reading it, passing the values to the session
 * and logging on, until it is connected, the user cancels or the retries run out. Passwords are
 * kept in the history if WithPassword is set, and in the desktop keyring if the user ticks the
 * box. An expired password leads to a second use of the same form, with its fields given new
 * meanings.
 */
#include "components/LogonDialog.h"

#include "foundation/IniStore.h"
#include "platform/db/DbSession.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ViewsModule.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLocale>
#include <QSettings>
#include <optional>

namespace kv {

// These two texts are copied into the labels each time the logon form is activated, so they must
// be set before it is shown.
QString LogonCopyrightString;
QString LogonBuildString;
const QString ltConfirmTitle = QStringLiteral("Подтвердить");
const QString ltNewPassword = QStringLiteral("Новый пароль");
const QString ltVerify = QStringLiteral("Повторите");
const QString ltVerifyFail = QStringLiteral("Проверка не пройдена");
const QString ltChangePassword = QStringLiteral("Вы хотите изменить ваш пароль сейчас?");
const QString ltExpired = QStringLiteral("Ваш пароль устарел");
// Reset when LogonDialog starts and raised for each round that ends without a connection.
int FailedLogonCount = 0;
const QString ltSqliteBoundary = QStringLiteral(
    "Файл SQLite защищает только доступ к самому файлу: пользователи, роли и права хранятся в нём "
    "в обычных таблицах, и кто может писать в файл, тот может изменить и их. Скрипты и загрузку файлов "
    "в базу SQLite выполняет только администратор.");

// While false, a logon equal to a fixed entry is not added again, and fixed entries are appended
// rather than moved to the front.
bool AllowDuplicateHistory = false;

// ---- history ----------------------------------------------------------------------------------

QString THistoryItem::DisplayString() const
{
    // Leaves the password out, since this text serves as menu caption and as the basis for finding
    // duplicates in Add. User anna, database main and mode SYSDBA give "anna@main as SYSDBA".
    QString s = Username;
    if (!Database.isEmpty())
        s += QLatin1Char('@') + Database;
    if (!ConnectAs.isEmpty())
        s += QStringLiteral(" as ") + ConnectAs;
    if (IsMenu())
        s.remove(0, 1);
    return s;
}

THistoryItems::THistoryItems(QObject *owner) : TCollection(TCollectionItemClass::Of<THistoryItem>(), owner) {}

int THistoryItems::NonFixedCount() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        n += Item(i)->Fixed ? 0 : 1;
    return n;
}

// Splits user/password@database as mode from the right: first the mode, then the database, then
// the password. "anna/pw@host/db as sysdba" gives mode SYSDBA, database "host/db", password "pw"
// and user "anna". Cutting at "@" before "/" is what keeps slashes inside the database name from
// being taken for the password mark. Missing parts stay empty.
TConnectString DecodeConnectString(const QString &text)
{
    TConnectString r;
    QString rest = text.trimmed();
    const int as = rest.indexOf(QStringLiteral(" as "), 0, Qt::CaseInsensitive);
    if (as >= 0) {
        r.ConnectAs = rest.mid(as + 4).trimmed().toUpper();
        rest = rest.left(as).trimmed();
    }
    // the database may itself hold "@" only after the last one; users and passwords hold none
    const int at = rest.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        r.Database = rest.mid(at + 1);
        rest = rest.left(at);
    }
    const int slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        r.Password = rest.mid(slash + 1);
        rest = rest.left(slash);
    }
    r.User = rest;
    return r;
}

// Puts a logon into the list, replacing an equal one that is not fixed. The user name may be a
// whole connect string; the parts found in it override the other arguments, and parts it lacks
// leave them in force. LoadFrom relies on this and passes each stored entry as the user name
// alone.
void THistoryItems::Add(const QString &username, const QString &password, bool sort, bool fixed,
                        const QString &connectAs, const QString &database)
{
    if (username.isEmpty())
        return;
    QString user = username, pass = password, db = database, mode = connectAs;
    if (user.contains(QLatin1Char('/')) || user.contains(QLatin1Char('@')) ||
        user.contains(QStringLiteral(" as "), Qt::CaseInsensitive)) {
        const TConnectString c = DecodeConnectString(user);
        user = c.User;
        if (!c.Password.isEmpty())
            pass = c.Password;
        if (!c.Database.isEmpty())
            db = c.Database;
        if (!c.ConnectAs.isEmpty())
            mode = c.ConnectAs;
    }
    // A connect string such as "@main" names no user and is dropped.
    if (user.isEmpty())
        return;
    // Done after the split, so that passwords in loaded entries are dropped as well when they are
    // not to be kept.
    if (!WithPassword)
        pass.clear();
    // Built in the form of DisplayString so that the two can be compared, in upper case to ignore
    // case: anna and main give "ANNA@MAIN". The password plays no part, so a logon with a new
    // password replaces the old entry.
    QString key = user.toUpper();
    if (!db.isEmpty())
        key += QLatin1Char('@') + db.toUpper();
    if (!mode.isEmpty())
        key += QStringLiteral(" AS ") + mode;
    if (!fixed) {
        // Runs backwards because Delete shifts the items behind the deleted one.
        for (int i = Count() - 1; i >= 0; --i) {
            THistoryItem *it = Item(i);
            if (it->DisplayString().toUpper() != key.toUpper())
                continue;
            if (it->Fixed) {
                if (!AllowDuplicateHistory)
                    return;
            } else
                Delete(i);
        }
    }
    // Makes room before the new entry is added. With Size 3 and three entries that are not fixed,
    // the one at index 2 goes, and the new one brings the count back to 3. Size 0 means no limit.
    if (Size > 0)
        while (NonFixedCount() >= Size && Count() >= Size)
            Delete(Size - 1);
    auto *it = AddItem<THistoryItem>();
    it->Username = user;
    it->Password = pass;
    it->Database = db;
    it->ConnectAs = mode;
    it->Fixed = fixed;
    // The latest logon goes to index 0, which leaves older ones towards the end, where the
    // trimming above removes them. Loading passes sort as false to keep the stored order.
    if (sort && (!fixed || AllowDuplicateHistory))
        it->SetIndex(0);
}

// Writes "/" and "@" even when the parts are empty, so DecodeConnectString can read the entry
// back: user anna on main without a password is "anna/@main".
static QString EntryText(const THistoryItem *it)
{
    QString s = it->Username + QLatin1Char('/') + it->Password + QLatin1Char('@') + it->Database;
    if (!it->ConnectAs.isEmpty())
        s += QStringLiteral(" as ") + it->ConnectAs;
    return s;
}

// The registry key of the settings store: a leading "\" and the "Quillmar\" root are dropped.
static QString RegistrySection(QString key)
{
    while (key.startsWith(QLatin1Char('\\')))
        key.remove(0, 1);
    // 9 is the length of that root with its backslash.
    if (key.startsWith(QStringLiteral("Quillmar\\"), Qt::CaseInsensitive))
        key.remove(0, 9);
    return key;
}

// Reads entries numbered from 0 up to the first empty one, so a gap ends the list. They are added
// to what the list already holds. True means that reading raised no error, even if nothing was
// found.
static bool LoadFrom(THistoryItems *h, TMIni &store, const QString &section, const QString &prefix)
{
    try {
        for (int i = 0;; ++i) {
            const QString v = store.ReadString(section, prefix + QString::number(i), QString()).left(257);
            if (v.isEmpty())
                break;
            if (h->Size == 0 || i < h->Size)
                h->Add(LogonDecrypt(v), QString(), false, false, QString(), QString());
        }
        return true;
    } catch (const std::exception &) {
        return false; // history failures are not reported
    }
}

static bool SaveTo(THistoryItems *h, TMIni &store, const QString &section, const QString &prefix)
{
    try {
        // Counts the entries stored by an earlier save, so that surplus ones can be blanked below.
        // With 5 stored and 3 to write, numbers 3 and 4 become empty, and LoadFrom stops at 3.
        const int old = [&] {
            int n = 0;
            while (!store.ReadString(section, prefix + QString::number(n), QString()).isEmpty())
                ++n;
            return n;
        }();
        for (int i = 0; i < h->Count(); ++i) {
            THistoryItem *it = h->Item(i);
            // A copy, so that the password can be left out of the store without changing the entry
            // in memory.
            THistoryItem copy;
            copy.Username = it->Username;
            copy.Password = h->WithPassword ? it->Password : QString();
            copy.Database = it->Database;
            copy.ConnectAs = it->ConnectAs;
            store.WriteString(section, prefix + QString::number(i), LogonEncrypt(EntryText(&copy)));
        }
        for (int i = h->Count(); i < old; ++i)
            store.WriteString(section, prefix + QString::number(i), QString());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool THistoryItems::Load(const QString &key)
{
    if (key.isEmpty())
        return false;
    TMReg reg;
    return LoadFrom(this, reg, RegistrySection(key), QStringLiteral("Logon"));
}

bool THistoryItems::Save(const QString &key)
{
    if (key.isEmpty())
        return false;
    TMReg reg;
    return SaveTo(this, reg, RegistrySection(key), QStringLiteral("Logon"));
}

bool THistoryItems::LoadIni(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    TMIni ini(fileName);
    // The ini file uses bare numbers as keys in a fixed section, "0", "1" and so on; the registry
    // store uses "Logon0", "Logon1" in the section the caller names. SaveIni must match this.
    return LoadFrom(this, ini, QStringLiteral("Logon"), QString());
}

bool THistoryItems::SaveIni(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    TMIni ini(fileName);
    return SaveTo(this, ini, QStringLiteral("Logon"), QString());
}

// One list for the whole program, created on the first call with qApp as owner, so the application
// object should exist by then.
THistoryItems *LogonHistory()
{
    static THistoryItems *history = new THistoryItems(qApp);
    return history;
}

// Scrambling of texts that are not secrets: a rolling XOR over the UTF-8 bytes, in hex.
QString LogonEncrypt(const QString &text)
{
    QByteArray b = text.toUtf8();
    // The key starts at 0x5A and the next is 90 * 13 + 7 = 1177, which is 0x99 in a byte. "AB" (41
    // 42) thus becomes "1BDB". The keys depend on the position alone, which lets LogonDecrypt
    // repeat them.
    quint8 k = 0x5A;
    for (char &c : b) {
        c = char(quint8(c) ^ k);
        k = quint8(k * 13 + 7);
    }
    return QString::fromLatin1(b.toHex().toUpper());
}

// XOR with the same key sequence restores the bytes, so both functions must keep the same start
// value and step; changing them makes stored histories unreadable.
QString LogonDecrypt(const QString &text)
{
    QByteArray b = QByteArray::fromHex(text.toLatin1());
    // Text without hex digits gives no bytes. The empty result is then ignored by Add as an empty
    // user name.
    if (b.isEmpty() && !text.isEmpty())
        return QString();
    quint8 k = 0x5A;
    for (char &c : b) {
        c = char(quint8(c) ^ k);
        k = quint8(k * 13 + 7);
    }
    return QString::fromUtf8(b);
}

// ---- keyring ----------------------------------------------------------------------------------

namespace Keyring {

// Turns the keyring off for the whole process; it is tested first, before the session bus is
// touched.
static bool g_disabled = false;
static const QString kService = QStringLiteral("Kolvaren");

void SetDisabled(bool disabled) { g_disabled = disabled; }

// Needs a session bus and one of the listed services running on it. The answer is not cached, so a
// service that starts later is noticed on the next call.
bool Available()
{
    if (g_disabled || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    for (const char *name : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"})
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(name)).value())
            return true;
    return false;
}

// A stuck service never holds the program longer than this.
static const int kJobLimitMs = 3000;

bool Store(const QString &key, const QString &password)
{
    if (!Available())
        return false;
    // The job takes its text by reference, as it also returns what it reads there, so the constant
    // password needs a copy.
    QString text = password;
    return views::Views().RunKeyringJob(views::IViewsModule::kjWrite, kService, key, text, kJobLimitMs);
}

QString Read(const QString &key)
{
    if (!Available())
        return QString();
    QString text;
    // An empty result stands alike for no keyring, a failed job and an empty password.
    return views::Views().RunKeyringJob(views::IViewsModule::kjRead, kService, key, text, kJobLimitMs) ? text : QString();
}

void Remove(const QString &key)
{
    if (!Available())
        return;
    QString text;
    views::Views().RunKeyringJob(views::IViewsModule::kjDelete, kService, key, text, kJobLimitMs);
}

} // namespace Keyring

// The user's case is ignored but the database's is kept: anna and main give "ANNA@main". Storing,
// reading and removing must all build the key here to meet the same entry.
QString LogonKeyringKey(const QString &user, const QString &database)
{
    return user.toUpper() + QLatin1Char('@') + database;
}

// ---- the form ---------------------------------------------------------------------------------

QString KeyboardLanguageName()
{
    QLocale loc = QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->locale() : QLocale();
    // The C locale names no real language, so the system's is used. The result is shortened for
    // the small label: "Deutsch" becomes "DEU".
    if (loc.language() == QLocale::C)
        loc = QLocale::system();
    QString name = loc.nativeLanguageName();
    if (name.isEmpty())
        name = QLocale::languageToString(loc.language());
    return name.toUpper().left(3);
}

static TLabel *MakeLabel(TComponent *owner, TWinControl *parent, const QString &name, const QString &caption, int left, int top)
{
    auto *l = new TLabel(owner);
    SetupControl(l, name, parent, alNone);
    l->SetCaption(caption);
    l->SetBounds(left, top, 110, 16);
    return l;
}

TLogOnForm::TLogOnForm(TComponent *owner) : TForm(owner)
{
    SetName(QStringLiteral("LogOnForm"));
    SetCaption(QStringLiteral("Подключение к базе данных"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(400);
    SetClientHeight(232);

    ButtonPanel = new TPanel(this);
    SetupControl(ButtonPanel, QStringLiteral("ButtonPanel"), this, alBottom);
    ButtonPanel->SetCaption(QString());
    ButtonPanel->SetHeight(36);
    BuildLabel = new TLabel(this);
    SetupControl(BuildLabel, QStringLiteral("BuildLabel"), ButtonPanel, alNone);
    BuildLabel->SetBounds(8, 10, 210, 16);
    OKBtn = new TButton(this);
    SetupControl(OKBtn, QStringLiteral("OKBtn"), ButtonPanel, alNone);
    OKBtn->SetCaption(QStringLiteral("OK"));
    OKBtn->SetBounds(226, 6, 80, 24);
    OKBtn->SetDefault(true);
    OKBtn->SetModalResult(mrOk);
    CancelBtn = new TButton(this);
    SetupControl(CancelBtn, QStringLiteral("CancelBtn"), ButtonPanel, alNone);
    CancelBtn->SetCaption(QStringLiteral("Отмена"));
    CancelBtn->SetBounds(312, 6, 80, 24);
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);

    GroupBox = new TPanel(this);
    SetupControl(GroupBox, QStringLiteral("GroupBox"), this, alClient);
    GroupBox->SetCaption(QString());
    Label_User = MakeLabel(this, GroupBox, QStringLiteral("Label_User"), QStringLiteral("Пользователь :"), 12, 16);
    UserNameEdit = new TEdit(this);
    SetupControl(UserNameEdit, QStringLiteral("UserNameEdit"), GroupBox, alNone);
    UserNameEdit->SetBounds(130, 12, 220, 22);
    HistoryBtn = new TButton(this);
    SetupControl(HistoryBtn, QStringLiteral("HistoryBtn"), GroupBox, alNone);
    HistoryBtn->SetCaption(QStringLiteral("▾"));
    HistoryBtn->SetHint(QStringLiteral("История подключений"));
    HistoryBtn->SetShowHint(true);
    HistoryBtn->SetBounds(354, 12, 24, 22);
    // Stays hidden unless LogonDialog is called with ldLogonHistory; the shortcut keys test this
    // too.
    HistoryBtn->SetVisible(false);
    HistoryBtn->OnClick = [this](QObject *) { ShowHistoryMenu(); };
    Label_Password = MakeLabel(this, GroupBox, QStringLiteral("Label_Password"), QStringLiteral("Пароль : "), 12, 44);
    PasswordEdit = new TEdit(this);
    SetupControl(PasswordEdit, QStringLiteral("PasswordEdit"), GroupBox, alNone);
    PasswordEdit->SetBounds(130, 40, 220, 22);
    PasswordEdit->SetPasswordChar(QLatin1Char('*'));
    Label_Alias = MakeLabel(this, GroupBox, QStringLiteral("Label_Alias"), QStringLiteral("База данных : "), 12, 72);
    AliasList = new TComboBox(this);
    SetupControl(AliasList, QStringLiteral("AliasList"), GroupBox, alNone);
    AliasList->SetBounds(130, 68, 220, 22);
    AliasList->setEditable(true);
    AliasList->SetHint(QStringLiteral("Файл SQLite (*.sqlite, *.db) или postgresql://сервер:порт/база\n\n") +
                       ltSqliteBoundary);
    AliasList->SetShowHint(true);
    FileBtn = new TButton(this);
    SetupControl(FileBtn, QStringLiteral("FileBtn"), GroupBox, alNone);
    FileBtn->SetCaption(QStringLiteral("…"));
    FileBtn->SetHint(QStringLiteral("Выбрать файл базы данных SQLite\n\n") + ltSqliteBoundary);
    FileBtn->SetShowHint(true);
    FileBtn->SetBounds(354, 68, 24, 22);
    FileBtn->OnClick = [this](QObject *) { ChooseFile(); };
    RememberBox = new TCheckBox(this);
    SetupControl(RememberBox, QStringLiteral("RememberBox"), GroupBox, alNone);
    RememberBox->SetCaption(QStringLiteral("Запомнить пароль"));
    RememberBox->SetBounds(130, 98, 220, 20);
    // Decided once, when the form is built. LogonDialog later leaves the keyring alone if the box
    // is disabled.
    RememberBox->SetEnabled(Keyring::Available());
    Label_Copyright = new TLabel(this);
    SetupControl(Label_Copyright, QStringLiteral("Label_Copyright"), GroupBox, alNone);
    Label_Copyright->SetBounds(12, 128, 330, 16);
    LangLabel = new TLabel(this);
    SetupControl(LangLabel, QStringLiteral("LangLabel"), GroupBox, alNone);
    LangLabel->SetCaption(QStringLiteral(" "));
    LangLabel->SetBounds(354, 128, 40, 16);
    LangLabel->SetHint(QStringLiteral("Текущий язык клавиатуры"));
    LangLabel->SetShowHint(true);

    HistoryPopup = new TPopupMenu(this);
    HistoryPopup->SetName(QStringLiteral("HistoryPopup"));

    // Key presses go to the focused control first, so the filter has to sit on the edits and the
    // combo box as well as on the form.
    for (QWidget *w : {static_cast<QWidget *>(UserNameEdit), static_cast<QWidget *>(PasswordEdit),
                       static_cast<QWidget *>(AliasList), static_cast<QWidget *>(this)})
        w->installEventFilter(this);
    OnActivate = [this](QObject *) { Activate(); };
}

void TLogOnForm::DoShow()
{
    TForm::DoShow();
    Activate();
    if (UserNameEdit->Enabled() && UserNameEdit->Text().isEmpty())
        UserNameEdit->setFocus();
    else
        PasswordEdit->setFocus();
}

void TLogOnForm::Activate()
{
    try {
        LangLabel->SetCaption(KeyboardLanguageName());
    } catch (const std::exception &e) {
        // A failure to name the language is shown but does not stop the logon; the label then
        // reads "[E]".
        Application()->ShowException(e);
        LangLabel->SetCaption(QStringLiteral("[E]"));
    }
    if (!PasswordChange) {
        Label_Copyright->SetCaption(LogonCopyrightString);
        BuildLabel->SetCaption(LogonBuildString);
    }
}

bool TLogOnForm::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(ev);
        const bool ctrl = ke->modifiers() & Qt::ControlModifier;
        if (ctrl && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
            // Marks a logon that LogonDialog will not add to the history.
            CtrlOnOk = true;
            SetModalResult(mrOk);
            return true;
        }
        // Down opens the history from the two edits but not from the database box, where the combo
        // box needs that key itself. In password change mode both shortcuts are off.
        if (!PasswordChange && HistoryBtn->Visible() && HistoryBtn->Enabled() &&
            ((ctrl && ke->key() == Qt::Key_H) ||
             (ke->key() == Qt::Key_Down && (obj == UserNameEdit || obj == PasswordEdit)))) {
            ShowHistoryMenu();
            return true;
        }
    } else if (ev->type() == QEvent::KeyboardLayoutChange && obj == this)
        Activate();
    return TForm::eventFilter(obj, ev);
}

bool TLogOnForm::CloseQuery()
{
    if (ModalResult() == mrOk) {
        // Holding Ctrl while clicking OK has the same meaning as Ctrl+Enter.
        if (!CtrlOnOk)
            CtrlOnOk = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
        // Returning false keeps the form open. The password change form skips this test, as its
        // fields have other meanings.
        if (!PasswordChange && PasswordEdit->Text().isEmpty()) {
            Application()->MessageBox(QStringLiteral("Необходимо ввести пароль"), Application()->Title(), MB_ICONERROR);
            PasswordEdit->setFocus();
            return false;
        }
    }
    return TForm::CloseQuery();
}

void TLogOnForm::ShowHistoryMenu()
{
    // Rebuilt on each opening, so captions and indexes match the current history. A menu entry
    // opens a submenu that takes the entries after it, until another menu entry follows; one with
    // an empty caption returns to the top level.
    HistoryPopup->Items()->Clear();
    THistoryItems *history = LogonHistory();
    TMenuItem *sub = nullptr;
    for (int i = 0; i < history->Count(); ++i) {
        THistoryItem *it = history->Item(i);
        const QString caption = it->DisplayString();
        if (it->IsMenu()) {
            sub = caption.isEmpty() ? nullptr : HistoryPopup->Items()->AddNew(caption);
            continue;
        }
        TMenuItem *parent = sub ? sub : HistoryPopup->Items();
        // A separator with nothing above it would be a stray line at the top of the menu.
        if (caption == QStringLiteral("-") && parent->Count() == 0)
            continue;
        TMenuItem *item = parent->AddNew(caption, i);
        // Captures the index in the history, not the place in the menu: with a heading at 0 and
        // anna at 1, anna is first in the submenu but passes 1.
        item->OnClick = [this, i](QObject *) { ChooseHistoryItem(i); };
    }
    const QPoint p = HistoryBtn->mapToGlobal(QPoint(0, HistoryBtn->height()));
    HistoryPopup->Popup(p.x(), p.y());
}

// Fills the form from a history entry and, if user and password are then both known, accepts it at
// once. Holding Ctrl prevents that, leaving the values to be edited.
void TLogOnForm::ChooseHistoryItem(int originalIndex)
{
    THistoryItems *history = LogonHistory();
    if (originalIndex < 0 || originalIndex >= history->Count())
        return;
    THistoryItem *it = history->Item(originalIndex);
    UserNameEdit->SetText(it->Username);
    if (history->WithPassword || it->Fixed)
        PasswordEdit->SetText(it->Password);
    else {
        // a password the user asked to keep comes from the keyring, never from the history
        const QString kept = Keyring::Read(LogonKeyringKey(it->Username, it->Database));
        PasswordEdit->SetText(kept);
        // The box must show that a password is kept, because LogonDialog removes it from the
        // keyring after a successful logon if the box is not ticked.
        RememberBox->SetChecked(!kept.isEmpty());
        if (kept.isEmpty())
            PasswordEdit->setFocus();
    }
    if (AliasList->Visible())
        AliasList->SetText(it->Database);
    if (!UserNameEdit->Text().isEmpty() && !PasswordEdit->Text().isEmpty() &&
        !(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier))
        SetModalResult(mrOk);
}

void TLogOnForm::ChooseFile()
{
    TOpenDialog dlg(this);
    dlg.SetFilter(QStringLiteral("База данных SQLite (*.sqlite;*.db)|*.sqlite;*.db|Все файлы (*.*)|*.*"));
    dlg.SetFileName(AliasList->Text());
    if (dlg.Execute())
        AliasList->SetText(dlg.FileName());
}

// ---- the dialog -------------------------------------------------------------------------------

// Aliases of the program: databases used before (from the history), newest first.
static QStringList AliasNames()
{
    QStringList names;
    THistoryItems *h = LogonHistory();
    for (int i = 0; i < h->Count(); ++i)
        if (!h->Item(i)->Database.isEmpty() && !names.contains(h->Item(i)->Database))
            names << h->Item(i)->Database;
    return names;
}

// The result tells that a logon was tried, not that it succeeded, so callers should look at
// session->Connected(). It is false when the user cancels before the first try. ldAuto is cleared
// in the caller's options, so a later call shows the form.
bool LogonDialog(TDbSession *session, int retries, int aliasDropDownCount, TLogonOptions &options)
{
    if (!session)
        throw Exception(QStringLiteral("Session undefined"));
    FailedLogonCount = 0;
    std::unique_ptr<TLogOnForm> form(kv::Create<TLogOnForm>(nullptr));
    form->UserNameEdit->SetText(session->LogonUsername());
    form->PasswordEdit->SetText(session->LogonPassword());
    form->AliasList->SetDropDownCount(aliasDropDownCount);
    if (options & ldDatabaseList)
        form->AliasList->addItems(AliasNames());
    form->AliasList->SetText(session->LogonDatabase());
    if (options & ldLogonHistory) {
        form->HistoryBtn->SetVisible(true);
        form->HistoryBtn->SetEnabled(LogonHistory()->Count() > 0);
    }
    bool result = false;
    // Rounds count from 0 and the limit is tested after the try, so retries = 2 allows up to three
    // tries.
    for (int round = 0;; ++round) {
        bool confirmed = false;
        if (round == 0 && (options & ldAuto)) {
            options &= ~ldAuto;
            const TCommandLine &line = ProgramCommandLine();
            if (line.HasUserId) {
                form->UserNameEdit->SetText(line.UserId);
                // Emptied so that the session's old values do not mix with the command line; a
                // user given as user/password@database supplies these parts in the split below.
                form->PasswordEdit->SetText(QString());
                form->AliasList->SetText(QString());
                confirmed = true;
            }
            // Without a user on the command line, a session that already has a name and password
            // is tried without showing the form. If this fails, the next round shows it.
            if (!confirmed && !session->LogonUsername().isEmpty() && !session->LogonPassword().isEmpty())
                confirmed = true;
        }
        if (!confirmed) {
            // Reset so that Ctrl held in an earlier round does not keep this logon out of the
            // history.
            form->CtrlOnOk = false;
            if (form->ShowModal() != mrOk)
                break;
            confirmed = true;
        }
        result = true;
        QString user = form->UserNameEdit->Text(), pass = form->PasswordEdit->Text(), db = form->AliasList->Text();
        if (user.contains(QLatin1Char('/')) || user.contains(QLatin1Char('@'))) {
            const TConnectString c = DecodeConnectString(user);
            user = c.User;
            if (!c.Password.isEmpty())
                pass = c.Password;
            if (!c.Database.isEmpty())
                db = c.Database;
        }
        session->SetLogonUsername(user);
        session->SetLogonPassword(pass);
        session->SetLogonDatabase(db);
        try {
            if (session->Connected())
                session->LogOff();
            session->LogOn();
            // Reached when LogOn has not thrown, so failed logons enter neither the history nor
            // the keyring.
            if ((options & ldLogonHistory) && !form->CtrlOnOk)
                LogonHistory()->Add(user, pass, true, false, session->ConnectAs(), db);
            const QString key = LogonKeyringKey(user, db);
            if (form->RememberBox->Enabled()) {
                // An unticked box also removes a password kept earlier for the same user and
                // database.
                if (form->RememberBox->Checked())
                    Keyring::Store(key, pass);
                else
                    Keyring::Remove(key);
            }
        } catch (const EDbError &e) {
            // Leads to the password change instead of an error box. That function may connect the
            // session itself, which the Connected() tests below then see.
            if (e.ErrorCode() == 28001)
                ChangeExpiredPassword(session, ltExpired);
            else
                Application()->MessageBox(e.Message(), Application()->Title(), MB_ICONERROR);
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            Application()->MessageBox(QString::fromUtf8(e.what()), Application()->Title(), MB_ICONERROR);
        }
        // Taken back from the session, so the next round shows the split connect string and a
        // password that may have been changed.
        form->UserNameEdit->SetText(session->LogonUsername());
        form->PasswordEdit->SetText(session->LogonPassword());
        form->AliasList->SetText(session->LogonDatabase());
        if (!session->Connected())
            ++FailedLogonCount;
        if (session->Connected() || round >= retries)
            break;
    }
    return result;
}

// Reuses the logon form: the user field takes the new password and the password field its
// repetition. Returns true once the password is set and false on cancel; a mismatch or an error is
// reported and the form shown again.
bool ChangeExpiredPassword(TDbSession *session, const QString &caption)
{
    if (!session)
        throw Exception(QStringLiteral("Session undefined"));
    std::unique_ptr<TLogOnForm> form(kv::Create<TLogOnForm>(nullptr));
    form->PasswordChange = true;
    form->SetCaption(caption);
    form->Label_User->SetCaption(ltNewPassword);
    form->Label_Password->SetCaption(ltVerify);
    form->UserNameEdit->SetPasswordChar(QLatin1Char('*'));
    form->UserNameEdit->SetText(QString());
    form->PasswordEdit->SetText(QString());
    for (TControl *c : std::initializer_list<TControl *>{form->Label_Alias, form->AliasList, form->FileBtn,
                                                         form->Label_Copyright, form->RememberBox})
        c->SetVisible(false);
    form->SetClientHeight(form->ClientHeight() - 36);
    for (;;) {
        if (form->ShowModal() != mrOk)
            return false;
        if (form->UserNameEdit->Text().toUpper() != form->PasswordEdit->Text().toUpper()) {
            Application()->MessageBox(ltVerifyFail, caption, MB_ICONERROR);
            continue;
        }
        try {
            // Setting the password needs a connection, and this function is called after a failed
            // logon.
            if (!session->Connected())
                session->LogOn();
            session->SetPassword(form->UserNameEdit->Text());
            // Follows SetPassword, so the session keeps its old logon password if the change is
            // refused.
            session->SetLogonPassword(form->UserNameEdit->Text());
            return true;
        } catch (const std::exception &e) {
            Application()->MessageBox(QString::fromUtf8(e.what()), caption, MB_ICONERROR);
        }
    }
}

// ---- the component ----------------------------------------------------------------------------

bool TDbLogon::Execute()
{
    THistoryItems *history = LogonHistory();
    const bool useHistory = Options & ldLogonHistory;
    if (useHistory) {
        // Both settings must be in place before loading, since Add consults them for each entry.
        // Clearing is needed because the list is shared and loading appends.
        history->WithPassword = HistoryWithPassword;
        history->Size = HistorySize;
        history->Clear();
        history->Load(HistoryRegSection);
        // Tests the count rather than the result of Load, which is true for an empty store as
        // well.
        if (history->Count() == 0)
            history->LoadIni(HistoryIniFile);
    }
    const bool result = LogonDialog(Session, Retries, AliasDropDownCount, Options);
    if (useHistory) {
        // A history read from the ini file is saved to the registry section if one is named, and
        // is found there the next time. Saving also happens after a cancelled dialog.
        if (!HistoryRegSection.isEmpty())
            history->Save(HistoryRegSection);
        else
            history->SaveIni(HistoryIniFile);
    }
    return result;
}

} // namespace kv
