#pragma once
// The task document: its object rows and its options, read from and written to the task text byte for
// byte, stamped before a save, with the list of changes that proposes the save comment.
#include "foundation/TaskTree.h"
#include "taskmodel/CheckVersionInfo.h"
#include "taskmodel/IconLists.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/TaskHost.h"
#include "taskmodel/TaskObjects.h"

#include "platform/core/Component.h"

namespace kv {

class TDbSession;
class TTask;

class TTaskOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Version READ Version WRITE SetVersion)
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(QString DBUser READ DBUser WRITE SetDBUser)
    Q_PROPERTY(QString OSUser READ OSUser WRITE SetOSUser)
    Q_PROPERTY(QString DateTime READ DateTime WRITE SetDateTime)
    Q_PROPERTY(QString IP READ IP WRITE SetIP)
    Q_PROPERTY(QString RegSaveName READ RegSaveName WRITE SetRegSaveName)
    Q_PROPERTY(QString APPVersion READ APPVersion WRITE SetAPPVersion)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(kv::TLoadingOptions *LoadingOptions READ LoadingOptions)
    Q_PROPERTY(kv::TUpdateOptions *UpdateOptions READ UpdateOptions)
    Q_PROPERTY(kv::TSendingOptions *SendingOptions READ SendingOptions)
    Q_PROPERTY(kv::TImageListItems *ImageListItems READ ImageListItems)
    Q_PROPERTY(bool Deleting READ Deleting WRITE SetDeleting)
public:
    explicit TTaskOptions(QObject *parent = nullptr);

    int Version() const { return m_stamp.Version; }
    void SetVersion(int v) { m_stamp.Version = v; }
    QString Host() const { return m_stamp.Host; }
    void SetHost(const QString &v) { m_stamp.Host = v; }
    QString DBUser() const { return m_stamp.DBUser; }
    void SetDBUser(const QString &v) { m_stamp.DBUser = v; }
    QString OSUser() const { return m_stamp.OSUser; }
    void SetOSUser(const QString &v) { m_stamp.OSUser = v; }
    QString DateTime() const { return m_stamp.DateTime; }
    void SetDateTime(const QString &v) { m_stamp.DateTime = v; }
    QString IP() const { return m_stamp.IP; }
    void SetIP(const QString &v) { m_stamp.IP = v; }
    QString RegSaveName() const { return m_regSaveName; }
    void SetRegSaveName(const QString &v) { m_regSaveName = v; }
    QString APPVersion() const { return m_stamp.APPVersion; }
    void SetAPPVersion(const QString &v) { m_stamp.APPVersion = v; }
    QString Comment() const { return m_comment; }
    void SetComment(const QString &v) { m_comment = v; }
    TLoadingOptions *LoadingOptions() const { return m_loading; }
    TUpdateOptions *UpdateOptions() const { return m_update; }
    TSendingOptions *SendingOptions() const { return m_sending; }
    TImageListItems *ImageListItems() const { return m_images; }
    bool Deleting() const { return m_deleting; }
    void SetDeleting(bool v) { m_deleting = v; }
    Q_INVOKABLE bool IsDeletingStored() const { return m_deleting; }

    // Version + 1; the saver's identity from the database; the program's version; the comment when given.
    void UpdateStamp(const QString &comment, TDbSession *session);

    // Appends a note unless an equal one is there; reports Changed in both cases.
    void AddChange(const QString &text);
    QString GetChangesText() const { return m_changes.join(QLatin1Char('\n')); }
    int GetChangeCount() const { return int(m_changes.size()); }
    void ImageListChanged(TImageListItem *item);

signals:
    void Changed(QObject *sender);

private:
    TSaverStamp m_stamp;
    QString m_regSaveName, m_comment;
    TLoadingOptions *m_loading;
    TUpdateOptions *m_update;
    TSendingOptions *m_sending;
    TImageListItems *m_images;
    bool m_deleting = false;
    QStringList m_changes;
};

class TTask : public TNonVisualComponent, public THostHolder {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskCollectionObjects *Objects READ Objects)
    Q_PROPERTY(kv::TTaskOptions *Options READ Options)
public:
    // host: the session tab's host the task runs with; a task made only to read or write a task
    // text has none. onChange: a first listener of Changed.
    explicit TTask(TComponent *owner = nullptr, TTaskHost *host = nullptr, TChangeEvent onChange = {});
    ~TTask() override;
    THost *Host() const override { return m_host; }

    TTaskCollectionObjects *Objects() const { return m_objects; }
    TTaskOptions *Options() const { return m_options; }

    // The kv.list ID (text), TAG_ID and name of the task, filled by the designer.
    QString ListID() const { return m_listId; }
    void SetListID(const QString &v) { m_listId = v; }
    int TagID() const { return m_tagId; }
    void SetTagID(int v) { m_tagId = v; }
    QString TaskName() const { return m_taskName; }
    void SetTaskName(const QString &v) { m_taskName = v; }

    // Reads a task text into the empty document; records no changes. A malformed row ID raises EConvertError.
    void LoadFromText(const QString &text);
    // The task text; with stamp the saver's identity and the comment are written too.
    QString SaveToText(bool stamp) const;
    // The options text of the header.
    QString HeaderText(bool stamp) const;

    QString GetVersionText() const;
    QString GetChangesText() const;
    int GetChangeCount() const;

    // The decoded icons of the task's icon list with that ID, else the shared 16-pixel list.
    const TIconImages *GetImageList(int id) const;

    // Starts the host's background check of the published version; nothing without a host.
    void CheckVersion(const QString &address, const QString &fileName);
    void SetVersionInfo(const TCheckVersionInfo &info);
    const TCheckVersionInfo &VersionInfo() const { return m_versionInfo; }
    bool CheckRunning() const { return m_checkRunning; }
    void SetOnVersion(std::function<void(TTask *)> fn) { m_onVersion = std::move(fn); }

signals:
    // A change of the document recorded for the save comment: the changed row, or the options.
    void Changed(QObject *sender);

private:
    TTaskHost *m_host;
    TTaskCollectionObjects *m_objects;
    TTaskOptions *m_options;
    QString m_listId;
    int m_tagId = 0;
    QString m_taskName;
    TCheckVersionInfo m_versionInfo;
    std::function<void(TTask *)> m_onVersion;
    bool m_checkRunning = false;
};

// The text of a navigator row: the newest stored version for rows of kv.list, the text a row of a
// domain or exchange file carries otherwise.
QString LoadTreeText(const TTreeTask &row, TDbSession *session);
// The task of a navigator row with its ID, TAG_ID, name and text, made with the host of the tab (its
// text read on the host's session); what stops the text from being read escapes (the task is freed then).
TTask *LoadTask(const TTreeTask &row, TTaskHost *host, TComponent *owner);

} // namespace kv
