#pragma once
// TComponent: the owner/name model of the class library.
//
// TComponent is a mix-in that sits beside a QObject in one object, so that both non-visual
// components (TNonVisualComponent = QObject + TComponent) and widgets (a QWidget subclass +
// TComponent, built in platform/ui) are components. The owner is NOT the Qt parent: the owner
// frees and names, the Qt (visual) parent shows. Either tree may free an object first: every
// destructor unlinks the object from the other tree, so nothing is freed twice.
//
// Rules for classes that mix TComponent in:
//  - QObject (or the QWidget class) is the FIRST base, TComponent the second, and the constructor
//    passes `this` as self: `TMyWidget(TComponent *owner) : QWidget(nullptr), TComponent(this, owner)`.
//  - Components with an owner live on the heap; the owner deletes them.
//  - Publish `Name` (STORED false) and `Tag` first, as TNonVisualComponent does:
//      Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
//      Q_PROPERTY(int Tag READ Tag WRITE SetTag)
//  - Create through kv::Create<T>(...) so that AfterConstruction runs after the most-derived
//    constructor; free through kv::Free(c) so that BeforeDestruction runs while the whole object
//    (children, names) still exists. A plain `delete` skips BeforeDestruction.
//  - Destruction order: the derived destructors run first, then ~TComponent frees the owned
//    components (newest first) and leaves the owner.
#include "platform/core/CrossCast.h"
#include "platform/core/Exceptions.h"
#include "platform/core/MadeWhenNeeded.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <utility>

namespace kv {

enum TOperation { opInsert, opRemove };

// A component name as a key that ignores case, hashed and compared as it stands (no folded copy).
struct TNameKey {
    QString name;
    friend bool operator==(const TNameKey &a, const TNameKey &b) noexcept
    {
        return a.name.compare(b.name, Qt::CaseInsensitive) == 0;
    }
    friend size_t qHash(const TNameKey &key, size_t seed = 0) noexcept
    {
        size_t h = seed ^ size_t(key.name.size());
        for (const QChar ch : key.name) {
            const char16_t u = ch.unicode();
            h = h * 31 + (u < 0x80 ? (u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u) : ch.toCaseFolded().unicode());
        }
        // QHash takes the low bits as they are: names that differ in their last digits would fill runs of
        // neighbouring buckets and every insert would walk them
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }
};

enum TComponentStateFlag {
    csLoading = 0x1,
    csReading = 0x2,
    csWriting = 0x4,
    csDestroying = 0x8,
    csDesigning = 0x10,
};
Q_DECLARE_FLAGS(TComponentState, TComponentStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComponentState)

class TComponent;
void Free(TComponent *component);

// The far corner of a set of controls: their greatest right and bottom edges, 0 at least. Kept as they move,
// join and leave, so that a control placed after the others reads it instead of walking all of them; when the
// one at the corner moves inward it is counted again, once, when next asked.
struct TKeptCorner {
    QPoint corner;
    bool known = false;
    // One of the set moved its own far corner from one point to another (joining: from 0, 0; leaving: to it).
    void Moved(QPoint from, QPoint to)
    {
        if (known)
            known = Axis(corner.rx(), from.x(), to.x()) && Axis(corner.ry(), from.y(), to.y());
    }

private:
    static bool Axis(int &best, int from, int to)
    {
        if (to >= best)
            best = to;
        else if (from >= best)
            return false; // it held the corner and went inside it
        return true;
    }
};

class TComponent {
public:
    TComponent(QObject *self, TComponent *owner);
    virtual ~TComponent();

    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    // The QObject this component lives in (valid in constructors and destructors too).
    QObject *Self() const { return m_self; }

    // Stored class name of the object (see kv::ClassName in Published.h).
    QString ClassName() const;

    TComponent *Owner() const { return m_owner; }

    // Component name: empty, or a valid identifier unique (without regard to case) among the
    // owner's components. Raises EComponentError otherwise. Also mirrored into objectName.
    QString Name() const { return m_name; }
    virtual void SetName(const QString &name);

    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // The far corner of the controls it owns (TKeptCorner): where PlaceAfterSiblings sets a control after them.
    QPoint OwnedCorner() const;
    // An owned component moved its far corner.
    void OwnedCornerMoved(QPoint from, QPoint to)
    {
        if (m_links)
            m_links->ownedCorner.Moved(from, to);
    }
    // This one's far corner as its owner counts it: a control's right and bottom edges, none (0, 0) for others.
    virtual QPoint FarCorner() const { return {}; }

    // Owned components in creation order.
    int ComponentCount() const { return m_links ? int(m_links->components.size()) : 0; }
    // Room for count owned components in all: a builder that knows how many it makes spares the list and the
    // name table their growing (each step copies them to new memory).
    void ReserveComponents(int count);
    TComponent *Components(int index) const; // raises EListError when out of range
    const QList<TComponent *> &ComponentList() const { return m_links.OrEmpty().components; }
    int ComponentIndex() const; // position in the owner's list, -1 without owner

    // The owned component of that name (without regard to case), or null. Empty name: null.
    TComponent *FindComponent(const QString &name) const;

    // Moves a component to this owner (removing it from its previous one).
    void InsertComponent(TComponent *component);
    // Detaches an owned component without freeing it; the caller frees it then.
    void RemoveComponent(TComponent *component);

    // Asks to be told (Notification with opRemove) when `component` is freed. Two-way: either
    // side going away unlinks the pair.
    void FreeNotification(TComponent *component);
    void RemoveFreeNotification(TComponent *component);

    // opInsert when a component joins this owner; opRemove when a component this one owns or is linked
    // to by FreeNotification is being freed. Siblings are not told: whoever keeps a pointer to another
    // component links it by FreeNotification. Overrides clear their references and call the base.
    // A removed component may already be partly destroyed: compare the pointer, don't call it.
    virtual void Notification(TComponent *component, TOperation operation);

    TComponentState ComponentState() const { return m_state; }
    bool IsDesigning() const { return m_state.testFlag(csDesigning); }
    bool IsLoading() const { return m_state.testFlag(csLoading); }
    bool IsDestroying() const { return m_state.testFlag(csDestroying); }
    // Design state is passed to the owned components as well (and to those added later).
    void SetDesigning(bool value, bool setChildren = true);
    // Loading: set by readers before reading properties; Loaded() clears it.
    void SetLoading(bool value);
    virtual void Loaded();

    // Called by kv::Create after the most-derived constructor.
    virtual void AfterConstruction() {}
    // Called by kv::Free (and by the owner freeing this) before any destructor runs.
    virtual void BeforeDestruction() {}

    // Marks this component and its owned ones as being destroyed.
    void Destroying();
    // Frees the owned components, newest first.
    void DestroyComponents();

    // The owner chain from the direct owner upwards.
    QList<TComponent *> OwnerChain() const;
    // The nearest owner of type T, or null.
    template <class T> T *FindOwner() const
    {
        for (TComponent *o = m_owner; o; o = o->m_owner)
            if (T *t = dynamic_cast<T *>(o))
                return t;
        return nullptr;
    }

    // A Latin letter or "_", then Latin letters, digits or "_".
    static bool IsValidIdent(const QString &name);

    // Internal: tells everybody concerned that this component goes away (once).
    void AnnounceRemoval();

private:
    void ValidateRename(const QString &newName) const;
    void ForgetName(TComponent *component);

    // What only some components have, made when first needed: most own no component and are linked to none.
    struct TLinks {
        QList<TComponent *> components;
        // the owned components by name, whatever its case: a look-up by name is no walk of the list
        QHash<TNameKey, TComponent *> names;
        QList<TComponent *> freeNotifies;
        mutable TKeptCorner ownedCorner;
    };
    TLinks &Links() { return m_links.Made(); }
    void Unlink(TComponent *from); // drops `from` from this one's free notifications

    QObject *m_self = nullptr;
    TComponent *m_owner = nullptr;
    QString m_name;
    TMadeWhenNeeded<TLinks> m_links;
    int m_tag = 0;
    TComponentState m_state;
    bool m_removalAnnounced = false;
    bool m_beforeDestructionDone = false;

    friend void Free(TComponent *component);
};

// A component that is not a control: option holders, data modules, timers, task services.
class TNonVisualComponent : public QObject, public TComponent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
public:
    explicit TNonVisualComponent(TComponent *owner = nullptr);
    ~TNonVisualComponent() override;
};

// The component of a QObject, or null when it is none.
inline TComponent *AsComponent(QObject *obj) { return CachedCrossCast<TComponent>(obj); }
inline const TComponent *AsComponent(const QObject *obj) { return CachedCrossCast<TComponent>(obj); }

// Frees a component: BeforeDestruction while the object is whole, removal notifications, delete.
void Free(TComponent *component);

template <class T> void FreeAndNil(T *&p)
{
    T *tmp = p;
    p = nullptr;
    if (!tmp)
        return;
    if constexpr (std::is_base_of_v<TComponent, T>)
        Free(tmp);
    else
        delete tmp;
}

// Creates an object and runs its AfterConstruction (when it has one). When AfterConstruction
// raises, the object is freed and the exception passes on.
template <class T, class... Args> T *Create(Args &&...args)
{
    T *obj = new T(std::forward<Args>(args)...);
    if constexpr (std::is_base_of_v<TComponent, T>) {
        try {
            obj->AfterConstruction();
        } catch (...) {
            Free(obj);
            throw;
        }
    }
    return obj;
}

} // namespace kv
