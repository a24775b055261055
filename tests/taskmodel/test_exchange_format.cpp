// The texts between markers as files and databases of other versions hold them: a domain exported by the version
// before texts were escaped is exported again byte for byte, what the version escaping every "]" before a letter
// wrote reads the same, and a text holding any field's end marker or the escape comes back whole through every
// field it may stand in (SQLite and PostgreSQL).
#include "foundation/Archive.h"
#include "foundation/TextScanner.h"
#include "platform/core/Strings.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/Task.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/DataFiles.h"
#include "tests/taskmodel/EveryKindDomain.h"
#include "tests/taskmodel/MarkerTexts.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kv;

namespace {

// What the version before wrote for a text: each "]" before a letter, digit or "_" followed by the escape, the
// escape doubled.
QString EscapedBefore(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QChar(MarkedTextEscape))
            out += c;
        out += c;
        if (c == u']' && i + 1 < text.size() && (text[i + 1].isLetterOrNumber() || text[i + 1] == u'_'))
            out += QChar(MarkedTextEscape);
    }
    return out;
}

// Every field a text stands in, as its open and end markers.
struct TTextField {
    const char *Open, *End;
};
constexpr TTextField kTextFields[] = {{"XML[", "]XML"}, {"CAPTION[", "]CAPTION"}, {"LIST_NAME[", "]NAME_LIST"},
                                      {"LIST_XML[", "]XML_LIST"}};

// Texts holding a marker or the escape at the start, inside and at the end, alone, repeated, back to back, in
// another case, and inside one another.
std::vector<QString> EndMarkerTexts()
{
    const QString esc(1, QChar(MarkedTextEscape));
    std::vector<QString> pieces;
    for (const TTextField &f : kTextFields) {
        const QString end = QLatin1String(f.End);
        pieces.push_back(end);
        pieces.push_back(end.toLower());
        pieces.push_back(end.left(end.size() - 1));
        pieces.push_back(end + end);
        pieces.push_back(u']' + end);
        pieces.push_back(end + esc);
        pieces.push_back(esc + end);
        pieces.push_back(u']' + esc + end.mid(1));
        pieces.push_back(u']' + esc + esc + end.mid(1));
        pieces.push_back(QLatin1String(f.Open) + QStringLiteral("внутри") + end);
    }
    pieces.push_back(QStringLiteral("]XML_LIST]XML]CAPTION]NAME_LIST"));
    pieces.push_back(esc);
    pieces.push_back(esc + esc);
    pieces.push_back(QStringLiteral("]"));
    pieces.push_back(QStringLiteral("]]"));
    std::vector<QString> out{QString(), QStringLiteral("текст")};
    for (const QString &p : pieces)
        for (const QString &t : {p, p + QStringLiteral(" конец"), QStringLiteral("начало ") + p, QStringLiteral("a") + p + u'b',
                                 p + p + p, p + QStringLiteral("\n") + p, QStringLiteral("x]") + p, p + QStringLiteral("]")})
            out.push_back(t);
    for (const QString &t : kvtest::MarkerTexts())
        out.push_back(t);
    return out;
}

// A text as its field holds it: between the field's markers, with the next field after it.
QString InField(const TTextField &f, const QString &written)
{
    return QLatin1String(f.Open) + written + QLatin1String(f.End) + QStringLiteral("\nNEXT[1]NEXT\n");
}

QString ReadField(const TTextField &f, const QString &text)
{
    TTextScanner scanner(text);
    scanner.Raw = true;
    const QString v = scanner.ValueBetween(QLatin1String(f.Open), QLatin1String(f.End));
    EXPECT_EQ(scanner.TextBetween(QStringLiteral("NEXT["), QStringLiteral("]NEXT")), QStringLiteral("1"));
    return v;
}

} // namespace

// Only the field's own end marker and the escape are written otherwise; every text without them is written byte
// for byte, and each reads back whole, as does what the version escaping every "]" before a letter wrote.
TEST(MarkedText, OnlyTheFieldsOwnEndMarkerAndTheEscapeAreEscaped)
{
    const QString esc(1, QChar(MarkedTextEscape));
    const std::vector<QString> texts = EndMarkerTexts();
    for (const TTextField &f : kTextFields) {
        const QString end = QLatin1String(f.End);
        for (const QString &t : texts) {
            SCOPED_TRACE(QStringLiteral("%1 | %2").arg(end, QString(t).replace(esc, QStringLiteral("<ESC>"))).toStdString());
            const QString written = EscapeMarkedText(t, end);
            EXPECT_FALSE(written.contains(end));
            if (!t.contains(end) && !t.contains(esc))
                EXPECT_EQ(written, t);
            else // the escapes are all that was added
                EXPECT_EQ(QString(written).remove(esc), QString(t).remove(esc));
            EXPECT_EQ(UnescapeMarkedText(written), t);
            EXPECT_EQ(ReadField(f, InField(f, written)), t);
            EXPECT_EQ(ReadField(f, InField(f, EscapedBefore(t))), t);
        }
    }
    // the text a field holds inside another: each level escapes for its own field and reads back its own
    for (const TTextField &inner : kTextFields)
        for (const TTextField &outer : kTextFields)
            for (const QString &t : texts) {
                const QString innerText = InField(inner, EscapeMarkedText(t, QString::fromLatin1(inner.End)));
                const QString outerText = InField(outer, EscapeMarkedText(innerText, QString::fromLatin1(outer.End)));
                EXPECT_EQ(ReadField(inner, ReadField(outer, outerText)), t) << inner.End << " in " << outer.End;
            }
    EXPECT_EQ(EscapeMarkedText(QStringLiteral("a[1]b ]ID ]CAPTION ]xml"), QStringLiteral("]XML")),
              QStringLiteral("a[1]b ]ID ]CAPTION ]xml"));
    EXPECT_EQ(EscapeMarkedText(QStringLiteral("a]XML_LIST b]XML"), QStringLiteral("]XML")),
              QStringLiteral("a]") + esc + QStringLiteral("XML_LIST b]") + esc + QStringLiteral("XML"));
    EXPECT_EQ(EscapeMarkedText(QStringLiteral("a]XML b]XML_LIST"), QStringLiteral("]XML_LIST")),
              QStringLiteral("a]XML b]") + esc + QStringLiteral("XML_LIST"));
    EXPECT_EQ(EscapeMarkedText(esc + QStringLiteral("]"), QStringLiteral("]CAPTION")), esc + esc + QStringLiteral("]"));
}

// A task whose captions, objects and options hold other fields' markers is written as before the escape; one
// that holds its own fields' markers and the escape, at a text's end too, reads back whole.
TEST(MarkedText, TaskTextsWrittenAsBeforeUnlessTheyHoldTheirEndMarker)
{
    const QString esc(1, QChar(MarkedTextEscape));
    const auto taskOf = [](const QString &caption, const QString &xml, const QString &option) {
        auto task = std::make_unique<TTask>();
        task->Options()->SetRegSaveName(option);
        TTaskCollectionObject *row = task->Objects()->Add();
        row->SetID(1);
        row->SetTypeCode(obtDataSet);
        row->SetXML(xml);
        row->SetCaption(caption);
        return task;
    };
    const QString neighbours = QStringLiteral("a[1]b ]ID ]FK_ID ]TYPE ]NAME_LIST ]Xml_LIST ]xml ]Я ]_ ]9");
    auto plain = taskOf(neighbours + QStringLiteral(" ]XML ]XML_LIST"), neighbours + QStringLiteral(" ]CAPTION"), neighbours);
    const QString text = plain->SaveToText(false);
    EXPECT_FALSE(text.contains(esc));
    EXPECT_TRUE(text.contains(QStringLiteral("CAPTION[") + neighbours + QStringLiteral(" ]XML ]XML_LIST]CAPTION\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("XML[") + neighbours + QStringLiteral(" ]CAPTION]XML\n")));
    for (const QString &t : EndMarkerTexts()) {
        auto task = taskOf(t, t, t);
        TTask back;
        back.LoadFromText(task->SaveToText(false));
        ASSERT_EQ(back.Objects()->Count(), 1);
        EXPECT_EQ(back.Objects()->GetItem(0)->Caption(), t);
        EXPECT_EQ(back.Objects()->GetItem(0)->XML(), t);
        EXPECT_EQ(back.Options()->RegSaveName(), t);
        EXPECT_EQ(back.SaveToText(false), task->SaveToText(false));
    }
}

namespace {

class ExchangeFormatTest : public kvtest::DbTest {
protected:
    // The rows of the kv tables gone: the next import starts as in a new database (but for the IDs it gets).
    void Clear()
    {
        for (const char *t : {"kv.script", "kv.privilege", "kv.list"})
            kvtest::Exec(*Admin, QStringLiteral("delete from %1").arg(QLatin1String(t)));
        Admin->Commit();
    }

    // The file the import of the text makes exported again, as it lies on disk.
    QByteArray ImportAndExport(const QString &text)
    {
        TImportReport report;
        const int id = ImportTreeItem(text, false, Admin.get(), 0, &report);
        EXPECT_NE(id, 0) << report.Messages.join(u'\n').toStdString();
        EXPECT_TRUE(report.Succeeded()) << report.Messages.join(u'\n').toStdString();
        const QString file = m_dir.filePath(QStringLiteral("export.dkvn"));
        QFile::remove(file);
        TExportSecrets secrets;
        EXPECT_EQ(ExportTreeItem(id, file, Admin.get(), 0, &secrets), file);
        return kvtest::FileBytes(file);
    }

    // The rows' IDs numbered by their order in the file: a database hands out the IDs its own way.
    static QByteArray SameIds(const QByteArray &bytes)
    {
        QString text = QString::fromUtf8(bytes);
        static const QRegularExpression id(QStringLiteral("LIST_(FK_)?ID\\[(\\d+)\\]"));
        QHash<QString, int> number{{QStringLiteral("0"), 0}};
        QString out;
        qsizetype from = 0;
        for (auto m = id.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch x = m.next();
            if (!number.contains(x.captured(2)))
                number.insert(x.captured(2), int(number.size()));
            out += QStringView(text).mid(from, x.capturedStart(2) - from);
            out += QString::number(number.value(x.captured(2)));
            from = x.capturedEnd(2);
        }
        out += QStringView(text).mid(from);
        return out.toUtf8();
    }

    // The source given, imported into the empty database and exported, is the file the version before the escape
    // exported from it; so is what the escaping version exported, and that file itself.
    void ExpectAsBefore(const QString &source, const char *before, const char *escaped)
    {
        const QByteArray old = kvtest::DataFileBytes(before);
        const QByteArray escaping = kvtest::DataFileBytes(escaped);
        ASSERT_FALSE(old.isEmpty());
        ASSERT_FALSE(escaping.isEmpty());
        ASSERT_FALSE(old.contains(char(MarkedTextEscape)));
        ASSERT_TRUE(escaping.contains(char(MarkedTextEscape)));
        const QByteArray exported = ImportAndExport(source);
        if (IsPg()) // the sequence goes on from the tests before
            EXPECT_EQ(SameIds(exported), SameIds(old));
        else
            EXPECT_EQ(exported, old);
        for (const QByteArray &file : {escaping, old}) {
            Clear();
            EXPECT_EQ(SameIds(ImportAndExport(TStrings::DecodeSystemText(file))), SameIds(old));
        }
    }

private:
    QTemporaryDir m_dir;
};

TEST_P(ExchangeFormatTest, TheDemoDomainIsExportedAsTheVersionBeforeTheEscapeExportedIt)
{
    ExpectAsBefore(TStrings::DecodeSystemText(kvtest::FileBytes(QStringLiteral(KV_SOURCE_DIR "/demo/demo.dkvn"))),
                   "exchange_demo_before_escape.dkvn", "exchange_demo_escaped.dkvn");
}

TEST_P(ExchangeFormatTest, ADomainOfEveryKindIsExportedAsTheVersionBeforeTheEscapeExportedIt)
{
    ExpectAsBefore(kvtest::EveryKindDomainText(), "exchange_every_kind_before_escape.dkvn",
                   "exchange_every_kind_escaped.dkvn");
}

} // namespace

KV_DB_TEST_ENGINES(ExchangeFormatTest);
