#pragma once
// The element tree of a stored report template: elements with ordered attributes and children,
// read and written without losing what the engine does not know.
#include <QList>
#include <QString>
#include <vector>

namespace kv {

struct TXmlAttr {
    QString Name;
    QString Value;
};

struct TXmlNode {
    QString Name;
    QList<TXmlAttr> Attrs;
    std::vector<TXmlNode> Children;
    QString Text; // character data of an element without children (rare in templates)

    const TXmlAttr *Find(const QString &name) const;
    QString Attr(const QString &name, const QString &def = {}) const;
    void Set(const QString &name, const QString &value); // replaces or appends
};

// Raises EReportError with the line and column of the first fault, or when elements nest deeper than
// any template does (256 levels).
TXmlNode ParseXmlDocument(const QString &text);
QString WriteXmlDocument(const TXmlNode &root);

} // namespace kv
