/*
 * Reads report template text into a tree of TXmlNode values and writes such a tree back.
 * ParseXmlDocument makes one pass over a pull reader, keeps the open elements on a stack and
 * throws EReportError when it refuses the text. WriteXmlDocument walks the tree recursively
 * through WriteNode.
 */
#include "platform/report/ReportXml.h"
#include "platform/report/ReportObjects.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kv {

// The pointer leads into Attrs and holds only until that list changes.
const TXmlAttr *TXmlNode::Find(const QString &name) const
{
    for (const auto &a : Attrs)
        if (a.Name == name)
            return &a;
    return nullptr;
}

// def stands in only for a missing attribute; one present with an empty value yields that empty
// value.
QString TXmlNode::Attr(const QString &name, const QString &def) const
{
    const TXmlAttr *a = Find(name);
    return a ? a->Value : def;
}

void TXmlNode::Set(const QString &name, const QString &value)
{
    for (auto &a : Attrs)
        if (a.Name == name) {
            a.Value = value;
            return;
        }
    Attrs.append({name, value});
}

// Real templates nest a few levels (report, page, band, object, a group of objects); a file nested far
// deeper is no template, and its tree would be freed by a recursion as deep.
constexpr size_t kMaxTemplateDepth = 256;

TXmlNode ParseXmlDocument(const QString &text)
{
    QXmlStreamReader r(text);
    // The path of open elements, root first. These pointers into Children vectors stay valid as
    // the vectors grow: a vector gets a new child only while its owner is on top, when no pointer
    // to an earlier child is left.
    std::vector<TXmlNode *> stack;
    TXmlNode root;
    bool haveRoot = false;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Checked before the push: with 256 elements open, the start of a 257th level throws.
            if (stack.size() >= kMaxTemplateDepth)
                throw EReportError(QStringLiteral("Шаблон отчёта не прочитан (строка %1): вложенность элементов больше %2")
                                       .arg(r.lineNumber())
                                       .arg(kMaxTemplateDepth));
            TXmlNode *node;
            if (stack.empty()) {
                if (haveRoot)
                    throw EReportError(QStringLiteral("Шаблон отчёта: второй корневой элемент"));
                haveRoot = true;
                node = &root;
            } else {
                stack.back()->Children.emplace_back();
                node = &stack.back()->Children.back();
            }
            node->Name = r.name().toString();
            for (const auto &a : r.attributes())
                node->Attrs.append({a.qualifiedName().toString(), a.value().toString()});
            stack.push_back(node);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Text can arrive in several pieces, for example around a comment, so it is appended.
            // Whitespace-only pieces are dropped, which keeps indentation out of Text.
            if (!stack.empty() && !r.isWhitespace())
                stack.back()->Text += r.text();
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after a parse error, so leaving the loop does not yet mean a complete
    // tree.
    if (r.hasError())
        throw EReportError(QStringLiteral("Шаблон отчёта не прочитан (строка %1, позиция %2): %3")
                               .arg(r.lineNumber())
                               .arg(r.columnNumber())
                               .arg(r.errorString()));
    if (!haveRoot)
        throw EReportError(QStringLiteral("Шаблон отчёта пуст"));
    return root;
}

static void WriteNode(QXmlStreamWriter &w, const TXmlNode &n)
{
    w.writeStartElement(n.Name);
    // The writer accepts attributes only right after the start tag, so they go before children and
    // text.
    for (const auto &a : n.Attrs)
        w.writeAttribute(a.Name, a.Value);
    for (const auto &c : n.Children)
        WriteNode(w, c);
    if (!n.Text.isEmpty())
        w.writeCharacters(n.Text);
    w.writeEndElement();
}

QString WriteXmlDocument(const TXmlNode &root)
{
    QString out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    WriteNode(w, root);
    w.writeEndDocument();
    return out;
}

} // namespace kv
