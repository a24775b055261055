/*
 * GoogleTest picks these overloads when it prints a Qt value in a failed assertion, and each
 * writes its text straight to the stream, sharing no state with the others.
 */
#pragma once
// Readable Qt values in failure messages (found by argument lookup for Qt's own types). Every test program has
// them: the test programs' shared precompiled header (cmake/KvPrecompiled.h) includes this file.
#include <QByteArray>
#include <QChar>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

// Where Qt is built inside a namespace, the macro opens it, since argument lookup finds an
// overload only beside its type.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
// An empty list and a list of one empty string both print as [].
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}
// The code is unpadded hex: a line feed gives U+A.
inline void PrintTo(QChar c, std::ostream *os)
{
    *os << '\'' << QString(c).toStdString() << "' (U+" << QString::number(c.unicode(), 16).toUpper().toStdString() << ')';
}
// The cut at 200 counts raw bytes, before a line feed grows to %0A; the size shown is the full
// one.
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << "QByteArray(" << bytes.size() << ") \"" << bytes.left(200).toPercentEncoding(" /:.,;=-_").toStdString()
        << (bytes.size() > 200 ? "…" : "") << '"';
}
inline void PrintTo(const QVariant &value, std::ostream *os)
{
    *os << "QVariant(" << (value.isValid() ? value.typeName() : "invalid");
    // A type without a string conversion still shows its name, followed by empty quotes.
    if (value.isValid())
        *os << ", \"" << value.toString().toStdString() << '"';
    *os << ')';
}
inline void PrintTo(const QPoint &p, std::ostream *os) { *os << "QPoint(" << p.x() << "," << p.y() << ")"; }
inline void PrintTo(const QSize &s, std::ostream *os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
QT_END_NAMESPACE
