// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A window's widgets found from outside, as an automation tool or a screen reader finds them:
// by object name; by accessible name where several widgets share the theme's object name; by the
// text a button shows. Each lookup expects exactly one widget: none, or several, ends the run
// with a message naming what was looked for (Qt Test reports it under the running test) instead
// of a crash on a null pointer later.
#include "tests/support/fixtures.h"

#include <QObject>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace vantorel {

namespace find_widget_detail {

template <class T, class Matches>
T* the_one(const QObject* root, Matches matches, const QString& wanted)
{
    T* found = nullptr;
    int count = 0;
    for (T* candidate : root->findChildren<T*>())
        if (matches(candidate)) {
            found = candidate;
            ++count;
        }
    if (count != 1)
        qFatal("%d %s %s where one was expected", count, T::staticMetaObject.className(),
               qPrintable(wanted));
    return found;
}

}  // namespace find_widget_detail

// T may be a layout too (a QStackedLayout is a child of its widget's layout).
template <class T>
T* child(const QObject* root, const char* object_name)
{
    const QString name = QString::fromUtf8(object_name);
    return find_widget_detail::the_one<T>(
        root, [&](T* c) { return c->objectName() == name; }, "named \"" + name + "\"");
}

template <class T>
T* child_by_accessible_name(const QObject* root, const QString& accessible_name)
{
    return find_widget_detail::the_one<T>(
        root, [&](T* c) { return c->accessibleName() == accessible_name; },
        "with the accessible name \"" + accessible_name + "\"");
}

// The text as the operator reads it (see shown()), whole.
inline QPushButton* button_with_text(const QObject* root, const QString& text)
{
    return find_widget_detail::the_one<QPushButton>(
        root, [&](QPushButton* b) { return shown(b->text()) == text; },
        "showing \"" + text + "\"");
}

}  // namespace vantorel
