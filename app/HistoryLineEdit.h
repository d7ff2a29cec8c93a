#pragma once
// The text field of a history drop-down (ComboBox3, ComboBox4). An editable QComboBox also
// reports `activated` when editing ends on Return or on leaving the field with a text equal to
// one of its items; the window acts only on a choice from the list, so it asks this field
// whether the activation came from editing.
#include <QLineEdit>
#include <QScopedValueRollback>

namespace ornivo
{

class HistoryLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    // True while the field handles a key or the loss of focus, the only ways editing ends.
    bool Editing() const { return m_editing; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QScopedValueRollback<bool> editing(m_editing, true);
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        const QScopedValueRollback<bool> editing(m_editing, true);
        QLineEdit::focusOutEvent(event);
    }

private:
    bool m_editing = false;
};

} // namespace ornivo
