#pragma once
// The class registry: classes known by their stored class name, so that readers of task texts,
// exchange files and the designer create "the class stored as X with owner O" and then reach its
// published properties (Published.h). Each layer registers its classes from one init function
// (RegisterUiClasses, RegisterComponentClasses, RegisterTaskModelClasses, ...); registering the same
// class again is harmless, another class under a taken name is an error.
#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Published.h"

#include <QList>
#include <QString>
#include <functional>
#include <type_traits>

namespace kv {

// A class name that is not registered, or a name taken by another class.
class EClassNotFound : public Exception {
public:
    using Exception::Exception;
};

// Makes an object of the class; components belong to owner, other objects get owner's object as parent.
using TClassMaker = std::function<QObject *(TComponent *owner)>;

struct TRegisteredClass {
    QString Name;                         // stored class name (kv::ClassName of MetaObject)
    const QMetaObject *MetaObject = nullptr;
    TClassMaker Maker;
    QString PalettePage;                  // the designer's palette page; empty: not on the palette
    int ImageIndex = -1;                  // the palette picture; -1 none
};

// Registers mo under its stored class name. EClassNotFound when the name belongs to another class.
void RegisterClass(const QMetaObject *mo, TClassMaker maker);

// Registers T, made through kv::Create so that AfterConstruction runs. T takes its owner either as
// a TComponent * (components) or as a QObject * parent (sessions and other plain objects).
template <class T> void RegisterClass()
{
    // without its own meta-object the class would be registered as its base
    static_assert(QtPrivate::HasQ_OBJECT_Macro<T>::Value, "a registered class declares Q_OBJECT");
    RegisterClass(&T::staticMetaObject, [](TComponent *owner) -> QObject * {
        if constexpr (std::is_constructible_v<T, TComponent *>)
            return Create<T>(owner);
        else
            return Create<T>(owner ? owner->Self() : static_cast<QObject *>(nullptr));
    });
}

// The palette place of a registered class (EClassNotFound when it is not registered).
void SetClassPalette(const QString &name, const QString &page, int imageIndex);

// By stored class name without regard to case; null when unknown.
const TRegisteredClass *FindClass(const QString &name);
// As FindClass, but EClassNotFound when unknown.
const TRegisteredClass &GetClass(const QString &name);
bool IsClassRegistered(const QString &name);

// Creates an object of the named class with the owner; EClassNotFound when the name is unknown.
QObject *CreateObject(const QString &className, TComponent *owner);

// Every registered class in order of registration (copies; the registry may grow meanwhile).
QList<TRegisteredClass> RegisteredClasses();

} // namespace kv
