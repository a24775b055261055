#include "inspector/PropertyEditor.h"
#include "inspector/GenericEditors.h"

#include "components/BaseControls.h"
#include "components/BaseForms.h"
#include "inspector/CollectionEditor.h"
#include "inspector/StoredValues.h"
#include "platform/core/Colors.h"
#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ShortCuts.h"
#include "platform/ui/StdCtrls.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QPolygon>
#include <memory>

namespace kv {

void RefuseValue(const TMPropertyEditor *editor, const QString &text, const QString &expected)
{
    throw EConvertError(QStringLiteral("Значение \"%1\" не подходит свойству %2: нужно %3. Прежнее значение сохранено.")
                            .arg(text, editor->GetName(), expected));
}

namespace {

int DpiShift() { return QGuiApplication::primaryScreen() && QGuiApplication::primaryScreen()->logicalDotsPerInch() >= 97 ? 2 : 0; }

void DrawCheck(QPainter &p, int x0, int y0, int d, int a, int b, int c)
{
    // three strokes of the check mark, one pixel apart
    for (int k = 0; k < 3; ++k) {
        QPolygon poly;
        poly << QPoint(x0 + d + a, y0 + d + b + k) << QPoint(x0 + d + a + 2, y0 + d + b + 2 + k)
             << QPoint(x0 + d + a + 7, y0 + d + c + k);
        p.drawPolyline(poly);
    }
}

// The lines of a list, one per text line.
QString LinesOf(TStrings *lines)
{
    QStringList all;
    for (int i = 0; i < lines->Count(); ++i)
        all << lines->Get(i);
    return all.join(QLatin1Char('\n'));
}

// A modal memo dialog over a text; true with OK.
bool MemoDialog(const QString &name, QString &text)
{
    std::unique_ptr<TMDialog> dialog(new TMDialog(Application()));
    dialog->SetName(name);
    dialog->SetTag(1111);
    dialog->Load();
    auto *memo = SetupControl(new TMemo(dialog.get()), QStringLiteral("Memo"), dialog.get(), alClient);
    memo->SetText(text);
    dialog->SetActiveControl(memo);
    if (dialog->ShowModal() != mrOk)
        return false;
    text = memo->Text();
    return true;
}
} // namespace

// ---- defaults by kind -----------------------------------------------------------------------------

QString TMIntegerProperty::GetValue() { return QString::number(GetOrdValue()); }

void TMIntegerProperty::SetValue(const QString &text)
{
    qint64 v = 0;
    if (GetPropInfo().Kind() == tkInt64) {
        if (!TryStrToInt64(text, v))
            RefuseValue(this, text, QStringLiteral("целое число"));
    } else {
        int i = 0;
        if (!TryStrToInt(text, i))
            RefuseValue(this, text, QStringLiteral("целое число"));
        v = i;
    }
    SetOrdValue(v);
}

QString TMCharProperty::GetValue()
{
    const qint64 code = GetOrdValue();
    return code == 0 ? QString() : QString(QChar(char16_t(code)));
}

void TMCharProperty::SetValue(const QString &text) { SetOrdValue(text.isEmpty() ? 0 : text.at(0).unicode()); }

QString TMFloatProperty::GetValue() { return FloatToStr(GetFloatValue()); }

void TMFloatProperty::SetValue(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        RefuseValue(this, text, QStringLiteral("число"));
    SetFloatValue(v);
}

QString TMStringProperty::GetValue() { return GetStrValue(); }
void TMStringProperty::SetValue(const QString &text) { SetStrValue(text); }

QStringList TMEnumProperty::Names() const
{
    const TPropInfo prop = GetPropInfo();
    if (prop.IsBoolean())
        return prop.ClassLibraryBoolean() ? QStringList{QStringLiteral("False"), QStringLiteral("True")}
                                          : QStringList{QStringLiteral("false"), QStringLiteral("true")};
    return GetEnumNames(prop.Enumerator());
}

QString TMEnumProperty::GetValue()
{
    const TPropInfo prop = GetPropInfo();
    if (prop.IsBoolean())
        return Names().value(GetOrdValue() ? 1 : 0);
    return GetEnumName(prop.Enumerator(), int(GetOrdValue()));
}

void TMEnumProperty::SetValue(const QString &text)
{
    const QStringList names = Names();
    const qsizetype i = names.indexOf(text);
    if (i < 0)
        RefuseValue(this, text, QStringLiteral("одно из значений списка (") + names.join(QStringLiteral(", ")) + QLatin1Char(')'));
    const TPropInfo prop = GetPropInfo();
    SetOrdValue(prop.IsBoolean() ? qint64(i) : qint64(GetEnumValue(prop.Enumerator(), text)));
}

TEditorAttributes TMEnumProperty::GetAttributes()
{
    return TMPropertyEditor::GetAttributes() | eaValueList | eaSortedList | eaReadOnlyText;
}

void TMEnumProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    for (const QString &name : Names())
        AddValue(name);
}

QString TMSetProperty::GetValue() { return SetToString(GetPropInfo().Enumerator(), int(GetOrdValue()), true); }

TEditorAttributes TMSetProperty::GetAttributes()
{
    return TMPropertyEditor::GetAttributes() | eaSubProperties | eaReadOnlyText;
}

QString TMSetElementProperty::GetName() const { return ElementName(GetPropInfo(), Element); }

QString TMSetElementProperty::ElementName(const TPropInfo &set, int element)
{
    const char *key = set.Enumerator().valueToKey(element < 31 ? (1 << element) : 0);
    return key ? QString::fromLatin1(key) : QString::number(element);
}

QString TMSetElementProperty::GetValue()
{
    if (Element > 31)
        return QStringLiteral("False");
    return (quint64(GetOrdValue()) >> Element) & 1 ? QStringLiteral("True") : QStringLiteral("False");
}

void TMSetElementProperty::SetValue(const QString &text)
{
    if (Element > 31)
        return;
    const bool on = text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (!on && text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
        return;
    for (qsizetype i = 0; i < Instances.size(); ++i) {
        const qint64 v = GetOrdProp(Instances[i], PropInfos[i]);
        SetOrdProp(Instances[i], PropInfos[i], on ? (v | (qint64(1) << Element)) : (v & ~(qint64(1) << Element)));
    }
}

TEditorAttributes TMSetElementProperty::GetAttributes()
{
    return TMPropertyEditor::GetAttributes() | eaValueList | eaSortedList | eaReadOnlyText;
}

void TMSetElementProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    AddValue(QStringLiteral("False"));
    AddValue(QStringLiteral("True"));
}

QString TMClassProperty::GetValue() { return QStringLiteral("(%1)").arg(ClassName(GetPropInfo().ObjectClass())); }

TEditorAttributes TMClassProperty::GetAttributes()
{
    return TMPropertyEditor::GetAttributes() | eaSubProperties | eaReadOnlyText;
}

QString TMComponentProperty::GetValue()
{
    const TComponent *c = AsComponent(GetObjectValue());
    return c ? c->Name() : QString();
}

void TMComponentProperty::SetValue(const QString &text)
{
    if (text.isEmpty()) {
        SetObjectValue(nullptr);
        return;
    }
    GetValues();
    const int i = Values->IndexOf(text);
    if (i < 0)
        RefuseValue(this, text, QStringLiteral("имя компонента из списка"));
    SetObjectValue(static_cast<QObject *>(Values->Objects(i)));
}

TEditorAttributes TMComponentProperty::GetAttributes()
{
    return TMPropertyEditor::GetAttributes() | eaValueList | eaSortedList;
}

void TMComponentProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    const TComponent *owner = AsComponent(GetInstance());
    if (!owner)
        return;
    const QMetaObject *cls = GetPropInfo().ObjectClass();
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent *c = owner->Components(i);
        if (c == owner || !c->Self() || c->Name().isEmpty() || !InheritsFrom(c->Self()->metaObject(), cls))
            continue;
        AddValue(c->Name(), c->Self());
    }
}

QString TMObjectProperty::GetValue()
{
    QObject *o = GetObjectValue();
    return o ? QStringLiteral("(%1)").arg(ClassName(o)) : QString();
}

// ---- standard editors -----------------------------------------------------------------------------

QString TMStrDlgProperty::GetValue()
{
    const QString s = GetStrValue();
    return s.isEmpty() ? kNone : s;
}

TEditorAttributes TMStrDlgProperty::GetAttributes() { return eaDialog | eaReadOnlyText | eaResizableRow; }

bool TMStrDlgProperty::Edit()
{
    QString text = GetStrValue();
    if (!MemoDialog(QStringLiteral("StrDlgProperty"), text))
        return false;
    SetStrValue(text);
    return true;
}

QString TMStringsProperty::GetValue()
{
    TStrings *lines = GetStringsValue();
    if (!lines || lines->Count() == 0)
        return kNone;
    return LinesOf(lines);
}

TEditorAttributes TMStringsProperty::GetAttributes() { return eaDialog | eaReadOnlyText | eaResizableRow; }

bool TMStringsProperty::Edit()
{
    TStrings *lines = GetStringsValue();
    QString text = lines ? LinesOf(lines) : QString();
    if (!MemoDialog(QStringLiteral("StringsProperty"), text))
        return false;
    TStringList edited;
    edited.SetText(text);
    SetObjectValue(&edited);
    return true;
}

QString TMBooleanProperty::TrueName() const { return Names().value(1); }

TEditorAttributes TMBooleanProperty::GetAttributes()
{
    return TMEnumProperty::GetAttributes() | eaValueList | eaReadOnlyText | eaOwnerDraw;
}

void TMBooleanProperty::DrawValue(QPainter &painter, const QRect &rect)
{
    TMPropertyEditor::DrawValue(painter, rect);
    const int L = rect.left(), T = rect.top(), B = rect.bottom() + 1;
    painter.save();
    painter.setPen(Qt::gray);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(L, T + 1), QPoint(L + (B - T) - 5, B - 4)));
    if (DisplayText() == TrueName()) {
        painter.setPen(Qt::black);
        DrawCheck(painter, L, T, DpiShift(), 2, 5, 2);
    }
    painter.restore();
}

void TMBooleanProperty::DrawListItem(QPainter &painter, const QString &text, const QRect &rect, bool selected)
{
    TMPropertyEditor::DrawListItem(painter, text, rect, selected);
    const int L = rect.left(), T = rect.top(), B = rect.bottom() + 1;
    painter.save();
    painter.setPen(Qt::gray);
    painter.setBrush(QGuiApplication::palette().base());
    painter.drawRect(QRect(QPoint(L + 2, T + 2), QPoint(L + (B - T) - 2, B - 2)));
    if (text == TrueName()) {
        painter.setPen(Qt::black);
        DrawCheck(painter, L, T, DpiShift(), 5, 6, 3);
    }
    painter.restore();
}

QString TMColorProperty::GetValue() { return ColorToString(TColor(qint32(GetOrdValue()))); }

void TMColorProperty::SetValue(const QString &text)
{
    TColor c;
    if (!IdentToColor(text.trimmed(), c)) {
        qint64 v = 0;
        if (!TryStrToInt64(text.trimmed(), v) || !ColorFits(v))
            RefuseValue(this, text, QStringLiteral("имя цвета (clRed) или число RGB от 0 до $00FFFFFF"));
        c = TColor(qint32(quint32(v)));
    }
    SetOrdValue(qint32(c));
}

TEditorAttributes TMColorProperty::GetAttributes()
{
    return TMPropertyEditor::GetAttributes() | eaValueList | eaOwnerDraw;
}

void TMColorProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    for (const QString &name : ColorIdents())
        AddValue(name);
}

bool TMColorProperty::Edit()
{
    TColorDialog dialog(Application());
    dialog.SetColor(TColor(qint32(GetOrdValue())));
    if (!dialog.Execute())
        return false;
    SetOrdValue(qint32(dialog.Color()));
    return true;
}

void TMColorProperty::DrawValue(QPainter &painter, const QRect &rect)
{
    TMPropertyEditor::DrawValue(painter, rect);
    const int L = rect.left(), T = rect.top(), B = rect.bottom() + 1;
    TColor c = clBlack;
    if (!ShowsUnfit() && SameValue())
        c = TColor(qint32(GetOrdValue()));
    painter.save();
    painter.setPen(Qt::gray);
    painter.setBrush(ColorToQColor(c));
    painter.drawRect(QRect(QPoint(L, T + 1), QPoint(L + (B - T) - 5, B - 4)));
    painter.restore();
}

void TMColorProperty::DrawListItem(QPainter &painter, const QString &text, const QRect &rect, bool selected)
{
    TMPropertyEditor::DrawListItem(painter, text, rect, selected);
    TColor c = clBlack;
    if (!IdentToColor(text, c))
        c = clBlack;
    const int L = rect.left(), T = rect.top(), B = rect.bottom() + 1;
    painter.save();
    painter.setPen(Qt::gray);
    painter.setBrush(ColorToQColor(c));
    painter.drawRect(QRect(QPoint(L + 2, T + 2), QPoint(L + (B - T) - 2, B - 2)));
    painter.restore();
}

TEditorAttributes TMFontProperty::GetAttributes() { return TMClassProperty::GetAttributes() | eaDialog | eaReadOnlyText; }

bool TMFontProperty::Edit()
{
    TFontDialog dialog(Application());
    if (auto *font = qobject_cast<TFont *>(GetObjectValue()))
        dialog.SetFont(font);
    if (!dialog.Execute())
        return false;
    SetObjectValue(dialog.Font());
    return true;
}

TEditorAttributes TMFontNameProperty::GetAttributes()
{
    return TMPropertyEditor::GetAttributes() | eaValueList | eaSortedList;
}

void TMFontNameProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    for (const QString &family : QFontDatabase::families())
        if (Values->IndexOf(family) < 0)
            AddValue(family);
}

const QList<QPair<QString, int>> &CharsetIdents()
{
    static const QList<QPair<QString, int>> table = {
        {QStringLiteral("ANSI_CHARSET"), 0},       {QStringLiteral("DEFAULT_CHARSET"), 1},
        {QStringLiteral("SYMBOL_CHARSET"), 2},     {QStringLiteral("MAC_CHARSET"), 77},
        {QStringLiteral("SHIFTJIS_CHARSET"), 128}, {QStringLiteral("HANGEUL_CHARSET"), 129},
        {QStringLiteral("JOHAB_CHARSET"), 130},    {QStringLiteral("GB2312_CHARSET"), 134},
        {QStringLiteral("CHINESEBIG5_CHARSET"), 136}, {QStringLiteral("GREEK_CHARSET"), 161},
        {QStringLiteral("TURKISH_CHARSET"), 162},  {QStringLiteral("VIETNAMESE_CHARSET"), 163},
        {QStringLiteral("HEBREW_CHARSET"), 177},   {QStringLiteral("ARABIC_CHARSET"), 178},
        {QStringLiteral("BALTIC_CHARSET"), 186},   {QStringLiteral("RUSSIAN_CHARSET"), 204},
        {QStringLiteral("THAI_CHARSET"), 222},     {QStringLiteral("EASTEUROPE_CHARSET"), 238},
        {QStringLiteral("OEM_CHARSET"), 255},
    };
    return table;
}

QString TMFontCharsetProperty::GetValue()
{
    const qint64 v = GetOrdValue();
    for (const auto &[name, code] : CharsetIdents())
        if (code == v)
            return name;
    return QString::number(v);
}

void TMFontCharsetProperty::SetValue(const QString &text)
{
    for (const auto &[name, code] : CharsetIdents())
        if (name.compare(text.trimmed(), Qt::CaseInsensitive) == 0) {
            SetOrdValue(code);
            return;
        }
    TMIntegerProperty::SetValue(text);
}

TEditorAttributes TMFontCharsetProperty::GetAttributes()
{
    return TMPropertyEditor::GetAttributes() | eaValueList | eaSortedList;
}

void TMFontCharsetProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    for (const auto &entry : CharsetIdents())
        AddValue(entry.first);
}

const QList<quint16> &ShortCutTable()
{
    static const QList<quint16> table = [] {
        QList<quint16> t;
        t << 0;
        for (int k = 'A'; k <= 'Z'; ++k)
            t << ShortCut(k, TShiftState(ssCtrl));
        for (int k = 'A'; k <= 'Z'; ++k)
            t << ShortCut(k, TShiftState(ssCtrl | ssAlt));
        for (const TShiftState s : {TShiftState(), TShiftState(ssCtrl), TShiftState(ssShift), TShiftState(ssShift | ssCtrl)})
            for (int k = 0; k < 12; ++k)
                t << ShortCut(vkF1 + k, s);
        for (const int key : {vkInsert, vkDelete})
            for (const TShiftState s : {TShiftState(), TShiftState(ssShift), TShiftState(ssCtrl)})
                t << ShortCut(key, s);
        t << ShortCut(vkEscape) << ShortCut(vkBack, TShiftState(ssAlt)) << ShortCut(vkBack, TShiftState(ssShift | ssAlt));
        for (const int key : {vkSpace, vkPrior, vkNext, vkEnd, vkHome, vkLeft, vkUp, vkRight, vkDown})
            t << ShortCut(key);
        return t;
    }();
    return table;
}

QString TMShortCutProperty::GetValue()
{
    const auto sc = TShortCut(GetOrdValue());
    return sc == 0 ? kNone : ShortCutToText(sc);
}

void TMShortCutProperty::SetValue(const QString &text)
{
    const QString t = text.trimmed();
    SetOrdValue(t.isEmpty() || t == QLatin1String("0") ? 0 : TextToShortCut(t));
}

TEditorAttributes TMShortCutProperty::GetAttributes() { return TMPropertyEditor::GetAttributes() | eaValueList; }

void TMShortCutProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    AddValue(kNone);
    const QList<quint16> &table = ShortCutTable();
    for (qsizetype i = 1; i < table.size(); ++i)
        AddValue(ShortCutToText(table[i]));
}

QString TMCursorProperty::GetValue() { return CursorToString(TCursor(GetOrdValue())); }

void TMCursorProperty::SetValue(const QString &text)
{
    try {
        SetOrdValue(StringToCursor(text.trimmed()));
    } catch (const EConvertError &) {
        RefuseValue(this, text, QStringLiteral("имя курсора (crDefault) или целое число"));
    }
}

TEditorAttributes TMCursorProperty::GetAttributes()
{
    return TMPropertyEditor::GetAttributes() | eaValueList | eaSortedList;
}

void TMCursorProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    for (const QString &name : CursorIdents())
        AddValue(name);
}

namespace {
// Dates and times: zero shows empty and an empty text stores zero.
QString DateTimeText(double v, QString (*format)(TDateTime)) { return v == 0 ? QString() : format(v); }

void SetDateTimeText(TMPropertyEditor *e, const QString &text, bool (*parse)(const QString &, TDateTime &),
                     const QString &expected)
{
    TDateTime v = 0;
    if (!text.trimmed().isEmpty() && !parse(text.trimmed(), v))
        RefuseValue(e, text, expected);
    e->SetFloatValue(v);
}
} // namespace

QString TMDateProperty::GetValue() { return DateTimeText(GetFloatValue(), DateToStr); }
void TMDateProperty::SetValue(const QString &text) { SetDateTimeText(this, text, TryStrToDate, QStringLiteral("дата (ДД.ММ.ГГГГ)")); }
QString TMTimeProperty::GetValue() { return DateTimeText(GetFloatValue(), TimeToStr); }
void TMTimeProperty::SetValue(const QString &text) { SetDateTimeText(this, text, TryStrToTime, QStringLiteral("время (ЧЧ:ММ:СС)")); }

QStringList TToolBarAlignProperty::Names() const
{
    return {QStringLiteral("alNone"), QStringLiteral("alTop"), QStringLiteral("alLeft"), QStringLiteral("alRight"),
            QStringLiteral("alBottom")};
}

QStringList TStatusBarAlignProperty::Names() const { return {QStringLiteral("alTop"), QStringLiteral("alBottom")}; }

void RegisterStandardEditors()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TMPropertyEditorCollection *r = GetPropertyEditors();
    r->Register(QMetaType::fromType<TStrings *>(), nullptr, EditorClassOf<TMStringsProperty>, QString());
    r->Register(QMetaType::fromType<bool>(), nullptr, EditorClassOf<TMBooleanProperty>, QString());
    r->Register(QMetaType::fromType<TColor>(), nullptr, EditorClassOf<TMColorProperty>, QString());
    r->Register(QMetaType::fromType<TFont *>(), nullptr, EditorClassOf<TMFontProperty>, QString());
    r->Register(QMetaType::fromType<TBaseFont *>(), nullptr, EditorClassOf<TMFontProperty>, QString());
    r->Register(QMetaType::fromType<QString>(), &TFont::staticMetaObject, EditorClassOf<TMFontNameProperty>, QStringLiteral("Name"));
    r->Register(QMetaType::fromType<int>(), &TFont::staticMetaObject, EditorClassOf<TMFontCharsetProperty>, QStringLiteral("Charset"));
    // cursors are plain integers here: they are known by their name
    r->Register(QMetaType::fromType<int>(), nullptr, EditorClassOf<TMCursorProperty>, QStringLiteral("Cursor"));
    r->Register(QMetaType::fromType<TShortCut>(), nullptr, EditorClassOf<TMShortCutProperty>, QString());
    r->Register(QMetaType::fromType<TAlign>(), &TToolBar::staticMetaObject, EditorClassOf<TToolBarAlignProperty>, QStringLiteral("Align"));
    r->Register(QMetaType::fromType<TAlign>(), &TStatusBar::staticMetaObject, EditorClassOf<TStatusBarAlignProperty>, QStringLiteral("Align"));
    r->Register(QMetaType::fromType<TCollection *>(), nullptr, EditorClassOf<TMCollectionProperty>, QString());
    RegisterHiddenProperties(nullptr, QStringLiteral("ClassID"));
}

} // namespace kv
