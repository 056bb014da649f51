#include "cFileDialog.h"

#include "TBNetTrace.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMargins>
#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSize>
#include <QStandardPaths>
#include <QTreeView>
#include <QWindow>

namespace {
// The extension a type such as "Text files (*.txt)" names first; empty for
// a type without one ("All files (*)", "Firmware files (Firmware.tar.xz)").
QString ExtensionOfType(const QString& type)
{
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)[ )]"));
    return pattern.match(type).captured(1);
}
} // namespace

cFileDialog::cFileDialog(QObject* parent) : QObject(parent) {}

cFileDialog::~cFileDialog() = default;

QVariantMap cFileDialog::shortcuts()
{
    QVariantMap folders;
    folders.insert(QStringLiteral("documents"),
                   QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    folders.insert(QStringLiteral("home"), QUrl::fromLocalFile(QDir::homePath()));
    return folders;
}

QPalette cFileDialog::DarkPalette()
{
    // Grounds near the pages' black, white text, and the theme's mid tint
    // (TamarindEnums.tintMid) for the selection; the palette works out the
    // bevels and the disabled colours from the button and window colours.
    QPalette palette(QColor(0x30, 0x30, 0x30), QColor(0x1c, 0x1c, 0x1c));
    palette.setColor(QPalette::Base, QColor(0x0c, 0x0c, 0x0c));
    palette.setColor(QPalette::AlternateBase, QColor(0x22, 0x22, 0x22));
    palette.setColor(QPalette::ToolTipBase, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x46, 0x6e, 0x6e));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x8c, 0xc8, 0xc8));
    palette.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    return palette;
}

QWindow* cFileDialog::ParentWindow() const
{
    for (QObject* object = parent(); object; object = object->parent()) {
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            if (item->window())
                return item->window();
        } else if (auto* window = qobject_cast<QWindow*>(object)) {
            return window;
        }
    }
    return QGuiApplication::focusWindow();
}

void cFileDialog::open()
{
    if (mVisible)
        return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        TRACE_ERR("File dialog \"%s\" not opened: the application has no widgets", qPrintable(mTitle));
        return;
    }
    SetVisible(true);
    // A handler of visibleChanged may have closed it again.
    if (!mVisible)
        return;
    MakeDialog();
    QWindow* window = ParentWindow();
    mDialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    mDialog->winId();
    if (window && mDialog->windowHandle())
        mDialog->windowHandle()->setTransientParent(window);
    Place(window);
    mDialog->show();
}

void cFileDialog::close()
{
    if (mDialog) {
        disconnect(mDialog.get(), nullptr, this, nullptr);
        mDialog->hide();
        // Possibly closed from within one of the dialog's own signals.
        mDialog.release()->deleteLater();
    }
    SetVisible(false);
}

void cFileDialog::MakeDialog()
{
    mDialog = std::make_unique<QFileDialog>(nullptr, mTitle, mFolder.isLocalFile() ? mFolder.toLocalFile() : QString());
    mDialog->setOption(QFileDialog::DontUseNativeDialog);
    mDialog->setAcceptMode(mSelectExisting ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    mDialog->setFileMode(!mSelectExisting  ? QFileDialog::AnyFile
                         : mSelectMultiple ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
    if (!mNameFilters.isEmpty())
        mDialog->setNameFilters(mNameFilters);
    // A name typed without an extension is saved with the chosen type's
    // (the dialog asks before it replaces that file); one with its own
    // keeps it.
    if (!mSelectExisting) {
        mDialog->setDefaultSuffix(ExtensionOfType(mDialog->selectedNameFilter()));
        QFileDialog* dialog = mDialog.get();
        connect(dialog, &QFileDialog::filterSelected, dialog,
                [dialog](const QString& type) { dialog->setDefaultSuffix(ExtensionOfType(type)); });
    }
    mDialog->setPalette(DarkPalette());
    QFont font = QApplication::font();
    font.setPixelSize(FONT_PIXEL_SIZE);
    mDialog->setFont(font);
    // The detail view's columns were sized for the font the dialog was made
    // with, the name column 26 characters wide: at our font they ran past
    // the view and cut the last title. Size, type and date take what their
    // titles and entries need and the name the rest, so every column shows
    // whole in the dialog's width.
    if (auto* tree = mDialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    connect(mDialog.get(), &QDialog::finished, this, &cFileDialog::FinishedSlot);
}

void cFileDialog::Place(QWindow* window)
{
    // Where the user can reach it: the screen's free area, and its own
    // window wherever that reaches past it.
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    QRect reach = screen ? screen->availableGeometry() : QRect();
    if (window)
        reach = reach.united(window->geometry());
    QSize size = mDialog->sizeHint();
    if (mWidth > 0)
        size.setWidth(mWidth);
    if (mHeight > 0)
        size.setHeight(mHeight);
    if (reach.isValid())
        size = size.boundedTo(reach.size());
    mDialog->resize(size);
    // Its frame (the size and the decoration, where the platform knows it
    // before the dialog shows) centred over the window (else the screen),
    // then moved back within reach where it would stick out: its title bar
    // stays reachable. move() places the frame.
    const QMargins decoration = mDialog->windowHandle() ? mDialog->windowHandle()->frameMargins() : QMargins();
    QRect frame = QRect(QPoint(), mDialog->size()).marginsAdded(decoration);
    frame.moveCenter(window ? window->geometry().center() : reach.center());
    if (reach.isValid()) {
        if (frame.right() > reach.right())
            frame.moveRight(reach.right());
        if (frame.bottom() > reach.bottom())
            frame.moveBottom(reach.bottom());
        if (frame.left() < reach.left())
            frame.moveLeft(reach.left());
        if (frame.top() < reach.top())
            frame.moveTop(reach.top());
    }
    mDialog->move(frame.topLeft());
}

void cFileDialog::FinishedSlot(int result)
{
    if (!mDialog)
        return;
    const bool accept = result == QDialog::Accepted;
    const QList<QUrl> urls = accept ? mDialog->selectedUrls() : QList<QUrl>();
    // Deleted once its own signal has returned.
    mDialog.release()->deleteLater();
    if (accept) {
        mFileUrls = urls;
        emit selectionChanged();
    }
    SetVisible(false);
    if (accept)
        emit accepted();
    else
        emit rejected();
}

void cFileDialog::SetVisible(bool visible)
{
    if (mVisible == visible)
        return;
    mVisible = visible;
    emit visibleChanged();
}
