// The pages' file dialogs and the busy overlay on the application's real
// start-up and main window, offscreen, at the window's usual size and at
// its smallest: the file dialog is Qt's widget dialog, window-modal over
// the main window and centred on it, a save has its file-name field and
// the name typed there reaches the manager; the busy overlay darkens the
// pages and its cue stands out. Grabs go to the output folder
// ($ZRM_TEST_OUTPUT_DIR, else "filedialogs" under the working folder).
#include "PageTestSupport.h"
#include "WarningRecorder.h"
#include "shell/cFileDialog.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSharedPointer>
#include <QSize>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace
{
constexpr int WAIT_MS = 60000;

QFileDialog* VisibleFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget))
            if (dialog->isVisible())
                return dialog;
    return nullptr;
}

// Mean of the grey values of a sample of the image's pixels, 0 to 255.
double MeanGrey(const QImage& image)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4, ++count)
            sum += qGray(image.pixel(x, y));
    return count ? sum / count : 0;
}

// The leak check (app.leakcheck, in an ASan build) runs this topic with
// ZRM_TEST_PLANTED_LEAK set: a file dialog is then made as a page's handler
// makes one, from the event loop, and never freed. LeakSanitizer must
// report it under the suppressions the page tests run with; a suppression
// that hid it would hide our own leaks as well.
Q_NEVER_INLINE void PlantedLeak()
{
    auto* dialog = new cFileDialog();
    dialog->setObjectName(QStringLiteral("plantedLeak"));
}
} // namespace

// The leak check's second planted leak, made by QML: an item of this type
// (registered as ZrmLeakCheck's PlantedQmlLeak) that the QML engine makes
// from a component and nothing holds or destroys afterwards. Its private
// part is allocated in Qt Quick's item constructor, called from this one,
// which the QML engine's object creator calls: a suppression of Qt Quick
// or Qt QML as a whole hides it, as it would hide every leak of ours made
// by a page.
class cPlantedQmlLeak : public QQuickItem
{
    Q_OBJECT
public:
    explicit cPlantedQmlLeak(QQuickItem* parent = nullptr)
        : QQuickItem(parent)
    {
    }
};

namespace
{
// Makes the QML leak in a context of its own, deleted on return, so that
// the engine's contexts keep no way to the item either. True once made.
Q_NEVER_INLINE bool PlantQmlLeak(QQmlEngine* engine)
{
    QQmlContext context(engine->rootContext());
    QQmlComponent component(engine);
    component.setData("import ZrmLeakCheck 1.0\nPlantedQmlLeak {}\n", QUrl());
    QObject* item = component.create(&context);
    if (!item)
        return false;
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return true;
}
} // namespace

class tst_FileDialogs : public QObject
{
    Q_OBJECT
public:
    explicit tst_FileDialogs(cSystemStartup& startup) : mStartup(startup) {}

private:
    QQuickWindow* MainWindow() const
    {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->title() == QLatin1String("ZRM System Manager") && window->isVisible())
                return qobject_cast<QQuickWindow*>(window);
        return nullptr;
    }
    QObject* Find(const char* name) const { return MainWindow()->findChild<QObject*>(QLatin1String(name)); }
    void Resize(const QSize& size)
    {
        MainWindow()->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(MainWindow()->size(), size, WAIT_MS);
        QTest::qWait(50);
    }
    // The main window's scene as the renderer draws it, pop-ups included
    // (they lie in the window's overlay); null when none came.
    QImage Grab()
    {
        QTest::qWait(50);
        QSharedPointer<QQuickItemGrabResult> grab = MainWindow()->contentItem()->grabToImage();
        if (!grab)
            return QImage();
        bool ready = false;
        connect(grab.data(), &QQuickItemGrabResult::ready, this, [&ready] { ready = true; });
        if (!QTest::qWaitFor([&ready] { return ready; }, WAIT_MS))
            return QImage();
        return grab->image();
    }
    // The main window, with the file dialog drawn where it lies over it.
    void Save(const QString& name, QImage image, QFileDialog* dialog = nullptr)
    {
        QVERIFY(!image.isNull());
        if (dialog) {
            QPainter painter(&image);
            painter.drawPixmap(dialog->frameGeometry().topLeft() - MainWindow()->geometry().topLeft(), dialog->grab());
        }
        QVERIFY(image.save(mOutput.filePath(name + ".png")));
    }

    // The window's usual size and its smallest.
    static void WindowSizes()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("900x750") << QSize(900, 750);
    }

    cSystemStartup& mStartup;
    QDir mOutput;
    cWarningRecorder mWarnings{cWarningRecorder::QML_WARNINGS};

private slots:
    void initTestCase()
    {
        const QByteArray dir = qgetenv("ZRM_TEST_OUTPUT_DIR");
        mOutput = QDir(dir.isEmpty() ? QDir::current().filePath("filedialogs") : QString::fromLocal8Bit(dir));
        QVERIFY(mOutput.mkpath("."));
        // The pages' file dialogs are widgets: the application object the
        // start-up runs on must be a QApplication.
        QVERIFY(qobject_cast<QApplication*>(QCoreApplication::instance()));
        mWarnings.Install();
        QVERIFY(mStartup.LoadMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(MainWindow() && MainWindow()->isExposed(), WAIT_MS);
        if (qEnvironmentVariableIsSet("ZRM_TEST_PLANTED_LEAK")) {
            qmlRegisterType<cPlantedQmlLeak>("ZrmLeakCheck", 1, 0, "PlantedQmlLeak");
            QQmlEngine* engine = mStartup.Engine();
            bool planted = false;
            bool qmlPlanted = false;
            QTimer::singleShot(0, this, [&planted, &qmlPlanted, engine] {
                PlantedLeak();
                qmlPlanted = PlantQmlLeak(engine);
                planted = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(planted, WAIT_MS);
            QVERIFY(qmlPlanted);
        }
    }

    void cleanupTestCase()
    {
        if (mStartup.Engine() && !mStartup.Engine()->rootObjects().isEmpty())
            QMetaObject::invokeMethod(mStartup.Engine()->rootObjects().first(), "unloadWindows");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mWarnings.Uninstall();
        QVERIFY2(mWarnings.Texts().isEmpty(), qPrintable(mWarnings.Texts().join('\n')));
    }

    // A failed step leaves no dialog open for the next.
    void cleanup()
    {
        while (QFileDialog* dialog = VisibleFileDialog())
            dialog->reject();
    }

    // The event-log export from the Logs tab: a save over the main window.
    void saveDialog_data() { WindowSizes(); }
    void saveDialog()
    {
        QFETCH(QSize, size);
        Resize(size);
        QQuickWindow* window = MainWindow();
        QMetaObject::invokeMethod(Find("unitForm"), "openFileDialog", Q_ARG(QVariant, 0));
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = VisibleFileDialog()) != nullptr, WAIT_MS);
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->windowTitle(), QString("Select file for event log export"));
        // Modal over the main window, and centred on it.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(dialog->windowHandle());
        QCOMPARE(dialog->windowHandle()->transientParent(), window);
        QCOMPARE(QGuiApplication::modalWindow(), dialog->windowHandle());
        QVERIFY2(window->geometry().contains(dialog->frameGeometry()),
                 qPrintable(QString("%1,%2 %3x%4").arg(dialog->x()).arg(dialog->y()).arg(dialog->width()).arg(dialog->height())));
        QVERIFY2((dialog->frameGeometry().center() - window->geometry().center()).manhattanLength() <= 2,
                 qPrintable(QString("dialog %1,%2 %3x%4, window %5,%6 %7x%8")
                                .arg(dialog->frameGeometry().x()).arg(dialog->frameGeometry().y())
                                .arg(dialog->frameGeometry().width()).arg(dialog->frameGeometry().height())
                                .arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())));
        QCOMPARE(dialog->font().pixelSize(), int(cFileDialog::FONT_PIXEL_SIZE));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name && name->isVisible() && name->isEnabled());
        // Every column of the detail view shows whole, titles included,
        // without scrolling sideways.
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(tree && tree->isVisible());
        QHeaderView* header = tree->header();
        QTRY_COMPARE_WITH_TIMEOUT(tree->horizontalScrollBar()->maximum(), 0, WAIT_MS);
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const QString title = tree->model()->headerData(section, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSize(section) >= header->sectionSizeHint(section),
                     qPrintable(QString("%1: %2 px of %3").arg(title).arg(header->sectionSize(section))
                                    .arg(header->sectionSizeHint(section))));
            QVERIFY2(header->sectionViewportPosition(section) + header->sectionSize(section)
                         <= header->viewport()->width(),
                     qPrintable(title + " runs past the view"));
        }
        Save(QStringLiteral("FileDialog_save_%1").arg(QTest::currentDataTag()), Grab(), dialog);

        const QString file = QStringLiteral("events %1.txt").arg(QTest::currentDataTag());
        const QString expected =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(file);
        QFile::remove(expected);
        name->clear();
        QTest::keyClicks(name, file);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!VisibleFileDialog(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(expected).size() > 0, WAIT_MS);
        QVERIFY(!QGuiApplication::modalWindow());
    }

    // The event-log export writes a text file whatever name is typed: a
    // name without an extension takes the type's, one with its own keeps it.
    void saveTakesTheTypesExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("bare name") << "logs13" << "logs13.txt";
        QTest::newRow("the type's extension") << "logs14.txt" << "logs14.txt";
        QTest::newRow("another extension") << "logs15.log" << "logs15.log";
    }
    void saveTakesTheTypesExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        Resize(QSize(1024, 768));
        const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        QFile::remove(documents.filePath(typed));
        QFile::remove(documents.filePath(written));
        QMetaObject::invokeMethod(Find("unitForm"), "openFileDialog", Q_ARG(QVariant, 0));
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = VisibleFileDialog()) != nullptr, WAIT_MS);
        QCOMPARE(dialog->nameFilters(), QStringList("Text files (*.txt)"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->clear();
        QTest::keyClicks(name, typed);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!VisibleFileDialog(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(documents.filePath(written)).size() > 0, WAIT_MS);
        QVERIFY(typed == written || !QFileInfo::exists(documents.filePath(typed)));
        QFile::remove(documents.filePath(written));
    }

    // A restore's dialog picks an existing file; the manager's call to
    // close every pop-up closes it without a choice.
    void openDialog()
    {
        Resize(QSize(1024, 768));
        QMetaObject::invokeMethod(Find("unitForm"), "openFileDialog", Q_ARG(QVariant, 2));
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = VisibleFileDialog()) != nullptr, WAIT_MS);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->nameFilters(), QStringList("Configuration files (*.cfg)"));
        QCOMPARE(QDir(dialog->directory()).absolutePath(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
        Save(QStringLiteral("FileDialog_open"), Grab(), dialog);
        emit mStartup.Manager()->forceCloseAllPopups(false);
        QTRY_VERIFY_WITH_TIMEOUT(!VisibleFileDialog(), WAIT_MS);
        QVERIFY(!QGuiApplication::modalWindow());
    }

    // The busy overlay darkens the pages (a light wash would brighten the
    // dark theme) and the busy cue stands out of it.
    void busyOverlay_data() { WindowSizes(); }
    void busyOverlay()
    {
        QFETCH(QSize, size);
        Resize(size);
        const QImage before = Grab();
        QObject* overlay = Find("busyOverlay");
        QVERIFY(overlay);
        QMetaObject::invokeMethod(overlay, "open");
        QTRY_VERIFY_WITH_TIMEOUT(overlay->property("opened").toBool(), WAIT_MS);
        const QImage washed = Grab();
        Save(QStringLiteral("busyOverlay_%1").arg(QTest::currentDataTag()), washed);
        QMetaObject::invokeMethod(overlay, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->property("visible").toBool(), WAIT_MS);
        QVERIFY2(MeanGrey(washed) < MeanGrey(before),
                 qPrintable(QString("%1 washed, %2 before").arg(MeanGrey(washed)).arg(MeanGrey(before))));
        // The cue (100 by 100 pixels, in the middle) holds bright pixels.
        const QImage cue = washed.copy(QRect(QPoint(), QSize(100, 100)).translated(
            washed.rect().center() - QPoint(50, 50)));
        int bright = 0;
        for (int y = 0; y < cue.height(); ++y)
            for (int x = 0; x < cue.width(); ++x)
                bright += qGray(cue.pixel(x, y)) > 150 ? 1 : 0;
        QVERIFY2(bright > 50, qPrintable(QString::number(bright)));
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_FileDialogs>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_filedialogs.moc"
