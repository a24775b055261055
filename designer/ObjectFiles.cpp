#include "designer/ObjectFiles.h"

#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/ConditionText.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSwitch.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "components/ToolBar.h"
#include "foundation/Archive.h"
#include "platform/ui/StdCtrls.h"
#include "foundation/Serializer.h"
#include "foundation/TextScanner.h"
#include "platform/core/Component.h"
#include "platform/core/Strings.h"
#include "platform/core/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <limits>

namespace kv {

namespace {

bool isTagNameChar(QChar c, bool first)
{
    if (c == u'_' || (c.unicode() < 128 && c.isLetter()))
        return true;
    return !first && c.unicode() < 128 && (c.isDigit() || c == u'.');
}

bool isTagName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (!isTagNameChar(name[i], i == 0))
            return false;
    return true;
}

bool isWhite(QStringView text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// One leaf element of an object text, with the names of the elements around it (outermost first).
struct TObjectLeaf {
    QStringList Path;
    QString Value;
    QList<int> Elements; // the serial number of each element of the path, in the order they opened
};

// The one scan of an object text: well-formedness, depth, reference numbers, and its leaves.
bool scanObjectText(const QString &xml, const QString &className, QList<TObjectLeaf> *leaves, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (isWhite(xml))
        return true;
    // the serializer finds a property by its name in any case
    static const QSet<QString> references = [] {
        QSet<QString> out;
        for (const QString &name : ObjectReferenceProperties())
            out << name.toCaseFolded();
        return out;
    }();
    QStringList stack;
    QList<int> serials;
    int opened = 0;
    qsizetype valueFrom = -1; // where the text of the innermost open element starts, while it has no child
    int tops = 0;
    qsizetype pos = 0;
    while (pos < xml.size()) {
        const qsizetype open = xml.indexOf(u'<', pos);
        const qsizetype stray = xml.indexOf(u'>', pos);
        if (stray >= 0 && (open < 0 || stray < open))
            return fail(QStringLiteral("знак \">\" вне элемента"));
        if (open < 0) {
            if (!stack.isEmpty())
                return fail(QStringLiteral("не закрыт элемент <%1>").arg(stack.last()));
            if (!isWhite(QStringView(xml).mid(pos)))
                return fail(QStringLiteral("текст после элемента <%1>").arg(className));
            break;
        }
        if (stack.isEmpty() && !isWhite(QStringView(xml).mid(pos, open - pos)))
            return fail(QStringLiteral("текст вне элемента"));
        const qsizetype close = xml.indexOf(u'>', open + 1);
        if (close < 0)
            return fail(QStringLiteral("не закрыт знак \"<\""));
        const QStringView tag = QStringView(xml).mid(open + 1, close - open - 1);
        if (tag.startsWith(u'/')) {
            const QStringView name = tag.mid(1);
            if (stack.isEmpty() || name != stack.last())
                return fail(QStringLiteral("лишний закрывающий элемент </%1>").arg(name));
            if (valueFrom >= 0) {
                const QString value = xml.mid(valueFrom, open - valueFrom);
                if (references.contains(stack.last().toCaseFolded())) {
                    bool ok = false;
                    value.toInt(&ok);
                    if (!ok)
                        return fail(QStringLiteral("в элементе <%1> не число: \"%2\"").arg(stack.last(), value.left(40)));
                }
                if (leaves)
                    leaves->append({stack, value, serials});
            }
            stack.removeLast();
            serials.removeLast();
            valueFrom = -1;
        } else {
            if (!isTagName(tag))
                return fail(QStringLiteral("неверное имя элемента <%1>").arg(tag.left(40)));
            if (stack.isEmpty()) {
                if (++tops > 1)
                    return fail(QStringLiteral("второй внешний элемент <%1>").arg(tag));
                if (!className.isEmpty() && tag != className)
                    return fail(QStringLiteral("внешний элемент <%1> вместо <%2>").arg(tag).arg(className));
            }
            if (stack.size() >= MaxObjectTextDepth)
                return fail(QStringLiteral("вложенность элементов больше %1").arg(MaxObjectTextDepth));
            stack.append(tag.toString());
            serials.append(++opened);
            valueFrom = close + 1;
        }
        pos = close + 1;
    }
    if (!stack.isEmpty())
        return fail(QStringLiteral("не закрыт элемент <%1>").arg(stack.last()));
    return true;
}

// A copy of the row's type and caption with that text under another ID and parent.
TTaskCollectionObject *appendRowCopy(TTaskCollectionObjects *to, const TTaskCollectionObject *row, int id, int fk,
                                     const QString &xml)
{
    TTaskCollectionObject *copy = to->Add();
    copy->SetID(id);
    copy->SetFK_ID(fk);
    copy->SetTypeCode(row->TypeCode());
    copy->SetCaption(row->Caption());
    copy->SetXML(xml);
    return copy;
}

QString rowName(const TTaskCollectionObject *row)
{
    return QStringLiteral("\"%1\" (ID %2)").arg(row->Caption()).arg(row->ID());
}

// Whether the designer places objects of the type at all: a palette entry, or one it adds itself.
bool isPlacedType(int type)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return info && !info->ClassName.isEmpty() && (!info->PalettePage.isEmpty() || !info->AddedUnder.isEmpty());
}

// The rows under each parent ID, in list order.
QHash<int, QList<TTaskCollectionObject *>> childrenOf(const TTaskCollectionObjects *list)
{
    QHash<int, QList<TTaskCollectionObject *>> out;
    for (int i = 0; i < list->Count(); ++i)
        out[list->GetItem(i)->FK_ID()].append(list->GetItem(i));
    return out;
}

// The value as the object takes it: a strings list's lines, a text decoded.
QString shownValue(const TReadValue &v);

// An object of a type's class made for a reading and thrown away with it; null for a type without a class.
class TRowObject {
public:
    explicit TRowObject(int type)
    {
        if (const TRegisteredClass *cls = ObjectTypeClass(type))
            m_object = cls->Maker(nullptr);
    }
    ~TRowObject()
    {
        if (TComponent *c = AsComponent(m_object))
            Free(c);
        else
            delete m_object;
    }
    TRowObject(const TRowObject &) = delete;
    TRowObject &operator=(const TRowObject &) = delete;
    QObject *get() const { return m_object; }

private:
    QObject *m_object = nullptr;
};

// Every reference property of the object, its nested objects and their collection items takes the new ID of
// the object it named, or 0 when that object is not among the new ones.
void renumberObject(QObject *holder, const QHash<int, int> &newIds, int depth = 0)
{
    if (!holder || depth > MaxObjectTextDepth)
        return;
    for (const TPropInfo &prop : GetPropList(holder)) {
        if (prop.Kind() == tkClass) {
            QObject *child = GetObjectProp(holder, prop);
            if (!child || qobject_cast<TStrings *>(child))
                continue;
            if (auto *collection = qobject_cast<TCollection *>(child)) {
                for (TCollectionItem *item : collection->ItemList())
                    renumberObject(item, newIds, depth + 1);
            } else {
                renumberObject(child, newIds, depth + 1);
            }
        } else if (prop.Kind() == tkInteger && prop.IsWritable() && ObjectReferenceProperties().contains(prop.Name())) {
            SetOrdProp(holder, prop, newIds.value(int(GetOrdProp(holder, prop)), 0));
        }
    }
}

// A row's text as it is inserted: read into an object of its class by the serializer that loads it, the
// references renumbered there (every reference property at any depth). The row keeps its own text, its
// reference elements rewritten where they stand, when that text reads exactly as the renumbered object (the
// two write the same whole text);
// otherwise (a reference spelled in another case, wrapped, repeated) the row is that object written back, so
// what was listed from the reading is what is inserted and run. What the class refuses, or an object that
// does not read back as itself, is the reason in error. A type without a class keeps its text (its stand-in
// reads nothing of it but its place), its references rewritten where they stand.
QString writtenRow(int type, const QString &xml, const QHash<int, int> &newIds, QString *error)
{
    QString kept = xml;
    for (const QString &property : ObjectReferenceProperties())
        kept = RewriteReferences(kept, property, newIds);
    const TRowObject object(type);
    if (!object.get() || xml.trimmed().isEmpty())
        return kept;
    try {
        ObjectFromText(object.get(), xml);
        renumberObject(object.get(), newIds);
        const QString meant = ObjectToText(object.get());
        const TRowObject own(type);
        ObjectFromText(own.get(), kept);
        if (ObjectToText(own.get()) == meant)
            return kept;
        const TRowObject back(type);
        ObjectFromText(back.get(), meant);
        if (ObjectToText(back.get()) == meant)
            return meant;
        *error = QStringLiteral("текст объекта, записанный заново, читается иначе");
    } catch (const Exception &e) {
        *error = e.Message();
    }
    return QString();
}

// One row's text read as the loader will read it: the serializer's own reading, setting nothing, into an
// object of the row's class made for this and thrown away with the reading. Where an element names a
// property twice, the last one is what the object keeps. The collection items the reading makes stand for
// those the loader makes: what the text does not name, they hold as the class sets it. Nothing for a type
// without a class (its stand-in runs nothing).
class TRowReading {
public:
    explicit TRowReading(const TTaskCollectionObject *row)
        : m_made(row->XML().trimmed().isEmpty() ? int(obtNone) : row->TypeCode())
    {
        m_object = m_made.get();
        if (!m_object)
            return;
        QHash<std::pair<QObject *, QString>, qsizetype> at;
        TSerializer reader;
        reader.Exclude()->SetCommaText(QStringLiteral("TaskID"));
        reader.SetsValues = false;
        reader.OnValue = [&](const TReadValue &v) {
            m_texts[v.Holder].insert(v.Prop.Name(), shownValue(v));
            const auto key = std::make_pair(v.Holder, v.Prop.Name());
            if (const auto it = at.constFind(key); it != at.constEnd()) {
                Values[*it] = v;
                return;
            }
            at.insert(key, Values.size());
            Values.append(v);
        };
        try {
            reader.ReadObject(m_object, row->XML());
        } catch (...) {
            // what cannot be read is refused by the load itself
        }
    }
    TRowReading(const TRowReading &) = delete;
    TRowReading &operator=(const TRowReading &) = delete;

    QObject *Object() const { return m_object; }
    // The text the loader gives the holder's property: the row's, else the class's own value.
    QString Text(const QObject *holder, const QString &name) const
    {
        if (const auto it = m_texts.constFind(holder); it != m_texts.constEnd() && it->contains(name))
            return it->value(name);
        const TPropInfo prop = holder ? GetPropInfo(holder, name) : TPropInfo();
        return prop.IsValid() ? GetPropText(holder, prop) : QString();
    }
    // The objects the reading met (the row's object, nested objects, collection items), in reading order.
    QList<const QObject *> Holders() const
    {
        QList<const QObject *> out;
        for (const TReadValue &v : Values)
            if (!out.contains(v.Holder))
                out << v.Holder;
        return out;
    }

    QList<TReadValue> Values;

private:
    TRowObject m_made;
    QObject *m_object = nullptr;
    QHash<const QObject *, QHash<QString, QString>> m_texts;
};

QList<TReadValue> rowValues(const TTaskCollectionObject *row) { return TRowReading(row).Values; }

// The value as the object takes it: a strings list's lines, a text decoded.
QString shownValue(const TReadValue &v)
{
    const QString text = TSerializer::DecodeText(v.Text);
    if (!v.Prop.IsStrings())
        return text;
    TStringList lines;
    lines.SetCommaText(text);
    return lines.Text();
}

} // namespace

const QStringList &ObjectReferenceProperties()
{
    static const QStringList names{QStringLiteral("ObjectID"), QStringLiteral("DataSetID"), QStringLiteral("SessionID"),
                                   QStringLiteral("PopupMenuID")};
    return names;
}

void CollectObjectRows(const TTaskCollectionObjects *objects, int id, TTaskCollectionObjects *list)
{
    const TTaskCollectionObject *top = objects->FindByID(id);
    if (!top || !list)
        return;
    QHash<int, QList<TTaskCollectionObject *>> children;
    for (int i = 0; i < objects->Count(); ++i)
        children[objects->GetItem(i)->FK_ID()].append(objects->GetItem(i));
    QSet<const TTaskCollectionObject *> taken;
    // depth first without recursion: a stack of the rows still to take, the next sibling on top
    QList<std::pair<const TTaskCollectionObject *, bool>> stack{{top, true}};
    while (!stack.isEmpty()) {
        const auto [row, isTop] = stack.takeLast();
        if (taken.contains(row))
            continue;
        taken.insert(row);
        appendRowCopy(list, row, row->ID(), isTop ? 0 : row->FK_ID(), row->XML());
        const QList<TTaskCollectionObject *> &kids = children.value(row->ID());
        for (qsizetype i = kids.size() - 1; i >= 0; --i)
            if (!taken.contains(kids[i]))
                stack.append({kids[i], false});
    }
}

bool CanPlaceInObjectFile(int parentType, int childType)
{
    const TObjectTypeInfo *child = ObjectTypeInfo(childType);
    return CanPlaceObject(parentType, childType) || (child && child->AddedUnder.contains(parentType));
}

bool CheckObjectText(const QString &xml, const QString &className, QString *error)
{
    return scanObjectText(xml, className, nullptr, error);
}

namespace {

// A bind name that one list of binds holds twice (compared as the statements bind them, upper-cased).
QString repeatedBindName(const QString &xml)
{
    QList<TObjectLeaf> leaves;
    scanObjectText(xml, QString(), &leaves, nullptr);
    QSet<QString> seen;
    for (const TObjectLeaf &leaf : leaves) {
        const qsizetype n = leaf.Path.size();
        if (n < 3 || leaf.Path[n - 1] != QLatin1String("Name") || leaf.Path[n - 3] != QLatin1String("Binds"))
            continue;
        const QString key = QStringLiteral("%1:%2").arg(leaf.Elements[n - 3]).arg(leaf.Value.trimmed().toUpper());
        if (seen.contains(key))
            return leaf.Value.trimmed();
        seen.insert(key);
    }
    return QString();
}

QStringList structureProblems(const TTaskCollectionObjects *list, bool types)
{
    QStringList problems;
    if (list->Count() > MaxObjectFileRows) {
        problems << QStringLiteral("Объектов больше %1").arg(MaxObjectFileRows);
        return problems;
    }
    QHash<int, const TTaskCollectionObject *> byId;
    for (int i = 0; i < list->Count(); ++i) {
        const TTaskCollectionObject *row = list->GetItem(i);
        if (row->ID() <= 0)
            problems << QStringLiteral("%1: идентификатор должен быть больше нуля").arg(rowName(row));
        else if (byId.contains(row->ID()))
            problems << QStringLiteral("%1: идентификатор %2 повторяется").arg(rowName(row)).arg(row->ID());
        else
            byId.insert(row->ID(), row);
    }
    bool hasTop = false;
    for (int i = 0; i < list->Count(); ++i) {
        const TTaskCollectionObject *row = list->GetItem(i);
        if (row->FK_ID() == 0) {
            hasTop = true;
            continue;
        }
        if (row->FK_ID() == row->ID()) {
            problems << QStringLiteral("%1: объект указан родителем самого себя").arg(rowName(row));
            continue;
        }
        if (!byId.contains(row->FK_ID())) {
            problems << QStringLiteral("%1: нет родительского объекта с ID %2").arg(rowName(row)).arg(row->FK_ID());
            continue;
        }
        // the walk up ends at the top, at a missing parent, or after as many steps as there are rows
        int id = row->FK_ID();
        int steps = 0;
        while (id != 0 && byId.contains(id) && steps <= list->Count()) {
            id = byId.value(id)->FK_ID();
            ++steps;
        }
        if (steps > list->Count())
            problems << QStringLiteral("%1: родители объекта образуют цикл").arg(rowName(row));
    }
    if (list->Count() > 0 && !hasTop)
        problems << QStringLiteral("Нет объекта верхнего уровня (FK_ID 0)");
    for (int i = 0; i < list->Count(); ++i) {
        const TTaskCollectionObject *row = list->GetItem(i);
        if (types && !isPlacedType(row->TypeCode())) {
            const QString name = ObjectTypeName(row->TypeCode());
            problems << QStringLiteral("%1: неизвестный тип объекта%2")
                            .arg(rowName(row), name.isEmpty() ? QString() : QStringLiteral(" %1").arg(name));
            continue;
        }
        QString why;
        if (!CheckObjectText(row->XML(), ObjectTypeClassName(row->TypeCode()), &why))
            problems << QStringLiteral("%1: текст объекта поврежден: %2").arg(rowName(row), why);
        else if (const QString name = repeatedBindName(row->XML()); !name.isEmpty())
            problems << QStringLiteral("%1: переменная :%2 объявлена дважды").arg(rowName(row), name);
        else
            // a value is plain text: an element inside it would be read as part of the value
            for (const TReadValue &v : rowValues(row))
                if (v.Text.contains(u'<')) {
                    problems << QStringLiteral("%1: в свойстве %2 вложенный элемент").arg(rowName(row), v.Path.join(u'.'));
                    break;
                }
        if (types && row->FK_ID() != 0 && row->FK_ID() != row->ID() && byId.contains(row->FK_ID())) {
            const TTaskCollectionObject *parent = byId.value(row->FK_ID());
            if (!CanPlaceInObjectFile(parent->TypeCode(), row->TypeCode()))
                problems << QStringLiteral("%1: объект типа %2 нельзя поместить в %3 (%4)")
                                .arg(rowName(row), ObjectTypeName(row->TypeCode()), rowName(parent),
                                     ObjectTypeName(parent->TypeCode()));
        }
    }
    return problems;
}

} // namespace

QStringList CheckObjectRows(const TTaskCollectionObjects *list)
{
    return list ? structureProblems(list, true) : QStringList();
}

QStringList CheckObjectPlacement(const TTaskCollectionObjects *list, int parentType)
{
    QStringList problems;
    for (int i = 0; list && i < list->Count(); ++i) {
        const TTaskCollectionObject *row = list->GetItem(i);
        if (row->FK_ID() == 0 && !CanPlaceObject(parentType, row->TypeCode()))
            problems << QStringLiteral("%1: объект типа %2 нельзя поместить %3")
                            .arg(rowName(row), ObjectTypeName(row->TypeCode()),
                                 parentType == 0 ? QStringLiteral("на корневой уровень")
                                                 : QStringLiteral("в объект типа %1").arg(ObjectTypeName(parentType)));
    }
    return problems;
}

void ParseObjectRows(const QString &text, TTaskCollectionObjects *list)
{
    static const QString rowMark = QStringLiteral("[ROW]");
    static const char *const parts[][2] = {
        {"ID[", "]ID"}, {"FK_ID[", "]FK_ID"}, {"XML[", "]XML"}, {"TYPE[", "]TYPE"}, {"CAPTION[", "]CAPTION"}};
    qsizetype pos = 0;
    int block = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && text[pos].isSpace())
            ++pos;
    };
    auto fail = [&](const QString &why) {
        throw EObjectFile(block ? QStringLiteral("Блок [ROW] № %1: %2").arg(block).arg(why) : why);
    };
    while (true) {
        skipBlanks();
        if (pos >= text.size())
            break;
        if (!QStringView(text).mid(pos).startsWith(rowMark))
            fail(QStringLiteral("текст вне блока [ROW] (символ %1)").arg(pos + 1));
        ++block;
        if (block > MaxObjectFileRows)
            fail(QStringLiteral("объектов больше %1").arg(MaxObjectFileRows));
        pos += rowMark.size();
        QString values[5];
        for (int i = 0; i < 5; ++i) {
            skipBlanks();
            const QString open = QLatin1String(parts[i][0]);
            const QString close = QLatin1String(parts[i][1]);
            if (!QStringView(text).mid(pos).startsWith(open))
                fail(QStringLiteral("нет %1").arg(open));
            pos += open.size();
            const qsizetype end = text.indexOf(close, pos);
            if (end < 0)
                fail(QStringLiteral("нет %1").arg(close));
            values[i] = text.mid(pos, end - pos);
            if (i == 2 || i == 4) // the texts, as the task's own reader takes them
                values[i] = UnescapeMarkedText(values[i]);
            pos = end + close.size();
        }
        bool okId = false, okFk = false;
        const int id = values[0].toInt(&okId);
        const int fk = values[1].toInt(&okFk);
        if (!okId || values[0].trimmed() != values[0])
            fail(QStringLiteral("ID не число: \"%1\"").arg(values[0].left(40)));
        if (!okFk || values[1].trimmed() != values[1])
            fail(QStringLiteral("FK_ID не число: \"%1\"").arg(values[1].left(40)));
        TTaskCollectionObject *row = list->Add();
        row->SetID(id);
        row->SetFK_ID(fk);
        row->SetXML(values[2]);
        row->SetTypeCode(ObjectTypeByName(values[3]));
        row->SetCaption(values[4]);
    }
}

void ReadObjectFile(const QString &fileName, TTaskCollectionObjects *list)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(fileName, file.errorString()));
    // an object file is task text: the task text's limit holds for the file and for what it unpacks to,
    // and unpacking stops there
    const QString shown = QFileInfo(fileName).fileName();
    if (file.size() > MaxTextSize())
        throw EObjectFile(TextTooLargeText(shown));
    QByteArray bytes = file.read(MaxTextSize() + 1);
    if (bytes.size() > MaxTextSize())
        throw EObjectFile(TextTooLargeText(shown));
    if (fileName.endsWith(ArchiveFileExt)) {
        QByteArray data;
        QString error;
        bool tooLarge = false;
        if (!GzipUnpack(bytes, data, &error, MaxTextSize(), &tooLarge))
            throw EObjectFile(tooLarge ? TextTooLargeText(shown)
                                       : QStringLiteral("Архив \"%1\" не распакован: %2").arg(fileName, error));
        bytes = data;
    }
    QString text;
    try {
        text = TStrings::DecodeFileText(bytes, fileName);
    } catch (const EConvertError &e) {
        throw EObjectFile(e.Message());
    }
    TTaskCollectionObjects rows;
    rows.SetTracking(false);
    ParseObjectRows(text, &rows);
    if (rows.Count() == 0)
        throw EObjectFile(QStringLiteral("Файл \"%1\" не содержит объектов").arg(fileName));
    QStringList problems = CheckObjectRows(&rows);
    // each row read as the loader reads it, and renumbered as an insertion will (in place): what cannot be
    // inserted is refused before anything is shown
    QHash<int, int> sameIds;
    for (int i = 0; i < rows.Count(); ++i)
        sameIds.insert(rows.GetItem(i)->ID(), rows.GetItem(i)->ID());
    for (int i = 0; problems.isEmpty() && i < rows.Count(); ++i) {
        const TTaskCollectionObject *row = rows.GetItem(i);
        QString why;
        writtenRow(row->TypeCode(), row->XML(), sameIds, &why);
        if (!why.isEmpty())
            problems << QStringLiteral("%1: текст объекта не читается: %2").arg(rowName(row), why);
    }
    if (problems.isEmpty())
        problems = CheckObjectCommands(&rows);
    if (!problems.isEmpty())
        throw EObjectFile(QStringLiteral("Файл \"%1\" не загружен:\n%2").arg(fileName, problems.join(u'\n')));
    for (int i = 0; i < rows.Count(); ++i)
        appendRowCopy(list, rows.GetItem(i), rows.GetItem(i)->ID(), rows.GetItem(i)->FK_ID(), rows.GetItem(i)->XML());
}

void WriteObjectFile(const QString &fileName, const TTaskCollectionObjects *list, bool pack)
{
    SaveObjectsFile(fileName, list, pack);
}

namespace {

// Objects of these types touch files, send mail or start programs: every value of theirs that is not the
// class's own is listed.
bool touchesFiles(int type) { return ObjectTypeHas(type, &TObjectTypeInfo::TouchesFiles); }

bool isCommandName(const QString &name)
{
    static const QRegularExpression sqlName(QStringLiteral("SQL|Script"), QRegularExpression::CaseInsensitiveOption);
    return sqlName.match(name).hasMatch();
}

// Whether giving that property (a " - " path) of an object of that type a value changes what runs.
bool changesWhatRuns(int type, const QString &propPath)
{
    if (ObjectTypeHas(type, &TObjectTypeInfo::ChangesWhatRuns))
        return true;
    QString names = propPath;
    names.replace(QLatin1String(" - "), QLatin1String(","));
    for (const QString &name : TStrings::FromCommaText(names))
        if (isCommandName(name))
            return true;
    return false;
}

int enumValue(const QMetaEnum &e, const QString &text)
{
    bool ok = false;
    const int v = e.keyToValue(text.toLatin1().constData(), &ok);
    return ok ? v : text.toInt();
}

struct TCommandList {
    QStringList Blocks;   // "object, what:\nvalue"
    QStringList Problems; // what cannot be shown, one line each
};

// Everything of the rows that runs SQL, a script, a program or a file operation, or decides what runs:
// SQL texts and scripts of any object; the values of objects that touch files or start programs (a
// files object's operation, mask and folder); each change a change-of-properties object makes, with its
// object, property and value; the objects and functions events and choices call; the conditions. A
// reference to an object outside the rows becomes 0 when they are inserted: what it would call is not.
TCommandList collectCommands(const TTaskCollectionObjects *list, int maxValue)
{
    // a files operation is told in words from these
    static const QSet<QString> filesParts{QStringLiteral("Type"), QStringLiteral("MaskFile"),
                                          QStringLiteral("DirectoryType")};
    TCommandList out;
    QHash<int, const TTaskCollectionObject *> byId;
    for (int i = 0; list && i < list->Count(); ++i)
        byId.insert(list->GetItem(i)->ID(), list->GetItem(i));
    const auto target = [&byId](const QString &id) { return byId.value(id.toInt(), nullptr); };
    const auto noneText = QStringLiteral("(не задано)");
    for (int i = 0; list && i < list->Count(); ++i) {
        const TTaskCollectionObject *row = list->GetItem(i);
        const auto add = [&](const QString &what, QString value) {
            if (maxValue > 0 && value.size() > maxValue)
                value = value.left(maxValue) + QStringLiteral("\n… (ещё %1 знаков)").arg(value.size() - maxValue);
            out.Blocks << QStringLiteral("%1, %2:\n%3").arg(rowName(row), what, value);
        };
        const TRowReading reading(row);
        const int type = row->TypeCode();
        // a files operation: one that touches files by a mask
        const QObject *files = touchesFiles(type) ? reading.Object() : nullptr;
        if (files && !IsPublishedProp(files, QStringLiteral("MaskFile")))
            files = nullptr;
        if (files) {
            const QString operation = reading.Text(files, QStringLiteral("Type"));
            const QString folderType = reading.Text(files, QStringLiteral("DirectoryType"));
            const QString mask = reading.Text(files, QStringLiteral("MaskFile"));
            QString folder;
            if (folderType != QLatin1String("dtCustom"))
                folder = QStringLiteral("папка типа %1").arg(folderType);
            else if (const QObject *dir = GetObjectProp(files, QStringLiteral("Directory"));
                     dir && !reading.Text(dir, QStringLiteral("SQLText")).trimmed().isEmpty())
                folder = QStringLiteral("значение Directory.SQLText (ниже)");
            else
                folder = QStringLiteral("текущая папка программы");
            const QString verb = operation == QLatin1String("fltDelete") ? QStringLiteral("удаление файлов")
                                 : operation == QLatin1String("fltSave") ? QStringLiteral("запись файла")
                                                                          : QStringLiteral("чтение файлов");
            add(QStringLiteral("операция с файлами"),
                QStringLiteral("%1 (%2)\nмаска: %3\nпапка: %4")
                    .arg(verb, operation, mask.isEmpty() ? QStringLiteral("(пусто)") : mask, folder));
        }
        // a session of the file's own logs on where it names, as whom it names
        if (type == obtSession) {
            const QObject *session = reading.Object();
            const QString database = reading.Text(session, QStringLiteral("LogonDatabase"));
            const QString user = reading.Text(session, QStringLiteral("LogonUsername"));
            const bool password = !reading.Text(session, QStringLiteral("LogonPassword")).isEmpty();
            add(QStringLiteral("сеанс"),
                database.isEmpty() && user.isEmpty() && !password
                    ? QStringLiteral("вход пользователя программы")
                    : QStringLiteral("свой вход\nсервер: %1\nпользователь: %2\nпароль: %3")
                          .arg(database.isEmpty() ? noneText : database, user.isEmpty() ? noneText : user,
                               password ? QStringLiteral("есть") : QStringLiteral("нет")));
        }
        for (const TReadValue &v : reading.Values) {
            const QString value = shownValue(v);
            if (value.trimmed().isEmpty() || v.Path.isEmpty())
                continue;
            bool listed = false;
            for (const QString &name : v.Path)
                if (isCommandName(name))
                    listed = true;
            if (!listed && touchesFiles(type) && v.Path.first() != QLatin1String("Events") &&
                !(files && filesParts.contains(v.Path.first()))) {
                // a reference names its object; one that leaves the rows is 0 once they are inserted
                if (ObjectReferenceProperties().contains(v.Prop.Name())) {
                    if (const TTaskCollectionObject *to = target(value)) {
                        add(v.Path.join(u'.'), rowName(to));
                        continue;
                    }
                } else {
                    listed = v.Prop.IsStrings() || value != GetPropText(v.Holder, v.Prop);
                }
            }
            if (listed)
                add(v.Path.join(u'.'), value);
        }
        for (const QObject *holder : reading.Holders()) {
            const auto text = [&](const QObject *o, const char *name) { return reading.Text(o, QLatin1String(name)); };
            if (qobject_cast<const TTaskEvent *>(holder) || qobject_cast<const TTaskSwitchItem *>(holder)) {
                const bool event = qobject_cast<const TTaskEvent *>(holder);
                if (!event && text(holder, "Type") != QLatin1String("sitObject"))
                    continue;
                const TTaskCollectionObject *to = target(text(holder, "ObjectID"));
                if (!to)
                    continue;
                const QString function = text(holder, "Function");
                add(event ? QStringLiteral("событие %1").arg(text(holder, "Type")) : QStringLiteral("выбор вызывает"),
                    QStringLiteral("%1: %2").arg(rowName(to), function.isEmpty() ? noneText : function));
            } else if (const auto *condition = qobject_cast<const TRunConditionItem *>(holder)) {
                if (text(holder, "Group") == QLatin1String("True"))
                    continue;
                const TTaskCollectionObject *subject = target(text(holder, "ObjectID"));
                const QString valueName = text(holder, "ValueName");
                QStringList values;
                for (int k = 0; k < condition->Meanings()->Count(); ++k)
                    values << text(condition->Meanings()->GetItem(k), "Value");
                const int kind = enumValue(QMetaEnum::fromType<TaskEnums::TValueConditionType>(), text(holder, "ConditionType"));
                add(QStringLiteral("условие"),
                    QStringLiteral("%1%2 %3 %4")
                        .arg(subject ? rowName(subject) : QStringLiteral("(нет объекта)"),
                             valueName.isEmpty() ? QString() : QStringLiteral(" -> ") + valueName, ConditionWord(kind),
                             values.join(QStringLiteral(", ")))
                        .trimmed());
            } else if (const auto *change = qobject_cast<const TChangePropItem *>(holder)) {
                const QString propName = text(holder, "PropName");
                const TTaskCollectionObject *to = target(text(holder, "ObjectID"));
                if (!to || propName.isEmpty())
                    continue; // skipped at run time
                const TPropMeanings *meanings = change->Meanings();
                const QString what = QStringLiteral("изменение свойства %1 объекта %2").arg(propName, rowName(to));
                if (text(meanings, "MeaningType") == QLatin1String("pmtObject")) {
                    const TTaskCollectionObject *from = target(text(meanings, "ObjectID"));
                    if (!from) {
                        add(what, QStringLiteral("пустое значение"));
                        continue;
                    }
                    const QString name = text(meanings, "ObjectName");
                    const QString source = QStringLiteral("значение объекта %1%2")
                                               .arg(rowName(from), name.isEmpty() ? QString() : QStringLiteral(", имя %1").arg(name));
                    add(what, source);
                    // what the property will say is known only when it runs
                    if (changesWhatRuns(to->TypeCode(), propName))
                        out.Problems << QStringLiteral("%1: %2 получает %3 при выполнении; что будет выполнено, заранее "
                                                       "не видно")
                                            .arg(rowName(row), what, source);
                    continue;
                }
                QStringList values;
                for (int k = 0; k < meanings->Values()->Count(); ++k)
                    values << text(meanings->Values()->GetItem(k), "Value");
                if (values.isEmpty())
                    continue; // nothing is set
                add(what, values.size() == 1 ? values.first()
                                             : QStringLiteral("%1:\n%2").arg(text(meanings, "ValueType"), values.join(u'\n')));
            }
        }
    }
    return out;
}

} // namespace

QString ObjectCommandsText(const TTaskCollectionObjects *list, int maxValue)
{
    return collectCommands(list, maxValue).Blocks.join(QStringLiteral("\n\n"));
}

QStringList CheckObjectCommands(const TTaskCollectionObjects *list) { return collectCommands(list, 0).Problems; }

QString RewriteReferences(const QString &xml, const QString &property, const QHash<int, int> &newIds)
{
    const QString open = QStringLiteral("<%1>").arg(property);
    const QString close = QStringLiteral("</%1>").arg(property);
    QString out;
    out.reserve(xml.size());
    qsizetype pos = 0;
    while (true) {
        const qsizetype at = xml.indexOf(open, pos);
        if (at < 0)
            break;
        const qsizetype from = at + open.size();
        const qsizetype end = xml.indexOf(close, from);
        if (end < 0)
            break;
        bool ok = false;
        const int old = xml.mid(from, end - from).toInt(&ok);
        out += QStringView(xml).mid(pos, from - pos);
        // a value that is no number is left alone; the checks refuse such texts before an insertion
        out += ok ? QString::number(newIds.value(old, 0)) : xml.mid(from, end - from);
        out += close;
        pos = end + close.size();
    }
    out += QStringView(xml).mid(pos);
    return out;
}

namespace {

QHash<int, int> newIdsOf(const TTaskCollectionObjects *list)
{
    QHash<int, int> newIds;
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetItem(i)->NEW_ID() != 0)
            newIds.insert(list->GetItem(i)->ID(), list->GetItem(i)->NEW_ID());
    return newIds;
}

void remapWith(TTaskCollectionObjects *objects, const TTaskCollectionObject *row, const QString &property,
               const QHash<int, int> &newIds)
{
    if (row->NEW_ID() == 0 || !row->XML().contains(QStringLiteral("<%1>").arg(property)))
        return;
    // the copy still holds the source's values of this property: each is read once, from there
    if (TTaskCollectionObject *target = objects->FindByID(row->NEW_ID()))
        target->SetXML(RewriteReferences(target->XML(), property, newIds));
}

} // namespace

void RemapReference(TTaskCollectionObjects *objects, const TTaskCollectionObject *row,
                    const TTaskCollectionObjects *list, const QString &property)
{
    remapWith(objects, row, property, newIdsOf(list));
}

int InsertObjectRows(TTaskCollectionObjects *objects, int parentId, TTaskCollectionObjects *list, bool checkPlacement,
                     const QDate &date)
{
    if (!objects || !list || list->Count() == 0)
        return 0;
    QStringList problems = structureProblems(list, checkPlacement);
    if (checkPlacement) {
        const TTaskCollectionObject *parent = parentId ? objects->FindByID(parentId) : nullptr;
        if (parentId && !parent)
            problems << QStringLiteral("Нет объекта с ID %1, в который вставляются объекты").arg(parentId);
        else
            problems << CheckObjectPlacement(list, parent ? parent->TypeCode() : 0);
    }
    const int first = objects->GetNextID();
    if (first <= 0 || first > std::numeric_limits<int>::max() - list->Count())
        problems << QStringLiteral("В задаче не осталось свободных идентификаторов");
    if (!problems.isEmpty())
        throw EObjectFile(QStringLiteral("Объекты не вставлены:\n%1").arg(problems.join(u'\n')));

    for (int i = 0; i < list->Count(); ++i)
        list->GetItem(i)->SetNEW_ID(0);
    // the list's tree depth first without recursion: each row, then its children, siblings in list order
    const QHash<int, QList<TTaskCollectionObject *>> children = childrenOf(list);
    QList<std::pair<TTaskCollectionObject *, int>> stack; // row, new parent ID
    QList<std::pair<TTaskCollectionObject *, int>> order;
    const QList<TTaskCollectionObject *> tops = children.value(0);
    for (qsizetype i = tops.size() - 1; i >= 0; --i)
        stack.append({tops[i], parentId});
    int nextId = first;
    while (!stack.isEmpty()) {
        const auto [row, newParent] = stack.takeLast();
        if (row->NEW_ID() != 0)
            continue;
        row->SetNEW_ID(nextId++);
        order.append({row, newParent});
        const QList<TTaskCollectionObject *> kids = children.value(row->ID());
        for (qsizetype i = kids.size() - 1; i >= 0; --i)
            stack.append({kids[i], row->NEW_ID()});
    }
    // the rows inserted are their objects written back with the new references: nothing is inserted
    // before every row has been read
    const QHash<int, int> newIds = newIdsOf(list);
    QStringList texts;
    for (const auto &[row, newParent] : order) {
        QString why;
        texts << writtenRow(row->TypeCode(), row->XML(), newIds, &why);
        if (!why.isEmpty())
            problems << QStringLiteral("%1: текст объекта не читается: %2").arg(rowName(row), why);
    }
    if (!problems.isEmpty()) {
        for (int i = 0; i < list->Count(); ++i)
            list->GetItem(i)->SetNEW_ID(0);
        throw EObjectFile(QStringLiteral("Объекты не вставлены:\n%1").arg(problems.join(u'\n')));
    }
    for (qsizetype i = 0; i < order.size(); ++i)
        appendRowCopy(objects, order[i].first, order[i].first->NEW_ID(), order[i].second, texts[i]);

    if (TTaskCollectionObject *top = objects->FindByID(first)) {
        const QString base = QStringLiteral("%1 (%2)").arg(top->Caption(), date.toString(QStringLiteral("dd.MM.yyyy")));
        auto taken = [&](const QString &caption) {
            for (int i = 0; i < objects->Count(); ++i)
                if (objects->GetItem(i) != top && objects->GetItem(i)->Caption() == caption)
                    return true;
            return false;
        };
        QString caption = base;
        for (int n = 2; taken(caption); ++n)
            caption = QStringLiteral("%1 [%2]").arg(base).arg(n);
        top->SetCaption(caption);
    }
    return first;
}

// ---- TLoadObjectDialog

TLoadObjectDialog::TLoadObjectDialog(TComponent *owner) : TTreeViewDialog(owner)
{
    SetCaption(QStringLiteral("Список объектов"));
    OKButton->SetEnabled(false);
    TreeFrame->OnChange = [this](QObject *, TTreeNode *) { SelectionChanged(); };
}

void TLoadObjectDialog::SelectionChanged()
{
    bool allow = true;
    if (OnChange)
        OnChange(TreeFrame, m_type, allow);
    OKButton->SetEnabled(allow);
}

int TLoadObjectDialog::Execute(int type)
{
    m_type = type;
    SelectionChanged();
    if (ShowModal() != mrOk)
        return -1;
    const TTreeNode *node = TreeFrame->Selected();
    const auto *row = node ? static_cast<const TTaskCollectionObject *>(node->Data()) : nullptr;
    return row ? row->ID() : 0;
}

// ---- TObjectCommandsDialog

TObjectCommandsDialog::TObjectCommandsDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("ObjectCommandsDialog"));
    SetCaption(QStringLiteral("ВНИМАНИЕ!"));
    SetBorderStyle(bsSizeToolWin);
    SetWidth(640);
    SetHeight(440);
    auto *top = SetupControl(new TPanel(this), QStringLiteral("TopPanel"), this, alTop);
    top->SetCaption(QString());
    top->SetBevelOuter(bvNone);
    QuestionLabel = SetupControl(new TLabel(this), QStringLiteral("QuestionLabel"), top, alClient);
    QuestionLabel->SetWordWrap(true);
    QuestionLabel->SetCaption(QStringLiteral("Вместе с объектами загружаются SQL-тексты, команды, операции с файлами, "
                                             "изменения свойств, вызовы и условия (ниже). Загрузить объекты?"));
    top->SetHeight(QuestionLabel->fontMetrics().height() * 2 + 12);
    Memo = SetupControl(new TMemo(this), QStringLiteral("Memo"), this, alClient);
    Memo->SetReadOnly(true);
    Memo->SetWordWrap(false);
    Memo->SetScrollBars(ssBoth);
}

bool TObjectCommandsDialog::Execute(const QString &commands)
{
    Memo->SetText(commands);
    SetActiveControl(CancelButton);
    return ShowModal() == mrOk;
}

// ---- TDragDropDialog

TDragDropDialog::TDragDropDialog(TComponent *owner) : TMDialog(owner)
{
    SetClientWidth(300);
    SetClientHeight(80);
}

bool TDragDropDialog::Execute(const QString &caption)
{
    SetCaption(caption);
    Group = SetupControl(new TRadioGroup(this), QStringLiteral("Group"), this, alClient);
    Group->SetCaption(QString());
    Group->SetColumns(2);
    Group->Items()->Add(QStringLiteral("Перенести объект"));
    Group->Items()->Add(QStringLiteral("Копировать объект"));
    Group->SetItemIndex(0);
    SetActiveControl(Group);
    return ShowModal() == mrOk;
}

// ---- TLinksDialog

TLinksDialog::TLinksDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("LinksDialog"));
    SetCaption(QStringLiteral("Список ссылающихся объектов"));
    SetWidth(600);
    SetHeight(400);
    SetBorderStyle(bsSizeToolWin);
    CancelButton->SetVisible(false);
    LocateAction = CreateAction(
        this, QStringLiteral("LocateAction"), QString(),
        [this](QObject *) { LocateAction->SetEnabled(ListView && ListView->Selected()); },
        [this](QObject *) { Locate(); }, 160, QStringLiteral("Перейти к объекту"));
}

bool TLinksDialog::Execute(const QStringList &ids, const TTaskCollectionObjects *objects)
{
    if (ids.isEmpty() || !objects)
        return true;
    auto *bar = CreateSideToolBar(this, QStringLiteral("RightToolBar"), this, alRight);
    bar->AddToolButton(LocateAction, nullptr, tbsButton);
    ListView = CreateListView(this, QStringLiteral("ListView"), true);
    ListView->SetSmallImages(GetImageList(16));
    ListView->OnDblClick = [this](QObject *) { Locate(); };
    ListView->AddColumn(QStringLiteral("Объект"), 200);
    ListView->AddColumn(QStringLiteral("ID"), 50);
    ListView->AddColumn(QStringLiteral("Расположение объекта"), 200);
    ListView->Load();
    for (const QString &text : ids) {
        const int id = text.toInt();
        const TTaskCollectionObject *row = objects->FindByID(id);
        const TTaskCollectionObject *top = objects->FindTopObject(id);
        if (!row || !top)
            continue;
        TListItem *item = ListView->AddItem(row->Caption());
        item->SetData(reinterpret_cast<void *>(qintptr(row->ID())));
        item->SetImageIndex(ObjectTypeImage(row->TypeCode()));
        item->SetSubItems({QString::number(id), top->Caption()});
    }
    // an object's caption is read whole
    ListView->WidenColumnsToContent(40 * ListView->fontMetrics().averageCharWidth());
    SetActiveControl(ListView);
    return ShowModal() == mrOk;
}

void TLinksDialog::Locate()
{
    TListItem *item = ListView ? ListView->Selected() : nullptr;
    if (!item)
        return;
    const int id = int(reinterpret_cast<qintptr>(item->Data()));
    Close();
    if (id != 0 && OnLocate)
        OnLocate(this, id);
}

} // namespace kv
