/*
 * Changes the application's cursor for a scope and remembers which code is in force. Each guard
 * that pushes a Qt override cursor also pushes its code on a shared stack, and its destructor pops
 * both, so the two stay in step only if guards end in reverse order of creation.
 */
#include "foundation/Guards.h"

#include <QGuiApplication>
#include <QCursor>
#include <QVector>

namespace kv {

namespace {
// The codes behind the override cursors the guards pushed, innermost last.
QVector<int> &CursorStack()
{
    static QVector<int> stack;
    return stack;
}

// Codes without a case, crDefault among them unless it is listed, become the arrow.
Qt::CursorShape ShapeOf(int code)
{
    switch (code) {
    case -1: return Qt::BlankCursor;
    case -3: return Qt::CrossCursor;
    case -4: return Qt::IBeamCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: return Qt::SizeHorCursor;
    case -10: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case -12: return Qt::DragMoveCursor;
    case -13: return Qt::ForbiddenCursor;
    case -14: return Qt::SplitHCursor;
    case -15: return Qt::SplitVCursor;
    case -16: return Qt::DragCopyCursor;
    case crSQLWait: return Qt::BusyCursor;
    case -18: return Qt::ForbiddenCursor;
    case -19: return Qt::BusyCursor;
    case -20: return Qt::WhatsThisCursor;
    case -21: return Qt::PointingHandCursor;
    case -22: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

TWait::TWait(int cursor)
{
    // Read before the push, so it holds the enclosing guard's code.
    OldCursor = ScreenCursor();
    // Without a GUI application nothing is pushed, and m_pushed keeps the destructor from popping
    // another guard's cursor.
    if (QGuiApplication::instance()) {
        QGuiApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
        CursorStack().append(cursor);
        m_pushed = true;
    }
}

TWait::~TWait()
{
    if (m_pushed) {
        QGuiApplication::restoreOverrideCursor();
        if (!CursorStack().isEmpty())
            CursorStack().removeLast();
    }
}

int TWait::ScreenCursor()
{
    return CursorStack().isEmpty() ? crDefault : CursorStack().last();
}

} // namespace kv
