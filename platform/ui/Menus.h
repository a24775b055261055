#pragma once
// Menus: an item tree of our own (items bound to actions, separators "-", sub-items) rendered to
// QMenu/QMenuBar when shown. OnPopup of a popup menu runs before the items are rendered, so
// handlers rebuild the items each time.
#include "platform/core/Component.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/ShortCuts.h"
#include "platform/ui/UiTypes.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class QMenu;
class QMenuBar;
class QAction;

namespace kv {

class TMenu;

class TMenuItem : public QObject, public TComponent, public TActionClient {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(kv::TShortCut ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
public:
    explicit TMenuItem(TComponent *owner = nullptr);
    ~TMenuItem() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool v) { m_checked = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int v) { m_imageIndex = v; }
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut v) { m_shortCut = v; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    bool IsLine() const { return m_caption == QLatin1String("-"); }

    TBasicAction *Action() const { return m_action; }
    void SetAction(TBasicAction *a);
    void ActionChanged() override;

    TNotifyEvent OnClick;
    // Runs OnClick, else the action.
    virtual void Click();

    // Sub-items.
    int Count() const { return int(m_items.size()); }
    TMenuItem *Items(int index) const;
    TMenuItem *Parent() const { return m_parent; }
    void Add(TMenuItem *item);
    // A new sub-item (owned by the menu) bound to the action, or with the caption ("-": a separator).
    TMenuItem *AddNew(TBasicAction *action);
    TMenuItem *AddNew(const QString &caption, int tag = 0);
    void Insert(int index, TMenuItem *item);
    void Remove(TMenuItem *item);
    // Frees the sub-items.
    void Clear();
    void Delete(int index);
    int IndexOf(const TMenuItem *item) const;
    TMenu *GetParentMenu() const;

    void Notification(TComponent *component, TOperation operation) override;

    // Renders the sub-items into a QMenu (cleared first).
    void BuildInto(QMenu *menu, TCustomImageList *images);

private:
    friend class TMenu;
    QString m_caption;
    bool m_checked = false;
    bool m_enabled = true;
    int m_imageIndex = -1;
    TShortCut m_shortCut = 0;
    bool m_visible = true;
    TBasicAction *m_action = nullptr;
    TMenuItem *m_parent = nullptr;
    TMenu *m_menu = nullptr; // set on the root item
    QList<TMenuItem *> m_items;
};

class TMenu : public QObject, public TComponent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(kv::TCustomImageList *Images READ Images WRITE SetImages)
public:
    explicit TMenu(TComponent *owner = nullptr);
    ~TMenu() override;

    // The root item; its sub-items are the menu's top level.
    TMenuItem *Items() const { return m_items.get(); }
    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *images);
    void Notification(TComponent *component, TOperation operation) override;

private:
    std::unique_ptr<TMenuItem> m_items;
    TCustomImageList *m_images = nullptr;
};

class TPopupMenu : public TMenu {
    Q_OBJECT
    Q_PROPERTY(kv::ui::TPopupAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoPopup READ AutoPopup WRITE SetAutoPopup)
    Q_PROPERTY(kv::ui::TMenuAnimation MenuAnimation READ MenuAnimation WRITE SetMenuAnimation)
    Q_PROPERTY(kv::ui::TTrackButton TrackButton READ TrackButton WRITE SetTrackButton)
public:
    explicit TPopupMenu(TComponent *owner = nullptr);
    ~TPopupMenu() override;

    TPopupAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TPopupAlignment v) { m_alignment = v; }
    bool AutoPopup() const { return m_autoPopup; }
    void SetAutoPopup(bool v) { m_autoPopup = v; }
    TMenuAnimation MenuAnimation() const { return m_animation; }
    void SetMenuAnimation(TMenuAnimation v) { m_animation = v; }
    TTrackButton TrackButton() const { return m_trackButton; }
    void SetTrackButton(TTrackButton v) { m_trackButton = v; }

    TComponent *PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(TComponent *c);

    TNotifyEvent OnPopup;

    // Runs OnPopup, renders the items and shows them at a screen point (returns at once).
    virtual void Popup(int x, int y);
    // OnPopup and rendering without showing (what Popup shows).
    QMenu *Prepare();
    QMenu *QtMenu() const { return m_menu.get(); }
    void Notification(TComponent *component, TOperation operation) override;

private:
    TPopupAlignment m_alignment = paLeft;
    bool m_autoPopup = true;
    TMenuAnimation m_animation;
    TTrackButton m_trackButton = tbRightButton;
    TComponent *m_popupComponent = nullptr;
    std::unique_ptr<QMenu> m_menu;
};

class TMainMenu : public TMenu {
    Q_OBJECT
public:
    explicit TMainMenu(TComponent *owner = nullptr);
    ~TMainMenu() override;
    // Renders the top level into a menu bar; each sub-menu is rebuilt when it opens.
    void BuildMenuBar(QMenuBar *bar);
    // The enabled, visible item of the short-cut (its action updated first), or null.
    TMenuItem *FindShortCut(TShortCut sc) const;
    // Clicks the item of the short-cut in a main menu of the window; true when one ran.
    static bool IsShortCutOf(QWidget *window, TShortCut sc);
};


} // namespace kv
