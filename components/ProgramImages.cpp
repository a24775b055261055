/*
 * Decides which picture belongs to each position from 0 to 425 and loads an image list with them
 * in that order. ProgramImageTheme holds the one table of theme names, and the other functions ask
 * it instead of keeping names of their own. FillProgramImageList walks the positions and adds one
 * picture for each: a check box drawn by the current style at 26 and 27, otherwise the icon for
 * the table's answer, which may be empty. NamedImagePositions goes through the same table to list
 * the positions with a real picture. A picture is found by its place in the list, so no position
 * may be skipped or added twice.
 */
#include "components/ProgramImages.h"

#include "platform/ui/ImgList.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace kv {

// The last position any window, command or object type names.
constexpr int LastImagePosition = 425;

// Theme pictures (the desktop's theme, Tango as the fallback) at the positions the program's
// windows, commands, field types and task object types name, chosen by meaning (names Tango ships,
// so that they show without a desktop session). Where two callers name one position for different
// things the first meaning keeps it. Positions nobody names get a drawn stand-in so that every index
// up to the last named one holds a picture.
QString ProgramImageTheme(int index)
{
    // Built once, on the first call, and shared by later ones. A key may stand here only once,
    // because a repeated key silently replaces the earlier name, while one name may serve several
    // keys, as list-add does for 2, 12 and 16. A key above LastImagePosition would be answered
    // here but would reach neither the list nor NamedImagePositions, so that constant has to grow
    // with the table. 26 and 27 must stay out: FillProgramImageList would ignore their names and
    // NamedImagePositions would list them twice.
    static const QHash<int, QString> names = {
        {0, QStringLiteral("view-refresh")},           {1, QStringLiteral("process-stop")},
        {2, QStringLiteral("list-add")},               {3, QStringLiteral("go-up")},
        {4, QStringLiteral("go-down")},                {5, QStringLiteral("go-bottom")},
        {6, QStringLiteral("go-top")},                 {7, QStringLiteral("preferences-system")},
        {9, QStringLiteral("system-users")},           {10, QStringLiteral("edit-delete")},
        {11, QStringLiteral("document-properties")},   {12, QStringLiteral("list-add")},
        {13, QStringLiteral("document-print-preview")}, {14, QStringLiteral("folder-open")},
        {15, QStringLiteral("document-save")},         {16, QStringLiteral("list-add")},
        {18, QStringLiteral("document-save")},         {19, QStringLiteral("folder")},
        {20, QStringLiteral("folder-open")},           {21, QStringLiteral("list-remove")},
        {28, QStringLiteral("edit-select-all")},       {29, QStringLiteral("edit-clear")},
        {30, QStringLiteral("x-office-document-template")}, {31, QStringLiteral("x-office-document")},
        {32, QStringLiteral("view-refresh")},          {34, QStringLiteral("image-x-generic")},
        {41, QStringLiteral("x-office-spreadsheet")},  {42, QStringLiteral("edit-find")},
        {44, QStringLiteral("help-browser")},          {45, QStringLiteral("view-refresh")},
        {48, QStringLiteral("format-indent-more")},    {49, QStringLiteral("package-x-generic")},
        {50, QStringLiteral("edit-undo")},             {51, QStringLiteral("x-office-calendar")},
        {53, QStringLiteral("edit-find")},             {54, QStringLiteral("go-next")},
        {55, QStringLiteral("folder-open")},           {56, QStringLiteral("list-add")},
        {57, QStringLiteral("edit-copy")},             {59, QStringLiteral("x-office-spreadsheet")},
        {62, QStringLiteral("dialog-information")},    {63, QStringLiteral("edit-find")},
        {64, QStringLiteral("go-next")},               {65, QStringLiteral("go-previous")},
        {66, QStringLiteral("edit-find-replace")},     {67, QStringLiteral("format-justify-fill")},
        {69, QStringLiteral("list-add")},              {70, QStringLiteral("view-refresh")},
        {71, QStringLiteral("x-office-spreadsheet")},  {72, QStringLiteral("x-office-presentation")},
        {73, QStringLiteral("x-office-spreadsheet")},  {75, QStringLiteral("x-office-drawing")},
        {76, QStringLiteral("system-search")},         {78, QStringLiteral("go-up")},
        {79, QStringLiteral("x-office-spreadsheet")},  {80, QStringLiteral("go-down")},
        {81, QStringLiteral("x-office-presentation")}, {83, QStringLiteral("dialog-information")},
        {84, QStringLiteral("folder-visiting")},       {85, QStringLiteral("applications-accessories")},
        {87, QStringLiteral("x-office-spreadsheet-template")}, {88, QStringLiteral("document-properties")},
        {89, QStringLiteral("document-save")},         {90, QStringLiteral("media-playback-start")},
        {103, QStringLiteral("image-x-generic")},      {104, QStringLiteral("utilities-system-monitor")},
        {105, QStringLiteral("tab-new")},              {106, QStringLiteral("document-new")},
        {107, QStringLiteral("document-print")},       {108, QStringLiteral("text-x-generic")},
        {109, QStringLiteral("list-remove")},          {110, QStringLiteral("x-office-calendar")},
        {111, QStringLiteral("x-office-address-book")}, {112, QStringLiteral("preferences-desktop-theme")},
        {115, QStringLiteral("mail-send-receive")},    {116, QStringLiteral("image-x-generic")},
        {117, QStringLiteral("system-users")},         {119, QStringLiteral("edit-select-all")},
        {120, QStringLiteral("edit-clear")},           {123, QStringLiteral("edit-undo")},
        {124, QStringLiteral("view-fullscreen")},      {125, QStringLiteral("format-indent-less")},
        {128, QStringLiteral("system-software-update")}, {130, QStringLiteral("list-add")},
        {131, QStringLiteral("utilities-system-monitor")}, {132, QStringLiteral("x-office-presentation")},
        {133, QStringLiteral("media-playback-start")}, {134, QStringLiteral("emblem-important")},
        {135, QStringLiteral("list-add")},             {136, QStringLiteral("list-remove")},
        {140, QStringLiteral("format-justify-left")},  {141, QStringLiteral("edit-cut")},
        {142, QStringLiteral("edit-paste")},           {143, QStringLiteral("go-up")},
        {144, QStringLiteral("edit-copy")},            {145, QStringLiteral("edit-select-all")},
        {159, QStringLiteral("format-justify-left")},  {160, QStringLiteral("go-jump")},
        {162, QStringLiteral("window-new")},           {163, QStringLiteral("input-mouse")},
        {164, QStringLiteral("font-x-generic")},       {175, QStringLiteral("accessories-text-editor")},
        {176, QStringLiteral("preferences-system")},   {177, QStringLiteral("text-x-generic")},
        {178, QStringLiteral("text-x-generic-template")}, {179, QStringLiteral("accessories-calculator")},
        {180, QStringLiteral("x-office-drawing")},     {185, QStringLiteral("preferences-system-windows")},
        {187, QStringLiteral("network-offline")},      {188, QStringLiteral("system-log-out")},
        {189, QStringLiteral("network-server")},       {190, QStringLiteral("dialog-information")},
        {191, QStringLiteral("document-save-as")},     {193, QStringLiteral("window-new")},
        {194, QStringLiteral("document-properties")},  {197, QStringLiteral("folder-new")},
        {201, QStringLiteral("software-update-available")}, {202, QStringLiteral("package-x-generic")},
        {211, QStringLiteral("x-office-document")},    {215, QStringLiteral("accessories-text-editor")},
        {217, QStringLiteral("x-office-address-book")}, {218, QStringLiteral("edit-select-all")},
        {219, QStringLiteral("x-office-calendar")},    {220, QStringLiteral("accessories-calculator")},
        {221, QStringLiteral("preferences-desktop")},  {222, QStringLiteral("input-mouse")},
        {224, QStringLiteral("text-x-generic")},       {226, QStringLiteral("document-new")},
        {227, QStringLiteral("applications-development")}, {228, QStringLiteral("network-workgroup")},
        {230, QStringLiteral("document-open")},        {231, QStringLiteral("applications-other")},
        {232, QStringLiteral("drive-harddisk")},       {234, QStringLiteral("appointment")},
        {235, QStringLiteral("system-search")},        {236, QStringLiteral("appointment-new")},
        {237, QStringLiteral("edit-select-all")},      {238, QStringLiteral("x-office-calendar")},
        {239, QStringLiteral("edit-find")},            {240, QStringLiteral("edit-undo")},
        {241, QStringLiteral("media-playback-stop")},  {242, QStringLiteral("media-playback-start")},
        {244, QStringLiteral("emblem-readonly")},      {245, QStringLiteral("dialog-error")},
        {246, QStringLiteral("dialog-error")},         {247, QStringLiteral("emblem-symbolic-link")},
        {248, QStringLiteral("text-x-generic")},       {249, QStringLiteral("list-add")},
        {250, QStringLiteral("go-jump")},              {251, QStringLiteral("dialog-information")},
        {256, QStringLiteral("system-lock-screen")},   {257, QStringLiteral("edit-find")},
        {258, QStringLiteral("emblem-unreadable")},    {259, QStringLiteral("system-search")},
        {270, QStringLiteral("mail-forward")},         {271, QStringLiteral("image-x-generic")},
        {272, QStringLiteral("folder-drag-accept")},   {273, QStringLiteral("dialog-warning")},
        {274, QStringLiteral("dialog-information")},   {275, QStringLiteral("help-browser")},
        {276, QStringLiteral("package-x-generic")},    {277, QStringLiteral("application-certificate")},
        {278, QStringLiteral("document-open")},        {279, QStringLiteral("document-save-as")},
        {280, QStringLiteral("x-office-spreadsheet")}, {281, QStringLiteral("tab-new")},
        {287, QStringLiteral("folder-saved-search")},  {288, QStringLiteral("internet-web-browser")},
        {425, QStringLiteral("x-office-calendar")},
    };
    // A position without an entry, such as 8 or a negative number, gives an empty string.
    // NamedImagePositions tests for exactly that, and FillProgramImageList passes it on to the
    // list.
    return names.value(index);
}

// The positions the program names: a theme picture, or one of the two check-box pictures.
const QList<int> &NamedImagePositions()
{
    // The lambda runs on the first call only. Later calls return a reference to the same list,
    // which lives until the program ends, so a caller may keep the reference.
    static const QList<int> positions = [] {
        // The check-box positions have no name in the table, so the loop below cannot find them
        // and they are put in by hand.
        QList<int> p{26, 27};
        // The bound is inclusive, because 425 itself has a name and must be tested too.
        for (int i = 0; i <= LastImagePosition; ++i)
            if (!ProgramImageTheme(i).isEmpty())
                p << i;
        // Before sorting the order is 26, 27, 0, 1, 2 and so on. Sorting moves the two seeds
        // between 21 and 28, so callers get ascending positions.
        std::sort(p.begin(), p.end());
        return p;
    }();
    return positions;
}

// Check boxes as the style draws them (no theme names them).
static QPixmap CheckBoxPicture(int size, bool checked)
{
    // Needs a running QApplication, since both the pixmap and the style depend on it.
    QPixmap pm(size, size);
    // A new pixmap starts with undefined contents, so it is cleared before the painter opens on
    // it. What the box does not cover stays transparent.
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    QStyleOptionButton option;
    // The style sets the indicator's size, which need not match the picture. Its width serves for
    // both sides, so the box is square.
    const int box = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // Centres the box. Integer division leaves an odd pixel at the right and bottom: a 13-pixel
    // box in a 16-pixel picture starts at 1 and has 2 pixels after it. A box larger than the
    // picture starts below zero, for example at -2 for 20 in 16, and is cut by the same amount on
    // both sides.
    option.rect = QRect((size - box) / 2, (size - box) / 2, box, box);
    // Either On or Off is set, never both, and State_Enabled keeps the style from drawing the box
    // as a disabled one.
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return pm;
}

// Adds one picture per position in ascending order, so position i is picture number i - first + 1
// to be added: with first at 4, position 26 is the 23rd. Pictures already in the list are not
// removed here, so an index equals the position minus first only if the list starts empty. A first
// above 425 adds nothing.
void FillProgramImageList(TCustomImageList *list, int first)
{
    // The check boxes are drawn at this size, so the list's width has to be set before the call.
    const int size = list->Width();
    for (int i = first; i <= LastImagePosition; ++i) {
        if (i == 26 || i == 27) {
            list->Add(CheckBoxPicture(size, i == 27));
            // Without this the position would get a second picture, and every later picture would
            // stand one index too high.
            continue;
        }
        const QString theme = ProgramImageTheme(i);
        // Called for unnamed positions as well, with an empty name, to keep the count in step. The
        // text is the last digit of the position: 8 gives "8" and 137 gives "7".
        list->AddThemeIcon(theme, QString::number(i % 10));
    }
}

} // namespace kv
