#pragma once
// "TamarindFileDialog" for the pages: Qt's widget file dialog (QFileDialog,
// never the desktop's own and never Qt Quick's QML stand-in) behind the part
// of Qt Quick's FileDialog interface that the pages use.
//
// open() shows the dialog window-modal over the window of the item it is
// declared in (that window is its transient parent), centred on that window
// and kept within the screen or the window, and returns at once: accepted()
// or rejected() follow when the user closes it. Nothing waits in a nested
// event loop, so an offscreen test drives the dialog that Dialog() returns.
// A save (selectExisting false) asks for the file name in the dialog's name
// field; a name without an extension takes the chosen type's.
// visibleChanged() comes before the dialog is made, so that a handler may
// still set the folder it opens on.
//
// GUI thread only. Widgets need a QApplication: without one open() refuses
// with a trace.

#include <QList>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QFileDialog;
class QWindow;

class cFileDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER mTitle NOTIFY settingsChanged)
    Q_PROPERTY(QStringList nameFilters MEMBER mNameFilters NOTIFY settingsChanged)
    // false: a save, to a new or an existing file.
    Q_PROPERTY(bool selectExisting MEMBER mSelectExisting NOTIFY settingsChanged)
    Q_PROPERTY(bool selectMultiple MEMBER mSelectMultiple NOTIFY settingsChanged)
    Q_PROPERTY(QUrl folder MEMBER mFolder NOTIFY settingsChanged)
    // The size it opens at, in pixels; 0: the dialog's own. Never larger
    // than the screen's free area and its window together.
    Q_PROPERTY(int width MEMBER mWidth NOTIFY settingsChanged)
    Q_PROPERTY(int height MEMBER mHeight NOTIFY settingsChanged)
    // "documents" and "home": folder URLs, as Qt Quick's dialog names them.
    Q_PROPERTY(QVariantMap shortcuts READ shortcuts CONSTANT)
    Q_PROPERTY(QUrl fileUrl READ fileUrl NOTIFY selectionChanged)
    Q_PROPERTY(QList<QUrl> fileUrls READ fileUrls NOTIFY selectionChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)

public:
    // Text size of the dialog in pixels: the pages' own, where the
    // application's font would fill the dialog with 24-pixel text.
    static constexpr int FONT_PIXEL_SIZE = 14;

    explicit cFileDialog(QObject* parent = nullptr);
    ~cFileDialog() override;

    static QVariantMap shortcuts();
    QUrl fileUrl() const { return mFileUrls.isEmpty() ? QUrl() : mFileUrls.first(); }
    QList<QUrl> fileUrls() const { return mFileUrls; }
    bool visible() const { return mVisible; }

    Q_INVOKABLE void open();
    // Hides the dialog; neither accepted() nor rejected() follows.
    Q_INVOKABLE void close();

    // The dialog on show, null while closed.
    QFileDialog* Dialog() const { return mDialog.get(); }
    // The window the dialog opens over: the window of the nearest item
    // among its parents, else the application's focus window.
    QWindow* ParentWindow() const;
    // The dark palette the dialog is drawn with, from the theme's colours.
    static QPalette DarkPalette();

signals:
    void settingsChanged();
    void selectionChanged();
    void visibleChanged();
    void accepted();
    void rejected();

private:
    void MakeDialog();
    void Place(QWindow* window);
    void FinishedSlot(int result);
    void SetVisible(bool visible);

    QString mTitle;
    QStringList mNameFilters;
    bool mSelectExisting = true;
    bool mSelectMultiple = false;
    QUrl mFolder;
    int mWidth = 0;
    int mHeight = 0;
    QList<QUrl> mFileUrls;
    bool mVisible = false;
    std::unique_ptr<QFileDialog> mDialog;
};
