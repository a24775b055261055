#pragma once
// Task objects that move data between memory objects and files: the save dialog writes one object's
// data into a file the user chooses, the open dialog hands each chosen file's content and name to
// objects, and the file set loads, saves or deletes the files of a folder that match a mask, without a
// dialog. The folder comes from a folder type or from an SQL-valued text of the task.
#include "controls/TaskSqlEdit.h"
#include "foundation/Files.h"
#include "platform/ui/Dialogs.h"
#include "services/ObjectComponents.h"
#include "taskmodel/TaskInterfaces.h"

namespace kv {

// The open dialog of a task; the save dialog is the same object writing instead of reading.
class TTaskOpenDialog : public TOpenDialog, public ITaskObject, public ITaskHandlers {
    Q_OBJECT
    Q_CLASSINFO("kv.NamesFiles", "FileName,Directory,DirectoryType")
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TObjectValue *ObjectData READ ObjectData)
    Q_PROPERTY(kv::TObjectValue *ObjectName READ ObjectName)
    Q_PROPERTY(kv::TTaskSQLEdit *Directory READ Directory)
    Q_PROPERTY(kv::FileEnums::TDirectoryType DirectoryType READ DirectoryType WRITE SetDirectoryType)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnGetData", bool(OnGetData)}, {"OnSetData", bool(OnSetData)}, {"OnGetSQLValue", bool(OnGetSQLValue)}});
    }
    explicit TTaskOpenDialog(TComponent *owner = nullptr);

    TTaskEvents *Events() const { return m_events; }
    TObjectValue *ObjectData() const { return m_data; }
    TObjectValue *ObjectName() const { return m_name; }
    TTaskSQLEdit *Directory() const { return m_directory; }
    TDirectoryType DirectoryType() const { return m_directoryType; }
    void SetDirectoryType(TDirectoryType v) { m_directoryType = v; }
    Q_INVOKABLE bool IsDirectoryTypeStored() const { return m_directoryType != dtCustom; }

    // The object ID given by the object factory, handed to the events and the folder text.
    void UpdateOID(int oid);
    int OID() const { return m_oid; }
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }

    TObjectDataEvent OnGetData;
    TObjectDataEvent OnSetData;
    TGetSQLValueEvent OnGetSQLValue;

    // "Execute" runs the dialog; other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;
    // The folder the dialog opens in; fromSettings tells that it is the one remembered as "PathFolder".
    QString InitialFolder(bool &fromSettings);

protected:
    bool Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }
    // Whether "Execute" goes on: the word, then etBeforeExecute (a cancel sets the flag).
    bool Begin(const QString &function, bool &cancel);
    // Shows the dialog in the folder; false when the user cancelled (etCancel fired). The chosen folder
    // is remembered when the folder came from the settings.
    bool Ask();
    void Failed(const std::exception &e, bool &cancel);

private:
    TTaskEvents *m_events;
    TObjectValue *m_data;
    TObjectValue *m_name;
    TTaskSQLEdit *m_directory;
    TDirectoryType m_directoryType = dtCustom;
    int m_oid = 0;
    TTaskEventSink m_sink;
};

class TTaskSaveDialog : public TTaskOpenDialog {
    Q_OBJECT
public:
    explicit TTaskSaveDialog(TComponent *owner = nullptr);
    bool Execute() override;
    void CallFunction(const QString &function, bool &cancel) override;
};

class TTaskFiles : public TBaseObjectComponent, public ITaskObject {
    Q_OBJECT
    Q_CLASSINFO("kv.NamesFiles", "MaskFile,Directory,DirectoryType")
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnGetData", bool(OnGetData)}, {"OnSetData", bool(OnSetData)}, {"OnGetSQLValue", bool(OnGetSQLValue)}});
    }
    enum TFilesType { fltLoad, fltSave, fltDelete };
    Q_ENUM(TFilesType)

private:
    Q_PROPERTY(QString MaskFile READ MaskFile WRITE SetMaskFile)
    Q_PROPERTY(TFilesType Type READ Type WRITE SetType)
    Q_PROPERTY(kv::TTaskSQLEdit *Directory READ Directory)
    Q_PROPERTY(kv::FileEnums::TDirectoryType DirectoryType READ DirectoryType WRITE SetDirectoryType)

public:
    explicit TTaskFiles(TComponent *owner = nullptr, THost *host = nullptr);

    QString MaskFile() const { return m_mask; }
    void SetMaskFile(const QString &v) { m_mask = v; }
    TFilesType Type() const { return m_type; }
    void SetType(TFilesType v) { m_type = v; }
    TTaskSQLEdit *Directory() const { return m_directory; }
    TDirectoryType DirectoryType() const { return m_directoryType; }
    void SetDirectoryType(TDirectoryType v) { m_directoryType = v; }
    Q_INVOKABLE bool IsTypeStored() const { return m_type != fltLoad; }
    Q_INVOKABLE bool IsDirectoryTypeStored() const { return m_directoryType != dtCustom; }
    void SetOID(int oid) override;

    TGetSQLValueEvent OnGetSQLValue;

    // "Execute" loads, saves or deletes; other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;
    // The folder of a run, with its trailing "/".
    QString Folder();
    // Regular files of the folder matching the mask, in the order the file system lists them.
    static QStringList MatchingFiles(const QString &folder, const QString &mask);

private:
    bool Run(); // true on success
    QString m_mask;
    TFilesType m_type = fltLoad;
    TTaskSQLEdit *m_directory;
    TDirectoryType m_directoryType = dtCustom;
};

// Hands a file's whole content and its name (no folder) to the objects of the two references; raises
// EFileError when the file cannot be read.
void PutFileData(QObject *sender, const TObjectDataEvent &set, const QString &path, TObjectValue *dataRef,
                 TObjectValue *nameRef);
// Writes bytes to the file whole (never a half-written file); raises EFileError.
void WriteWholeFile(const QString &path, const QByteArray &bytes);

} // namespace kv
