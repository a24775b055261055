// The memory object of a task: the assignment protocol with its events and cancel, "Clear" per type,
// streams, and the typed binds it declares, run on both engines.
#include "taskmodel/TaskMemory.h"

#include "foundation/Serializer.h"
#include "platform/core/Variants.h"
#include "platform/db/DbQuery.h"
#include "tests/foundation/test_db_env.h"

#include <QBuffer>
#include <QMetaEnum>

using namespace kv;

namespace {

// The runner's sink as the memory sees it: records the event words, cancels those asked.
struct Sink {
    QStringList words;
    QSet<QString> cancelOn;
    TTaskEventSink Make()
    {
        // The lambda holds a pointer to this Sink, so the Sink must stay alive and in place while
        // the memory can still fire. The word is recorded before the cancel decision, so a
        // cancelled event is listed too.
        return [this](QObject *, int, bool &cancel, QString &fn) {
            words << fn;
            // A plain assignment: a word outside cancelOn sets the flag to false, whatever it held
            // on entry.
            cancel = cancelOn.contains(fn);
        };
    }
};

// Adds one event per assign type with the enum key as its function word, so Sink::words reads as
// the events in firing order and cancelOn can name them.
void Listen(TTaskMemory &m, Sink &sink)
{
    for (TEventType k : {etBeforeAssign, etAfterAssign}) {
        TTaskEvent *e = m.Events()->Add();
        e->SetType(k);
        e->SetObjectID(7);
        e->SetFunction(QString::fromLatin1(QMetaEnum::fromType<TEventType>().valueToKey(k)));
    }
    // The sink goes in last; assignments made before Listen leave no words, which lets a test
    // prepare a starting value.
    m.SetSink(sink.Make());
}

QByteArray Saved(const TTaskMemory &m)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    m.SaveToLocator(b);
    return b.data();
}

} // namespace

TEST(TaskMemory, AssignmentsFireTheirEventsAndACancelStopsEach)
{
    struct Case {
        const char *name;
        TMemoryType type;
        std::function<void(TTaskMemory &)> assign;
    };
    // Three ways to change a memory that must follow one protocol: the checks below are the same
    // for a value, a stream and the "Clear" word.
    const QList<Case> cases = {
        {"SetValue", mmtInteger, [](TTaskMemory &m) { m.SetValue(5); }},
        {"LoadFromStream", mmtBlob,
         [](TTaskMemory &m) {
             QBuffer b;
             // setData has to come before open, since QBuffer ignores it while the buffer is open.
             b.setData("bytes");
             b.open(QIODevice::ReadOnly);
             m.LoadFromStream(b);
         }},
        {"Clear", mmtString, [](TTaskMemory &m) {
             bool cancel = false;
             m.CallFunction(QStringLiteral("Clear"), cancel);
         }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool cancel : {false, true}) {
            // A new memory for each pass, so a cancelled run starts from the same state as a
            // completed one.
            TTaskMemory m;
            m.SetVarType(c.type);
            m.SetValue(QStringLiteral("before")); // no sink yet: nothing recorded
            Sink sink;
            Listen(m, sink);
            int changes = 0;
            m.OnChange = [&](TTaskMemory *sender) {
                EXPECT_EQ(sender, &m);
                ++changes;
            };
            if (cancel)
                sink.cancelOn << QStringLiteral("etBeforeAssign");
            c.assign(m);
            if (cancel) {
                // Cancelling the first event also keeps etAfterAssign from firing, so that event
                // means the assignment took place.
                EXPECT_EQ(sink.words, QStringList{QStringLiteral("etBeforeAssign")});
                EXPECT_EQ(changes, 0);
                // The string is still there for mmtInteger and mmtBlob too: SetValue keeps the
                // variant it is given and does not convert it to the declared type.
                EXPECT_EQ(m.GetValue(), QVariant(QStringLiteral("before")));
                EXPECT_TRUE(m.Data().isEmpty());
            } else {
                EXPECT_EQ(sink.words, (QStringList{QStringLiteral("etBeforeAssign"), QStringLiteral("etAfterAssign")}));
                EXPECT_EQ(changes, 1);
            }
        }
    }
}

TEST(TaskMemory, ClearAndStreamsPerType)
{
    bool cancel = false;
    TTaskMemory number;
    number.SetVarType(mmtInteger);
    number.SetValue(42);
    number.CallFunction(QStringLiteral("clear"), cancel); // the word is case-sensitive
    EXPECT_EQ(number.GetValue(), QVariant(42));
    number.CallFunction(QStringLiteral("Clear"), cancel);
    // Valid and null together mean a null that still carries a type; a default QVariant would be
    // null but not valid.
    EXPECT_TRUE(number.GetValue().isValid());
    EXPECT_TRUE(number.GetValue().isNull()) << "Null, not 0";
    EXPECT_FALSE(cancel);
    EXPECT_EQ(Saved(number), QByteArray());

    // a stream into a scalar memory becomes a string value, read from the stream's start
    QBuffer text;
    text.setData(QStringLiteral("12 руб.").toUtf8());
    text.open(QIODevice::ReadOnly);
    // "12 " takes three bytes, so the position now stands at "руб."; a read that started there
    // would lose the number.
    text.seek(3);
    number.LoadFromStream(text);
    EXPECT_EQ(number.GetValue().typeId(), QMetaType::QString);
    EXPECT_EQ(number.GetValue().toString(), QStringLiteral("12 руб."));
    EXPECT_EQ(Saved(number), QStringLiteral("12 руб.").toUtf8());

    // blob data is kept apart from the value
    TTaskMemory blob;
    blob.SetVarType(mmtBlob);
    blob.SetValue(QStringLiteral("kept"));
    QBuffer bytes;
    // The explicit length is needed because the array starts with a zero byte, where a plain C
    // string would end. The byte 0xFF is not valid UTF-8, so a detour through text would change
    // the data.
    bytes.setData(QByteArray("\x00\x01\xff", 3));
    bytes.open(QIODevice::ReadOnly);
    blob.LoadFromStream(bytes);
    EXPECT_EQ(Saved(blob), QByteArray("\x00\x01\xff", 3));
    blob.CallFunction(QStringLiteral("Clear"), cancel);
    EXPECT_TRUE(blob.Data().isEmpty());
    EXPECT_EQ(blob.GetValue(), QVariant(QStringLiteral("kept")));
}

class TaskMemoryDb : public kvtest::DbTest {};

TEST_P(TaskMemoryDb, DeclaresTypedBindsOnTheEngine)
{
    struct Case {
        TMemoryType type;
        QVariant value;
        QByteArray data;
        QString expected;
    };
    // A row with data goes in through a stream, one without through SetValue. The expected texts
    // fix the display form: 2.5 reads back as "2,5", and the date as day.month.year with seconds.
    // The quote and semicolon in the first row would break the statement if the value were pasted
    // into the SQL instead of bound.
    const QList<Case> cases = {
        {mmtString, QStringLiteral("O'Hara; drop"), {}, QStringLiteral("O'Hara; drop")},
        {mmtInteger, 42, {}, QStringLiteral("42")},
        {mmtFloat, 2.5, {}, QStringLiteral("2,5")},
        {mmtDate, QDateTime(QDate(2026, 12, 13), QTime(10, 30)), {}, QStringLiteral("13.12.2026 10:30:00")},
        {mmtBlob, {}, QByteArray("\x00\x02z", 3), {}},
        {mmtClob, {}, QStringLiteral("длинный текст").toUtf8(), QStringLiteral("длинный текст")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QMetaEnum::fromType<TMemoryType>().valueToKey(c.type));
        TTaskMemory m(nullptr, &Host);
        m.SetVarType(c.type);
        if (c.data.isEmpty())
            m.SetValue(c.value);
        else {
            QBuffer b;
            b.setData(c.data);
            b.open(QIODevice::ReadOnly);
            m.LoadFromStream(b);
        }
        TDbQuery q(Admin.get(), QStringLiteral("select :V as V"));
        // The statement only echoes the bind, so V must be declared before Execute; the assertion
        // stops the test if it was not.
        ASSERT_TRUE(m.DeclareVariable(q, QStringLiteral("V")));
        q.Execute();
        // The blob holds a zero byte and is compared as raw bytes; the other types are compared as
        // display text.
        if (c.type == mmtBlob)
            EXPECT_EQ(q.Field(0).toByteArray(), c.data);
        else
            EXPECT_EQ(q.FieldAsString(0), c.expected);
    }
    // no declared type: a task message with the object's ID, nothing declared
    TTaskMemory none(nullptr, &Host);
    none.SetOID(12);
    TDbQuery q(Admin.get(), QStringLiteral("select 1 as V"));
    EXPECT_FALSE(none.DeclareVariable(q, QStringLiteral("V")));
    // Host is shared with the loop above, so a count of one also shows that the six typed binds
    // reported nothing.
    ASSERT_EQ(Host.Messages.size(), 1);
    EXPECT_EQ(Host.Messages[0].ObjectId, 12);
    EXPECT_EQ(Host.Messages[0].Text, QStringLiteral("Не определен тип переменной"));
    EXPECT_EQ(Host.Messages[0].Kind, 1);
}

KV_DB_TEST_ENGINES(TaskMemoryDb);

// The declared type and the events belong to the stored text, while the value set at run time does
// not. Writing the object read back must give the same text again.
TEST(TaskMemory, StoredTextKeepsTypeAndEvents)
{
    TTaskMemory m;
    m.SetVarType(mmtClob);
    TTaskEvent *e = m.Events()->Add();
    e->SetType(etAfterAssign);
    e->SetObjectID(3);
    e->SetFunction(QStringLiteral("Refresh"));
    m.SetValue(QStringLiteral("run-time only"));
    const QString text = ObjectToText(&m);
    EXPECT_TRUE(text.contains(QStringLiteral("mmtClob"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("run-time only")));
    TTaskMemory back;
    ObjectFromText(&back, text);
    EXPECT_EQ(back.VarType(), mmtClob);
    ASSERT_EQ(back.Events()->Count(), 1);
    EXPECT_EQ(back.Events()->GetItem(0)->Function(), QStringLiteral("Refresh"));
    EXPECT_EQ(ObjectToText(&back), text);
    // the type is written also when none is declared
    TTaskMemory fresh;
    EXPECT_TRUE(ObjectToText(&fresh).contains(QStringLiteral("mmtNone"))) << ObjectToText(&fresh).toStdString();
}
