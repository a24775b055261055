#pragma once
// Exchange files of domains (".dkvn") and of folders and tasks (".tkvn"), gzip-packed with ".gz":
// the kv.list rows of a node and its relatives, each row's current text and the rights on them.
// Export writes such a file from a database; import reads its text into another database under one
// transaction, then runs the loading scripts of the imported domain or task, each on its own session.
#include "foundation/TaskTree.h"
#include "platform/core/Collection.h"
#include "platform/core/Component.h"
#include "foundation/PasswordSeal.h"

#include <QStringList>
#include <functional>

namespace kv {

class TDbSession;

class TPrivilegeItem : public TCollectionItem {
    Q_OBJECT
public:
    enum TPrivilegeType { ptNone, ptUser, ptRole };
    Q_ENUM(TPrivilegeType)
private:
    Q_PROPERTY(int TagID READ TagID WRITE SetTagID)
    Q_PROPERTY(int DomainTagID READ DomainTagID WRITE SetDomainTagID)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(TPrivilegeType Type READ Type WRITE SetType)
public:
    Q_INVOKABLE explicit TPrivilegeItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    int TagID() const { return m_tagId; }
    void SetTagID(int v) { m_tagId = v; }
    int DomainTagID() const { return m_domainTagId; }
    void SetDomainTagID(int v) { m_domainTagId = v; }
    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    TPrivilegeType Type() const { return m_type; }
    void SetType(TPrivilegeType v) { m_type = v; }

private:
    int m_tagId = 0, m_domainTagId = 0;
    QString m_name;
    TPrivilegeType m_type = ptNone;
};

class TPrivilegeItems : public TCollection {
    Q_OBJECT
public:
    explicit TPrivilegeItems(QObject *owner = nullptr);
    TPrivilegeItem *GetItem(int index) const { return static_cast<TPrivilegeItem *>(Items(index)); }
    TPrivilegeItem *AddItem(int tagId, int domainTagId, int type, const QString &name);
};

class TFileInfo : public TNonVisualComponent {
    Q_OBJECT
public:
    enum TTaskType { ctNone, ctDomain, ctFolder, ctTask };
    Q_ENUM(TTaskType)
private:
    Q_PROPERTY(int Version READ Version WRITE SetVersion)
    Q_PROPERTY(TTaskType Type READ Type WRITE SetType)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int TagID READ TagID WRITE SetTagID)
    Q_PROPERTY(int IconIndex READ IconIndex WRITE SetIconIndex)
    Q_PROPERTY(kv::TPrivilegeItems *Privileges READ Privileges)
public:
    explicit TFileInfo(TComponent *owner = nullptr);
    int Version() const { return m_version; }
    void SetVersion(int v) { m_version = v; }
    TTaskType Type() const { return m_type; }
    void SetType(TTaskType v) { m_type = v; }
    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    int TagID() const { return m_tagId; }
    void SetTagID(int v) { m_tagId = v; }
    int IconIndex() const { return m_icon; }
    void SetIconIndex(int v) { m_icon = v; }
    TPrivilegeItems *Privileges() const { return m_privileges; }
    QString SaveToText();

private:
    int m_version = 0;
    TTaskType m_type = ctNone;
    QString m_name;
    int m_tagId = 0;
    int m_icon = -1;
    TPrivilegeItems *m_privileges;
};

// What an import did besides its result ID: messages, rights skipped, loading scripts that failed.
struct TImportReport {
    QStringList Messages;
    TExchangePasswords Passwords; // log-ons that arrived with and without their password
    int SkippedRights = 0;
    int FailedScripts = 0;
    bool Uncounted = false; // the file carried no row count (written before it, or by another program)
    bool Succeeded() const { return FailedScripts == 0; }
};

// The questions of an import made with ask set. Without them such an import is cancelled.
struct TImportQuestions {
    // Task exists: 1 replace it, 2 load it elsewhere, 0 cancel.
    std::function<int(const QString &text)> AskReplace;
    // The folder or domain the task goes under (kv.list id), empty to cancel; excludeTagId: the
    // domain left out of the choice (0: none).
    std::function<QString(int excludeTagId)> ChooseFolder;
    // The exporter's passphrase, asked once when the file carries passwords (empty: they are left out).
    std::function<QString()> AskPassphrase;
    // The loading scripts of the imported file, shown before they run: true runs them. Without it
    // (the batch mode, whose operator named the file) they run.
    std::function<bool(const QString &scripts)> ConfirmScripts;
    // A file without its row count (written before the count, or by another program) that ends whole:
    // true loads what it holds. Without it (the batch mode) such a file loads and the report says so;
    // one that ends inside a row is refused either way.
    std::function<bool(const QString &text)> ConfirmUnmarkedFile;
    // The program's "IS_DESIGN" switch: how new domain numbers are chosen.
    bool DesignMode = false;
};

// Passwords of an export: the passphrase is asked once, at the first row that holds one; without
// it (or with an empty one) the file carries none. Passwords tells which log-ons travel without.
struct TExportSecrets {
    std::function<QString()> AskPassphrase;
    TExchangePasswords Passwords;
};

// Writes the exchange file of a kv.list row. Returns the file name written, empty when the row does
// not exist; raises Exception when the user has neither the modify nor the administrator right.
// Log-ons that travel without a password are listed in secrets, or told through the notifier when
// the caller gives none.
QString ExportTreeItem(int id, const QString &fileName, TDbSession *session, int compress = 0,
                       TExportSecrets *secrets = nullptr);

// Imports the (unpacked) text of an exchange file; the kv.list id of the imported domain or task,
// 0 when nothing was imported. The importing user needs the modify right (on SQLite, whose users are
// plain rows of the file, the administrator right); the rights the file carries are added only for
// an administrator. Nothing escapes once the import is committed: the loading scripts' failures go
// to the report.
int ImportTreeItem(const QString &text, bool ask, TDbSession *session, int targetDomainTagId = 0,
                   TImportReport *report = nullptr, const TImportQuestions &questions = {});

void UpdateTreeItem(const QString &id, const QString &text, const QString &name, TDbSession *session, bool hide,
                    int iconIndex);
using TImportEntries = std::map<int, TTreeTask>; // Extra holds the new id
QString FindImportedKey(const TImportEntries &entries, const QString &parentId);
void FixSortNumbers(const QString &id, const QString &parentId, int sortNum, TDbSession *session);
// Runs the loading scripts of an imported domain or task (domainId: the kv.list id of its domain,
// 0: none), each on its own session on the same database. False when a script could not run or failed.
bool LoadImportedItem(const TTreeTask &entry, TDbSession *session, int domainId, TImportReport *report = nullptr);
// The enabled loading scripts of an imported domain or task, one after another, as they will run.
QString LoadingScriptsText(const TTreeTask &entry);

// The [LIST] blocks of an exchange text as rows (source kind 2), in file order; info receives the
// [INFO] block, counted whether the file carries its row count (files written before it do not). False
// when the text has no [INFO]; EConvertError for a damaged text (a field cut short, a row type other
// than 1..3, a negative tag or id, fewer rows than its count, without a count anything but blanks after
// the last row), a text past MaxExchangeFileSize() or a row's text past MaxTextSize().
bool ParseExchangeText(const QString &text, TFileInfo &info, std::vector<TTreeTask> &rows, bool *counted = nullptr);

} // namespace kv
