#pragma once

#include <QAccessibleWidget>

namespace tolvex {

class TapButton;

// What a screen reader is told of a TapButton: the role the button declares, its name (the
// text it shows unless it was given one), whether it is checked or, for a page tab, selected.
// It is one control: what its children draw (labels, a mark, a spinner) its name and
// description say, so they are not offered one by one. Its action is a click, as a person's,
// for a check box too: Qt's own toggles the check without a click, and the owners of these
// controls act on clicks and set the mark back from their controller.
class TapButtonAccessible : public QAccessibleWidget {
public:
    explicit TapButtonAccessible(TapButton* button);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    TapButton* button() const;

private:
    // A line of text that is not tappable now is only read.
    bool acts() const;
};

// Makes assistive technology see every TapButton through TapButtonAccessible; once per
// process, from the first TapButton made.
void describeTapButtonsToAssistiveTechnology();

}  // namespace tolvex
