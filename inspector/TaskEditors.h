#pragma once
// Editors that know the task their inspector edits (the editor's Task): references to other task objects shown
// by their captions and chosen from the task's objects, icon lists and icon numbers, and SQL texts edited in
// the SQL script dialog with a note on the bind variables the text may use. With no task open the object
// lists offer "(None)" alone.
#include "inspector/GenericEditors.h"
#include "platform/core/Component.h"

#include <QSet>
#include <functional>

namespace kv {

class TObjectTypeInfo;
class TTask;
class TTaskCollectionObject;

// The live object of a row of a task, built through the object factory to read what only the object
// knows (a data set's fields, a tool bar's icon list) and freed with the holder.
class TLiveTaskObject {
public:
    TLiveTaskObject(TTaskCollectionObject *row, TTask *task);
    ~TLiveTaskObject();
    TLiveTaskObject(const TLiveTaskObject &) = delete;
    TLiveTaskObject &operator=(const TLiveTaskObject &) = delete;
    QObject *Object = nullptr;
};

// The row of an ID in the task (null for no task, ID 0 or an ID the task lacks).
TTaskCollectionObject *TaskObjectRow(const TTask *task, int id);

// A component made for one edit (a chooser dialog) and freed when the edit ends.
template <class T> class TOwned {
public:
    TOwned() : m_object(Create<T>(nullptr)) {}
    ~TOwned() { Free(m_object); }
    TOwned(const TOwned &) = delete;
    TOwned &operator=(const TOwned &) = delete;
    T *operator->() const { return m_object; }
    T *get() const { return m_object; }

private:
    T *m_object;
};

// Choices in Values: the caption shown, the integer to store in the entry's object slot.
class TSetValueProperty : public TMIntegerProperty {
public:
    TEditorAttributes GetAttributes() override;
    void SetValue(const QString &text) override;

protected:
    // Fills the list once per editor: "(None)", then the objects of the type (Type() of 0 adds none).
    void AddObjectsOfType(int type);
    // Fills the list once per editor: "(None)" (noneImage), then every object of the editor's task that
    // offered accepts, in task order, by its unique pick-list caption with its type's palette picture
    // (missingImage for a type without one).
    void AddObjects(const std::function<bool(const TTaskCollectionObject *)> &offered, int noneImage, int missingImage);
    // The list of the objects of the type, then the caption of the ID the integer property holds.
    QString ObjectCaption(const QString &propName, int type);
};

// The caption of the ID the integer property holds: "(None)" for 0, the value list's entry, else
// "Нет объекта [%d]".
QString GetObjectIDCaption(QObject *object, const QString &propName, const TStrings *values);

class TTaskDataSetProperty : public TSetValueProperty {
public:
    QString GetValue() override;
    void GetValues() override;
};

class TTaskSessionProperty : public TSetValueProperty {
public:
    QString GetValue() override;
    void GetValues() override;
};

class TTaskImageListProperty : public TSetValueProperty {
public:
    QString GetValue() override;
    void GetValues() override;
    void SetValue(const QString &text) override;
};

class TTaskImageIndexProperty : public TMIntegerProperty {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
    TCustomImageList *GetImages() override;

private:
    QString m_shown;
};

// A plain SQL text edited in the SQL script dialog; GetBindHint is the note under the text.
class TSQLScriptProperty : public TMStringProperty {
public:
    QString GetValue() override;
    TEditorAttributes GetAttributes() override;
    bool Edit() override;
    virtual void GetBindHint(QString &text);
};

class TSQLScriptLookupFieldProperty : public TSQLScriptProperty {
public:
    void GetBindHint(QString &text) override;
};

class TSQLScriptLookupEditingProperty : public TSQLScriptProperty {
public:
    void GetBindHint(QString &text) override;
};

class TSQLScriptDataSetProperty : public TSQLScriptProperty {
public:
    void GetBindHint(QString &text) override;
};

class TSQLScriptUpdateOptionsProperty : public TSQLScriptProperty {
public:
    void GetBindHint(QString &text) override;
};

class TSQLScriptCaptionDomainProperty : public TSQLScriptProperty {
public:
    void GetBindHint(QString &text) override;
};

// Integer codes offered by name (no "(None)"); a stored code not in the list shows blank.
class TListValueProperty : public TSetValueProperty {
public:
    TEditorAttributes GetAttributes() override;
    QString GetValue() override;

protected:
    void AddCodes(const QList<QPair<const char *, int>> &codes, bool once);
};

class TXLLineStyleProperty : public TListValueProperty {
public:
    void GetValues() override;
};
class TXlBorderWeightProperty : public TListValueProperty {
public:
    void GetValues() override;
};
class TXlVAlignProperty : public TListValueProperty {
public:
    void GetValues() override;
};
class TXlHAlignProperty : public TListValueProperty {
public:
    void GetValues() override;
};
class TRunFileShowCmdProperty : public TListValueProperty {
public:
    void GetValues() override;
};

class TRunFileOperationProperty : public TMStringProperty {
public:
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
};

// Enumerations offered as a subset, in the order given.
class TDefaultDiagramAlignProperty : public TMEnumProperty {
public:
    TEditorAttributes GetAttributes() override;

protected:
    QStringList Names() const override;
};

class TDefaultSeriesTypeProperty : public TMEnumProperty {
public:
    TEditorAttributes GetAttributes() override;

protected:
    QStringList Names() const override;
};

class TMemoryObjectProperty : public TSetValueProperty {
public:
    QString GetValue() override { return ObjectCaption(QStringLiteral("ObjectID"), 43); }
    void GetValues() override { AddObjectsOfType(43); }
};

class TTaskPreviewReportProperty : public TSetValueProperty {
public:
    QString GetValue() override { return ObjectCaption(QStringLiteral("ObjectID"), 47); }
    void GetValues() override { AddObjectsOfType(47); }
};

class TTaskPopupMenuProperty : public TSetValueProperty {
public:
    QString GetValue() override { return ObjectCaption(QStringLiteral("PopupMenuID"), 58); }
    void GetValues() override { AddObjectsOfType(58); }
};

class TGanttOffsetProperty : public TMIntegerProperty {
public:
    void SetValue(const QString &text) override;
};

// A secret (an encryptor's key, a log-on password): shown masked, entered in a password field and stored
// sealed as the program seals every stored password; the clear text is never shown.
// A backup's or a task session's password is taken only once the server, database and user it is for
// are named (it says which to fill in first).
class TCryptStringProperty : public TMStringProperty {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
    TEditorAttributes GetAttributes() override;
    bool Edit() override;

private:
    bool TargetIsWhole();
};

// The server or user of a log-on whose password is kept (a backup's, a task session's): changing the
// log-on asks first and drops the password, which was kept for the log-on as it was.
class TLogonTargetProperty : public TMStringProperty {
public:
    void SetValue(const QString &text) override;
};

// Registers the editor for a property of a class (and its descendants), with the property's own type.
void RegisterClassEditor(const QMetaObject *cls, const char *name, TEditorClass editor);

// A window's class editors are registered once per process (repeating them would change no look-up): the
// body registers each through reg, as RegisterClassEditor does.
using TClassEditorReg = void (*)(const QMetaObject *cls, TEditorClass editor, const char *name);
void RegisterClassEditorsOnce(bool &done, const std::function<void(TClassEditorReg reg)> &body);

// Registers the editor of a property for every object type editorOf gives one (null: none), on the class the
// type's layer registered; a type whose class is not registered yet gets it on a later call.
void RegisterTypeEditors(QSet<int> &done, const char *name, const std::function<TEditorClass(const TObjectTypeInfo &)> &editorOf);

} // namespace kv
