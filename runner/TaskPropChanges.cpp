// The change-of-properties object's apply: each change reaches its target by ID and a property path, its
// value from another object or constants; set properties gain or lose the numbered members.
#include "runner/TaskRuntime.h"

#include "controls/MessageDialog.h"
#include "foundation/Host.h"

#include "controls/TaskForms.h"
#include "foundation/PropPaths.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Published.h"
#include "platform/core/Variants.h"
#include "platform/db/Fields.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

// Each text is a member number, and member n is the bit 1 << n. Starting from 5 (members 0 and 2),
// adding "1" gives 7, while deducting "2" gives 1. A text that is not an integer throws before
// anything is returned, so the caller's property keeps its old value.
qint64 ApplySetBits(qint64 current, const QStringList &bits, bool deduct)
{
    // Unsigned arithmetic keeps the shift to bit 31 well defined; on return the value widens
    // without a sign, so member 31 alone gives 2147483648.
    quint32 value = quint32(current);
    for (const QString &text : bits) {
        bool ok = false;
        const int bit = text.trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        if (bit < 0 || bit > 31)
            continue; // a set holds 32 members at most
        if (deduct)
            value &= ~(quint32(1) << bit);
        else
            value |= quint32(1) << bit;
    }
    return qint64(value);
}

// Reads the source by its kind: a root by value name, a data set by field, anything else through
// GetObjectValue. An empty result is still written to the target by ApplyPropChanges.
QString TTaskRuntime::MeaningText(QObject *sender, const TPropMeanings *meanings)
{
    TTaskCollectionObject *row = nullptr;
    QObject *object = nullptr;
    switch (ResolveBound(meanings->ObjectID(), row, object)) {
    case 0:
        return QString();
    case 1:
        ReportNotCreated(sender, row);
        return QString();
    default:
        break;
    }
    if (auto *root = qobject_cast<TTaskRoot *>(object)) {
        QVariant v;
        root->GetValue(meanings->ObjectName(), v);
        return VarToStr(v);
    }
    if (auto *ds = qobject_cast<TTaskDataSet *>(object)) {
        // A closed data set yields empty text, as do an unknown field and a null one.
        if (!ds->Active())
            return QString();
        TField *f = ds->FindField(meanings->ObjectName());
        return f && !f->IsNull() ? f->AsString() : QString();
    }
    return VarToStr(GetObjectValue(sender, meanings->ObjectID()));
}

// Applies the items in list order. A failure sets cancel and ends the loop, but changes made by
// earlier items stay in place.
void TTaskRuntime::ApplyPropChanges(TTaskChangeProp *sender, bool &cancel)
{
    if (!sender || !m_task)
        return;
    TChangePropItems *items = sender->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TChangePropItem *item = items->GetItem(i);
        if (item->ObjectID() == 0 || item->PropName().isEmpty())
            continue;
        try {
            // an item that cannot be applied stops the list as an error does: what follows may rely on it
            TTaskCollectionObject *row = nullptr;
            QObject *target = nullptr;
            const int found = ResolveBound(item->ObjectID(), row, target);
            if (found != 2) {
                if (found == 0)
                    ReportMissingObject(sender, item->ObjectID());
                else
                    ReportNotCreated(sender, row);
                cancel = true;
                return;
            }
            QObject *instance = nullptr;
            QString name;
            // The path may lead to a nested object, so the writes below go to instance, not to
            // target.
            const TPropInfo prop = FindPropPath(target, item->PropName(), &instance, &name);
            if (!prop || !instance)
                throw Exception(QStringLiteral("%1:  у объекта нет свойства <%2>").arg(row->GetDisplayText(), item->PropName()));
            const TPropMeanings *meanings = item->Meanings();
            // Text from an object replaces the whole value, even for a set property; adding or
            // deducting applies to constants only.
            if (meanings->MeaningType() == pmtObject) {
                SetPropFromText(prop, instance, name, MeaningText(sender, meanings));
                continue;
            }
            const TMeaningItems *values = meanings->Values();
            // Without constants the property stays untouched.
            if (values->Count() == 0)
                continue;
            if (prop.Kind() == tkSet) {
                QStringList bits;
                for (int k = 0; k < values->Count(); ++k)
                    bits << values->GetItem(k)->Value();
                // All the listed members are merged into the current set in one write, whereas
                // other kinds take just the first constant.
                SetOrdProp(instance, prop, ApplySetBits(GetOrdProp(instance, prop), bits, meanings->ValueType() == pvtDeduct));
            } else {
                SetPropFromText(prop, instance, name, values->GetItem(0)->Value());
            }
        } catch (const EAbort &) {
            // Caught ahead of the general handler, so an abort reaches the caller without a
            // message and without setting cancel here.
            throw;
        } catch (const std::exception &e) {
            AddMessage(sender->OID(), QString::fromUtf8(e.what()), msgError, QString());
            cancel = true;
            return;
        }
    }
}

} // namespace kv
