#pragma once
// Actions and action lists. Clients (controls, menu items) follow an action's caption, hint,
// enabled, visible, checked and image. The idle OnUpdate pass reaches the actions of action lists
// and every action that has a client; short-cuts reach the actions of the key window's action lists
// and the items of its main menus (with or without an action). An action without OnExecute shows
// its clients disabled.
#include "platform/core/Component.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/ShortCuts.h"
#include "platform/ui/UiTypes.h"
#include <QList>
#include <QObject>

class QWidget;

namespace kv {

class TActionList;
class TBasicAction;

// Something that follows an action.
class TActionClient {
public:
    virtual ~TActionClient() = default;
    virtual void ActionChanged() = 0;

protected:
    // Moves held to a: the client list and the free notification of self follow, and the new
    // action is shown at once.
    void LinkAction(TBasicAction *&held, TBasicAction *a, TComponent *self);
};

class TBasicAction : public QObject, public TComponent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
public:
    explicit TBasicAction(TComponent *owner = nullptr);
    ~TBasicAction() override;

    TNotifyEvent OnExecute, OnUpdate;

    // Runs OnExecute; returns whether a handler ran. Virtual: task actions wrap it.
    virtual bool Execute();
    // Runs OnUpdate; returns whether a handler ran.
    virtual bool Update();
    bool HasExecuteHandler() const { return bool(OnExecute); }

    void AddClient(TActionClient *c);
    void RemoveClient(TActionClient *c);
    int ClientCount() const { return int(m_clients.size()); }

protected:
    // Tells every client that a shown value changed.
    void Changed();

private:
    QList<TActionClient *> m_clients;
};

class TCustomAction : public TBasicAction {
    Q_OBJECT
    Q_PROPERTY(QString Category READ Category WRITE SetCategory)
    Q_PROPERTY(bool AutoCheck READ AutoCheck WRITE SetAutoCheck)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(kv::TShortCut ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
public:
    explicit TCustomAction(TComponent *owner = nullptr);
    ~TCustomAction() override;

    QString Category() const { return m_category; }
    void SetCategory(const QString &v) { m_category = v; }
    bool AutoCheck() const { return m_autoCheck; }
    void SetAutoCheck(bool v) { m_autoCheck = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v);
    bool Checked() const { return m_checked; }
    void SetChecked(bool v);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int v) { m_groupIndex = v; }
    QString Hint() const { return m_hint; }
    void SetHint(const QString &v);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int v);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut v);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);

    // What clients show: disabled also while no OnExecute handler is assigned.
    bool EffectiveEnabled() const { return m_enabled && HasExecuteHandler(); }
    // Call after assigning or clearing OnExecute so that clients follow.
    void HandlerChanged() { Changed(); }

    // Disabled actions do nothing; AutoCheck toggles Checked first.
    bool Execute() override;

    TActionList *ActionList() const { return m_actionList; }
    void SetActionList(TActionList *list);
    int Index() const;

    void Notification(TComponent *component, TOperation operation) override;

private:
    friend class TActionList;
    QString m_category;
    bool m_autoCheck = false;
    QString m_caption;
    bool m_checked = false;
    bool m_enabled = true;
    int m_groupIndex = 0;
    QString m_hint;
    int m_imageIndex = -1;
    TShortCut m_shortCut = 0;
    bool m_visible = true;
    TActionList *m_actionList = nullptr;
};

class TAction : public TCustomAction {
    Q_OBJECT
public:
    explicit TAction(TComponent *owner = nullptr) : TCustomAction(owner) {}
};

class TActionList : public QObject, public TComponent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(kv::TCustomImageList *Images READ Images WRITE SetImages)
public:
    explicit TActionList(TComponent *owner = nullptr);
    ~TActionList() override;

    int ActionCount() const { return int(m_actions.size()); }
    TCustomAction *Actions(int index) const;
    const QList<TCustomAction *> &ActionsList() const { return m_actions; }

    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *images);

    // Runs OnUpdate of every action of the list.
    void UpdateActions();
    // The enabled action of this short-cut (after its update), or null.
    TCustomAction *FindShortCut(TShortCut sc);
    // Executes the action of the short-cut; true when one ran.
    bool IsShortCut(TShortCut sc);

    // The window whose keys reach this list: the window of the nearest owner that is a control.
    QWidget *ShortCutWindow() const;
    // False while the control the list belongs to is hidden in a shown window (a session tab that is
    // not in front): its short-cuts wait until it is shown again.
    bool ShortCutsShown() const;

    void Notification(TComponent *component, TOperation operation) override;

    // Every list alive, for the idle pass and the short-cut filter.
    static const QList<TActionList *> &AllLists();
    // The idle pass over every list and every linked action outside a list (runs when the event
    // loop is about to wait).
    static void UpdateAllActions();

private:
    friend class TCustomAction;
    QList<TCustomAction *> m_actions;
    TCustomImageList *m_images = nullptr;
};

// The window whose keys reach a component: the window of the nearest owner that is a control.
QWidget *OwnerWindow(const TComponent *component);

// Creates an action with the usual members in one call.
TAction *NewAction(TComponent *owner, const QString &name, const QString &caption, TNotifyEvent onUpdate,
                   TNotifyEvent onExecute, int imageIndex = -1, const QString &hint = QString());

} // namespace kv
