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
// Built as a program of its own, each defines main, exactly as QtTest's
// macro would. In a folder's one test program (ZRM_TEST_MERGED defined)
// each registers its topic instead, and that program's main
// (tests/TestMain.cpp) runs the topic named by its first argument with the
// arguments after it: "<folder>_tests <topic> [QtTest arguments...]".
#pragma once

#include <QtTest>

#ifdef ZRM_TEST_MERGED

namespace nTestMain
{
using tEntry = int (*)(int argc, char** argv);
// Registers the entry of the topic of file (tst_<topic>.cpp); returns true.
bool Register(const char* file, tEntry entry);
} // namespace nTestMain

#define ZRM_TEST_ENTRY_                                                                                       \
    static int zrmTestEntry(int argc, char** argv);                                                           \
    [[maybe_unused]] static const bool zrmTestRegistered = nTestMain::Register(__FILE__, zrmTestEntry);                        \
    static int zrmTestEntry(int argc, char** argv)

#else

#define ZRM_TEST_ENTRY_ int main(int argc, char** argv)

#endif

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

#define ZRM_QUICK_TEST_MAIN_WITH_SETUP(name, QuickTestSetupClass)                                             \
    ZRM_TEST_ENTRY_                                                                                           \
    {                                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                            \
        QuickTestSetupClass setup;                                                                            \
        return quick_test_main_with_setup(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup);                  \
    }
