#pragma once
// TForm3 (Unit3): the Help window.
// The Help window: a fixed text on how to use the tool, shown without blocking.
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QPlainTextEdit;

namespace ornivo
{

class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    static QStringList HelpLines();

    QPlainTextEdit* Memo1 = nullptr;
    QPointer<QWidget> CentreOver; // the main window
};

} // namespace ornivo
