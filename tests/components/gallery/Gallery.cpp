/*
 * Builds one form holding samples of the component library and opens its dialogs on request. The
 * constructor lays out a toolbar, a left panel, a bottom panel and an SQL memo, and fills an
 * in-memory record that feeds the picture and the web page. Toolbar buttons call OpenDialog with a
 * name from DialogNames. OpenDialog then looks up some of the constructor's controls by component
 * name, so the names set there and the ones searched for must stay the same.
 */
#include "Gallery.h"

#include "components/CheckGroupBox.h"
#include "components/CodeDialogs.h"
#include "tests/foundation/TestHost.h"
#include "components/DBImage.h"
#include "components/ImageFrame.h"
#include "components/Splash.h"
#include "components/WebView.h"
#include "components/ControlHelpers.h"
#include "components/FindDialogs.h"
#include "components/Label3D.h"
#include "components/MonthYearBox.h"
#include "components/SpeedButton.h"
#include "components/SmallPieces.h"
#include "components/SplitPanels.h"
#include "components/UrlLabel.h"
#include "components/SqlMemo.h"
#include "components/ToolBar.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace kv {

// The form is the owner passed to the controls, which is what lets OpenDialog reach them later
// through FindComponent. Where a control is shown is a separate matter, settled by SetupControl or
// SetParent, mostly with the left panel as parent.
TGallery::TGallery(TComponent *owner) : TForm(owner)
{
    SetName(QStringLiteral("Gallery"));
    SetCaption(QStringLiteral("Компоненты"));
    SetBounds(0, 0, 900, 600);
    SetColor(clBtnFace);

    auto *bar = new TMToolBar(this);
    SetupControl(bar, QStringLiteral("ToolBar"), this, alTop);
    bar->AddToolButton(QStringLiteral("Диалог"), 0, nullptr, tbsButton)->OnClick = [this](QObject *) {
        OpenDialog(QStringLiteral("BaseDialog"));
    };
    // mid(1) skips BaseDialog, which already has its button from the statement above. The name is
    // captured by value because the handler runs long after the loop variable is gone.
    for (const QString &d : DialogNames().mid(1))
        bar->AddToolButton(d, -1, nullptr, tbsButton)->OnClick = [this, d](QObject *) { OpenDialog(d); };

    auto *left = new TMNetScapePanel(this);
    SetupControl(left, QStringLiteral("LeftPanel"), this, alLeft);
    left->SetWidth(300);
    left->SetColor(clWindow);

    auto *month = new TMonthYearBox(this);
    month->SetName(QStringLiteral("MonthYear"));
    month->SetBounds(10, 10, 135, 21);
    month->SetParent(left);
    month->SetYear(2024);
    month->SetMonth(5);

    const QStringList captions{QStringLiteral("Плоская"), QStringLiteral("Выпуклая"), QStringLiteral("Нажата")};
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new TMSpeedButton(this);
        b->SetName(QStringLiteral("SpeedButton%1").arg(i + 1));
        b->SetCaption(captions[i]);
        b->SetBounds(10 + i * 90, 45, 85, 25);
        // Only the middle button is raised and opaque; the other two are flat and transparent, and
        // the third also starts pressed. With a step of 90 and a width of 85 the buttons stand at
        // 10, 100 and 190, leaving gaps of 5.
        b->SetFlat(i != 1);
        b->SetTransparent(i != 1);
        b->SetDown(i == 2);
        b->SetParent(left);
    }

    auto *group = new TMCheckGroupBox(this);
    group->SetName(QStringLiteral("CheckGroup"));
    group->SetSaveIni(false);
    group->SetCaption(QStringLiteral("Дни недели"));
    group->SetBounds(10, 80, 280, 60);
    group->SetParent(left);
    const QStringList days{QStringLiteral("Понедельник"), QStringLiteral("Вторник"), QStringLiteral("Среда"),
                           QStringLiteral("Четверг"), QStringLiteral("Пятница")};
    // Codes start at 1 while the test for the initial check uses the zero-based index, so codes 1,
    // 3 and 5 start checked and 2 and 4 do not.
    for (int i = 0; i < days.size(); ++i)
        group->AddCheckBox(i + 1, days[i], i % 2 == 0);

    auto *link = new TURLLabel(this);
    link->SetName(QStringLiteral("Link"));
    link->SetCaption(QStringLiteral("Сайт"));
    link->SetBounds(10, 150, 80, 16);
    link->SetParent(left);

    auto *title = new TLabel3D(this);
    title->SetName(QStringLiteral("Title3D"));
    title->SetCaption(QStringLiteral("Колварен"));
    title->Font()->SetSize(16);
    title->SetStyle(TLabel3D::dxfRaised);
    title->Effect3D()->SetDepth(2);
    title->SetBounds(10, 175, 200, 40);
    title->SetParent(left);

    // One record in memory for the data-aware picture and page.
    auto *records = new TDataSet(this);
    // ImageDialog finds the data set by this name; renaming it here alone would leave that dialog
    // with a null field.
    records->SetName(QStringLiteral("Records"));
    // The fields are owned by the data set and not by the form, so they are fetched with FindField
    // on the data set rather than with FindComponent on the gallery.
    auto *pic = new TBlobField(records);
    pic->SetFieldName(QStringLiteral("PIC"));
    pic->SetDataSet(records);
    auto *page = new TMemoField(records);
    page->SetFieldName(QStringLiteral("PAGE"));
    page->SetDataSet(records);
    auto *source = new TDataSource(this);
    source->SetName(QStringLiteral("RecordSource"));
    source->SetDataSet(records);
    records->Open();
    // Append starts the record that the two assignments below fill, and Post completes it. Both
    // values have to be set between these calls.
    records->Append();
    {
        QImage img(120, 80, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the background is painted before the shapes are
        // drawn over it.
        img.fill(Qt::white);
        QPainter p(&img);
        p.setBrush(Qt::darkCyan);
        p.drawEllipse(10, 10, 60, 60);
        p.setBrush(Qt::darkRed);
        p.drawRect(60, 25, 50, 45);
        // The painter is ended by hand because it would otherwise stay active on the image until
        // the block closes, which is after the image has been saved.
        p.end();
        QByteArray bytes;
        // The buffer writes straight into bytes, so after save the array holds the complete PNG
        // without a file on disk.
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        pic->SetAsBytes(bytes);
    }
    page->SetAsString(QStringLiteral("<h3>Страница</h3><p>Текст <b>записи</b> и "
                                     "<a href=\"https://www.qt.io\">ссылка</a>.</p>"));
    records->Post();

    auto *dbImage = new TMDBImage(this);
    dbImage->SetName(QStringLiteral("DBImage"));
    dbImage->SetBounds(10, 225, 135, 100);
    dbImage->SetDataSource(source);
    dbImage->SetDataField(QStringLiteral("PIC"));
    dbImage->SetParent(left);

    auto *web = new TDBWebBrowser(this);
    // WebDialog looks the browser up under this name and borrows its data link.
    web->SetName(QStringLiteral("DBWebBrowser"));
    web->SetBounds(150, 225, 140, 100);
    web->SetDataSource(source);
    web->SetDataField(QStringLiteral("PAGE"));
    web->SetParent(left);

    // Task objects with their icons, and the tree of every window.
    auto *objects = new TObjectComboBox(this);
    objects->SetName(QStringLiteral("ObjectCombo"));
    objects->SetBounds(10, 335, 280, 21);
    objects->SetParent(left);
    objects->Items()->AddObject(QStringLiteral("(None)"), nullptr);
    // The object slot carries the number 1 cast to a pointer, not an address, so nothing may
    // dereference it. The "(None)" entry has a null object instead.
    objects->Items()->AddObject(QStringLiteral("Заказы"), reinterpret_cast<void *>(qintptr(1)));
    objects->SetItemIndex(1);
    auto *tree = new TBaseTreeView(this);
    tree->SetName(QStringLiteral("TreeView"));
    tree->SetBounds(10, 362, 280, 85);
    tree->SetParent(left);
    TTreeNode *domain = tree->AddChild(nullptr, QStringLiteral("Домен"));
    domain->SetImageIndex(228);
    tree->AddChild(domain, QStringLiteral("Папка"))->SetImageIndex(19);
    // Expanded only after the child has been added, so that there is something to open.
    domain->Expand(true);

    auto *bottom = new TMNetScapePanel(this);
    SetupControl(bottom, QStringLiteral("BottomPanel"), this, alBottom);
    bottom->SetHeight(120);
    bottom->SetColor(clWindow);

    auto *memo = new TSQLMemo(this);
    // FindDialog searches in the memo it finds under this name.
    SetupControl(memo, QStringLiteral("SQLMemo"), this, alClient);
    memo->SetSQLMemoSyn(true);
    // The sample has a comment, keywords and a bound parameter, which gives the highlighter
    // different things to colour. It also contains "kv", the text FindDialog starts with.
    memo->SetText(QStringLiteral("-- пример\nselect id, name\n  from kv.list\n where tag_id = :TAG_ID\n order by sort_num"));
    memo->SetEditing(true);
}

// The first entry must stay BaseDialog, because the constructor gives it a button of its own and
// makes the others from the rest of the list. A name added here also needs a branch in OpenDialog,
// or its button does nothing and the call returns 0.
QStringList TGallery::DialogNames()
{
    return {QStringLiteral("BaseDialog"), QStringLiteral("FindDialog"), QStringLiteral("CreateDialog"),
            QStringLiteral("CheckBoxDialog"), QStringLiteral("FolderDialog"), QStringLiteral("TreeViewDialog"),
            QStringLiteral("TreeFolderDialog"), QStringLiteral("IconDialog"), QStringLiteral("ListViewDialog"),
            QStringLiteral("ListViewFieldsDialog"), QStringLiteral("ListViewRootDialog"), QStringLiteral("ImageDialog"),
            QStringLiteral("WebDialog"), QStringLiteral("SplashWindow")};
}

// Compares the name with each branch in turn, then creates the dialog, runs it and disposes of it
// before returning. Where the dialog reports a bool, it is turned into mrOk or mrCancel;
// BaseDialog, TreeViewDialog and ListViewDialog pass on the code from ShowModal. The call blocks
// until the dialog closes, and for the splash window until its short wait ends.
int TGallery::OpenDialog(const QString &name)
{
    if (name == QLatin1String("BaseDialog")) {
        auto *d = Create<TMDialog>(this);
        d->SetCaption(QStringLiteral("Диалог"));
        const int rc = d->ShowModal();
        // The result is already in rc, so the dialog can go now. Without this it would stay with
        // its owner, and each click would add another one.
        Free(d);
        return rc;
    }
    if (name == QLatin1String("CreateDialog")) {
        auto *d = new TCreateDialog(this, QStringLiteral("Новая папка"), QStringLiteral("GalleryCreateDialog"));
        const bool ok = d->Execute(true);
        Free(d);
        return ok ? mrOk : mrCancel;
    }
    if (name == QLatin1String("CheckBoxDialog")) {
        auto *d = Create<TCheckBoxDialog>(this);
        d->CheckBox->SetCaption(QStringLiteral("Показывать всегда"));
        const bool ok = d->Execute(true);
        Free(d);
        return ok ? mrOk : mrCancel;
    }
    if (name == QLatin1String("FolderDialog")) {
        // This one lives on the stack and ends with the block, so it must not be passed to Free.
        TMFolderDialog d(this);
        d.SetTitle(QStringLiteral("Папка"));
        return d.Execute() ? mrOk : mrCancel;
    }
    if (name == QLatin1String("ImageDialog")) {
        auto *d = Create<TImageDialog>(this);
        auto *records = dynamic_cast<TDataSet *>(FindComponent(QStringLiteral("Records")));
        // Works on the PIC field of the record posted in the constructor. If the data set is not
        // found, the dialog is handed a null field.
        const bool ok = d->EditField(records ? records->FindField(QStringLiteral("PIC")) : nullptr);
        Free(d);
        return ok ? mrOk : mrCancel;
    }
    if (name == QLatin1String("WebDialog")) {
        auto *web = dynamic_cast<TDBWebBrowser *>(FindComponent(QStringLiteral("DBWebBrowser")));
        auto *d = Create<TWebDialog>(this);
        // The check on web comes first, so a missing browser skips EditField and the answer is
        // mrCancel. The dialog is created either way and so is freed either way.
        const bool ok = web && d->EditField(web->DataLink());
        Free(d);
        return ok ? mrOk : mrCancel;
    }
    if (name == QLatin1String("SplashWindow")) {
        // Not modal: shows its steps for a moment and goes.
        TSplash splash(QStringLiteral("Загрузка задачи"), this, true);
        TTreeNode *tables = splash.AddStep(QStringLiteral("Таблицы"), nullptr, 0);
        // The first step is passed as the parent, so this one hangs under it in the splash tree.
        splash.AddStep(QStringLiteral("Строки таблицы с длинным наименованием"), tables, 1);
        // A local event loop keeps the splash painting during the 800 ms, which a plain sleep
        // would prevent. The timer ends the loop, and the splash is destroyed on return.
        QEventLoop wait;
        QTimer::singleShot(800, &wait, &QEventLoop::quit);
        wait.exec();
        return mrOk;
    }
    if (name == QLatin1String("TreeViewDialog")) {
        auto *d = Create<TTreeViewDialog>(this);
        d->SetCaption(QStringLiteral("Дерево"));
        // The nodes have to be in place before ShowModal, which does not return until the user
        // closes the dialog.
        TTreeNode *root = d->TreeFrame->AddChild(nullptr, QStringLiteral("Домен"));
        root->SetImageIndex(228);
        d->TreeFrame->AddChild(root, QStringLiteral("Папка"))->SetImageIndex(19);
        root->Expand(true);
        const int rc = d->ShowModal();
        Free(d);
        return rc;
    }
    if (name == QLatin1String("TreeFolderDialog")) {
        // Domains and folders of a task tree: the gallery has no session, so the tree is empty.
        const kvtest::TTestHost noSession(nullptr, 0);
        auto *d = Create<TTreeFolderDialog>(this);
        const bool ok = d->Execute(noSession, QString());
        Free(d);
        return ok ? mrOk : mrCancel;
    }
    if (name == QLatin1String("IconDialog")) {
        auto *d = Create<TListIConDialog>(this);
        const int icon = d->Execute();
        Free(d);
        // Only -2 counts as cancelled. Any other number, -1 included, is reported as mrOk, and the
        // chosen icon itself is dropped.
        return icon == -2 ? mrCancel : mrOk;
    }
    if (name == QLatin1String("ListViewDialog")) {
        auto *d = Create<TListViewDialog>(this);
        // The order matters: Load restores column widths under the dialog's name, so the name and
        // both columns have to be set before it is called.
        d->SetName(QStringLiteral("GalleryListViewDialog"));
        d->ListView->AddColumn(QStringLiteral("Имя"), 150);
        d->ListView->AddColumn(QStringLiteral("Значение"), 150);
        d->ListView->Load(); // column widths under the dialog's name
        // Row 3, for example, gets its number in the first column and 30 in the second.
        for (int i = 1; i <= 5; ++i)
            d->ListView->AddItem(QStringLiteral("Строка %1").arg(i))->AddSubItem(QString::number(i * 10));
        const int rc = d->ShowModal();
        Free(d);
        return rc;
    }
    if (name == QLatin1String("ListViewFieldsDialog") || name == QLatin1String("ListViewRootDialog")) {
        // Without a task open there are no fields or root values: the lists show empty.
        TListViewDialog *d = name == QLatin1String("ListViewFieldsDialog")
                                 ? static_cast<TListViewDialog *>(Create<TListViewFieldsDialog>(this))
                                 : Create<TListViewRootDialog>(this);
        // The two dialogs share a base class, but their Execute methods take different arguments.
        // The dynamic casts recover the concrete type after the common pointer above has hidden
        // it.
        bool ok = false;
        if (auto *f = dynamic_cast<TListViewFieldsDialog *>(d))
            ok = f->Execute(nullptr, false);
        else if (auto *r = dynamic_cast<TListViewRootDialog *>(d))
            ok = r->Execute(nullptr);
        Free(d);
        return ok ? mrOk : mrCancel;
    }
    if (name == QLatin1String("FindDialog")) {
        auto *memo = dynamic_cast<TSQLMemo *>(FindComponent(QStringLiteral("SQLMemo")));
        TSearchOptions o;
        o.Text = QStringLiteral("kv");
        // The dialog gets a null memo if the lookup failed. Its exec code is returned as it is,
        // without being mapped to mrOk or mrCancel.
        TFindDialog dlg(Widget(), memo ? memo->Memo() : nullptr, o, true);
        return dlg.exec();
    }
    // Reached only for a name that matches no branch.
    return 0;
}

} // namespace kv
