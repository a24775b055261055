#pragma once
// The log-on dialog of every interactive log-on, its history of previous log-ons, the
// expired-password change, and the log-on component that runs the dialog for a session.
// Passwords are never kept in the history; the user may ask to keep one in the desktop keyring.
#include "foundation/CommandLine.h"
#include "platform/core/Collection.h"
#include "platform/ui/Forms.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

class TDbSession;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TPanel;
class TPopupMenu;

// The command line the start-up reads (the process's own unless set; tests set it).

// Texts of the dialog.
extern QString LogonCopyrightString;
extern QString LogonBuildString;
extern const QString ltConfirmTitle;
// What a SQLite file can and cannot protect (the dialog's help on the database field).
extern const QString ltSqliteBoundary;
extern const QString ltNewPassword;
extern const QString ltVerify;
extern const QString ltVerifyFail;
extern const QString ltChangePassword;
extern const QString ltExpired;
extern int FailedLogonCount;
extern bool AllowDuplicateHistory;

// Log-on options of the component.
enum TLogonOption { ldAuto = 1, ldDatabase = 2, ldDatabaseList = 4, ldLogonHistory = 8 };
using TLogonOptions = int;

class THistoryItem : public TCollectionItem {
    Q_OBJECT
public:
    explicit THistoryItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString Username, Password, Database, ConnectAs;
    bool Fixed = false;
    int OriginalIndex = 0;
    // "user@database as MODE"; a menu entry drops its first character.
    QString DisplayString() const;
    bool IsMenu() const { return Username.startsWith(QLatin1Char('>')); }
};

class THistoryItems : public TCollection {
    Q_OBJECT
public:
    explicit THistoryItems(QObject *owner = nullptr);
    int Size = 0;              // most non-fixed entries; 0 = no limit
    bool WithPassword = false; // passwords kept (never in this program)

    void Add(const QString &username, const QString &password, bool sort, bool fixed, const QString &connectAs,
             const QString &database);
    bool Load(const QString &key);
    bool Save(const QString &key);
    bool LoadIni(const QString &fileName);
    bool SaveIni(const QString &fileName);
    THistoryItem *Item(int index) const { return ItemAs<THistoryItem>(index); }
    int NonFixedCount() const;
};

// The process-wide history (created on first use).
THistoryItems *LogonHistory();

// Reversible scrambling of stored texts that are no secrets (history entries hold user and database).
QString LogonEncrypt(const QString &text);
QString LogonDecrypt(const QString &text);

// "user/password@database as MODE" split into its parts; parts that are absent stay empty.
struct TConnectString {
    QString User, Password, Database, ConnectAs;
};
TConnectString DecodeConnectString(const QString &text);

// Passwords the user asked to remember, in the desktop keyring. Without a reachable keyring
// (no session bus, no secrets service) nothing is kept and nothing waits.
namespace Keyring {
bool Available();
bool Store(const QString &key, const QString &password);
QString Read(const QString &key); // empty when not kept
void Remove(const QString &key);
// Tests and headless runs switch the keyring off.
void SetDisabled(bool disabled);
} // namespace Keyring
// The keyring key of a log-on: upper-cased user, "@" and the database.
QString LogonKeyringKey(const QString &user, const QString &database);

class TLogOnForm : public TForm {
    Q_OBJECT
public:
    explicit TLogOnForm(TComponent *owner = nullptr);

    TPanel *ButtonPanel = nullptr;
    TLabel *BuildLabel = nullptr;
    TButton *OKBtn = nullptr;
    TButton *CancelBtn = nullptr;
    TPanel *GroupBox = nullptr;
    TLabel *Label_User = nullptr;
    TEdit *UserNameEdit = nullptr;
    TButton *HistoryBtn = nullptr;
    TLabel *Label_Password = nullptr;
    TEdit *PasswordEdit = nullptr;
    TLabel *Label_Alias = nullptr;
    TComboBox *AliasList = nullptr;
    TButton *FileBtn = nullptr;
    TCheckBox *RememberBox = nullptr;
    TLabel *Label_Copyright = nullptr;
    TLabel *LangLabel = nullptr;
    TPopupMenu *HistoryPopup = nullptr;

    bool CtrlOnOk = false;         // Ctrl was held when the form was confirmed
    bool PasswordChange = false;   // reused as the expired-password form
    bool CloseQuery() override;
    void DoShow() override;
    void Activate();
    // The history menu (also the down arrow in the edits and Ctrl+H).
    void ShowHistoryMenu();
    void ChooseHistoryItem(int originalIndex);
    void ChooseFile();

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
};

// Runs the dialog for the session: retries + 1 rounds; true when the last round was confirmed
// (the session may still be unconnected). options: ldAuto is cleared on the first use.
bool LogonDialog(TDbSession *session, int retries, int aliasDropDownCount, TLogonOptions &options);
// Changes the session's password through the form; true when changed.
bool ChangeExpiredPassword(TDbSession *session, const QString &caption);
// Keyboard language shown in the dialog ("РУС", "ENG").
QString KeyboardLanguageName();

// The log-on component: points at a session and runs the dialog with the history around it.
class TDbLogon : public TNonVisualComponent {
    Q_OBJECT
public:
    explicit TDbLogon(TComponent *owner = nullptr) : TNonVisualComponent(owner) {}
    TDbSession *Session = nullptr;
    TLogonOptions Options = 0;
    int Retries = 2;
    int AliasDropDownCount = 20;
    QString HistoryRegSection;
    QString HistoryIniFile;
    int HistorySize = 30;
    bool HistoryWithPassword = false;
    bool Execute();
};

} // namespace kv
