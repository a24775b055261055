#pragma once
// TPersistent: the base of every object with published properties that is not a component
// (option records, fonts, string lists, collections). Published properties are Q_PROPERTYs,
// listed and accessed through platform/core/Published.h.
#include <QObject>
#include <QString>

namespace kv {

class TPersistent : public QObject {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
public:
    // parent: optional Qt parent that frees the record with its holder.
    explicit TPersistent(QObject *parent = nullptr);
    ~TPersistent() override;

    // Copies the content of source; the default asks source->AssignTo and raises
    // EConvertError "Cannot assign a %s to a %s" when neither side knows the other.
    virtual void Assign(TPersistent *source);

    // Stored class name (Q_CLASSINFO "kv.ClassName" of the class itself, else the C++ name
    // without namespace).
    QString ClassName() const;

    // The object that owns this one (collection for an item, component for a collection), or null.
    virtual QObject *GetOwner() const;

protected:
    virtual void AssignTo(TPersistent *dest);
};

} // namespace kv
