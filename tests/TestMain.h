// Entry points of the test programs. Each tst_<topic>.cpp ends with one of
// these in place of QtTest's own main macros:
//
//   ZRM_TEST_MAIN(TestClass)            QTEST_MAIN
//   ZRM_TEST_GUILESS_MAIN(TestClass)    QTEST_GUILESS_MAIN
//   ZRM_TEST_APPLESS_MAIN(TestClass)    QTEST_APPLESS_MAIN
//   ZRM_QUICK_TEST_MAIN_WITH_SETUP(name, SetupClass)
//                                       QUICK_TEST_MAIN_WITH_SETUP
//   ZRM_TEST_MAIN_FUNCTION { ... }      a main of the file's own, with
//                                       parameters argc and argv
//
// Each registers the topic's entry; main is tests/TestMain.cpp's. In a
// folder's one test program (ZRM_TEST_MERGED defined) it runs the topic
// named by its first argument with the arguments after it
// ("<folder>_tests <topic> [QtTest arguments...]"); in a topic's program of
// its own it runs the one topic with all its arguments.
//
// A test file's code, from its last include to its moc include, sits in
// namespace ZRM_TOPIC. Several test files can then be compiled as one
// (a unity batch, which defines ZRM_TOPIC per file to a name of its own)
// without their file-local helpers meeting; moc sees the name as written,
// and its output, included after the namespace in the same batch, resolves
// it the same way. Alone, a file's ZRM_TOPIC is zrmTopic.
#pragma once

#include <QtTest>

#if !defined(ZRM_TOPIC) && !defined(Q_MOC_RUN)
#define ZRM_TOPIC zrmTopic
#endif

// QFINDTESTDATA for this tree: __FILE__ names a source by its path inside
// the source tree (the build maps the tree's folder away), which QtTest
// takes relative to the folder given here, the tree's own.
#define ZRM_FINDTESTDATA(basepath) QTest::qFindTestData(basepath, __FILE__, __LINE__, ZRM_SOURCE_ROOT)

namespace nTestMain
{
using tEntry = int (*)(int argc, char** argv);
// Registers the entry of the topic of file (tst_<topic>.cpp); returns true.
bool Register(const char* file, tEntry entry);
// Null when the program has a mount namespace of its own, every mount in it
// private (tests/TestMain.cpp), so that a mount a test makes reaches
// nothing outside the program and ends with it. Otherwise one line saying
// why not and how to run the program so that it has one: a test must then
// mount nothing, and fails.
const char* NoOwnMounts();
} // namespace nTestMain

#define ZRM_TEST_ENTRY_                                                                                       \
    static int zrmTestEntry(int argc, char** argv);                                                           \
    [[maybe_unused]] static const bool zrmTestRegistered = nTestMain::Register(__FILE__, zrmTestEntry);       \
    static int zrmTestEntry(int argc, char** argv)

#define ZRM_TEST_MAIN_FUNCTION ZRM_TEST_ENTRY_

#define ZRM_TEST_MAIN(TestObject)                                                                             \
    ZRM_TEST_ENTRY_                                                                                           \
    {                                                                                                         \
        QTEST_MAIN_IMPL(TestObject)                                                                           \
    }

#define ZRM_TEST_GUILESS_MAIN(TestObject)                                                                     \
    ZRM_TEST_ENTRY_                                                                                           \
    {                                                                                                         \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                    \
        QCoreApplication app(argc, argv);                                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                              \
        TestObject tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                            \
        return QTest::qExec(&tc, argc, argv);                                                                 \
    }

#define ZRM_TEST_APPLESS_MAIN(TestObject)                                                                     \
    ZRM_TEST_ENTRY_                                                                                           \
    {                                                                                                         \
        TestObject tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                            \
        return QTest::qExec(&tc, argc, argv);                                                                 \
    }

// A program that links widgets runs its QML tests on a QApplication, as
// QTEST_MAIN does and as the application itself runs (its file dialogs are
// widgets); Qt Quick Test makes a QGuiApplication only when none exists.
// The set-up object comes first: it prepares the start-up before any
// application object exists.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#define ZRM_QUICK_TEST_APPLICATION_ QApplication zrmApplication(argc, argv);
#else
#define ZRM_QUICK_TEST_APPLICATION_
#endif

#define ZRM_QUICK_TEST_MAIN_WITH_SETUP(name, QuickTestSetupClass)                                             \
    ZRM_TEST_ENTRY_                                                                                           \
    {                                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                            \
        QuickTestSetupClass setup;                                                                            \
        ZRM_QUICK_TEST_APPLICATION_                                                                           \
        return quick_test_main_with_setup(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup);                  \
    }
