/*
 * Checks the two task objects that transform a block of data together with its file name: one
 * packs and unpacks gzip, the other XORs bytes with a key. The static Transform calls are tested
 * on plain values, and the Execute runs on whole objects. In a whole run the object fetches data
 * and name through OnGetData, transforms them and hands them back through OnSetData; the fixture
 * points both closures at memory objects found by ID. Events land in the shared Fired list, so its
 * order shows how far a run got, and tests clear it between steps. The last test covers the stored
 * text form.
 */
#include "services/ObjectComponents.h"
#include "services/ServiceClasses.h"

#include "ServicesTestEnv.h"
#include "foundation/Archive.h"
#include "foundation/Serializer.h"
#include "taskmodel/ObjectTypes.h"
#include "foundation/PasswordSeal.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskModelClasses.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace kv;
using namespace kv::test;

namespace {

// Holds two memories, ID 1 for the data and ID 2 for the name, which every object built by Make
// refers to. Objects made in one test therefore work on the same data, and one can undo what
// another did.
class ObjectComponentsTest : public ServicesSandbox {
protected:
    void SetUp() override
    {
        // The base goes first because MakeMemory uses its Frame and Sink; the classes are
        // registered before CreateTaskObject is asked for one by its type code.
        ServicesSandbox::SetUp();
        RegisterTaskModelClasses();
        // The data and the file name live in memory objects of the task, as in a running task.
        DataMemory = MakeMemory(1, mmtBlob);
        NameMemory = MakeMemory(2, mmtString);
    }
    // Binding the assign events makes every later write to the memory show up in Fired. Entering
    // it in m_memories under its ID is what lets the closures of Make find it.
    TTaskMemory *MakeMemory(int id, TMemoryType type)
    {
        auto *m = dynamic_cast<TTaskMemory *>(CreateTaskObject(obtMemory, Frame));
        EXPECT_NE(m, nullptr);
        m->SetVarType(type);
        m->SetOID(id);
        m->SetSink(Sink());
        BindEvents(m->Events(), {etBeforeAssign, etAfterAssign});
        m_memories[id] = m;
        return m;
    }
    // The object with its references to the two memories and the frame's data closures over them.
    template <class T> T *Make(int type)
    {
        auto *o = dynamic_cast<T *>(CreateTaskObject(type, Frame));
        EXPECT_NE(o, nullptr);
        o->SetOID(40 + type);
        o->SetSink(Sink());
        // IDs 1 and 2 must match those given to MakeMemory in SetUp, since the closures look the
        // memories up by them.
        o->ObjectData()->SetObjectID(1);
        o->ObjectName()->SetObjectID(2);
        // An ID without a memory leaves the buffer as it came, so the object reads no data rather
        // than failing here.
        o->OnGetData = [this](QObject *, TObjectValue *ref, QBuffer &stream) {
            if (TTaskMemory *m = m_memories.value(ref->ObjectID()))
                m->SaveToLocator(stream);
            // Rewinds so that the reader starts at the first byte, wherever the write left the
            // position.
            stream.seek(0);
        };
        // Writing through LoadFromStream rather than into the bytes directly makes the memory fire
        // its assign events, which the tests count as proof of a write.
        o->OnSetData = [this](QObject *, TObjectValue *ref, QBuffer &stream) {
            if (TTaskMemory *m = m_memories.value(ref->ObjectID()))
                m->LoadFromStream(stream);
        };
        return o;
    }
    // Sets the starting state of a run; the name is stored as UTF-8 bytes.
    void Put(const QByteArray &data, const QString &name)
    {
        QBuffer d, n;
        // The bytes are set before open, because QBuffer ignores setData while it is open.
        d.setData(data);
        n.setData(name.toUtf8());
        d.open(QIODevice::ReadOnly);
        n.open(QIODevice::ReadOnly);
        DataMemory->LoadFromStream(d);
        NameMemory->LoadFromStream(n);
        // Loading the memories fires their assign events too; they are dropped so that Fired holds
        // just what the run under test causes.
        Fired.clear();
    }
    QByteArray Data() const { return DataMemory->Data(); }
    QString Name() const { return NameMemory->GetValue().toString(); }

    TTaskMemory *DataMemory = nullptr;
    TTaskMemory *NameMemory = nullptr;

private:
    // Memories by object ID, as plain pointers that the fixture does not delete.
    QMap<int, TTaskMemory *> m_memories;
};

// Unpacks with the gzip program instead of the project's own code, so an error made alike in
// packing and unpacking cannot hide. It needs gzip on the path.
QByteArray GunzipWithTool(const QByteArray &packed)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("data.gz")));
    f.open(QIODevice::WriteOnly);
    f.write(packed);
    // Closing flushes the bytes to disk before the other process reads them.
    f.close();
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), f.fileName()});
    gzip.waitForFinished();
    EXPECT_EQ(gzip.exitCode(), 0);
    return gzip.readAllStandardOutput();
}

} // namespace

// The unpack rows fix the name rule: every ".gz" goes, not just the last, so "a.gz.b.gz" gives
// "a.b", and the match is case-sensitive, so "A.GZ" stays. An empty name stays empty when packing.
TEST_F(ObjectComponentsTest, ArchiverNamesAndBytesAsATable)
{
    struct Case {
        TTaskArchiver::TOperationType op;
        QString in;
        QString out;
    } cases[] = {
        {TTaskArchiver::otPack, QStringLiteral("Заказы.xls"), QStringLiteral("Заказы.xls.gz")},
        {TTaskArchiver::otPack, QString(), QString()},
        {TTaskArchiver::otUnPack, QStringLiteral("Заказы.xls.gz"), QStringLiteral("Заказы.xls")},
        {TTaskArchiver::otUnPack, QStringLiteral("plain.txt"), QStringLiteral("plain.txt")},
        {TTaskArchiver::otUnPack, QStringLiteral("a.gz.b.gz"), QStringLiteral("a.b")},
        {TTaskArchiver::otUnPack, QStringLiteral("A.GZ"), QStringLiteral("A.GZ")},
    };
    const QByteArray data("order;sum\n1;100,50\n2;7\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        QByteArray bytes = data;
        if (c.op == TTaskArchiver::otUnPack) {
            QString error;
            // Unpacking needs a real gzip member. Its inner name is "x", which none of the
            // expected names is, so the result must come from the name passed in.
            ASSERT_TRUE(GzipPack(data, QStringLiteral("x"), bytes, &error));
        }
        QString name = c.in, action;
        TTaskArchiver::Transform(c.op, TTaskArchiver::tptGZip, bytes, name, action);
        EXPECT_EQ(name, c.out);
        // The action text quotes the name as it was before the change.
        EXPECT_EQ(action, (c.op == TTaskArchiver::otPack ? QStringLiteral("Упаковка данных: %1\n")
                                                          : QStringLiteral("Распаковка данных: %1\n"))
                              .arg(c.in));
        if (c.op == TTaskArchiver::otPack) {
            EXPECT_EQ(GunzipWithTool(bytes), data);
            // The member carries the name given, or "GZipFile".
            const QByteArray stored = bytes.mid(10, bytes.indexOf('\0', 10) - 10);
            // A gzip header has ten fixed bytes, and the stored name follows them up to a zero
            // byte, which is the slice taken as "stored".
            EXPECT_EQ(QString::fromUtf8(stored), c.in.isEmpty() ? QStringLiteral("GZipFile") : c.in);
        } else {
            EXPECT_EQ(bytes, data);
        }
    }
    // Without packing the data passes unchanged and so does the name.
    QByteArray bytes = data;
    QString name = QStringLiteral("a.txt"), action;
    TTaskArchiver::Transform(TTaskArchiver::otPack, TTaskArchiver::tptNone, bytes, name, action);
    EXPECT_EQ(bytes, data);
    EXPECT_EQ(name, QStringLiteral("a.txt"));
}

TEST_F(ObjectComponentsTest, ArchiverExecutesThroughTheFrameClosuresWithItsEvents)
{
    auto *archiver = Make<TTaskArchiver>(obtArchiver);
    BindEvents(archiver->Events(), {etBeforeExecute, etAfterExecute, etException, etExecute});
    Put(QByteArray("данные"), QStringLiteral("отчёт.csv"));
    bool cancel = false;
    // Execute raises cancel on failure, so a flag still false afterwards means the run went
    // through.
    archiver->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(Name(), QStringLiteral("отчёт.csv.gz"));
    EXPECT_EQ(GunzipWithTool(Data()), QByteArray("данные"));
    // The data, then the name, each through the memory's assignment; no etExecute.
    EXPECT_EQ(Fired, QStringList({"etBeforeExecute", "etBeforeAssign", "etAfterAssign", "etBeforeAssign",
                                  "etAfterAssign", "etAfterExecute"}));

    // Back again.
    Fired.clear();
    // The same object now reads what it wrote before: the memories hold the packed bytes and the
    // ".gz" name.
    archiver->SetOperationType(TTaskArchiver::otUnPack);
    archiver->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_EQ(Data(), QByteArray("данные"));
    EXPECT_EQ(Name(), QStringLiteral("отчёт.csv"));

    // Other words do nothing; the words are case-sensitive.
    Fired.clear();
    archiver->CallFunction(QStringLiteral("execute"), cancel);
    EXPECT_TRUE(Fired.isEmpty());
}

TEST_F(ObjectComponentsTest, ArchiverRefusesDataThatIsNoMember)
{
    auto *archiver = Make<TTaskArchiver>(obtArchiver);
    archiver->SetOperationType(TTaskArchiver::otUnPack);
    BindEvents(archiver->Events(), {etBeforeExecute, etAfterExecute, etException});
    Put(QByteArray("not packed at all"), QStringLiteral("x.gz"));
    bool cancel = false;
    archiver->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_TRUE(cancel);
    // No assign event appears between the two, so the failure came before either memory was
    // written.
    EXPECT_EQ(Fired, QStringList({QStringLiteral("etBeforeExecute"), QStringLiteral("etException")}));
    // Both objects as they were; the message starts with the action text.
    EXPECT_EQ(Data(), QByteArray("not packed at all"));
    EXPECT_EQ(Name(), QStringLiteral("x.gz"));
    ASSERT_EQ(Frame->Messages.size(), 1);
    EXPECT_TRUE(Frame->Messages[0].Text.startsWith(QStringLiteral("Распаковка данных: x.gz\n")));
    // Longer than the action text alone, so a reason must follow it.
    EXPECT_GT(Frame->Messages[0].Text.size(), QStringLiteral("Распаковка данных: x.gz\n").size());
    EXPECT_EQ(Frame->Messages[0].ObjectID, archiver->OID());
    EXPECT_EQ(Frame->Messages[0].Type, int(msgError));
}

TEST_F(ObjectComponentsTest, CancelledBeforeExecuteTouchesNothing)
{
    for (int type : {int(obtArchiver), int(obtEncryptor)}) {
        SCOPED_TRACE(type);
        Fired.clear();
        auto *o = Make<TBaseObjectComponent>(type);
        // With a key set, a missing key cannot be what stops the encryptor; the cancelled event is
        // the cause left.
        if (auto *e = qobject_cast<TTaskEncryptor *>(o))
            e->SetClearKey(QStringLiteral("ключ"));
        BindEvents(o->Events(), {etBeforeExecute, etAfterExecute});
        CancelAt = QStringLiteral("etBeforeExecute");
        int gets = 0, sets = 0;
        // Counters replace the closures from Make, so even a read of the data would be noticed.
        o->OnGetData = [&](QObject *, TObjectValue *, QBuffer &) { ++gets; };
        o->OnSetData = [&](QObject *, TObjectValue *, QBuffer &) { ++sets; };
        bool cancel = false;
        if (auto *a = qobject_cast<TTaskArchiver *>(o))
            a->CallFunction(QStringLiteral("Execute"), cancel);
        else
            qobject_cast<TTaskEncryptor *>(o)->CallFunction(QStringLiteral("Execute"), cancel);
        EXPECT_TRUE(cancel);
        EXPECT_EQ(gets + sets, 0);
        EXPECT_EQ(Fired, QStringList({QStringLiteral("etBeforeExecute")}));
        CancelAt.clear();
    }
}

TEST_F(ObjectComponentsTest, EncryptorXorFixtureAndNames)
{
    // Byte p with the low byte of key[(p + 1) % length].
    const QByteArray data("\x00\x01\x02\x03\x04\x05\x06", 7);
    // The length 7 is given explicitly because the data starts with a zero byte, which would
    // otherwise end the string at once.
    QByteArray bytes = data;
    QString name = QStringLiteral("Отчёт.xls"), action;
    TTaskEncryptor::Transform(QStringLiteral("abc"), bytes, name, action);
    // The key "abc" already turned by one place, so plain p % 3 indexes it: byte 0 is 0x00 ^ 'b' =
    // 0x62, byte 2 is 0x02 ^ 'a' = 0x63, and byte 3 starts over with 'b'.
    const char key[] = {'b', 'c', 'a'};
    for (int p = 0; p < data.size(); ++p)
        EXPECT_EQ(quint8(bytes[p]), quint8(data[p] ^ key[p % 3])) << p;
    EXPECT_EQ(name, QStringLiteral("Отчёт.xls.crypt"));
    EXPECT_EQ(action, QStringLiteral("Скремблирование (не шифрование) данных: Отчёт.xls\n"));

    // The name alone picks the direction: a final lower-case ".crypt" is removed, anything else
    // gets one added. An empty name stays empty and yields no action text.
    struct Case {
        QString in, out, action;
    } names[] = {
        {QStringLiteral("Отчёт.xls.crypt"), QStringLiteral("Отчёт.xls"), QStringLiteral("Снятие скремблирования: %1\n")},
        {QStringLiteral("a.CRYPT"), QStringLiteral("a.CRYPT.crypt"), QStringLiteral("Скремблирование (не шифрование) данных: %1\n")},
        {QStringLiteral("a.crypt.b"), QStringLiteral("a.crypt.b.crypt"), QStringLiteral("Скремблирование (не шифрование) данных: %1\n")},
        {QString(), QString(), QString()},
    };
    for (const Case &c : names) {
        QByteArray b("x");
        QString n = c.in, a;
        TTaskEncryptor::Transform(QStringLiteral("k"), b, n, a);
        EXPECT_EQ(n, c.out);
        EXPECT_EQ(a, c.action.isEmpty() ? QString() : c.action.arg(c.in));
    }
}

TEST_F(ObjectComponentsTest, EncryptorTwiceGivesTheBytesBackAndKeepsItsKeySealed)
{
    auto *enc = Make<TTaskEncryptor>(obtEncryptor);
    enc->SetClearKey(QStringLiteral("секрет"));
    // SetClearKey takes the plain key, but Key() returns the sealed form, which is also what the
    // stored text carries.
    EXPECT_TRUE(IsSealedPassword(enc->Key()));
    const QString text = ObjectToText(enc);
    EXPECT_FALSE(text.contains(QStringLiteral("секрет")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Key>$kvsp1$")));

    const QByteArray original("Отчёт за период");
    Put(original, QStringLiteral("r.txt"));
    bool cancel = false;
    enc->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_NE(Data(), original);
    EXPECT_EQ(Name(), QStringLiteral("r.txt.crypt"));
    // XOR with the same key cancels itself, so a second run restores the bytes, while the ".crypt"
    // ending left by the first makes it restore the name.
    enc->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_EQ(Data(), original);
    EXPECT_EQ(Name(), QStringLiteral("r.txt"));
    EXPECT_FALSE(cancel);

    // A key read from a text opens the same way.
    auto *copy = Make<TTaskEncryptor>(obtEncryptor);
    ObjectFromText(copy, text);
    EXPECT_EQ(copy->Key(), enc->Key());
    copy->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_EQ(Name(), QStringLiteral("r.txt.crypt"));
    // The copy scrambled and the first object restores; this works only if both opened their
    // sealed keys to the same clear key.
    enc->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_EQ(Data(), original);
}

TEST_F(ObjectComponentsTest, EncryptorWithoutAKeyFails)
{
    auto *enc = Make<TTaskEncryptor>(obtEncryptor);
    BindEvents(enc->Events(), {etBeforeExecute, etAfterExecute, etException});
    Put(QByteArray("abc"), QStringLiteral("a.txt"));
    bool cancel = false;
    enc->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_TRUE(cancel);
    // The missing key is noticed after etBeforeExecute and ends like any failed run: etException,
    // no etAfterExecute, cancel raised and the data untouched.
    EXPECT_EQ(Fired, QStringList({QStringLiteral("etBeforeExecute"), QStringLiteral("etException")}));
    EXPECT_EQ(Data(), QByteArray("abc"));
    EXPECT_EQ(Frame->Messages.size(), 1);
}

TEST_F(ObjectComponentsTest, StoredTextsReadBackByteForByte)
{
    auto *archiver = Make<TTaskArchiver>(obtArchiver);
    QString text = ObjectToText(archiver);
    // Properties at their defaults are left out of the text, so both are changed below to get them
    // written.
    EXPECT_FALSE(text.contains(QStringLiteral("OperationType")));
    EXPECT_FALSE(text.contains(QStringLiteral("PackType")));
    archiver->SetOperationType(TTaskArchiver::otUnPack);
    archiver->SetPackType(TTaskArchiver::tptNone);
    archiver->ObjectData()->SetObjectID(7);
    archiver->ObjectName()->SetObjectID(8);
    auto *ev = archiver->Events()->Add();
    ev->SetType(etAfterExecute);
    ev->SetObjectID(9);
    ev->SetFunction(QStringLiteral("Execute"));
    text = ObjectToText(archiver);
    for (const char *e : {"<OperationType>otUnPack</OperationType>", "<PackType>tptNone</PackType>",
                          "<ObjectData>\n\t\t<ObjectID>7</ObjectID>\n\t</ObjectData>"})
        EXPECT_TRUE(text.contains(QLatin1String(e))) << e;
    auto *copy = Make<TTaskArchiver>(obtArchiver);
    // The copy starts with references 1 and 2 from Make, so the text must overwrite them with 7
    // and 8 for the comparison to hold.
    ObjectFromText(copy, text);
    EXPECT_EQ(ObjectToText(copy), text);
}
