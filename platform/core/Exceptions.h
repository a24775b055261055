#pragma once
// One exception hierarchy for the whole program. EAbort is the silent one: callers see the
// operation fail, nobody shows a message.
#include <QString>
#include <exception>

namespace kv {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    virtual bool isSilent() const { return false; }

private:
    QString m_message;
    QByteArray m_utf8;
};

class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    bool isSilent() const override { return true; }
};

// Integer, float, date, colour, enumeration and set conversions.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Index out of range in lists and collections.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// Files that cannot be opened, created, read or are damaged.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

// Data that is no picture of the expected kind.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// Component model errors: duplicate or invalid component names, unknown properties.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// Published property errors: unknown or read-only property.
class EPropertyError : public Exception {
public:
    using Exception::Exception;
};

// A value a published property cannot take (unknown enumeration or set element name).
class EPropertyConvertError : public EConvertError {
public:
    using EConvertError::EConvertError;
};

[[noreturn]] inline void Abort() { throw EAbort(); }

} // namespace kv
