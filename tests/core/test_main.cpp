// SPDX-License-Identifier: AGPL-3.0-or-later
// Core and command-line tests run under a GUI application without a display: text drawing
// needs one. The process first moves into folders of its own, before Qt reads its environment.
#include "tests/support/isolation.h"

#include <QGuiApplication>

#include <gtest/gtest.h>


int main(int argc, char** argv)
{
    vantorel::isolate_test_process();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
