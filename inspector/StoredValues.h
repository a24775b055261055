#pragma once
// Stored values that do not fit their property (text in a number, an unknown enumeration name, a colour out
// of range). The serializer would raise or skip them; an object read here keeps each such text beside the
// property, the inspector shows it in red, and writing the object puts it back until the property is set (a
// value that fits, typed by the user or set by code). Everything else is read and written by the serializer's own rules (foundation/Serializer.h).
#include "platform/core/Published.h"

#include <QObject>
#include <QString>

namespace kv {

// Whether a stored text fits the property as the serializer reads it; why says what is expected.
bool StoredTextFits(const TPropInfo &prop, const QString &text, QString *why = nullptr);
// Whether a colour value is one the class library can hold: a plain RGB value, a system colour, clNone or
// clDefault.
bool ColorFits(qint64 value);

// Reads tagged text (ObjectFromText's format) into the object, keeping the texts that do not fit.
void ReadStoredText(QObject *object, const QString &text);
// ObjectToText, with the kept texts written in place of the values the object holds for them.
QString WriteStoredText(QObject *object, const QString &names = QString(), int level = 0);

// The kept text of a property of the object that holds it (a font's "Color" is kept on the font); a null
// string when none.
QString UnfitStoredText(const QObject *object, const QString &name);
void KeepUnfitStoredText(QObject *object, const QString &name, const QString &text);
void ForgetUnfitStoredText(QObject *object, const QString &name);
bool HasUnfitStoredTexts(const QObject *object);

} // namespace kv
