#pragma once
// The editor frames of an SQL script and of a messages object in the designer's centre: the object's SQL
// in an SQL memo, its bind variables in a list (name, for a script the direction, the object and the value
// each is bound to) with an inspector. The two are one design; the messages' binds have no direction.
#include "designer/BaseDesignFrame.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskSqlScript.h"

namespace kv {

class TAction;
class TBaseBindItem;
class TClassInspector;
class TListItem;
class TMListView;
class TMNetScapePanel;
class TSQLMemo;
class TTaskCollection;

class TDesignBindsFrame : public TBaseDesignFrame {
    Q_OBJECT
public:
    QObject *Load(TTaskCollectionObject *row) override;
    bool Check() override;
    bool HoldsTypedText() const override;
    void DesignerResized() override;

    TAction *AddAction = nullptr;
    TAction *DeleteAction = nullptr;
    TAction *UpMoveAction = nullptr;
    TAction *DownMoveAction = nullptr;
    TMNetScapePanel *SQLPanel = nullptr;
    TSQLMemo *SQLMemo = nullptr;
    TMListView *BindListView = nullptr;
    TClassInspector *BindInspector = nullptr;
    int CurrentIndex() const { return m_current; }

    void FillBindList(int index);
    void ShowBind();
    void AddBind();
    void MoveBind(bool up);
    void DeleteBind();
    void UpdateActions();

protected:
    TDesignBindsFrame(TComponent *owner, bool withDirection);
    // The object's parts the frame edits (null before Load or for a row of another class).
    virtual QObject *Object() const = 0;
    virtual TTaskCollection *Binds() const = 0;
    virtual QString SQLText() const = 0;
    virtual void SetSQLText(const QString &text) = 0;
    virtual void TakeObject(QObject *live) = 0;

private:
    void UpdateBindItem(TListItem *item, TBaseBindItem *bind);
    void BindInspectorModify();
    TBaseBindItem *BindAt(int index) const;

    const bool m_withDirection;
    bool m_ready = true;
    int m_current = -1;
};

// The frame of one object class: T has SQLText, SetSQLText and Binds.
template <class T, bool WithDirection>
class TDesignObjectBindsFrame : public TDesignBindsFrame {
public:
    explicit TDesignObjectBindsFrame(TComponent *owner = nullptr) : TDesignBindsFrame(owner, WithDirection) {}
    T *Edited = nullptr; // the live object, owned by the frame

protected:
    QObject *Object() const override { return Edited; }
    TTaskCollection *Binds() const override { return Edited ? Edited->Binds() : nullptr; }
    QString SQLText() const override { return Edited->SQLText(); }
    void SetSQLText(const QString &text) override { Edited->SetSQLText(text); }
    void TakeObject(QObject *live) override { Edited = qobject_cast<T *>(live); }
};

using TDesignSQLScriptFrame = TDesignObjectBindsFrame<TTaskSQLScript, true>;
using TDesignMessagesFrame = TDesignObjectBindsFrame<TTaskMessages, false>;

} // namespace kv
