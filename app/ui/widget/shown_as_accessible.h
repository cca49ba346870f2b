#pragma once

#include <functional>

#include <QAccessible>
#include <QString>

class QMetaObject;
class QWidget;

namespace tolvex {

// Makes assistive technology read every widget of the QObject class `type` as one item of
// `role` without children: named by `name` of the widget when given, asked at every question
// (so a value that changes every second is read as it is now, and announces nothing while it
// changes), else by its accessibleName. For widgets that draw what they show themselves (a
// picture, a live figure, a notice), which Qt offers as an empty filler. Call it from the
// class's constructor; a class is told once.
void showAsAccessible(const QMetaObject& type, QAccessible::Role role,
                      std::function<QString(const QWidget&)> name = {});

}  // namespace tolvex
